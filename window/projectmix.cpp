/*
 * Writes the mixer's settings as text lines and reads them back. The format functions each return
 * one finished line or number. parse_project_mix cuts the text into lines, picks those that begin
 * with one of the two words, splits them into fields and checks every field before a setting is
 * taken over. A line that fails is counted and leaves the result as it was.
 */
#include "window/projectmix.h"

#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view kTrackWord = "#track";
constexpr std::string_view kMasterWord = "#master";

std::string format_number(float value)
{
    // Adding 0 turns -0 into 0, so no "-0" is written. Minus infinity comes out as "-inf", the
    // word parse_gain accepts.
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, value + 0.0f);
    return std::string(digits, written.ptr);
}

// The fields of a line split at every blank: two blanks in a row make an empty field.
std::vector<std::string_view> fields_of(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t begin = 0;
    // Runs one step past the end so that the last field is stored too. The fields point into the
    // line's text and must not outlive it.
    for (size_t i = 0; i <= line.size(); i++) {
        if (i == line.size() || line[i] == ' ') {
            fields.push_back(line.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    return fields;
}

// An optional minus, digits, and optionally a point and more digits.
bool parse_decimal(std::string_view field, float* value)
{
    // The form is checked by hand because from_chars alone would also take "inf", "nan" and "1e3".
    // Refused as well are "+3", ".5" and "5.".
    size_t at = field.substr(0, 1) == "-" ? 1 : 0;
    const auto digits = [&] {
        const size_t begin = at;
        while (at < field.size() && field[at] >= '0' && field[at] <= '9')
            at++;
        return at > begin;
    };
    if (!digits())
        return false;
    if (at < field.size() && field[at] == '.') {
        at++;
        if (!digits())
            return false;
    }
    if (at != field.size())
        return false;
    const auto read = std::from_chars(field.data(), field.data() + field.size(), *value);
    return read.ec == std::errc() && read.ptr == field.data() + field.size();
}

bool parse_gain(std::string_view field, float* db)
{
    if (field == "-inf") {
        *db = kMinusInfinityDb;
        return true;
    }
    return parse_decimal(field, db) && valid_gain_db(*db);
}

bool parse_track_number(std::string_view field, int32* track)
{
    // Nine digits reach 999999999 at the most, so the sum below cannot overflow an int32.
    if (field.empty() || field.size() > 9)
        return false;
    int32 value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    *track = value;
    return true;
}

bool parse_track_line(const std::vector<std::string_view>& f, int32* track, TrackMix* mix)
{
    // Six fields without flags, eight with both: "#track 3 gain -6 pan 0.5 mute solo".
    if (f.size() < 6 || f.size() > 8 || f[2] != "gain" || f[4] != "pan")
        return false;
    TrackMix result;
    if (!parse_track_number(f[1], track) || !parse_gain(f[3], &result.gain_db) ||
        !parse_decimal(f[5], &result.pan) || !valid_pan(result.pan))
        return false;
    size_t at = 6;
    if (at < f.size() && f[at] == "mute") {
        result.mute = true;
        at++;
    }
    // The flags have a fixed order: in "solo mute" the second word is left over and the line is
    // refused below, as it is for a trailing blank, which makes an empty field.
    if (at < f.size() && f[at] == "solo") {
        result.solo = true;
        at++;
    }
    if (at != f.size())
        return false;
    result.gain_db += 0.0f;
    result.pan += 0.0f;
    *mix = result;
    return true;
}

// The line begins with word, followed by a blank or nothing.
bool begins_with_word(std::string_view line, std::string_view word)
{
    // The check after the word keeps "#tracks" from being taken for "#track".
    return line.substr(0, word.size()) == word &&
           (line.size() == word.size() || line[word.size()] == ' ');
}

} // namespace

std::string format_gain_db(float db) { return format_number(db); }

std::string format_track_mix_line(int32 track, const TrackMix& mix)
{
    std::string line = std::string(kTrackWord) + " " + std::to_string(track) + " gain " +
                       format_gain_db(mix.gain_db) + " pan " + format_number(mix.pan);
    if (mix.mute)
        line += " mute";
    if (mix.solo)
        line += " solo";
    return line + "\n";
}

std::string format_master_line(float db)
{
    return std::string(kMasterWord) + " gain " + format_gain_db(db) + "\n";
}

ProjectMix parse_project_mix(const char* text, size_t size, int32* unreadable)
{
    ProjectMix mix;
    int32 bad = 0;
    // The rest of the first line is not examined; line ends may be LF, CR or both.
    size_t i = 0;
    while (i < size && text[i] != '\n' && text[i] != '\r')
        i++;
    while (i < size) {
        const size_t begin = i;
        while (i < size && text[i] != '\n' && text[i] != '\r' && text[i] != '\0')
            i++;
        const std::string_view line(text + begin, i - begin);
        // Steps over one line end or NUL. Between CR and LF this yields an empty line, which
        // begins with neither word and is passed over.
        if (i < size)
            i++;
        if (begins_with_word(line, kTrackWord)) {
            int32 track = 0;
            TrackMix settings;
            // Track numbers are not checked for repeats: two lines for one track give two entries,
            // in file order.
            if (parse_track_line(fields_of(line), &track, &settings))
                mix.tracks.emplace_back(track, settings);
            else
                bad++;
        } else if (begins_with_word(line, kMasterWord)) {
            const std::vector<std::string_view> f = fields_of(line);
            float db = 0;
            // With several valid master lines the last one counts; a bad one does not undo an
            // earlier one.
            if (f.size() == 3 && f[1] == "gain" && parse_gain(f[2], &db)) {
                mix.has_master = true;
                mix.master_db = db + 0.0f;
            } else {
                bad++;
            }
        }
    }
    // parse_project_text skips these lines as comments, so a bad one is counted here and not
    // there.
    if (unreadable != nullptr)
        *unreadable = bad;
    return mix;
}
