#pragma once
// The project file: "dolmets project", three comment lines, then one line per clip with its
// track number, start time and the absolute path of its sound file.
//
// A start time is written as hh:mm:ss:mss when that form reads back as exactly the clip's
// time, and otherwise as plain seconds with as many digits as it takes to read back the same
// time. A path holding a line feed or a carriage return goes on a line that begins with
// "#\ " (a comment to older readers) and writes those bytes and the backslash escaped as \n,
// \r and \\. Times outside 0 … 99:59:59.999 make a line unreadable.
//
// A clip that plays only a region of its file is followed by the line
// "#region <first frame> <frame count>" (decimal, one blank between the fields), a comment to
// readers that know only clip lines: they play the whole file from the same start time. A clip
// playing all of its file has no such line.

#include "platform/support/SupportDefs.h"

#include <string>
#include <vector>

class BEntry;

inline constexpr char proj_header[] = "dolmets project";
inline constexpr size_t kProjHeaderSize = sizeof proj_header - 1; // 15, no terminator
inline constexpr char header[] = "\n"
                                 "# format: <track#> <starttime> <samplename>\n"
                                 "# starttime can be hh:mm:ss:mss, like 00:01:12:875\n"
                                 "# or just seconds, like 72.875\n";
inline constexpr size_t kHeaderSize = sizeof header - 1;
static_assert(kProjHeaderSize + kHeaderSize == 142);
// The mark of a clip line whose path is escaped.
inline constexpr char kEscapedLineMark[] = "#\\ ";
// The first field of the line that gives the clip line before it a region.
inline constexpr char kRegionLineMark[] = "#region";

struct ProjectLine {
    int32 track = 0;
    float start = 0;
    std::string path;
    int64 region_first = 0;
    int64 region_frames = -1; // -1: the whole file, no region line
    bool operator==(const ProjectLine&) const = default;
};

// One clip line, ended by a line feed. A start before 0 (or NaN) is written as 0.
std::string format_project_line(int32 track, float start, const char* path);
// The region line of the clip line before it, ended by a line feed.
std::string format_region_line(int64 first_frame, int64 frame_count);
// The start time field alone, as format_project_line writes it.
std::string format_project_time(float start);
// A clip line in either time form (h:m:s:ms or plain seconds); false for comments, lines
// of neither form, negative track numbers and times outside 0 … 99:59:59.999. The path is
// the rest of the line after the second run of blanks, blanks included.
bool parse_project_line(const char* line, ProjectLine* parsed);
// Every clip line of the text after the 15-byte mark (the rest of the first line is not
// examined), each with the region of the region line right after it; line ends may be LF, CR
// or both. unreadable, when given, receives the number of lines that are neither empty,
// comments nor clip lines, region lines among them that are malformed or follow no clip line.
std::vector<ProjectLine> parse_project_text(const char* text, size_t size,
                                            int32* unreadable = nullptr);
// B_OK when the file begins with "dolmets project"; the open error; -1 otherwise.
status_t is_project(const BEntry* entry);
