#pragma once
// The record window as the application sees it (RecWindow implements it). It reports its
// closing with MSG_WINDOW_CLOSED and "rec"; a memory recording reaches the application as
// MSG_RECORDING_DONE carrying its sound, before the window's closing when it ends with it.

#include "platform/interface/Window.h"

class RecordWindow : public BWindow {
public:
    using BWindow::BWindow;
};
