#pragma once
// BStringView: one line of text that the user cannot edit, aligned left, centred or right
// and centred vertically, in the view's font and high colour.

#include "platform/interface/View.h"

#include <string>

class BStringView : public BView
{
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void SetText(const char* text); // redraws only when the text changes
    const char* Text() const { return text_.c_str(); }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return alignment_; }

    void Draw(BRect update) override;

private:
    std::string text_;
    alignment alignment_ = B_ALIGN_LEFT;
};
