#pragma once
// The project file: "dolmets project", three comment lines, then one line per clip with its
// track number, start time and the absolute path of its sound file.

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

struct ProjectLine {
    int32 track = 0;
    float start = 0;
    std::string path;
};

// "%d %02d:%02d:%02d:%03d %s\n"; the milliseconds are cut off, never rounded.
std::string format_project_line(int32 track, float start, const char* path);
// A clip line in either time form (h:m:s:ms or plain seconds); false for comments, lines
// of neither form and negative track numbers. The path is the rest of the line after the
// second run of blanks, blanks included.
bool parse_project_line(const char* line, ProjectLine* parsed);
// Every clip line of the text after the 15-byte mark; line ends may be LF, CR or both.
std::vector<ProjectLine> parse_project_text(const char* text, size_t size);
// B_OK when the file begins with "dolmets project"; the open error; -1 otherwise.
status_t is_project(const BEntry* entry);
