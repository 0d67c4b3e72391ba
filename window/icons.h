#pragma once
// The system's 16 x 16 icons: 256 bytes each, rows top first, every byte an index into the
// system colour map (B_CMAP8). One light background index (23) and black strokes (0).

#include "platform/support/SupportDefs.h"

#include <array>

constexpr int32 kIconSize = 16;
using Icon16 = std::array<uint8, kIconSize * kIconSize>;

extern const Icon16 icon_play;      // a right-pointing triangle
extern const Icon16 icon_playall;   // a vertical bar followed by a right-pointing triangle
extern const Icon16 icon_stop;      // a filled square
extern const Icon16 icon_zoomin;    // a magnifying glass with a plus sign
extern const Icon16 icon_zoomout;   // a magnifying glass with a minus sign
extern const Icon16 icon_showall;   // a magnifying glass with red arrows around it
extern const Icon16 icon_showrange; // an eye with a blue iris
extern const Icon16 icon_rec;       // a red disc
