#pragma once

// How a streamed clip's file is read while it plays: ahead, by the stream thread (live
// playback, whose delivery never waits), or by the delivering thread itself whenever its
// buffer runs out (the mix-down, which may wait: no thread, no hand-over, one buffer).
enum class StreamFeed { kThread, kCaller };
