#pragma once
// The copy buffer: the clips that "Copy" and "Cut" took, one for every window of the program.
// Clips are references to their sounds, never copies of them. Any thread.

#include "window/arrangement.h"

ClipBuffer copy_buffer();
void set_copy_buffer(ClipBuffer buffer);
