#pragma once
// The message codes of the system and the names of their fields on the wire.
// Every sender and every handler takes its codes and field names from here.

#include "platform/support/SupportDefs.h"

// The system's own codes: small numbers; a number not listed here carries no message.
enum : uint32
{
    MSG_OPEN_PROJECT = 2,
    MSG_OPEN_DOLMET = 3,
    MSG_OPEN_PANEL_DONE = 4,
    MSG_SAVE_PROJECT = 5,
    MSG_SAVE_PROJECT_AS = 6,
    MSG_SAVE_GRANDMIX = 7,
    MSG_SAVE_DOLMET = 8,
    MSG_SAVE_DOLMET_AS = 9,
    MSG_SAVE_DOLMET_AIFF = 10,
    MSG_SAVE_DOLMET_WAV = 11,
    MSG_SAVE_DOLMET_RAW = 12,
    MSG_SAVE_RANGE = 13,
    MSG_SAVE_PANEL_DONE = 14,
    MSG_SAVE_RANGE_PANEL_DONE = 16,
    MSG_OPEN_RECORDER = 17,
    MSG_STOP_RECORDING_QUIET = 18,
    MSG_NEW_WINDOW = 19,
    MSG_WINDOW_CLOSED = 20,
    MSG_CUT = 21,
    MSG_COPY = 22,
    MSG_PASTE = 23,
    MSG_SELECT_ALL = 25,
    MSG_ADJUST_INSERT = 28,
    MSG_ADJUST_RANGE = 29,
    MSG_SET_RANGE = 30,
    MSG_MOVE_DOLMET = 31,
    MSG_ARRANGEMENT_CHANGED = 32,
    MSG_DOLMET_LOADED = 33,
    MSG_PLAY_RANGE = 37,
    MSG_PLAY_ALL = 38,
    MSG_PLAY_VISIBLE = 39,
    MSG_PLAY_COPYBUFFER = 40,
    MSG_STOP = 42,
    MSG_SHOW_ALL = 43,
    MSG_SHOW_RANGE = 44,
    MSG_ZOOM_IN = 45,
    MSG_ZOOM_OUT = 46,
    MSG_RECORD_TO_FILE = 47,
    MSG_RECORD_TO_RAM = 49,
    MSG_RAM_FULL = 50,
    MSG_RECORDING_DONE = 51,
    MSG_RECORD_STATUS = 52,
    MSG_LANE_CLICKED = 55,
    MSG_TRACK_ACTIVATED = 56,
    MSG_ACTIVATE_DOLMET = 57,
    MSG_REMOVE_TRACK = 58,
    MSG_RANGE_CHANGED = 60,
    MSG_DOLMET_ACTIVATED = 61,
    MSG_RESAMPLE = 67,
    MSG_RATE_CHANGED = 68,
    MSG_PLAY_POSITION = 73,
    MSG_PERCENT = 75,
    MSG_DRAW_REALTIME = 76,
    MSG_DRAW_TIMELINE = 77,
    MSG_DRAW_VU = 78,
    MSG_MONITOR_BUFFER = 79,
    MSG_DELAY_0 = 80, // input monitor delay = code - MSG_DELAY_0
    MSG_DELAY_1 = 81,
    MSG_DELAY_2 = 82,
    MSG_DELAY_3 = 83,
    MSG_SELECT_INPUT = 84,
    MSG_SELECT_MIXER_OUTPUT = 85,
    MSG_CHOOSE_RECORD_FILE = 87,
    MSG_RECORD_FILE_CHOSEN = 88,
    MSG_TRIGGER_TOGGLED = 89,
    MSG_QUIT_ALL = 90,
    MSG_FILTER_CHOSEN = 91,
    MSG_FILTER_DONE = 93, // a clip's filter run has ended ("status", "name": its file)
    MSG_SAVE_QUESTION_ANSWERED = 100, // "which": 0 don't save, 1 cancel, 2 save
    MSG_QUIT_BY_SIGNAL = 101,         // SIGINT or SIGTERM: nobody can be asked
    MSG_WRITE_RECOVERY = 102,         // keep the unsaved arrangement for the next start
    MSG_RECOVERY_ANSWERED = 103,      // "which": 0 discard, 1 reopen
};

// Track heights: a track's bottom edge dragged ("id", "height": float pixels); every track
// made taller or shorter by a step.
enum : uint32
{
    MSG_TRACK_HEIGHT = DOLMETS_FOURCC('t', 'r', 'h', 't'),
    MSG_TALLER_TRACKS = DOLMETS_FOURCC('t', 'r', 't', 'l'),
    MSG_SHORTER_TRACKS = DOLMETS_FOURCC('t', 'r', 's', 'h'),
};

// "Project" › "Open recent": open the project at "path" (string).
enum : uint32
{
    MSG_OPEN_RECENT = DOLMETS_FOURCC('o', 'r', 'e', 'c'),
};
inline constexpr const char kFieldPath[] = "path";

// The window's sound output lost its device or got it back ("connected", bool).
enum : uint32
{
    MSG_OUTPUT_CHANGED = DOLMETS_FOURCC('o', 'u', 't', 'c'),
};
inline constexpr const char kFieldConnected[] = "connected";

// The list of installed plugins has been made or changed: the "Filters" menus follow it.
enum : uint32
{
    MSG_PLUGINS_LISTED = DOLMETS_FOURCC('p', 'l', 's', 't'),
};

// The mixer: a track's settings changed ("id", to the window); the master gain set ("gain",
// float dB, to the window).
enum : uint32
{
    MSG_MIX_CHANGED = DOLMETS_FOURCC('m', 'i', 'x', 'c'),
    MSG_MASTER_GAIN = DOLMETS_FOURCC('m', 'g', 'a', 'n'),
};
inline constexpr const char kFieldGain[] = "gain";

// "Play" › "Loop range": the window's play commands repeat the active track's range.
enum : uint32
{
    MSG_LOOP_RANGE = DOLMETS_FOURCC('l', 'o', 'o', 'p'),
};

// Editing: the "Edit" items beside Cut, Copy and Paste, and what the lanes report of a drag.
enum : uint32
{
    MSG_UNDO = DOLMETS_FOURCC('u', 'n', 'd', 'o'),
    MSG_REDO = DOLMETS_FOURCC('r', 'e', 'd', 'o'),
    MSG_DELETE = DOLMETS_FOURCC('d', 'e', 'l', 'e'),
    MSG_SPLIT = DOLMETS_FOURCC('s', 'p', 'l', 't'),
    // A clip dragged off its lane: "track" (int32, its track's id), "id" (int32, the clip's
    // index in the lane), "where" (BPoint, screen coordinates of the release).
    MSG_MOVE_TO_TRACK = DOLMETS_FOURCC('m', 'v', 't', 'r'),
};
// The action a change report names ("move clip"), for the undo history; string.
inline constexpr const char kFieldAction[] = "action";
inline constexpr const char kFieldWhere[] = "where";
inline constexpr const char kFieldTrack[] = "track";

// Codes between the recorder and its record window.
enum : uint32
{
    // A recording stopped by itself on an error: "error" (int32 status), and "name" (string,
    // the record file) for a file recording.
    MSG_RECORDING_FAILED = DOLMETS_FOURCC('r', 'f', 'a', 'l'),
    // The input has delivered nothing for a while during a recording: it is gone.
    MSG_INPUT_LOST = DOLMETS_FOURCC('i', 'l', 's', 't'),
};

// A take recorded while the arrangement plays: between a document window, the application
// and the record window. Every message carries "reply" (raw BMessenger: the document window).
enum : uint32
{
    // Window to application to record window: start a take in "directory" (string, a folder).
    MSG_RECORD_TAKE = DOLMETS_FOURCC('t', 'a', 'k', 'e'),
    // Window to application to record window: end the take.
    MSG_TAKE_STOP = DOLMETS_FOURCC('t', 'k', 's', 't'),
    // Record window to window: recording into "name" (string, the file), take "index" (int32).
    MSG_TAKE_STARTED = DOLMETS_FOURCC('t', 'k', 'g', 'o'),
    // Record window to window: the take's file is complete: "name", "index", "frames" (int64,
    // the frames in the file), "lag" (int64, see TakeSync::StartLag), "drop" (int32), "rate"
    // (int32), "channels" (int8).
    MSG_TAKE_DONE = DOLMETS_FOURCC('t', 'k', 'd', 'n'),
    // Record window to window: no take records: "error" (int32), "name" (string, may be empty).
    MSG_TAKE_FAILED = DOLMETS_FOURCC('t', 'k', 'f', 'l'),
    // A document window's "Record here" (starts a take, or ends the one running).
    MSG_RECORD_HERE = DOLMETS_FOURCC('r', 'h', 'e', 'r'),
    // Toggles the count-in of the document window's takes.
    MSG_COUNT_IN = DOLMETS_FOURCC('c', 'n', 't', 'i'),
    // A document window's "Measure latency…".
    MSG_MEASURE_LATENCY = DOLMETS_FOURCC('m', 'l', 'a', 't'),
};
inline constexpr const char kFieldReply[] = "reply";   // raw BMessenger
inline constexpr const char kFieldFrames[] = "frames"; // int64
inline constexpr const char kFieldLag[] = "lag";       // int64

// Codes of the filter add-on boundary; add-ons send them, so their values are fixed.
enum : uint32
{
    MSG_FILTER_APPLY = DOLMETS_FOURCC('a', 'p', 'p', 'l'),
    MSG_FILTER_PREVIEW = DOLMETS_FOURCC('p', 'r', 'v', 'w'),
    MSG_FILTER_CANCEL = DOLMETS_FOURCC('c', 'n', 'c', 'l'),
};

// Field names on the wire, matched exactly.
inline constexpr const char kFieldId[] = "id";         // int32: track, window, clip or filter id
inline constexpr const char kFieldRec[] = "rec";       // int32: the record window has closed
inline constexpr const char kFieldTime[] = "time";     // float seconds; -1 none
inline constexpr const char kFieldStart[] = "s";       // float seconds
inline constexpr const char kFieldEnd[] = "e";         // float seconds
inline constexpr const char kFieldDelta[] = "d";       // float seconds of movement
inline constexpr const char kFieldLeft[] = "left";     // float peak level, 0 to 1
inline constexpr const char kFieldRight[] = "right";   // float peak level, 0 to 1
inline constexpr const char kFieldActive[] = "active"; // bool
inline constexpr const char kFieldFromFile[] = "from_file";  // bool
inline constexpr const char kFieldIsRange[] = "is_range";    // bool
inline constexpr const char kFieldIsInsert[] = "is_insert";  // bool
inline constexpr const char kFieldChannels[] = "channels";   // int8
inline constexpr const char kFieldBps[] = "bps";             // int8: bytes per sample
inline constexpr const char kFieldIndex[] = "index";         // int32
inline constexpr const char kFieldHeight[] = "height";       // float pixels
inline constexpr const char kFieldPlugin[] = "plugin";       // string: LV2 URI or LADSPA label
inline constexpr const char kFieldNum[] = "num";             // int32
inline constexpr const char kFieldFill[] = "fill";           // int32
inline constexpr const char kFieldFull[] = "full";           // int32
inline constexpr const char kFieldFree[] = "free";           // int32
inline constexpr const char kFieldRingDone[] = "ring_done";  // bool: the save thread has ended
inline constexpr const char kFieldSize[] = "size";           // int32
inline constexpr const char kFieldDrop[] = "drop";           // int32
inline constexpr const char kFieldRate[] = "rate";           // int32
inline constexpr const char kFieldPerc[] = "perc";           // int32
inline constexpr const char kFieldNode[] = "node";           // raw media_node record
inline constexpr const char kFieldError[] = "error";         // int32 status
inline constexpr const char kFieldSound[] = "sound";         // raw 16-bit samples, host order
inline constexpr const char kFieldRefs[] = "refs";           // entry refs
inline constexpr const char kFieldDirectory[] = "directory"; // entry ref of a save panel's folder
inline constexpr const char kFieldName[] = "name";           // string: a save panel's file name
inline constexpr const char kFieldStatus[] = "status";       // int32 status_t of a finished run
inline constexpr const char kFieldDropPoint[] = "_drop_point_"; // BPoint, screen coordinates
inline constexpr const char kFieldRgbColor[] = "RGBColor";      // B_RGB_COLOR_TYPE, four bytes
inline constexpr const char kFieldWhich[] = "which";            // int32: an alert's button
