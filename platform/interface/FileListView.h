#pragma once
// The listing of a file panel: one directory's entries, folders first, each group sorted by
// name, with ".." on top below the root. One entry at a time is selected. A click selects,
// a double click (or Enter, handled by the panel) opens; Up / Down / Home / End / Page Up /
// Page Down move the selection. Typing selects the first entry whose name begins with what
// was typed (letters typed within a second add up; one letter typed again goes on to the next
// entry with that initial). The view tells its window by messages.

#include "platform/interface/ScrollBar.h"
#include "platform/interface/View.h"

#include <string>
#include <vector>

class FileListView : public BView
{
public:
    struct Entry
    {
        std::string name;
        bool is_directory;
    };

    // Sent to the window: "index" (int32) of the entry selected or opened.
    static constexpr uint32 kMsgSelectionChanged = DOLMETS_FOURCC('_', 'f', 'l', 's');
    static constexpr uint32 kMsgEntryOpened = DOLMETS_FOURCC('_', 'f', 'l', 'o');
    // Letters typed closer together than this add up to one prefix.
    static constexpr bigtime_t kTypeAheadPause = 1000000;

    explicit FileListView(BRect frame);
    ~FileListView() override;

    // Sorts the entries (folders first, then by name) and drops the selection.
    void SetEntries(std::vector<Entry> entries);
    int32 CountEntries() const { return int32(entries_.size()); }
    const Entry* EntryAt(int32 index) const;
    int32 IndexOf(const char* name) const; // -1 when not listed
    int32 Selection() const { return selection_; }
    void Select(int32 index); // -1 selects nothing; scrolls the entry into view
    // The row of the entry in view coordinates (it may lie outside the bounds).
    BRect RowFrame(int32 index) const;
    // Shows the listing from that row on (clamped so that the view stays filled).
    void ScrollToRow(int32 row);
    int32 TopRow() const { return top_; }
    // The bar that shows and sets the first row; it follows the listing from then on.
    void SetScrollBar(BScrollBar* bar);
    // The bar's value changed (by the user, or by the listing itself).
    void ScrollBarMoved(float value);

    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 num_bytes) override;
    void MessageReceived(BMessage* message) override;
    void MakeFocus(bool focus = true) override;
    void FrameResized(float new_width, float new_height) override;

private:
    float RowHeight() const;
    int32 VisibleRows() const;
    void UpdateScrollBar();
    void Notify(uint32 what, int32 index);
    // The entry that what was typed so far names, or -1.
    int32 TypedEntry() const;

    std::vector<Entry> entries_;
    int32 selection_ = -1;
    int32 top_ = 0; // the first row shown
    float wheel_rows_ = 0; // the wheel's turn not yet scrolled, in rows
    BScrollBar* scroll_bar_ = nullptr;
    bool updating_bar_ = false; // the listing is setting the bar: its reports are ignored
    std::string typed_;          // the type-ahead prefix
    bigtime_t typed_at_ = 0;     // when its last letter came
};
