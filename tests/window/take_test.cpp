// "Record here" in the program as it runs: the file audio drivers play the arrangement into
// a file and feed a looped input file, the real record window records the take, and the take
// comes back as a clip on a new track where its first frame was heard.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"
#include "tests/window/takeprogram.h"

#include "app/codes.h"
#include "app/dolmets.h"
#include "clip/dolmet.h"
#include "platform/kernel/OS.h"
#include "playback/player.h"
#include "recording/recwindow.h"
#include "tracks/rangeview.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

constexpr int32 kLoopFrames = 44100;
constexpr int32 kClickPeriod = 11025;
constexpr int16 kClick = 20000;

// The input: a click every quarter second on the left; on the right the frame's place in the
// loop, so that a recording shows each input frame it holds.
int16 input_left(int32 f) { return f % kClickPeriod == 100 ? kClick : 0; }
int16 input_right(int32 f) { return int16(f - kLoopFrames / 2); }

// One input file for the process: the media roster keeps the input device it listed
// first, with its file. Named after the process, as the test program's other tests run at the
// same time in the same folder.
std::string input_file()
{
    static const std::string path = [] {
        const std::string folder = std::getenv("XDG_DATA_HOME");
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/clicks-" + std::to_string(getpid()) + ".wav";
        EXPECT_TRUE(write_sound_file(file, make_samples(kLoopFrames, 2, [](int32 f, int32 c) {
                                         return c == 0 ? input_left(f) : input_right(f);
                                     }), 2));
        return file;
    }();
    return path;
}

// Checks that the take holds the input's frames one after another, none lost or doubled, so
// that every click lies where the input put it relative to the take's first frame. Answers
// the take's frame count.
size_t expect_contiguous_input(const std::string& path)
{
    const std::vector<int32> take = sox_samples(path, 2);
    EXPECT_GE(take.size(), 4u);
    const size_t frames = take.size() / 2;
    const int32 first = take.size() >= 2 ? take[1] + kLoopFrames / 2 : 0;
    for (size_t i = 0; i < frames; i++) {
        const int32 f = int32((first + int64(i)) % kLoopFrames);
        if (take[2 * i] != input_left(f) || take[2 * i + 1] != input_right(f)) {
            ADD_FAILURE() << "take frame " << i << " is not input frame " << f;
            break;
        }
    }
    return frames;
}

} // namespace

TEST(RecordHere, TakeStartsAtTheInsertPointToTheFrameAndTheOutputHoldsTheArrangementFromThere)
{
    TakeProgram program("file:" + input_file());
    program.Arrange(1.0f, 1.0f);
    const float start = program.RecordFor(1500000);
    EXPECT_EQ(start, 1.0f);
    // The clip is labelled with its file's name, as every clip is; the track's ruler names the
    // take.
    program.Locked([&] {
        TrackView* track = program.window->GetTrackView(1);
        EXPECT_STREQ(track->Lane()->DolmetAt(0)->GetFileName(), "Take 1.aiff");
        EXPECT_STREQ(track->Ruler()->FileName(), "Take 1");
    });
    const size_t frames = expect_contiguous_input(program.Take(1));
    EXPECT_GT(frames, 44100u); // about 1.5 s
    EXPECT_LT(frames, 4 * 44100u);

    // What was played: the lead-in's silence, then the arrangement from the insert point.
    const std::vector<float> heard = read_float_wav(program.output);
    const size_t lead = size_t(DolmetsPlayer::kLeadFrames);
    ASSERT_GT(heard.size(), 2 * (lead + 44100));
    for (size_t i = 0; i < 2 * lead; i++)
        ASSERT_EQ(heard[i], 0.0f) << i;
    for (size_t f = 0; f < 44100; f++)
        for (int32 c = 0; c < 2; c++)
            ASSERT_EQ(heard[2 * (lead + f) + size_t(c)],
                      float(arrangement_sample(int32(44100 + f), c)) / 32768)
                << "frame " << f;

    // A second take goes into a new file; the first stays as it was.
    const auto first_size = std::filesystem::file_size(program.Take(1));
    EXPECT_EQ(program.RecordFor(500000), 1.0f);
    EXPECT_TRUE(std::filesystem::exists(program.Take(2)));
    EXPECT_EQ(std::filesystem::file_size(program.Take(1)), first_size);
    expect_contiguous_input(program.Take(2));
}

namespace {

// Checks that the output played frames [first, first + count) of the arrangement from frame
// `at` of what the card heard on.
void expect_arrangement_heard(const std::vector<float>& heard, size_t at, int32 first, int32 count)
{
    // A loaded machine may have played less in the time (the driver's clock restarts after
    // falling far behind); what was played must be the arrangement all the same.
    ASSERT_GE(heard.size(), 2 * (at + 4410));
    count = std::min(count, int32(heard.size() / 2 - at));
    for (int32 f = 0; f < count; f++)
        for (int32 c = 0; c < 2; c++)
            ASSERT_EQ(heard[2 * (at + size_t(f)) + size_t(c)],
                      float(arrangement_sample(first + f, c)) / 32768)
                << "frame " << f;
}

} // namespace

TEST(RecordHere, PunchRangePlaysFromTwoSecondsBeforeAndKeepsExactlyTheRange)
{
    TakeProgram program("file:" + input_file());
    program.Arrange(2.5f, 3.0f);
    EXPECT_EQ(program.RecordFor(2900000), 2.5f);
    EXPECT_EQ(expect_contiguous_input(program.Take(1)), 22050u);
    const std::vector<float> heard = read_float_wav(program.output);
    const size_t lead = size_t(DolmetsPlayer::kLeadFrames);
    for (size_t i = 0; i < 2 * lead && i < heard.size(); i++)
        ASSERT_EQ(heard[i], 0.0f) << i;
    expect_arrangement_heard(heard, lead, 22050, 2 * 44100); // from 0.5 s on
}

TEST(RecordHere, CountInIsOneBarOfClicksBeforeTheArrangementAndNotInTheTake)
{
    TakeProgram program("file:" + input_file());
    program.Arrange(1.0f, 1.0f);
    BMessenger(program.window).SendMessage(MSG_COUNT_IN);
    EXPECT_EQ(program.RecordFor(2900000), 1.0f);
    const size_t frames = expect_contiguous_input(program.Take(1));

    const std::vector<float> heard = read_float_wav(program.output);
    const size_t lead = size_t(DolmetsPlayer::kLeadFrames);
    const size_t bar = size_t(DolmetsPlayer::kCountInFrames);
    ASSERT_GT(heard.size(), 2 * (lead + bar));
    // The take holds what came in while the arrangement played after the bar; the input may
    // run on a little after the output stopped (the stop reaches the recorder later), far
    // less than the bar.
    EXPECT_LT(frames, heard.size() / 2 - lead - bar / 2) << "the bar is not recorded";
    // Four beats, each a short tone at its start and silence after it.
    for (size_t beat = 0; beat < 4; beat++) {
        SCOPED_TRACE(beat);
        const size_t at = lead + beat * bar / 4;
        float loudest = 0;
        for (size_t f = at; f < at + 400; f++)
            loudest = std::max(loudest, std::abs(heard[2 * f]));
        EXPECT_GT(loudest, 0.2f);
        for (size_t f = at + 1000; f < at + bar / 4; f++)
            ASSERT_EQ(heard[2 * f], 0.0f) << f;
    }
    expect_arrangement_heard(heard, lead + bar, 44100, 44100);
}
