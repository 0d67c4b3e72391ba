#include "window/projectfile.h"

#include "platform/storage/Entry.h"
#include "platform/storage/File.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// 99:59:59.999, the last time a line may hold, in milliseconds and in seconds.
constexpr int64 kLastMillisecond = 100LL * 3600 * 1000 - 1;
constexpr double kLastSecond = 359999.999;

bool is_blank(char c) { return c == ' '; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The time an h:m:s:ms field stands for, computed as every version of the reader has.
float hms_time(int32 hours, int32 minutes, int32 seconds, int32 millis)
{
    return float(hours * 3600 + minutes * 60 + seconds) + float(millis) / 1000.0f;
}

// The digits of text from at up to a ':' or the end, at most max_digits of them.
bool read_digits(std::string_view text, size_t* at, size_t max_digits, int32* value)
{
    const size_t begin = *at;
    int32 result = 0;
    while (*at < text.size() && is_digit(text[*at]) && *at - begin < max_digits)
        result = result * 10 + (text[(*at)++] - '0');
    *value = result;
    return *at > begin && (*at == text.size() || text[*at] == ':');
}

// "hh:mm:ss:mss" with one or two digits for hours, minutes and seconds, one to three for the
// milliseconds, as the line was always read.
bool parse_hms(std::string_view field, float* start)
{
    int32 parts[4];
    const size_t widths[4] = {2, 2, 2, 3};
    size_t at = 0;
    for (int i = 0; i < 4; i++) {
        if (i > 0) {
            if (at >= field.size() || field[at] != ':')
                return false;
            at++;
        }
        if (!read_digits(field, &at, widths[i], &parts[i]))
            return false;
    }
    if (at != field.size())
        return false;
    const int64 millis =
        ((int64(parts[0]) * 60 + parts[1]) * 60 + parts[2]) * 1000 + int64(parts[3]);
    if (millis > kLastMillisecond)
        return false;
    *start = hms_time(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

// A plain number of seconds filling the whole field, read as the C library reads a float.
bool parse_seconds(std::string_view field, float* start)
{
    if (field.empty())
        return false;
    const std::string text(field);
    char* end = nullptr;
    const double exact = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(exact >= 0 && exact <= kLastSecond))
        return false;
    // The float nearest to what is written, not the float nearest to the double.
    *start = std::strtof(text.c_str(), nullptr) + 0.0f; // + 0 makes -0 a plain 0
    return true;
}

bool parse_track(std::string_view field, int32* track)
{
    size_t at = 0;
    bool negative = false;
    if (at < field.size() && (field[at] == '+' || field[at] == '-'))
        negative = field[at++] == '-';
    if (at == field.size())
        return false;
    int64 value = 0;
    for (; at < field.size(); at++) {
        if (!is_digit(field[at]))
            return false;
        value = value * 10 + (field[at] - '0');
        if (value > INT32_MAX)
            return false;
    }
    if (negative && value != 0)
        return false;
    *track = int32(value);
    return true;
}

// The next run of non-blanks after the blanks at *at.
std::string_view next_field(std::string_view line, size_t* at)
{
    while (*at < line.size() && is_blank(line[*at]))
        (*at)++;
    const size_t begin = *at;
    while (*at < line.size() && !is_blank(line[*at]))
        (*at)++;
    return line.substr(begin, *at - begin);
}

bool needs_escape(const char* path) { return std::strpbrk(path, "\n\r") != nullptr; }

std::string escape_path(const char* path)
{
    std::string escaped;
    for (const char* p = path; *p != '\0'; p++) {
        switch (*p) {
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        default:
            escaped += *p;
        }
    }
    return escaped;
}

bool unescape_path(std::string_view escaped, std::string* path)
{
    path->clear();
    for (size_t i = 0; i < escaped.size(); i++) {
        if (escaped[i] != '\\') {
            *path += escaped[i];
            continue;
        }
        if (++i == escaped.size())
            return false;
        switch (escaped[i]) {
        case 'n':
            *path += '\n';
            break;
        case 'r':
            *path += '\r';
            break;
        case '\\':
            *path += '\\';
            break;
        default:
            return false;
        }
    }
    return true;
}

bool is_comment(std::string_view line)
{
    return !line.empty() && line[0] == '#' && line.substr(0, 3) != kEscapedLineMark;
}

// "#region" alone or followed by a blank: meant as a region line, read or not.
bool is_region_line(std::string_view line)
{
    const std::string_view mark(kRegionLineMark);
    return line.substr(0, mark.size()) == mark && (line.size() == mark.size() || is_blank(line[mark.size()]));
}

// A count of frames: decimal digits only, at most 18 of them (no int64 overflow).
bool parse_frames(std::string_view field, int64* value)
{
    if (field.empty() || field.size() > 18)
        return false;
    int64 result = 0;
    for (char c : field) {
        if (!is_digit(c))
            return false;
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

bool parse_region_line(std::string_view line, int64* first, int64* frames)
{
    size_t at = std::string_view(kRegionLineMark).size();
    const std::string_view first_field = next_field(line, &at);
    const std::string_view frames_field = next_field(line, &at);
    return next_field(line, &at).empty() && parse_frames(first_field, first) &&
           parse_frames(frames_field, frames);
}

} // namespace

std::string format_project_time(float start)
{
    if (!(start > 0))
        start = 0;
    // The nearest millisecond, when the reader turns it back into exactly this time.
    const double nearest = std::round(double(start) * 1000);
    const int64 millis = nearest < double(kLastMillisecond) ? int64(nearest) : kLastMillisecond;
    const int64 seconds = millis / 1000;
    const int32 hours = int32(seconds / 3600), minutes = int32(seconds % 3600 / 60);
    if (hms_time(hours, minutes, int32(seconds % 60), int32(millis % 1000)) == start) {
        char time[32];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d:%03d", int(hours), int(minutes),
                      int(seconds % 60), int(millis % 1000));
        return time;
    }
    // The shortest decimal that reads back as this float. Past 99:59:59.999 this is a time
    // the reader refuses, so the line is skipped rather than read as another time.
    char digits[128];
    const auto written = std::to_chars(digits, digits + sizeof digits, start,
                                       std::chars_format::fixed);
    return std::string(digits, written.ptr);
}

std::string format_region_line(int64 first_frame, int64 frame_count)
{
    return std::string(kRegionLineMark) + " " + std::to_string(first_frame) + " " +
           std::to_string(frame_count) + "\n";
}

std::string format_project_line(int32 track, float start, const char* path)
{
    const std::string fields = std::to_string(track) + " " + format_project_time(start) + " ";
    if (needs_escape(path))
        return kEscapedLineMark + fields + escape_path(path) + "\n";
    return fields + path + "\n";
}

bool parse_project_line(const char* text, ProjectLine* parsed)
{
    std::string_view line(text);
    const bool escaped = line.substr(0, 3) == kEscapedLineMark;
    if (escaped)
        line.remove_prefix(3);
    else if (is_comment(line))
        return false;
    size_t at = 0;
    const std::string_view track_field = next_field(line, &at);
    const std::string_view time_field = next_field(line, &at);
    while (at < line.size() && is_blank(line[at]))
        at++;
    const std::string_view path = line.substr(at);
    ProjectLine result;
    if (path.empty() || !parse_track(track_field, &result.track) ||
        !(parse_hms(time_field, &result.start) || parse_seconds(time_field, &result.start)))
        return false;
    if (escaped) {
        if (!unescape_path(path, &result.path))
            return false;
    } else {
        result.path = path;
    }
    *parsed = std::move(result);
    return true;
}

std::vector<ProjectLine> parse_project_text(const char* text, size_t size, int32* unreadable)
{
    std::vector<ProjectLine> lines;
    int32 skipped = 0;
    std::string line;
    bool region_open = false; // the line before was a clip line, which a region line may follow
    // Nothing else of the first line is examined.
    size_t i = 0;
    while (i < size && text[i] != '\n' && text[i] != '\r')
        i++;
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
        const bool was_open = std::exchange(region_open, false);
        if (is_region_line(line)) {
            int64 first = 0, frames = 0;
            if (was_open && parse_region_line(line, &first, &frames)) {
                lines.back().region_first = first;
                lines.back().region_frames = frames;
            } else {
                skipped++;
            }
        } else if (parse_project_line(line.c_str(), &parsed)) {
            lines.push_back(std::move(parsed));
            region_open = true;
        } else if (!is_comment(line)) {
            skipped++;
        }
    }
    if (unreadable != nullptr)
        *unreadable = skipped;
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
