/*
 * Keeps a sorted listing and shows it from row top_ on; scrolling changes top_, not the view's
 * origin. Mouse and keys go through Select, which brings the entry into view, and then Notify,
 * which tells the window; Select alone sends nothing. The wheel and the scroll bar go through
 * ScrollToRow, which clamps the row and updates the bar, while updating_bar_ stops the bar's
 * answer from scrolling the listing again.
 */
#include "platform/interface/FileListView.h"

#include "platform/app/Message.h"
#include "platform/interface/ControlLook.h"
#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

using namespace control_look;

namespace {

constexpr rgb_color kFolder = {230, 190, 80, 255};

} // namespace

FileListView::FileListView(BRect frame)
    : BView(frame, "list", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS)
{
    SetViewColor(kField);
    SetLowColor(kField);
}

FileListView::~FileListView() = default;

void FileListView::SetEntries(std::vector<Entry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.is_directory != b.is_directory)
            return a.is_directory;
        if ((a.name == "..") != (b.name == ".."))
            return a.name == "..";
        // Case is ignored at first and used only to break ties, so README comes before readme.
        const int folded = strcasecmp(a.name.c_str(), b.name.c_str());
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    entries_ = std::move(entries);
    selection_ = -1;
    top_ = 0;
    UpdateScrollBar();
    Invalidate();
}

const FileListView::Entry* FileListView::EntryAt(int32 index) const
{
    return index >= 0 && index < CountEntries() ? &entries_[size_t(index)] : nullptr;
}

int32 FileListView::IndexOf(const char* name) const
{
    for (int32 i = 0; i < CountEntries(); i++) {
        if (entries_[size_t(i)].name == name)
            return i;
    }
    return -1;
}

float FileListView::RowHeight() const
{
    font_height fh;
    GetFontHeight(&fh);
    return std::ceil(fh.ascent) + std::ceil(fh.descent) + 4;
}

int32 FileListView::VisibleRows() const
{
    // Counts whole rows only: 100 pixels at 19 a row are 5. At least 1, so that paging still moves
    // in a very low view.
    return std::max(int32(1), int32((Bounds().Height() + 1) / RowHeight()));
}

BRect FileListView::RowFrame(int32 index) const
{
    const float top = float(index - top_) * RowHeight();
    return BRect(0, top, Bounds().right, top + RowHeight() - 1);
}

void FileListView::Select(int32 index)
{
    if (index < -1 || index >= CountEntries())
        return;
    selection_ = index;
    Invalidate();
    // Scrolls just far enough: with rows 0 to 4 showing, entry 7 puts row 3 on top and itself
    // last.
    if (index >= 0 && index < top_)
        ScrollToRow(index);
    else if (index >= top_ + VisibleRows())
        ScrollToRow(index - VisibleRows() + 1);
}

void FileListView::ScrollToRow(int32 row)
{
    // With 20 entries and 5 rows the last top row is 15. The inner max keeps the upper bound from
    // going below 0, which std::clamp doesn't allow.
    const int32 top = std::clamp(row, int32(0), std::max(int32(0), CountEntries() - VisibleRows()));
    if (top == top_)
        return;
    top_ = top;
    Invalidate();
    UpdateScrollBar();
}

void FileListView::SetScrollBar(BScrollBar* bar)
{
    scroll_bar_ = bar;
    UpdateScrollBar();
}

void FileListView::UpdateScrollBar()
{
    if (scroll_bar_ == nullptr)
        return;
    const int32 visible = VisibleRows();
    const int32 count = CountEntries();
    // The bar gets its settings one by one, and a value reported midway would otherwise move top_.
    updating_bar_ = true;
    scroll_bar_->SetRange(0, float(std::max(int32(0), count - visible)));
    scroll_bar_->SetProportion(count > 0 ? float(visible) / float(count) : 1.0f);
    scroll_bar_->SetSteps(1, float(std::max(int32(1), visible - 1)));
    scroll_bar_->SetValue(float(top_));
    updating_bar_ = false;
}

void FileListView::ScrollBarMoved(float value)
{
    if (!updating_bar_)
        ScrollToRow(int32(std::lround(value)));
}

void FileListView::FrameResized(float new_width, float new_height)
{
    // Called first for the new row count, as ScrollToRow returns early if the row stays. Then the
    // clamp fills a grown view: 20 entries with row 15 on top go to row 12 when 8 rows fit.
    UpdateScrollBar();
    ScrollToRow(top_);
}

void FileListView::Draw(BRect update)
{
    // One row more than fits whole, for the one cut off at the bottom.
    const int32 last = std::min(CountEntries(), top_ + VisibleRows() + 1);
    for (int32 i = top_; i < last; i++) {
        const BRect row = RowFrame(i);
        if (!row.Intersects(update))
            continue;
        const Entry& entry = entries_[size_t(i)];
        const bool selected = i == selection_;
        SetHighColor(selected ? (IsFocus() ? kSelection : kFace) : kField);
        FillRect(row);
        if (entry.is_directory) {
            // A small folder: a tab on top of a box.
            const float y = std::floor(row.top + (row.Height() - 9) / 2);
            SetHighColor(kFolder);
            FillRect(BRect(4, y + 2, 15, y + 10));
            FillRect(BRect(4, y, 8, y + 1));
            SetHighColor(kOutline);
            StrokeRect(BRect(4, y + 2, 15, y + 10));
        }
        SetHighColor(kText);
        SetLowColor(selected ? (IsFocus() ? kSelection : kFace) : kField);
        DrawString(entry.name.c_str(), BPoint(22, centred_baseline(this, row)));
    }
}

void FileListView::MouseDown(BPoint where)
{
    MakeFocus(true);
    const int32 index = top_ + int32(std::floor(where.y / RowHeight()));
    if (index < 0 || index >= CountEntries())
        return;
    int32 clicks = 1;
    if (Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("clicks", &clicks);
    Select(index);
    // A double click sends kMsgEntryOpened instead of kMsgSelectionChanged, not both.
    Notify(clicks >= 2 ? kMsgEntryOpened : kMsgSelectionChanged, index);
}

int32 FileListView::TypedEntry() const
{
    const auto begins = [&](int32 i, const std::string& prefix) {
        const std::string& name = entries_[size_t(i)].name;
        return name != ".." && strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
    };
    for (int32 i = 0; i < CountEntries(); i++) {
        if (begins(i, typed_))
            return i;
    }
    // One letter typed over and over steps through the entries with that initial.
    const std::string first = typed_.substr(0, 1);
    // Reached only when no name begins with the whole prefix, so "aa" finds aardvark before it
    // steps. Different letters end the search here.
    if (typed_.find_first_not_of(first) != std::string::npos)
        return -1;
    for (int32 step = 1; step <= CountEntries(); step++) {
        // Starts after the selection and wraps round, trying the selection last: with 5 entries
        // and 3 selected, the order is 4, 0, 1, 2, 3.
        const int32 i = (std::max(selection_, int32(0)) + step) % CountEntries();
        if (begins(i, first))
            return i;
    }
    return -1;
}

void FileListView::KeyDown(const char* bytes, int32 num_bytes)
{
    int32 mods = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("modifiers", &mods);
    // Printable bytes are typed text. The uint8 cast lets bytes from 0x80 up count as such where
    // char is signed; with the command key held they go on to the code below.
    if (num_bytes >= 1 && uint8(bytes[0]) >= 0x20 && uint8(bytes[0]) != B_DELETE &&
        (uint32(mods) & B_COMMAND_KEY) == 0) {
        const bigtime_t now = system_time();
        // Measured from the last letter, so letters 0.8 s apart keep adding up however long the
        // word.
        if (now - typed_at_ > kTypeAheadPause)
            typed_.clear();
        typed_at_ = now;
        typed_.append(bytes, size_t(num_bytes));
        const int32 index = TypedEntry();
        if (index >= 0 && index != selection_) {
            Select(index);
            Notify(kMsgSelectionChanged, index);
        }
        return;
    }
    if (num_bytes != 1) {
        BView::KeyDown(bytes, num_bytes);
        return;
    }
    // With nothing selected this starts at -1, and both Up and Down arrive at entry 0 if there is
    // one.
    int32 index = selection_;
    switch (uint8(bytes[0])) {
    case B_UP_ARROW:
        index = std::max(0, selection_ - 1);
        break;
    case B_DOWN_ARROW:
        index = std::min(CountEntries() - 1, selection_ + 1);
        break;
    case B_HOME:
        index = 0;
        break;
    case B_END:
        index = CountEntries() - 1;
        break;
    case B_PAGE_UP:
        index = std::max(0, selection_ - VisibleRows());
        break;
    case B_PAGE_DOWN:
        index = std::min(CountEntries() - 1, selection_ + VisibleRows());
        break;
    default:
        BView::KeyDown(bytes, num_bytes);
        return;
    }
    if (index != selection_ && index >= 0) {
        Select(index);
        Notify(kMsgSelectionChanged, index);
    }
}

void FileListView::MessageReceived(BMessage* message)
{
    float delta = 0;
    if (message->what == B_MOUSE_WHEEL_CHANGED &&
        message->FindFloat("be:wheel_delta_y", &delta) == B_OK) {
        // Three rows a notch; a touchpad's fractions add up until they make a row.
        wheel_rows_ += delta * 3;
        // The cast cuts toward zero in both directions: a delta of 0.5 is 1.5 rows, which scrolls
        // 1 and keeps 0.5 for the next turn.
        const int32 rows = int32(wheel_rows_);
        wheel_rows_ -= float(rows);
        if (rows != 0)
            ScrollToRow(top_ + rows);
        return;
    }
    BView::MessageReceived(message);
}

void FileListView::MakeFocus(bool focus)
{
    if (focus == IsFocus())
        return;
    BView::MakeFocus(focus);
    // The selected row is drawn in another colour without the focus.
    Invalidate();
}

void FileListView::Notify(uint32 what, int32 index)
{
    BMessage message(what);
    message.AddInt32("index", index);
    Window()->PostMessage(&message);
}
