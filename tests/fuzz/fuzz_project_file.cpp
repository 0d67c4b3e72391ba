// Arbitrary bytes as the text of a project file after its mark: what the reader takes from it
// is written again and read back as the same arrangement, and a second writing gives the same
// bytes. The first four bytes, as a float, also go through the writer as a start time: its line
// reads back as that time or not at all. The mixer lines read from the same bytes hold valid
// settings, and written again they read back as the same settings.

#include "window/projectfile.h"
#include "window/projectmix.h"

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

void check_mix(const char* data, size_t size)
{
    int32 unreadable = -1;
    const ProjectMix mix = parse_project_mix(data, size, &unreadable);
    check(unreadable >= 0 && size_t(unreadable) <= size);
    std::string written = header;
    for (const auto& [track, settings] : mix.tracks) {
        check(track >= 0 && valid_gain_db(settings.gain_db) && valid_pan(settings.pan));
        written += format_track_mix_line(track, settings);
    }
    if (mix.has_master) {
        check(valid_gain_db(mix.master_db));
        written += format_master_line(mix.master_db);
    }
    int32 unreadable_again = -1;
    const ProjectMix again = parse_project_mix(written.data(), written.size(), &unreadable_again);
    check(unreadable_again == 0);
    check(again.tracks == mix.tracks && again.has_master == mix.has_master);
    check(!mix.has_master || again.master_db == mix.master_db);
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

    check_mix(reinterpret_cast<const char*>(data), size);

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
