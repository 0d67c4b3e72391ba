// Filters through the document window with the example add-ons: "Half volume" (no
// configuration window) applied to the sound file of the active track's clip and previewed
// through the file audio driver, and "Echo…" whose configuration window the window opens and
// forgets again on cancel.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "app/filterhost.h"
#include "clip/dolmet.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/storage/Entry.h"
#include "platform/support/Autolock.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/edithistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

int32 menu_index(const WindowRun& run, const std::string& label)
{
    int32 index = -1;
    run.Locked([&] {
        BMenu* menu = run.window->MenuNamed("Filters");
        for (int32 i = 0; i < menu->CountItems(); i++) {
            if (menu->ItemAt(i)->Label() == label)
                index = i;
        }
    });
    return index;
}

} // namespace

TEST(WindowFilters, FilterWithoutConfigurationIsAppliedAtOnce)
{
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    ASSERT_NE(host.FindFilterNode("Half volume"), nullptr);
    TempDir dir;
    const std::string path = dir.Path("loud.wav");
    ASSERT_TRUE(write_sound_file(path, make_samples(50000, 2, [](int32, int32 c) {
                                     return int16(c == 0 ? 1000 : -1000);
                                 }), 2));

    DolmetsWindowLinks links;
    links.filters = &host;
    auto* window = new DolmetsWindow(520, 350, 0, nullptr, links);
    int32 index = -1;
    {
        BAutolock lock(window);
        BEntry entry(path.c_str());
        window->AddTrack(&entry);
        window->GetTrackView(0)->Lane()->ActivateDolmet(0);
        BMenu* menu = window->MenuNamed("Filters");
        for (int32 i = 0; i < menu->CountItems(); i++) {
            if (std::string(menu->ItemAt(i)->Label()) == "Half volume")
                index = i;
        }
    }
    ASSERT_GE(index, 0);
    BMessage chosen(MSG_FILTER_CHOSEN);
    chosen.AddInt32(kFieldIndex, index);
    window->PostMessage(&chosen);
    // The filter thread writes the result back into the file of a clip streamed from it.
    EXPECT_TRUE(wait_until([&] {
        const std::vector<int32> samples = sox_samples(path, 2);
        return samples.size() == 100000 && samples.front() == 500 && samples.back() == -500;
    }));
    window->Lock();
    window->Quit();
}

// Preview plays the track through the filter: the "sound card" hears half the samples while
// the clip's file keeps its own.
TEST(WindowFilters, PreviewChangesWhatIsHeardButNotTheFile)
{
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    const filter_node* half = host.FindFilterNode("Half volume");
    ASSERT_NE(half, nullptr);
    TempDir dir;
    const std::string path = dir.Path("loud.wav");
    constexpr int32 kFrames = 50000;
    ASSERT_TRUE(write_sound_file(path, make_samples(kFrames, 2, [](int32 f, int32 c) {
                                     return int16(c == 0 ? 2 * (f % 5000) + 2 : -1000);
                                 }), 2));
    const std::vector<uint8> before = read_file_bytes(path);
    const std::string card = dir.Path("card.wav");
    setenv("DOLMETS_AUDIO_OUT", ("file:" + card).c_str(), 1);
    {
        WindowRun run(0, nullptr, &host);
        BEntry entry(path.c_str());
        run.Locked([&] { run.window->AddTrack(&entry); });
        run.Sync();
        run.Locked([&] {
            run.window->ActivateTrackView(run.window->GetTrackView(0));
            run.window->GetTrackView(0)->Lane()->ActivateDolmet(0);
        });
        BMessage preview(MSG_FILTER_PREVIEW);
        preview.AddInt32(kFieldId, half->image);
        run.Post(&preview);
        ASSERT_TRUE(wait_until([&] { return run.window->log.Count(MSG_STOP) >= 1; }));
        run.Sync();
    }
    setenv("DOLMETS_AUDIO_OUT", "null", 1);
    const std::vector<float> heard = read_float_wav(card);
    size_t at = 0;
    while (at < heard.size() && heard[at] == 0)
        at++;
    ASSERT_GE(heard.size(), at + 2 * kFrames);
    for (int32 f = 0; f < kFrames; f++) {
        ASSERT_FLOAT_EQ(heard[at + 2 * f], float(f % 5000 + 1) / 32768) << f;
        ASSERT_FLOAT_EQ(heard[at + 2 * f + 1], -500.0f / 32768) << f;
    }
    EXPECT_EQ(read_file_bytes(path), before) << "the file stays as it was";
}

// Choosing "Echo…" opens its window for the window; the window's cancel makes the host forget
// it, so that the next choice opens a new one.
TEST(WindowFilters, ChosenConfigWindowIsForgottenOnCancel)
{
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    const std::string name = "Echo" + kEllipsis;
    const filter_node* echo = host.FindFilterNode(name.c_str());
    ASSERT_NE(echo, nullptr);
    WindowRun run(0, nullptr, &host);
    run.Locked([&] {
        TrackView* track = run.window->AddTrackView();
        add_memory_clip(track, make_samples(4410, 2, [](int32, int32) { return int16(100); }), 2);
        run.window->ActivateTrackView(track);
        track->Lane()->ActivateDolmet(0);
    });
    const int32 index = menu_index(run, name);
    ASSERT_GE(index, 0);
    auto choose = [&] {
        BMessage chosen(MSG_FILTER_CHOSEN);
        chosen.AddInt32(kFieldIndex, index);
        run.Post(&chosen);
        run.Sync();
    };
    choose();
    const BMessenger first = echo->config_window;
    ASSERT_TRUE(first.IsValid()) << "the configuration window is open";
    choose();
    EXPECT_EQ(echo->config_window, first) << "chosen again, the same window is shown";

    BMessage cancel(MSG_FILTER_CANCEL);
    cancel.AddInt32(kFieldId, echo->image);
    run.Post(&cancel);
    run.Sync();
    EXPECT_FALSE(echo->config_window.IsValid());
    EXPECT_TRUE(first.IsValid()) << "the add-on closes its own window";
    choose();
    const BMessenger second = echo->config_window;
    EXPECT_TRUE(second.IsValid());
    EXPECT_NE(second, first);
    // Both gone before the host unloads the add-on's code.
    for (const BMessenger& window : {first, second})
        window.SendMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(wait_until([&] { return !first.IsValid() && !second.IsValid(); }));
}

namespace {

// The echo as its filter describes it, worked out independently over one whole clip:
// y[n] = x[n] + feedback% of y[n - delay samples], clamped to 16 bits, the fraction dropped.
std::vector<int32> echo_model(const std::vector<int32>& x, int32 delay, int32 feedback)
{
    std::vector<int32> y(x.size());
    for (size_t n = 0; n < x.size(); n++) {
        const int32 back = n >= size_t(delay) ? y[n - size_t(delay)] : 0;
        y[n] = std::clamp(x[n] + back * feedback / 100, -32768, 32767);
    }
    return y;
}

// A track of clips in memory and streamed from their files; the filter applied to the track.
struct FilterTrack {
    explicit FilterTrack(FilterHost* host) : run(0, nullptr, host) {}

    void AddClips(const std::vector<std::string>& paths)
    {
        run.Locked([&] {
            TrackView* track = run.window->AddTrackView();
            for (size_t i = 0; i < paths.size(); i++) {
                BEntry entry(paths[i].c_str());
                track->AddDolmet(float(3 * i), &entry);
            }
            run.window->ActivateTrackView(track);
        });
        ASSERT_TRUE(wait_until([&] {
            bool loaded = true;
            run.Locked([&] {
                SampleView* lane = run.window->GetTrackView(0)->Lane();
                for (int32 i = 0; i < int32(paths.size()); i++) {
                    const Dolmet* clip = lane->DolmetAt(i);
                    loaded = loaded && clip != nullptr && !clip->Loading() &&
                             (clip->samples.load() != nullptr || clip->peak_count.load() > 0);
                }
            });
            return loaded;
        }));
    }

    void Apply(const filter_node* filter, const std::string& status)
    {
        BMessage apply(MSG_FILTER_APPLY);
        apply.AddInt32(kFieldId, filter->image);
        run.Post(&apply);
        EXPECT_TRUE(wait_until([&] {
            std::string text;
            run.Locked([&] { text = run.window->StatusText(); });
            return text == status;
        })) << status;
    }

    WindowRun run;
};

} // namespace

// Every clip of the track has its own echo, however many are processed at once: each file
// ends up as the model's echo of what it held, clips in memory as well as streamed ones.
TEST(WindowFilters, EchoOnEightClipsOfOneTrackGivesEachFileItsOwnEcho)
{
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    const filter_node* echo = host.FindFilterNode(("Echo" + kEllipsis).c_str());
    ASSERT_NE(echo, nullptr);
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::vector<int32>> originals;
    std::vector<int32> channel_counts;
    for (int32 i = 0; i < 8; i++) {
        const int32 channels = 1 + i % 2;
        // Even clips fit in memory, odd ones stream (more than 128 KiB).
        const int32 frames = i % 2 == 0 ? 20000 : 60000;
        const uint32 seed = 1234u + uint32(i);
        std::vector<int16> samples = make_samples(frames, channels, [&](int32 f, int32 c) {
            const uint32 h = (uint32(f) * 2654435761u) ^ (seed * 40503u) ^ uint32(c * 7919);
            return int16(int32(h % 40000) - 20000);
        });
        paths.push_back(dir.Path(("clip" + std::to_string(i) + ".aiff").c_str()));
        ASSERT_TRUE(write_sound_file(paths.back(), samples, channels));
        originals.push_back(sox_samples(paths.back(), 2));
        ASSERT_EQ(originals.back().size(), samples.size());
        channel_counts.push_back(channels);
    }
    FilterTrack track(&host);
    track.AddClips(paths);
    track.Apply(echo, "Echo applied to 8 clips");
    for (size_t i = 0; i < paths.size(); i++) {
        SCOPED_TRACE(paths[i]);
        // The defaults: 250 ms at 44100 Hz, 40 % feedback.
        const int32 delay = 44100 / 4 * channel_counts[i];
        EXPECT_EQ(sox_samples(paths[i], 2), echo_model(originals[i], delay, 40));
    }
}

// After a filter the clips show their new sound: the streamed clip's picture is made again
// from its file, the clip in memory draws from its changed samples.
TEST(WindowFilters, AppliedFilterRedrawsTheClipsAndSaysSo)
{
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    const filter_node* half = host.FindFilterNode("Half volume");
    ASSERT_NE(half, nullptr);
    TempDir dir;
    const auto loud = [](int32 f, int32 c) { return int16((f % 2 == 0) == (c == 0) ? 1000 : -1000); };
    const std::string small = dir.Path("small.wav");
    const std::string large = dir.Path("large.wav");
    ASSERT_TRUE(write_sound_file(small, make_samples(10000, 2, loud), 2));
    ASSERT_TRUE(write_sound_file(large, make_samples(100000, 2, loud), 2));
    FilterTrack track(&host);
    track.AddClips({small, large});
    const auto peak = [&](int32 index) {
        int32 most = 0;
        track.run.Locked([&] {
            const Dolmet* clip = track.run.window->GetTrackView(0)->Lane()->DolmetAt(index);
            const int32 values = clip->peak_count.load() * 2 * clip->channels;
            for (int32 v = 0; v < values; v++)
                most = std::max(most, std::abs(int32(clip->peaks[v])));
        });
        return most;
    };
    ASSERT_EQ(peak(1), 1000);

    track.Apply(half, "Half volume applied to 2 clips");
    EXPECT_EQ(peak(1), 500) << "the streamed clip's picture is the halved sound";
    track.run.Locked([&] {
        const Dolmet* clip = track.run.window->GetTrackView(0)->Lane()->DolmetAt(0);
        const auto* samples = reinterpret_cast<const int16*>(clip->samples.load());
        EXPECT_EQ(std::abs(samples[0]), 500);
    });
    for (const std::string& path : {small, large}) {
        const std::vector<int32> samples = sox_samples(path, 2);
        EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 500) << path;
    }
}

// A filter applied and undone leaves every file as it was, byte for byte; redone, the files
// hold the filtered sound again; the copies kept for that go with the window.
TEST(WindowFilters, UndoPutsEveryFileBackByteForByte)
{
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    const filter_node* half = host.FindFilterNode("Half volume");
    ASSERT_NE(half, nullptr);
    TempDir dir;
    // A cache folder of this test's own: other tests of this program run beside it and keep
    // backups of their own.
    const char* const shared_cache = std::getenv("XDG_CACHE_HOME");
    const std::string previous_cache = shared_cache != nullptr ? shared_cache : "";
    setenv("XDG_CACHE_HOME", dir.Path("cache").c_str(), 1);
    struct RestoreCache {
        const std::string& value;
        ~RestoreCache() { setenv("XDG_CACHE_HOME", value.c_str(), 1); }
    } restore_cache{previous_cache};
    const auto loud = [](int32 f, int32 c) { return int16(f % 3000 - 1500 + c); };
    const std::string small = dir.Path("small.wav");
    const std::string large = dir.Path("large.aiff");
    ASSERT_TRUE(write_sound_file(small, make_samples(10000, 2, loud), 2));
    ASSERT_TRUE(write_sound_file(large, make_samples(100000, 2, loud), 2));
    const std::vector<uint8> small_before = read_file_bytes(small);
    const std::vector<uint8> large_before = read_file_bytes(large);
    const std::string backups = backup_folder(false);
    const auto backup_count = [&] {
        std::error_code error;
        const auto files = std::filesystem::directory_iterator(backups, error);
        return error ? 0 : int(std::distance(files, std::filesystem::directory_iterator()));
    };
    const int kept_before = backup_count();
    {
        FilterTrack track(&host);
        track.AddClips({small, large});
        track.Apply(half, "Half volume applied to 2 clips");
        const std::vector<uint8> small_after = read_file_bytes(small);
        const std::vector<uint8> large_after = read_file_bytes(large);
        ASSERT_NE(small_after, small_before);
        ASSERT_NE(large_after, large_before);
        EXPECT_EQ(backup_count(), kept_before + 2);

        track.run.Post(MSG_UNDO);
        track.run.Sync();
        EXPECT_EQ(read_file_bytes(small), small_before);
        EXPECT_EQ(read_file_bytes(large), large_before);
        // The clips play the files as they are now: the one in memory was read again.
        track.run.Locked([&] {
            SampleView* lane = track.run.window->GetTrackView(0)->Lane();
            ASSERT_EQ(lane->CountDolmets(), 2);
        });
        ASSERT_TRUE(wait_until([&] {
            bool original = false;
            track.run.Locked([&] {
                const Dolmet* clip = track.run.window->GetTrackView(0)->Lane()->DolmetAt(0);
                const auto* samples = reinterpret_cast<const int16*>(clip->samples.load());
                original = samples != nullptr && samples[2] == loud(1, 0);
            });
            return original;
        }));

        track.run.Post(MSG_REDO);
        track.run.Sync();
        EXPECT_EQ(read_file_bytes(small), small_after);
        EXPECT_EQ(read_file_bytes(large), large_after);
        track.run.Post(MSG_UNDO);
        track.run.Sync();
        EXPECT_EQ(read_file_bytes(small), small_before);
        EXPECT_EQ(read_file_bytes(large), large_before);
    }
    EXPECT_EQ(backup_count(), kept_before);
}
