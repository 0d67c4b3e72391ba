#include "window/projectfile.h"

#include "platform/storage/Entry.h"
#include "platform/storage/File.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool is_blank(char c) { return c == ' '; }

// The rest of the line after the second run of blanks, or null when there is none.
const char* path_field(const char* line)
{
    const char* p = line;
    for (int field = 0; field < 2; field++) {
        while (*p != '\0' && is_blank(*p))
            p++;
        while (*p != '\0' && !is_blank(*p))
            p++;
    }
    while (*p != '\0' && is_blank(*p))
        p++;
    return *p != '\0' ? p : nullptr;
}

} // namespace

std::string format_project_line(int32 track, float start, const char* path)
{
    // Truncation toward zero throughout; a start before 0 is written as 0.
    const double clamped = std::isfinite(start) && start > 0 ? double(start) : 0.0;
    const int64 s = int64(clamped);
    const int32 ms = int32((clamped - double(s)) * 1000);
    char time[64];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d:%03d", int(s / 3600), int((s % 3600) / 60),
                  int(s % 60), int(ms));
    return std::to_string(track) + " " + time + " " + path + "\n";
}

bool parse_project_line(const char* line, ProjectLine* parsed)
{
    if (line[0] == '#')
        return false;
    int track = 0;
    int hours = 0, minutes = 0, seconds = 0, millis = 0;
    float plain = 0;
    char probe[2];
    float start = 0;
    if (std::sscanf(line, "%d %2d:%2d:%2d:%3d %1s", &track, &hours, &minutes, &seconds, &millis,
                    probe) == 6) {
        start = float(hours * 3600 + minutes * 60 + seconds) + float(millis) / 1000.0f;
    } else if (std::sscanf(line, "%d %f %1s", &track, &plain, probe) == 3) {
        start = plain;
    } else {
        return false;
    }
    if (track < 0)
        return false;
    const char* path = path_field(line);
    if (path == nullptr)
        return false;
    parsed->track = track;
    parsed->start = start;
    parsed->path = path;
    return true;
}

std::vector<ProjectLine> parse_project_text(const char* text, size_t size)
{
    std::vector<ProjectLine> lines;
    std::string line;
    size_t i = 0;
    while (i < size) {
        while (i < size && (text[i] == '\n' || text[i] == '\r'))
            i++;
        const size_t begin = i;
        while (i < size && text[i] != '\n' && text[i] != '\r' && text[i] != '\0')
            i++;
        if (i == begin) {
            if (i < size) // a NUL byte ends nothing useful: skip it
                i++;
            continue;
        }
        line.assign(text + begin, i - begin);
        ProjectLine parsed;
        if (parse_project_line(line.c_str(), &parsed))
            lines.push_back(std::move(parsed));
    }
    return lines;
}

status_t is_project(const BEntry* entry)
{
    BFile file(entry, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return file.InitCheck();
    char mark[kProjHeaderSize];
    if (file.Read(mark, sizeof mark) != ssize_t(sizeof mark))
        return -1;
    return std::memcmp(mark, proj_header, sizeof mark) == 0 ? B_OK : -1;
}
