#pragma once
// The ruler's pure arithmetic: the tick step for a scale and the time texts.

#include "platform/support/SupportDefs.h"

#include <cstddef>

struct RulerTickStep
{
    float step;         // seconds between two ticks
    const char* format; // printf format of a tick label
};

// The smallest step whose ticks lie at least 30 pixels apart at pps pixels per second. Below
// the table's smallest scale the step keeps growing (10000, 20000, 60000, 100000 s ...), so a
// very long view never gets more ticks than pixels / 30.
RulerTickStep ruler_tick_step(float pps);

// Writes "%02d:%02d:%03d" (minutes, seconds, milliseconds) of t into buffer; false, leaving
// buffer empty, for a negative time.
bool format_time_text(float t, char* buffer, size_t size);
// Writes "mm:ss:mmm - mm:ss:mmm"; false, leaving buffer untouched, when either time is negative.
bool format_range_text(float s, float e, char* buffer, size_t size);
