// dolmets-render: mixes sound files and projects down to one sound file (AIFF, WAV or FLAC)
// without a display, with the document window's own code (headless display, null audio), and
// describes sound files as the reader sees them.

#include "clip/dolmet.h"
#include "clip/filebytesource.h"
#include "clip/loaderpool.h"
#include "clip/soundheader.h"
#include "platform/backend/font_rasterizer.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "platform/support/Autolock.h"
#include "tracks/sampleview.h"
#include "tracks/soundexport.h"
#include "tools/renderfilter.h"
#include "tracks/trackview.h"
#include "window/grandmix.h"
#include "window/projectfile.h"
#include "window/projectmix.h"
#include "window/window.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kVersion[] = "dolmets-render (Dolmets) 0.4.1";
constexpr char kUsage[] =
    "Usage: dolmets-render [--bits 16|24] -o OUT INPUT...\n"
    "       dolmets-render --filter URI_OR_LABEL[:name=value,...] FILE -o OUT\n"
    "       dolmets-render --info FILE...\n"
    "\n"
    "Mixes every INPUT down into OUT (stereo, 44100 Hz), as the grandmix of a document window:\n"
    "an INPUT that is a Dolmets project file brings its tracks; any other INPUT becomes a track\n"
    "of its own holding that sound file at time 0. A project's mixer lines (#track, #master)\n"
    "set its tracks' gain, pan, mute and solo and the master gain, as the window plays them.\n"
    "\n"
    "  -o OUT        the file to write (replaced if it exists): WAV when its name ends in .wav,\n"
    "                FLAC for .flac, AIFF otherwise\n"
    "  --bits N      16 (the default) or 24 bits per sample\n"
    "  --info        one line per FILE: type (raw, aiff, aifc, wav, 8svx, or what libsndfile\n"
    "                reads: flac, ogg, opus, mp3, w64, rf64, caf, au, ...), frame rate,\n"
    "                channels, bytes per sample (bps; 4 for what libsndfile decodes), frames\n"
    "                and the offset of the sample data\n"
    "  --filter P    applies the LADSPA or LV2 plugin P (an LV2 URI or a LADSPA label, its\n"
    "                controls set by their symbols) to the sound file FILE and writes the\n"
    "                result to OUT in FILE's format (AIFF, WAV, 8SVX or raw; 8 or 16 bits)\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "\n"
    "Exit status: 0 on success, 1 when an input is missing or unreadable, when a file is not\n"
    "recognised or cannot be played (--info), or when the output cannot be written, 2 for a\n"
    "wrong command line.\n";

// A file name on one line: control characters and the backslash written as escapes.
std::string printable(const std::string& name)
{
    // Bytes from 0x80 up pass through unchanged, so UTF-8 names stay readable. The backslash is
    // doubled to keep the result unambiguous: a real newline prints as \n, a backslash followed by
    // an n as \\n.
    std::string out;
    for (const char ch : name) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass for a control
        // character in the test against 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            // Room for the backslash, the x, two hex digits and the terminating zero: 0x1B becomes
            // \x1B.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

// A bad file does not stop the listing: it sets status to 1, which stays set, and the loop goes on
// to the next name. A file that opens gets one line on standard output, even an unrecognised one;
// a failed open is reported on standard error only.
int print_info(const std::vector<std::string>& files)
{
    int status = 0;
    for (const std::string& path : files) {
        const std::string name = printable(path);
        BFile file(path.c_str(), B_READ_ONLY);
        if (file.InitCheck() != B_OK) {
            std::fprintf(stderr, "dolmets-render: cannot read %s: %s\n", name.c_str(),
                         safe_file_error(file.InitCheck()));
            status = 1;
            continue;
        }
        FileByteSource source(file);
        SoundFormat format;
        if (!read_sound_header(source, format)) {
            std::printf("%s: unrecognised\n", name.c_str());
            status = 1;
            continue;
        }
        std::printf("%s: type=%s rate=%d channels=%d bps=%d frames=%lld offset=%lld\n", name.c_str(),
                    sound_type_name(format), int(format.rate), int(format.channels),
                    int(format.bps), (long long)format.frames, (long long)format.data_offset);
        // Tested after the description is printed, so a file that is recognised but cannot be
        // played still has its line on standard output.
        if (!sound_playable(format)) {
            std::fprintf(stderr, "dolmets-render: %s: cannot be played\n", name.c_str());
            status = 1;
        }
    }
    return status;
}

// Progress on standard error: a bar on a terminal, a line per tenth otherwise.
class Progress {
public:
    Progress() : terminal(isatty(STDERR_FILENO) == 1) {}
    void Show(float done)
    {
        // Cut off, not rounded: 0.999 shows as 99, and 100 appears only once done reaches 1.
        const int percent = int(done * 100);
        if (terminal) {
            // Redraws only when the whole percent changes, however often the mix reports.
            if (percent == shown)
                return;
            constexpr int kWidth = 40;
            // At 37 percent, 37 * 40 / 100 gives 14 marks and 26 spaces. The total width stays the
            // same, so after the carriage return the new bar covers the old one completely. The
            // string of marks must be at least kWidth long, as the precision only cuts it.
            const int filled = percent * kWidth / 100;
            std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled,
                         "########################################", kWidth - filled, "", percent);
        } else {
            // Going from 42 to 47 prints nothing, reaching 50 prints a line, and a jump from 18 to
            // 35 prints just "mixed 30%". The initial -1 divides to 0, so the first line comes at
            // 10 percent or later.
            if (percent / 10 == shown / 10)
                return;
            std::fprintf(stderr, "dolmets-render: mixed %d%%\n", percent / 10 * 10);
        }
        shown = percent;
    }
    void End()
    {
        // The bar leaves the cursor on its own line; the newline keeps a following message from
        // landing on it. Without a drawn bar there is nothing to end.
        if (terminal && shown >= 0)
            std::fputc('\n', stderr);
    }

private:
    const bool terminal;
    // The last percent shown. -1 differs from every real percent, so a terminal gets its bar at 0
    // already.
    int shown = -1;
};

// A project with lines that cannot be read would mix down as something else than it says.
bool check_project(BFile& file, const std::string& path)
{
    // Only the text after the header is parsed. A file no longer than the header leaves text
    // empty.
    off_t size = 0;
    std::string text;
    if (file.GetSize(&size) == B_OK && size > off_t(kProjHeaderSize)) {
        text.resize(size_t(size) - kProjHeaderSize);
        const ssize_t got = file.ReadAt(off_t(kProjHeaderSize), text.data(), text.size());
        // A read may bring fewer bytes than asked for; text is cut to what arrived, so the zeros
        // that resize filled in never reach the parsers.
        text.resize(got > 0 ? size_t(got) : 0);
    }
    // The same text is parsed twice, once for the clip lines and once for the mixer lines. Each
    // parser counts what it could not read, and the sum decides.
    int32 unreadable = 0;
    const std::vector<ProjectLine> lines = parse_project_text(text.data(), text.size(), &unreadable);
    int32 bad_mix = 0;
    const ProjectMix mix = parse_project_mix(text.data(), text.size(), &bad_mix);
    unreadable += bad_mix;
    // With clip lines for tracks 1 and 2 only, settings for track 3 add one to the count and the
    // project is refused.
    for (const auto& settings : mix.tracks) {
        const bool exists = std::any_of(lines.begin(), lines.end(), [&](const ProjectLine& line) {
            return line.track == settings.first;
        });
        unreadable += exists ? 0 : 1; // settings for a track that no clip line makes
    }
    if (unreadable > 0) {
        std::fprintf(stderr, "dolmets-render: %s: %d %s of the project cannot be read\n",
                     path.c_str(), int(unreadable), unreadable == 1 ? "line" : "lines");
        return false;
    }
    // Only a clip path that exists as something else, such as a folder, is refused. A missing clip
    // file does not fail the project here. Links are followed, so a link to a regular file passes.
    for (const ProjectLine& line : lines) {
        const BEntry clip(line.path.c_str(), true);
        if (clip.Exists() && !clip.IsFile()) {
            std::fprintf(stderr, "dolmets-render: %s: %s is not a regular file\n", path.c_str(),
                         line.path.c_str());
            return false;
        }
    }
    return true;
}

// Prints its own reason for a refusal, so render only has to return 1. Projects are recognised
// before the sound header is tried; a project would otherwise be judged as a sound file.
bool check_input(const std::string& path)
{
    BEntry entry(path.c_str(), true);
    if (entry.InitCheck() != B_OK || !entry.Exists()) {
        std::fprintf(stderr, "dolmets-render: %s: no such file\n", path.c_str());
        return false;
    }
    // Ruled out before the open, because opening a FIFO for reading can wait for a writer.
    if (!entry.IsFile()) {
        std::fprintf(stderr, "dolmets-render: %s: not a regular file\n", path.c_str());
        return false;
    }
    BFile file(&entry, B_READ_ONLY);
    if (file.InitCheck() != B_OK) {
        std::fprintf(stderr, "dolmets-render: %s: cannot be read\n", path.c_str());
        return false;
    }
    if (is_project(&entry) == B_OK)
        return check_project(file, path);
    // The same two tests as --info makes: the header must be understood and the format playable.
    FileByteSource source(file);
    SoundFormat format;
    if (!read_sound_header(source, format) || !sound_playable(format)) {
        std::fprintf(stderr, "dolmets-render: %s: not a sound file that can be read\n",
                     path.c_str());
        return false;
    }
    return true;
}

// Works in a fixed order: check every input, probe the output, fill the window under its lock,
// wait for the loaders, mix under the lock again, quit the window. One bad input ends the run
// before a window exists. The probe lives only as long as its if statement, so it is gone before
// the mix writes to the same name.
int render(const std::string& output, const std::vector<std::string>& inputs, ExportFormat format)
{
    for (const std::string& input : inputs) {
        if (!check_input(input))
            return 1;
    }
    // Refused before any input is mixed: a folder, device, FIFO or socket, a missing folder, no
    // permission. SafeFile makes no file until it can write one.
    if (SafeFile probe(output.c_str()); probe.InitCheck() != B_OK) {
        std::fprintf(stderr, "dolmets-render: %s: cannot be written: %s\n", output.c_str(),
                     safe_file_error(probe.InitCheck()));
        return 1;
    }
    // Nobody sees this window: its clips build no peak pictures, so each file is read once,
    // by the mix.
    DolmetsWindowLinks links;
    links.pictures = PeakPictures::kSkipped;
    links.show = false; // nor is it drawn
    auto* window = new DolmetsWindow(520, 350, 0, nullptr, links);
    {
        BAutolock lock(window);
        // Inputs are added in command-line order. check_input has already reported the unusable
        // ones, so nothing is reported here.
        for (const std::string& input : inputs) {
            BEntry entry(input.c_str());
            if (window->IsProject(&entry) == B_OK)
                window->LoadProject(&entry);
            else
                window->AddTrack(&entry);
        }
        window->CalcTotalTime();
    }
    // The loaders need the window's lock to finish: waited for without it.
    LoaderPool::Shared().WaitIdle();

    Progress progress;
    status_t status = B_OK;
    {
        BAutolock lock(window);
        // Taken again now that the loaders are idle; the first call came while they could still be
        // at work.
        window->CalcTotalTime();
        uint32 frames = 0;
        // The window stays locked for the whole mix. The callback refers to progress, which
        // therefore has to outlive this block.
        status = window->WriteGrandMix(output.c_str(), [&](float done) { progress.Show(done); },
                                       &frames, format);
    }
    // Ends the bar before an error message can be printed.
    progress.End();
    // Quit has to be called with the window locked and disposes of it, so neither an Unlock nor a
    // delete follows, and window must not be used afterwards. It runs before status is looked at,
    // so a failed mix closes the window too.
    window->Lock();
    window->Quit();
    if (status != B_OK) {
        std::fprintf(stderr, "dolmets-render: %s: cannot be written: %s\n", output.c_str(),
                     grandmix_error(status));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The same code as the application, without a display or a sound card.
    setenv("DOLMETS_VIDEO", "headless", 1);
    // The final 1 overwrites a value already in the environment, so a user's own setting cannot
    // bring back a real device. Both variables are set before any window exists.
    setenv("DOLMETS_AUDIO_OUT", "null", 1);
    // Nothing is drawn: the fonts' configuration is not read and no font file is opened.
    font_files_unused();

    std::string output;
    ExportFormat format;
    bool info = false;
    std::string filter;
    std::vector<std::string> files;
    // Options and files may be mixed in any order: "a.wav -o out.wav b.wav" mixes a.wav and b.wav.
    // When -o, --filter or --bits is repeated, the last one counts.
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts(kVersion);
            return 0;
        }
        if (arg == "--info") {
            info = true;
        } else if (arg == "-o") {
            // The increment takes the next argument as the value whatever it looks like, even with
            // a leading dash.
            if (++i == argc) {
                std::fputs("dolmets-render: -o needs a file name\n", stderr);
                return 2;
            }
            output = argv[i];
        } else if (arg == "--filter") {
            if (++i == argc) {
                std::fputs("dolmets-render: --filter needs a plugin\n", stderr);
                return 2;
            }
            filter = argv[i];
        } else if (arg == "--bits") {
            // A missing value becomes an empty string and fails the same comparison as a wrong
            // one. Only the exact texts "16" and "24" get past it, so stoi below cannot throw and
            // the number fits in uint8.
            const std::string bits = ++i < argc ? argv[i] : "";
            if (bits != "16" && bits != "24") {
                std::fputs("dolmets-render: --bits takes 16 or 24\n", stderr);
                return 2;
            }
            format.bits = uint8(std::stoi(bits));
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "dolmets-render: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            // A lone "-" is too short to count as an option and lands here as a file name. A file
            // called -x has to be given as ./-x.
            files.push_back(arg);
        }
    }
    // The modes are told apart only after the whole line is read. --info takes no output.
    if (info && output.empty() && !files.empty())
        return print_info(files);
    // Exactly one file is allowed. The export format is not passed on, since the result keeps the
    // input's own.
    if (!filter.empty() && !info && !output.empty() && files.size() == 1)
        return render_filter(filter, files[0], output);
    // Whatever fits no mode ends here, for instance --info together with -o, or --filter with two
    // files.
    if (info || !filter.empty() || output.empty() || files.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    export_type_for_name(output, &format.type);
    return render(output, files, format);
}
