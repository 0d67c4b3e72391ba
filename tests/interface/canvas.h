#pragma once
// A window that never runs, holding one view to draw into; the test thread holds its lock.
// Pixels are the framebuffer's (device pixels at a scale other than 1).

#include "platform/interface/View.h"
#include "platform/interface/Window.h"

#include <functional>

class Canvas {
public:
    explicit Canvas(BRect frame = BRect(0, 0, 99, 79));
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    BWindow* window;
    BView* view; // covers the window, white, B_WILL_DRAW

    rgb_color Pixel(int32 x, int32 y) const;
    BRect Pixels() const; // the whole framebuffer
    // Pixels of the colour in the rectangle (inclusive).
    int32 Count(rgb_color color, BRect rect) const;
    int32 Count(rgb_color color) const;
    // The bounding rectangle of the pixels that differ from the colour.
    BRect Extent(rgb_color background) const;
    void Update() { window->UpdateIfNeeded(); }
};

inline constexpr rgb_color kBlack = {0, 0, 0, 255};
inline constexpr rgb_color kWhite = {255, 255, 255, 255};
inline constexpr rgb_color kRed = {255, 0, 0, 255};
inline constexpr rgb_color kBlue = {0, 0, 255, 255};

// A view whose Draw runs a test's function (and remembers the update rectangle).
class DrawView : public BView {
public:
    DrawView(BRect frame, std::function<void(BView*, BRect)> draw,
             uint32 resizing = B_FOLLOW_LEFT | B_FOLLOW_TOP)
        : BView(frame, "draw", resizing, B_WILL_DRAW), draw_(std::move(draw))
    {
    }
    void Draw(BRect update) override
    {
        draws++;
        last_update = update;
        if (draw_)
            draw_(this, update);
    }
    int draws = 0;
    BRect last_update;

private:
    std::function<void(BView*, BRect)> draw_;
};
