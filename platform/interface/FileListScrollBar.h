#pragma once
// The vertical scroll bar of a file panel's listing: its value is the first row shown.

#include "platform/interface/ScrollBar.h"

class FileListView;

class FileListScrollBar : public BScrollBar
{
public:
    FileListScrollBar(BRect frame, FileListView* list);
    ~FileListScrollBar() override;

    void ValueChanged(float new_value) override;

private:
    FileListView* list_;
};
