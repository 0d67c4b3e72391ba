#pragma once
// The screen: its size and the 8-bit system colour map. Index 0 is black, index 23 the light
// grey of panel backgrounds (216, 216, 216); a 6 x 6 x 6 colour cube and a grey ramp fill the
// rest; index 255 is the transparent magic colour.

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Rect.h"

class BWindow;

class BScreen {
public:
    BScreen() = default;
    explicit BScreen(BWindow* window) {}

    bool IsValid() const { return true; }
    // The screen's rectangle; in the headless display a fixed 1920 x 1080.
    BRect Frame() const;
    // The area of the screen windows may use: the frame without panels and docks.
    BRect WorkArea() const;
    color_space ColorSpace() const { return B_RGB32; }

    const color_map* ColorMap() const;
    // The index of the nearest colour (squared RGB distance); never the transparent index.
    uint8 IndexForColor(rgb_color color) const;
    uint8 IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255) const;
    rgb_color ColorForIndex(uint8 index) const;
};

// The system colour map, for code that has no BScreen at hand.
const color_map* system_colors();
