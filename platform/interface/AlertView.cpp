/*
 * Lays out and paints a block of text with a drawn icon to its left. The constructor wraps the
 * text once and keeps the lines and their height; the measuring methods and Draw work from these,
 * so the painted text takes the room that was reported. The owner sizes its window by TextLeft,
 * TextWidth and ContentHeight. The icons are built from lines and rectangles inside a square of
 * kIconSize, without image data.
 */
#include "platform/interface/AlertView.h"

#include "platform/interface/ControlLook.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr rgb_color kInfoBlue = {40, 100, 200, 255};
constexpr rgb_color kWarningYellow = {250, 200, 40, 255};
constexpr rgb_color kStopRed = {210, 40, 40, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// A filled disc of the given radius around centre, as horizontal lines.
void fill_disc(BView* view, BPoint centre, float radius, rgb_color color)
{
    // One line per pixel row: radius 15 gives the 31 rows from -15 to 15. The row at dy = 9
    // reaches 12 pixels to either side, the outermost ones are a single pixel.
    view->BeginLineArray(int32(2 * radius + 1));
    for (float dy = -radius; dy <= radius; dy++) {
        const float half = std::floor(std::sqrt(radius * radius - dy * dy));
        view->AddLine(BPoint(centre.x - half, centre.y + dy),
                      BPoint(centre.x + half, centre.y + dy), color);
    }
    view->EndLineArray();
}

// Splits text at line feeds (a final one ends the last line) and wraps at blanks.
std::vector<std::string> wrap_text(const BView* view, const std::string& text, float width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Two line feeds in a row give an empty line between them; an empty text gives no line at all.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string paragraph = text.substr(start, end - start);
        start = end + 1;
        while (view->StringWidth(paragraph.c_str()) > width) {
            // Break at the last blank that keeps the line within the width.
            size_t cut = std::string::npos;
            for (size_t blank = paragraph.find(' '); blank != std::string::npos;
                 blank = paragraph.find(' ', blank + 1)) {
                if (view->StringWidth(paragraph.c_str(), int32(blank)) > width)
                    break;
                cut = blank;
            }
            // No blank fits, or just a leading one that would give an empty line. The rest of the
            // paragraph then stays whole and may be wider than width, which TextWidth reports.
            // Without a blank to cut at, the loop would otherwise never end.
            if (cut == std::string::npos || cut == 0)
                break;
            lines.push_back(paragraph.substr(0, cut));
            paragraph.erase(0, cut + 1);
        }
        lines.push_back(paragraph);
    }
    return lines;
}

} // namespace

AlertView::AlertView(BRect frame, const char* text, alert_type type, float wrap_width)
    : BView(frame, "_alert_view_", B_FOLLOW_ALL, B_WILL_DRAW), text_(text != nullptr ? text : ""),
      type_(type)
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    lines_ = wrap_text(this, text_, wrap_width);
    font_height fh;
    GetFontHeight(&fh);
    // Each part is rounded up by itself: 9.3, 2.4 and 0.5 make 10 + 3 + 1 = 14, a whole number, so
    // the baselines stay on pixel rows.
    line_height_ = std::ceil(fh.ascent) + std::ceil(fh.descent) + std::ceil(fh.leading);
}

AlertView::~AlertView() = default;

float AlertView::TextLeft() const
{
    // The text starts at 12 without an icon, else at 12 + 32 + 12 = 56.
    return type_ == B_EMPTY_ALERT ? kMargin : kMargin + kIconSize + kMargin;
}

float AlertView::ContentHeight() const
{
    const float text = line_height_ * float(lines_.size());
    // Beside an icon the height is at least 32: two lines of 14 count as 32, three as 42. The
    // margins are left to the caller.
    return type_ == B_EMPTY_ALERT ? text : std::max(text, kIconSize);
}

float AlertView::TextWidth() const
{
    float width = 0;
    for (const std::string& line : lines_)
        width = std::max(width, std::ceil(StringWidth(line.c_str())));
    return width;
}

void AlertView::Draw(BRect update)
{
    if (type_ != B_EMPTY_ALERT)
        DrawIcon(BPoint(kMargin, kMargin));
    font_height fh;
    GetFontHeight(&fh);
    // Set after the icon, which leaves its own high colour behind.
    SetHighColor(control_look::kText);
    float baseline = kMargin + std::ceil(fh.ascent);
    for (const std::string& line : lines_) {
        DrawString(line.c_str(), BPoint(TextLeft(), baseline));
        baseline += line_height_;
    }
}

void AlertView::DrawIcon(BPoint at)
{
    const BPoint centre(at.x + 15, at.y + 15);
    switch (type_) {
    case B_INFO_ALERT:
        // A blue disc with a white "i".
        fill_disc(this, centre, 15, kInfoBlue);
        SetHighColor(kWhite);
        FillRect(BRect(centre.x - 2, centre.y - 9, centre.x + 2, centre.y - 6));
        FillRect(BRect(centre.x - 2, centre.y - 3, centre.x + 2, centre.y + 9));
        break;
    case B_IDEA_ALERT:
        // A light bulb: a yellow disc on a grey screw base.
        fill_disc(this, BPoint(centre.x, centre.y - 3), 12, kWarningYellow);
        // The disc ends at row 24 of the icon; the base takes rows 25 to 30.
        SetHighColor(control_look::kOutline);
        FillRect(BRect(centre.x - 5, centre.y + 10, centre.x + 5, centre.y + 15));
        break;
    case B_WARNING_ALERT: {
        // A yellow triangle with a black edge and a black "!".
        BeginLineArray(93);
        // 31 rows of three lines each make the 93 announced above. The half width grows by one
        // every second row, up to 15; the last row is black throughout and forms the lower edge.
        for (float y = 0; y < 31; y++) {
            const float half = std::floor(y / 2);
            const rgb_color fill = y == 30 ? kBlack : kWarningYellow;
            AddLine(BPoint(centre.x - half, at.y + y), BPoint(centre.x + half, at.y + y), fill);
            AddLine(BPoint(centre.x - half, at.y + y), BPoint(centre.x - half, at.y + y), kBlack);
            AddLine(BPoint(centre.x + half, at.y + y), BPoint(centre.x + half, at.y + y), kBlack);
        }
        EndLineArray();
        SetHighColor(kBlack);
        FillRect(BRect(centre.x - 1, at.y + 10, centre.x + 1, at.y + 21));
        FillRect(BRect(centre.x - 1, at.y + 24, centre.x + 1, at.y + 26));
        break;
    }
    case B_STOP_ALERT:
        // A red disc with a white bar.
        fill_disc(this, centre, 15, kStopRed);
        SetHighColor(kWhite);
        FillRect(BRect(centre.x - 9, centre.y - 2, centre.x + 9, centre.y + 2));
        break;
    case B_EMPTY_ALERT:
        break;
    }
}
