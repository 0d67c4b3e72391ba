#pragma once
// The RAM length bar of the record window: 0..59 for 1..60 seconds; every move writes the
// length and its size in memory into the label it keeps.

#include "platform/interface/ScrollBar.h"

class BStringView;

class RecScrollBar : public BScrollBar {
public:
    RecScrollBar(BRect frame, orientation direction, BStringView* label);

    void ValueChanged(float value) override;

private:
    BStringView* const label;
};
