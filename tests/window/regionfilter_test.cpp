// A filter on clips that share one file: the frames of every clip's region are changed once
// (overlapping and touching regions together), the frames outside all regions keep their
// bytes, and every clip of the file, on any track, then holds what the file holds.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "app/filterhost.h"
#include "clip/clipsource.h"
#include "clip/dolmet.h"
#include "platform/storage/Entry.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Region {
    int32 first, count;
};

// Samples of the file as it reads now, 16-bit, interleaved.
std::vector<int16> file_samples(const std::string& path)
{
    const std::vector<int32> read = sox_samples(path, 2);
    return {read.begin(), read.end()};
}

} // namespace

TEST(RegionFilters, SharedFileFramesAreChangedOnceAndEveryClipFollows)
{
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    const filter_node* half = host.FindFilterNode("Half volume");
    ASSERT_NE(half, nullptr);
    // Two overlapping regions, one touching them and one apart; a whole-file clip on another
    // track.
    const std::vector<Region> regions = {{1000, 6000}, {4000, 5000}, {9000, 1000}, {15000, 5000}};
    for (const int32 frames : {25000, 60000}) { // in memory, streamed
        SCOPED_TRACE(frames);
        TempDir dir;
        const std::string path = dir.Path("shared.wav");
        // Even values: halving them is exact.
        const std::vector<int16> before = make_samples(frames, 2, [](int32 f, int32 c) {
            return int16(((f * 7 + c * 311) % 20000) * 2 - 20000);
        });
        ASSERT_TRUE(write_sound_file(path, before, 2));
        WindowRun run(0, nullptr, &host);
        run.Locked([&] {
            BEntry entry(path.c_str());
            TrackView* track = run.window->AddTrackView();
            Dolmet* original = track->AddDolmet(0, &entry);
            const ClipSource source = original->Source();
            SampleView* lane = track->Lane();
            lane->RemoveDolmet(original);
            for (size_t i = 0; i < regions.size(); i++)
                lane->AddClip(source, float(i), regions[i].first, regions[i].count);
            run.window->AddTrackView()->AddDolmet(0, &entry);
            run.window->ActivateTrackView(track);
        });
        ASSERT_TRUE(wait_until([&] {
            bool loaded = true;
            run.Locked([&] {
                for (int32 t = 0; t < 2; t++) {
                    SampleView* lane = run.window->GetTrackView(t)->Lane();
                    for (int32 i = 0; i < lane->CountDolmets(); i++)
                        loaded = loaded && !lane->DolmetAt(i)->Loading();
                }
            });
            return loaded;
        }));
        BMessage apply(MSG_FILTER_APPLY);
        apply.AddInt32(kFieldId, half->image);
        run.Post(&apply);
        ASSERT_TRUE(wait_until([&] {
            std::string text;
            run.Locked([&] { text = run.window->StatusText(); });
            return text == "Half volume applied to 2 clips";
        }));
        run.Sync();

        std::vector<int16> expected = before;
        for (int32 f = 1000; f < 10000; f++)
            expected[2 * f] /= 2, expected[2 * f + 1] /= 2;
        for (int32 f = 15000; f < 20000; f++)
            expected[2 * f] /= 2, expected[2 * f + 1] /= 2;
        ASSERT_EQ(file_samples(path), expected);

        // What every clip holds in memory is what the file holds.
        run.Locked([&] {
            for (int32 t = 0; t < 2; t++) {
                SampleView* lane = run.window->GetTrackView(t)->Lane();
                for (int32 i = 0; i < lane->CountDolmets(); i++) {
                    const Dolmet* clip = lane->DolmetAt(i);
                    const int8* memory = clip->samples.load();
                    EXPECT_EQ(memory != nullptr, frames == 25000);
                    if (memory == nullptr)
                        continue;
                    ASSERT_EQ(clip->samples_size, int32(expected.size() * 2));
                    EXPECT_EQ(std::memcmp(memory, expected.data(), expected.size() * 2), 0)
                        << "track " << t << " clip " << i;
                }
            }
        });
    }
}
