#pragma once
// The sound a clip plays, as a plain value that outlives the clip: its file, or, for a sound
// made in memory (a recording), the frames in memory, shared by reference by every clip and
// value that holds them and never copied; and the sound's format. A clip gives its source with
// Dolmet::Source(); SampleView::AddClip makes a clip of a source again.

#include "clip/soundheader.h"
#include "platform/storage/Entry.h"
#include "platform/support/SupportDefs.h"

#include <memory>

// Frames in memory in a clip's frame format; freed with the last clip or value holding them.
class SampleMemory {
public:
    // Takes over data (allocated with new int8[]).
    SampleMemory(int8* data, int32 bytes) : data(data), bytes(data != nullptr ? bytes : 0) {}
    ~SampleMemory() { delete[] data; }
    SampleMemory(const SampleMemory&) = delete;
    SampleMemory& operator=(const SampleMemory&) = delete;

    int8* const data;
    const int32 bytes;
};

struct ClipSource {
    entry_ref file;                       // IsValid() false for a sound in memory
    std::shared_ptr<SampleMemory> memory; // a sound in memory; null for a file
    SoundFormat format;                   // frames: the whole sound's

    bool operator==(const ClipSource&) const = default;
};
