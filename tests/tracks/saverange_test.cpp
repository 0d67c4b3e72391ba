// Saving a track's range: the file read back by sox sample for sample against the mix, its
// type, and the alert with its two answers.

#include "app/codes.h"
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/support/Autolock.h"
#include "tests/storage/small_disk.h"
#include "tracks/sampleview.h"
#include "tests/tracks/clips.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/tracks/trackwindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Left and right of the two clips at frame f: multiples of 64, so that every step from sample
// to float to the written sample is exact.
int16 a_sample(int32 f, int32 c)
{
    return int16((f % 512 - 256) * 64 * (c == 0 ? 1 : -1));
}
int16 b_sample(int32 f, int32 c)
{
    return int16((f % 300 - 150) * 64 * (c == 0 ? 1 : -1));
}

// A mixed value of n / 32768 written as 16 bits: × 32768 gives n back, limited to ±32767.
int32 written(int32 n)
{
    return std::clamp(n, -32767, 32767);
}

entry_ref ref_of(const std::string& path)
{
    entry_ref ref;
    BEntry(path.c_str()).GetRef(&ref);
    return ref;
}

BAlert* find_alert()
{
    for (int32 w = 0; w < count_windows(); ++w) {
        if (auto* alert = dynamic_cast<BAlert*>(window_at(w)))
            return alert;
    }
    return nullptr;
}

// The alert once it runs and has handled what was posted to it.
BAlert* wait_for_alert()
{
    for (int i = 0; i < 5000; ++i) {
        BAlert* alert = find_alert();
        if (alert != nullptr && alert->Thread() >= 0 && headless_sync(alert) == B_OK)
            return alert;
        snooze(2000);
    }
    return nullptr;
}

bool wait_for_no_alert()
{
    for (int i = 0; i < 5000; ++i) {
        if (find_alert() == nullptr)
            return true;
        snooze(2000);
    }
    return false;
}

void click_button(BAlert* alert, int32 index)
{
    BPoint centre;
    {
        BAutolock lock(alert);
        BView* button = alert->FindView(("button" + std::to_string(index)).c_str());
        ASSERT_NE(button, nullptr);
        const BRect bounds = button->Bounds();
        centre = button->ConvertToScreen(BPoint(bounds.Width() / 2, bounds.Height() / 2));
        centre -= alert->Frame().LeftTop();
    }
    headless_click(alert, centre);
}

class SaveRange : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        app = new BApplication("application/x-vnd.dolmets-tracks-test");
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }
    static BApplication* app;

    TempDir dir;
    TrackWindow tw{497, 131, 0, 4};
};

BApplication* SaveRange::app = nullptr;

} // namespace

// The name's extension chooses the type: AIFF, WAV or FLAC hold the same samples.
TEST_F(SaveRange, FileHoldsTheMixOfTheRange)
{
    // Clip A at 0.5 s and clip B at 1 s, 1 s of stereo each; the range 0.75 s … 1.75 s.
    tw.Run([&] {
        add_memory_clip(tw.track, 50, make_samples(44100, 2, a_sample), 2);
        add_memory_clip(tw.track, 100, make_samples(44100, 2, b_sample), 2);
        tw.track->SetRange(0.75f, 1.75f);
    });
    // A plays its frames 11025 … 44099 from the range start, B its frames 0 … 33074 after
    // 0.25 s (11025 frames) of silence.
    std::vector<int32> expected;
    for (int32 j = 0; j < 44100; ++j) {
        for (int32 c = 0; c < 2; ++c) {
            int32 n = 0;
            if (j <= 33074)
                n += a_sample(11025 + j, c);
            if (j >= 11025)
                n += b_sample(j - 11025, c);
            expected.push_back(written(n));
        }
    }
    const entry_ref directory = ref_of(dir.Dir());
    struct Case {
        const char* name;
        const char* type; // empty: not checked
    };
    for (const Case& c : {Case{"range.aiff", "audio/x-aiff"}, Case{"range.wav", "audio/x-wav"},
                          Case{"range.flac", ""}}) {
        SCOPED_TRACE(c.name);
        tw.Run([&] { tw.track->SaveRangeRequested(&directory, c.name); });
        EXPECT_EQ(find_alert(), nullptr);

        const std::string path = dir.Path(c.name);
        const SoxInfo info = sox_info(path);
        ASSERT_TRUE(info.ok) << info.error;
        EXPECT_EQ(info.rate, 44100u);
        EXPECT_EQ(info.channels, 2u);
        EXPECT_EQ(info.bits, 16u);
        EXPECT_EQ(info.frames, 44100u);
        const std::vector<int32> samples = sox_samples(path, 2);
        ASSERT_EQ(samples.size(), expected.size());
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(samples[i], expected[i]) << "sample " << i << " (frame " << i / 2 << ")";
        if (c.type[0] != '\0') {
            char type[64] = {};
            const ssize_t n = getxattr(path.c_str(), "user.mime_type", type, sizeof type - 1);
            ASSERT_GT(n, 0);
            EXPECT_STREQ(std::string(type, size_t(n)).c_str(), c.type);
        }
    }
    EXPECT_FALSE(tw.track->IsPlaying());
}

// The track's gain and pan and the master gain shape the saved range as they shape the mix;
// its mute does not silence it.
TEST_F(SaveRange, TheTracksGainPanAndTheMasterGainApply)
{
    tw.Run([&] {
        add_memory_clip(tw.track, 0, make_samples(4410, 2, a_sample), 2);
        tw.track->SetMix({-6, 0.5f, true, false});
        tw.track->SetRange(0, 0.1f);
    });
    BFile file(dir.Path("mixed.wav").c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    bool saved = false;
    tw.Run([&] { saved = tw.track->SaveRange(&file, nullptr, {ExportType::kWav, 16}, 0.5f); });
    ASSERT_TRUE(saved);
    const std::vector<int32> samples = sox_samples(dir.Path("mixed.wav"), 2);
    ASSERT_EQ(samples.size(), 2u * 4410);
    const double gain = std::pow(10.0, -6.0 / 20) * 0.5;
    for (int32 f = 0; f < 4410; ++f) {
        for (int32 c = 0; c < 2; ++c) {
            const double side = c == 0 ? 0.5 : 1; // pan 0.5: the left at half
            const double expected = a_sample(f, c) * gain * side;
            ASSERT_NEAR(samples[2 * size_t(f) + size_t(c)], expected, 1) << "frame " << f;
        }
    }
}

TEST_F(SaveRange, UnopenableDirectoryOffersRetry)
{
    const entry_ref missing(dir.Dir(), "missing");
    tw.Start([&] { tw.track->SaveRangeRequested(&missing, "range.aiff"); });
    BAlert* alert = wait_for_alert();
    ASSERT_NE(alert, nullptr);
    {
        BAutolock lock(alert);
        ASSERT_EQ(alert->CountButtons(), 2);
        EXPECT_EQ(alert->Shortcut(0), char(B_ESCAPE));
    }
    click_button(alert, 1); // "Retry"
    ASSERT_TRUE(wait_for_no_alert());
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_SAVE_RANGE), 1);
    struct stat st;
    EXPECT_NE(stat(dir.Path("missing/range.aiff").c_str(), &st), 0);

    // "Too bad", by click or by Escape, ends it.
    tw.Start([&] { tw.track->SaveRangeRequested(&missing, "range.aiff"); });
    alert = wait_for_alert();
    ASSERT_NE(alert, nullptr);
    click_button(alert, 0);
    ASSERT_TRUE(wait_for_no_alert());
    tw.Start([&] { tw.track->SaveRangeRequested(&missing, "range.aiff"); });
    alert = wait_for_alert();
    ASSERT_NE(alert, nullptr);
    headless_key(alert, "\x1b");
    ASSERT_TRUE(wait_for_no_alert());
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_SAVE_RANGE), 1);
}

// A failed save leaves the file that was there as it was, and the alert names the file and why.
TEST_F(SaveRange, FailureLeavesTheOldFileAndAlertsWhy)
{
    SmallDisk disk(64 * 1024);
    struct Case {
        const char* name;
        std::string folder;
        bool range;
        const char* reason;
    };
    std::vector<Case> cases = {{"no range", dir.Dir(), false, "Invalid argument"}};
    if (disk.Mounted())
        cases.push_back({"full disk", disk.Path(), true, "No space left on device"});
    else
        ADD_FAILURE() << disk.Why();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.folder + "/old.aiff";
        const std::string old_contents(20000, 'o');
        {
            BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
            file.Write(old_contents.data(), old_contents.size());
        }
        tw.Run([&] {
            if (c.range && tw.track->Lane()->CountDolmets() == 0)
                add_memory_clip(tw.track, 0, make_samples(44100, 2, a_sample), 2);
            tw.track->SetRange(c.range ? 0.0f : -1.0f, c.range ? 1.0f : -1.0f);
        });
        const entry_ref directory = ref_of(c.folder);
        tw.Start([&] { tw.track->SaveRangeRequested(&directory, "old.aiff"); });
        BAlert* alert = wait_for_alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(std::string(alert->Text()),
                  std::string("Sorry, I'm unable to save this range “old.aiff”: ") + c.reason +
                      ".");
        click_button(alert, 0);
        ASSERT_TRUE(wait_for_no_alert());
        tw.Sync();
        EXPECT_EQ(read_file_bytes(path), std::vector<uint8>(old_contents.begin(), old_contents.end()));
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(c.folder))
            entries++;
        EXPECT_EQ(entries, 1) << "a temporary file was left behind";
        EXPECT_EQ(tw.window->log.Count(MSG_SAVE_RANGE), 0);
    }
}
