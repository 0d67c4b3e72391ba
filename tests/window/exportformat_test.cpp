// The formats chosen in the save panels: the grandmix, the clip saves and the range save in
// AIFF, WAV or FLAC at 16 or 24 bits, read back by sox sample for sample.
#include "app/codes.h"
#include "clip/dolmet.h"
#include "clip/soundheader.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/storage/Entry.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/exportchoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// A 24-bit value of every frame and channel, over nearly the whole range and rarely a
// multiple of 256, so that a 16-bit save has to round.
int32 sample24(int32 frame, int32 channel)
{
    return int32((int64(frame) * 2731 + channel * 977) % 16000000) - 8000000;
}

// The value a 16-bit file holds for a 24-bit one: rounded, halves away from zero.
int32 to16(int32 v)
{
    const int32 q = v >= 0 ? (v + 128) >> 8 : -((-v + 128) >> 8);
    return std::clamp(q, -32767, 32767);
}

std::string run_text(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A 24-bit stereo WAV written by sox from the values of sample24.
std::string write_24bit_wav(const TempDir& dir, const std::string& name, int32 frames)
{
    const std::string raw = dir.Path(name + ".in.raw");
    {
        std::ofstream out(raw, std::ios::binary);
        for (int32 f = 0; f < frames; f++) {
            for (int32 c = 0; c < 2; c++) {
                const uint32 v = uint32(sample24(f, c));
                const char bytes[3] = {char(v), char(v >> 8), char(v >> 16)};
                out.write(bytes, 3);
            }
        }
    }
    const std::string path = dir.Path(name);
    EXPECT_EQ(std::system(("sox -t raw -r 44100 -e signed-integer -b 24 -c 2 -L '" + raw + "' '" +
                           path + "'")
                              .c_str()),
              0);
    return path;
}

// Every sample of the file as sox decodes it as type (wav, aiff, flac), as 32-bit values (a
// b-bit sample s is s × 2^(32−b)).
std::vector<int32> sox_ints(const std::string& path, const std::string& type)
{
    const std::string raw = path + ".out.raw";
    if (std::system(("sox -t " + type + " '" + path + "' -t raw -e signed-integer -b 32 -L '" +
                     raw + "' 2>/dev/null")
                        .c_str()) != 0)
        return {};
    const std::vector<uint8> b = read_file_bytes(raw);
    std::vector<int32> values;
    for (size_t i = 0; i + 3 < b.size(); i += 4)
        values.push_back(int32(uint32(b[i]) | uint32(b[i + 1]) << 8 | uint32(b[i + 2]) << 16 |
                               uint32(b[i + 3]) << 24));
    return values;
}

// What a file of that many bits holds for the first frames of sample24, as sox_ints gives it.
std::vector<int32> expected_ints(int32 frames, int32 bits)
{
    std::vector<int32> values;
    for (int32 f = 0; f < frames; f++) {
        for (int32 c = 0; c < 2; c++)
            values.push_back(bits == 24 ? sample24(f, c) * 256 : to16(sample24(f, c)) * 65536);
    }
    return values;
}

const char* extension_of(ExportType type)
{
    return type == ExportType::kWav ? "wav" : type == ExportType::kFlac ? "flac" : "aiff";
}

BMessage panel_answer(uint32 what, const TempDir& dir, const std::string& name, int32 type)
{
    BMessage answer(what);
    entry_ref ref;
    BEntry(dir.Dir().c_str()).GetRef(&ref);
    answer.AddRef(kFieldDirectory, &ref);
    answer.AddString(kFieldName, name.c_str());
    if (type >= 0)
        answer.AddInt32("type", type);
    return answer;
}

Dolmet* first_clip(const WindowRun& run)
{
    Dolmet* clip = nullptr;
    run.Locked([&] { clip = run.window->GetTrackView(0)->Lane()->DolmetAt(0); });
    return clip;
}

void add_loaded_track(const WindowRun& run, const std::string& path)
{
    BEntry entry(path.c_str());
    run.Locked([&] { run.window->AddTrack(&entry); });
    run.Sync();
    ASSERT_TRUE(wait_until([&] {
        bool loading = true;
        run.Locked([&] { loading = first_clip(run)->Loading(); });
        return !loading;
    }));
    run.Locked([&] {
        run.window->ActivateTrackView(run.window->GetTrackView(0));
        run.window->GetTrackView(0)->Lane()->ActivateDolmet(0);
    });
}

// The file's form by its first bytes; where its name says that form, also the bits and the
// length sox reads; then every sample as sox decodes it.
void expect_file(const std::string& path, ExportFormat format, int32 frames)
{
    const std::vector<uint8> bytes = read_file_bytes(path);
    ASSERT_GE(bytes.size(), 12u);
    const std::string magic = format.type == ExportType::kFlac
                                  ? std::string(bytes.begin(), bytes.begin() + 4)
                                  : std::string(bytes.begin(), bytes.begin() + 4) +
                                        std::string(bytes.begin() + 8, bytes.begin() + 12);
    EXPECT_EQ(magic, format.type == ExportType::kFlac  ? "fLaC"
                     : format.type == ExportType::kWav ? "RIFFWAVE"
                                                       : "FORMAIFF");
    const std::string type = extension_of(format.type);
    if (path.ends_with("." + type)) {
        EXPECT_EQ(run_text("soxi -t '" + path + "'"), type);
        const SoxInfo info = sox_info(path);
        ASSERT_TRUE(info.ok) << info.error;
        EXPECT_EQ(info.bits, uint32(format.bits));
        EXPECT_EQ(info.channels, 2u);
        EXPECT_EQ(info.frames, uint32(frames));
    }
    const std::vector<int32> back = sox_ints(path, type);
    const std::vector<int32> expected = expected_ints(frames, format.bits);
    ASSERT_EQ(back.size(), expected.size());
    EXPECT_TRUE(back == expected) << "the samples differ from the source";
}

// Each format of the menu, for the grandmix, the save of a clip held in memory, the save of a
// streamed clip and the range save: the file is of that form, and a 24-bit source comes back
// exactly (24 bits) or rounded to 16 bits.
TEST(ExportFormats, EveryFormatOfTheMenuWritesWhatSoxReads)
{
    TempDir dir;
    struct Source
    {
        const char* name;
        int32 frames;
    };
    for (const Source& src : {Source{"memory.wav", 3000}, Source{"streamed.wav", 60000}}) {
        SCOPED_TRACE(src.name);
        const std::string source = write_24bit_wav(dir, src.name, src.frames);
        WindowRun run;
        add_loaded_track(run, source);
        run.Locked([&] { run.window->GetTrackView(0)->SetRange(0, 0.05f); });
        for (int32 type = 0; type < int32(export_panel_types().size()); type++) {
            const ExportFormat format = export_format_at(type);
            SCOPED_TRACE(export_panel_types()[size_t(type)].label);
            const std::string ext = extension_of(format.type);

            run.Post(MSG_SAVE_GRANDMIX);
            run.Sync();
            run.window->SavePanel()->Hide();
            BMessage mix = panel_answer(MSG_SAVE_PANEL_DONE, dir, "mix." + ext, type);
            run.Post(&mix);
            run.Sync();
            expect_file(dir.Path("mix." + ext), format, src.frames);

            run.Post(MSG_SAVE_DOLMET_AS);
            run.Sync();
            run.window->SavePanel()->Hide();
            BMessage clip = panel_answer(MSG_SAVE_PANEL_DONE, dir, "clip." + ext, type);
            run.Post(&clip);
            run.Sync();
            expect_file(dir.Path("clip." + ext), format, src.frames);

            run.Post(MSG_SAVE_RANGE);
            run.Sync();
            run.window->RangePanel()->Hide();
            BMessage range = panel_answer(MSG_SAVE_RANGE_PANEL_DONE, dir, "range." + ext, type);
            run.Post(&range);
            run.Sync();
            expect_file(dir.Path("range." + ext), format, 2205);
        }
    }
}

// 16-bit AIFF chosen in the menu writes the very bytes that an answer without a choice writes.
TEST(ExportFormats, TheDefaultChoiceWritesTodaysBytes)
{
    TempDir dir;
    const std::string source = dir.Path("src.wav");
    ASSERT_TRUE(write_sound_file(
        source,
        make_samples(5000, 2,
                     [](int32 f, int32 c) { return int16((f * 37 + c * 11) % 60000 - 30000); }),
        2));
    WindowRun run;
    add_loaded_track(run, source);
    for (uint32 command : {MSG_SAVE_GRANDMIX, MSG_SAVE_DOLMET_AIFF}) {
        SCOPED_TRACE(command);
        std::vector<uint8> bytes[2];
        for (int32 chosen : {-1, 0}) {
            run.Post(command);
            run.Sync();
            EXPECT_EQ(run.window->SavePanel()->SaveType(), 0) << "16-bit AIFF is offered first";
            run.window->SavePanel()->Hide();
            const std::string name = "out" + std::to_string(chosen + 1) + ".aiff";
            BMessage answer = panel_answer(MSG_SAVE_PANEL_DONE, dir, name, chosen);
            run.Post(&answer);
            run.Sync();
            bytes[chosen + 1] = read_file_bytes(dir.Path(name));
        }
        ASSERT_GT(bytes[0].size(), 54u);
        EXPECT_TRUE(bytes[0] == bytes[1]);
    }
}

// Each panel offers the format last chosen for its kind of save; a project and raw data have
// no menu.
TEST(ExportFormats, ThePanelsOfferTheLastChoice)
{
    TempDir dir;
    const std::string source = write_24bit_wav(dir, "src.wav", 2000);
    WindowRun run;
    add_loaded_track(run, source);
    run.Locked([&] { run.window->GetTrackView(0)->SetRange(0, 0.01f); });
    const auto offered = [&](uint32 command) {
        run.Post(command);
        run.Sync();
        BFilePanel* panel =
            command == MSG_SAVE_RANGE ? run.window->RangePanel() : run.window->SavePanel();
        const int32 type = panel->SaveType();
        panel->Hide();
        return type;
    };
    const auto answer = [&](uint32 what, const char* name, int32 type) {
        BMessage message = panel_answer(what, dir, name, type);
        run.Post(&message);
        run.Sync();
    };
    EXPECT_EQ(offered(MSG_SAVE_PROJECT_AS), -1);
    EXPECT_EQ(offered(MSG_SAVE_DOLMET_RAW), -1);
    EXPECT_EQ(offered(MSG_SAVE_DOLMET_WAV), 2);
    EXPECT_EQ(offered(MSG_SAVE_GRANDMIX), 0);
    answer(MSG_SAVE_PANEL_DONE, "mix.flac", 5);
    EXPECT_EQ(offered(MSG_SAVE_GRANDMIX), 5);
    EXPECT_EQ(offered(MSG_SAVE_DOLMET_AS), 0) << "the clip saves keep their own choice";
    answer(MSG_SAVE_PANEL_DONE, "clip.wav", 3);
    EXPECT_EQ(offered(MSG_SAVE_DOLMET_AS), 3);
    EXPECT_EQ(offered(MSG_SAVE_DOLMET_AIFF), 1) << "AIFF at the bits last chosen";
    EXPECT_EQ(offered(MSG_SAVE_RANGE), 0);
    answer(MSG_SAVE_RANGE_PANEL_DONE, "range.wav", 2);
    EXPECT_EQ(offered(MSG_SAVE_RANGE), 2);
    EXPECT_EQ(offered(MSG_SAVE_GRANDMIX), 5);
}

// A clip saved over its own file in another form plays on from the new file: the same sound.
TEST(ExportFormats, AClipSavedOverItsFileInAnotherFormPlaysTheSame)
{
    struct Case
    {
        const char* name;
        int32 frames;
        int32 type;
    };
    for (const Case& c : {Case{"memory.wav", 3000, 5}, Case{"memory2.wav", 3000, 1},
                          Case{"streamed.wav", 60000, 5}, Case{"streamed2.wav", 60000, 3}}) {
        SCOPED_TRACE(std::string(c.name) + " " + export_panel_types()[size_t(c.type)].label);
        TempDir dir;
        const std::string source = write_24bit_wav(dir, c.name, c.frames);
        WindowRun run;
        add_loaded_track(run, source);
        run.Post(MSG_SAVE_DOLMET_AS);
        run.Sync();
        run.window->SavePanel()->Hide();
        BMessage answer = panel_answer(MSG_SAVE_PANEL_DONE, dir, c.name, c.type);
        run.Post(&answer);
        run.Sync();
        expect_file(source, export_format_at(c.type), c.frames);
        if (export_format_at(c.type).type == ExportType::kFlac)
            run.Locked([&] { EXPECT_EQ(first_clip(run)->file_type, kFileSndfile); });
        // The grandmix at 24 bits hears what the clip now plays.
        run.Post(MSG_SAVE_GRANDMIX);
        run.Sync();
        run.window->SavePanel()->Hide();
        BMessage mix = panel_answer(MSG_SAVE_PANEL_DONE, dir, "mix.wav", 3);
        run.Post(&mix);
        run.Sync();
        expect_file(dir.Path("mix.wav"), {ExportType::kWav, 24}, c.frames);
    }
}

// Through the panel itself: a name typed with ".flac" chooses FLAC in its menu, and the
// grandmix is written as FLAC.
TEST(ExportFormats, ANameTypedInThePanelChoosesTheFormat)
{
    TempDir dir;
    const std::string source = write_24bit_wav(dir, "src.wav", 2000);
    WindowRun run;
    add_loaded_track(run, source);
    run.Post(MSG_SAVE_GRANDMIX);
    run.Sync();
    BFilePanel* panel = run.window->SavePanel();
    ASSERT_TRUE(wait_until([&] { return panel->IsShowing(); }));
    panel->SetPanelDirectory(dir.Dir().c_str());
    headless_type(panel->Window(), "mix.flac");
    ASSERT_TRUE(wait_until([&] { return panel->SaveType() == 4; }));
    headless_key(panel->Window(), "\n");
    ASSERT_TRUE(wait_until([&] { return !panel->IsShowing(); }));
    run.Sync();
    expect_file(dir.Path("mix.flac"), {ExportType::kFlac, 16}, 2000);
}

} // namespace
