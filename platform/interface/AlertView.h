#pragma once
// The content of a BAlert: its icon at the top left and its text beside it, line by line.
// The buttons are children of this view.

#include "platform/interface/View.h"

#include <string>
#include <vector>

enum alert_type : uint32
{
    B_EMPTY_ALERT,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

class AlertView : public BView
{
public:
    static constexpr float kIconSize = 32;
    static constexpr float kMargin = 12;

    // The text is broken at line feeds and wrapped to wrap_width pixels at blanks.
    AlertView(BRect frame, const char* text, alert_type type, float wrap_width);
    ~AlertView() override;

    // Where the text starts and how much room the icon and the text take.
    float TextLeft() const;
    float ContentHeight() const;
    float TextWidth() const;
    // The text as given.
    const char* Text() const { return text_.c_str(); }

    void Draw(BRect update) override;

private:
    void DrawIcon(BPoint left_top);

    const std::string text_;
    std::vector<std::string> lines_;
    alert_type type_;
    float line_height_;
};
