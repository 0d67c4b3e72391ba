// Arbitrary bytes as the text of a project file after its mark: what the reader takes from it
// is written again and read back as the same arrangement, and a second writing gives the same
// bytes. The first four bytes, as a float, also go through the writer as a start time: its line
// reads back as that time or not at all.

#include "window/projectfile.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct Clip {
    float start;
    std::string path;
    bool operator==(const Clip& other) const
    {
        // Bit for bit: 0 and -0 are different times to a writer.
        return std::memcmp(&start, &other.start, sizeof start) == 0 && path == other.path;
    }
};

// Tracks as the window makes them: a new one wherever the track number changes.
std::vector<std::vector<Clip>> arrangement(const std::vector<ProjectLine>& lines)
{
    std::vector<std::vector<Clip>> tracks;
    int32 previous = -1;
    for (const ProjectLine& line : lines) {
        if (tracks.empty() || line.track != previous)
            tracks.emplace_back();
        tracks.back().push_back({line.start, line.path});
        previous = line.track;
    }
    return tracks;
}

std::string write(const std::vector<std::vector<Clip>>& tracks)
{
    std::string text = header;
    for (size_t t = 0; t < tracks.size(); t++) {
        for (const Clip& clip : tracks[t])
            text += format_project_line(int32(t), clip.start, clip.path.c_str());
    }
    return text;
}

std::vector<ProjectLine> read(const std::string& text, int32* unreadable)
{
    return parse_project_text(text.data(), text.size(), unreadable);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32 unreadable = -1;
    const std::vector<ProjectLine> lines =
        parse_project_text(reinterpret_cast<const char*>(data), size, &unreadable);
    check(unreadable >= 0 && size_t(unreadable) <= size);
    for (const ProjectLine& line : lines) {
        check(line.track >= 0);
        check(std::isfinite(line.start) && line.start >= 0 && line.start <= 360000);
        check(!std::signbit(line.start));
        check(!line.path.empty() && line.path.find('\0') == std::string::npos);
    }

    const auto tracks = arrangement(lines);
    const std::string written = write(tracks);
    int32 unreadable_again = -1;
    const auto lines_again = read(written, &unreadable_again);
    check(unreadable_again == 0);
    check(arrangement(lines_again) == tracks);
    check(write(arrangement(lines_again)) == written);

    if (size >= sizeof(float)) {
        float start;
        std::memcpy(&start, data, sizeof start);
        const std::string line = format_project_line(0, start, "/a");
        check(line.back() == '\n');
        ProjectLine parsed;
        if (parse_project_line(line.substr(0, line.size() - 1).c_str(), &parsed)) {
            const float expected = start > 0 ? start : 0;
            check(parsed.start == expected);
        } else {
            check(!(start <= 360000));
        }
    }
    return 0;
}
