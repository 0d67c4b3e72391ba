// Pixels of a clip's waveform, labels and frame in the lane, and of the ruler's ticks,
// markers and texts.

#include "clip/dolmet.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/clips.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/trackwindow.h"
#include "tracks/rangeview.h"
#include "tracks/sampleview.h"
#include "tracks/soundwriters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kLeft = {0, 0, 150, 255};
constexpr rgb_color kRight = {150, 0, 0, 255};
constexpr rgb_color kMono = {0, 0, 0, 255};
constexpr rgb_color kLabelBox = {220, 220, 255, 255};
constexpr rgb_color kRulerBack = {216, 216, 216, 255};
constexpr rgb_color kMajor = {40, 40, 40, 255};
constexpr rgb_color kMinor = {140, 140, 140, 255};

void expect_rows(const TrackWindow& tw, int32 x, int32 from, int32 to, rgb_color color)
{
    for (int32 y = from; y <= to; ++y) {
        const rgb_color c = tw.LanePixel(x, y);
        EXPECT_TRUE(same_color(c, color)) << "column " << x << " row " << y << " is "
                                          << color_text(c) << ", not " << color_text(color);
    }
}

} // namespace

// A lane 100 pixels high: the left channel fills the upper half, the right one is centred
// at row 75.
TEST(ClipDrawing, FullScaleStereoAtTheStatedRows)
{
    TrackWindow tw(497, 131, 0, 1);
    tw.Run([&] {
        add_memory_clip(tw.track, 0,
                        make_samples(44100, 2,
                                     [](int32 f, int32 c) {
                                         return int16(c == 1 ? 0 : (f % 2 ? 32767 : -32768));
                                     }),
                        2);
    });
    tw.Sync();
    for (int32 x : {150, 222, 300, 399}) {
        expect_rows(tw, x, 0, 49, kLeft);
        expect_rows(tw, x, 52, 74, kWhite);
        expect_rows(tw, x, 75, 75, kRight);
        expect_rows(tw, x, 76, 99, kWhite);
    }
}

TEST(ClipDrawing, SilentMonoBytesDrawTheCentreLine)
{
    TrackWindow tw(497, 131, 0, 1);
    tw.Run([&] { add_memory_clip8(tw.track, 0, std::vector<int8>(22050, 0), 1); });
    tw.Sync();
    for (int32 x : {120, 199}) {
        expect_rows(tw, x, 35, 49, kWhite);
        expect_rows(tw, x, 50, 50, kMono);
        expect_rows(tw, x, 51, 99, kWhite);
    }
    expect_rows(tw, 210, 50, 50, kLaneBack); // the clip ends at column 199
}

TEST(ClipDrawing, HalfAFramePerColumnDrawsDotsBetweenFrames)
{
    // 200 frames at 1000 Hz over 400 columns.
    TrackWindow tw(497, 131, 0, 0.2f);
    tw.Run([&] {
        add_memory_clip(tw.track, 0, make_samples(200, 1, [](int32, int32) { return 16384; }), 1,
                        1000);
    });
    tw.Sync();
    for (int32 x : {200, 250, 300}) {
        // Even columns cover no frame: a dot on the centre line.
        expect_rows(tw, x, 50, 50, kMono);
        expect_rows(tw, x, 51, 80, kWhite);
        // Odd columns draw the line of their frame: 16384 reaches a quarter of the height.
        expect_rows(tw, x + 1, 50, 74, kMono);
        expect_rows(tw, x + 1, 77, 99, kWhite);
    }
}

TEST(ClipDrawing, LabelsAndActiveFrame)
{
    TrackWindow tw(497, 131, 0, 2);
    Dolmet* clip = nullptr;
    tw.Run([&] {
        clip = add_memory_clip(tw.track, 100,
                               make_samples(22050, 2, [](int32, int32) { return 0; }), 2, 22050);
        tw.track->Lane()->ActivateDolmet(0);
    });
    tw.Sync();
    float rate_width, format_width;
    {
        BAutolock lock(tw.window);
        rate_width = tw.track->Lane()->StringWidth("22050 Hz");
        format_width = tw.track->Lane()->StringWidth("16 bit, stereo");
        EXPECT_EQ(clip->x, 100);
        EXPECT_EQ(clip->width_px, 200);
    }
    // Boxes from x + 1 as wide as their texts: rows 11 … 20 and 21 … 30.
    expect_rows(tw, 101, 11, 20, kLabelBox);
    expect_rows(tw, 101, 21, 30, kLabelBox);
    const int32 rate_right = 101 + int32(rate_width);
    const int32 format_right = 101 + int32(format_width);
    EXPECT_TRUE(same_color(tw.LanePixel(rate_right + 1, 12), kWhite));
    EXPECT_FALSE(same_color(tw.LanePixel(rate_right - 1, 12), kWhite));
    EXPECT_TRUE(same_color(tw.LanePixel(format_right + 1, 22), kWhite));
    EXPECT_FALSE(same_color(tw.LanePixel(format_right - 1, 22), kWhite));
    // The empty file name of a clip from memory still gets its one-column box.
    expect_rows(tw, 101, 1, 10, kLabelBox);
    // The active frame around the clip's rectangle.
    expect_rows(tw, 100, 40, 99, keyboard_navigation_color());
    expect_rows(tw, 299, 0, 99, keyboard_navigation_color());
    expect_rows(tw, 200, 0, 0, keyboard_navigation_color());
    expect_rows(tw, 300, 0, 99, kLaneBack);
}

// Labels are drawn only where the clip is wide enough and the lane high enough for them.
TEST(ClipDrawing, LabelsOnlyWhereTheyFit)
{
    // A lane 29 rows high (a track of 60): the third label (rows 21 … 30) does not fit.
    TrackWindow tw(497, 60, 0, 2);
    Dolmet* wide = nullptr;
    Dolmet* narrow = nullptr;
    tw.Run([&] {
        wide = add_memory_clip(tw.track, 0,
                               make_samples(22050, 2, [](int32, int32) { return 0; }), 2, 22050);
        // 0.05 s: 10 columns, narrower than "22050 Hz".
        narrow = add_memory_clip(tw.track, 300,
                                 make_samples(1102, 2, [](int32, int32) { return 0; }), 2, 22050);
    });
    tw.Sync();
    {
        BAutolock lock(tw.window);
        ASSERT_EQ(tw.track->Lane()->Bounds().Height(), 28);
        EXPECT_EQ(narrow->x, 300);
        EXPECT_LT(narrow->width_px, 12);
    }
    const auto label_pixels = [&](int32 left, int32 right, int32 top, int32 bottom) {
        int32 count = 0;
        for (int32 y = top; y <= bottom; ++y)
            for (int32 x = left; x <= right; ++x)
                count += same_color(tw.LanePixel(x, y), kLabelBox);
        return count;
    };
    expect_rows(tw, 1, 1, 20, kLabelBox);           // name and rate of the wide clip
    EXPECT_EQ(label_pixels(0, 200, 21, 28), 0);     // no cut third label
    // Over the narrow clip only the empty name's one-column box, which fits.
    EXPECT_EQ(label_pixels(295, 340, 11, 28), 0);
}

TEST(ClipDrawing, ClipPartlyLeftOfTheView)
{
    TrackWindow tw(497, 131, 0, 1);
    Dolmet* clip = nullptr;
    tw.Run([&] {
        clip = add_memory_clip(tw.track, 0,
                               make_samples(44100, 1, [](int32, int32) { return 8192; }), 1);
        tw.track->Lane()->AdjustSampleStart(0, -0.5f);
    });
    tw.Sync();
    {
        BAutolock lock(tw.window);
        EXPECT_EQ(clip->x, -200);
        EXPECT_EQ(clip->shown_x, 0);
        EXPECT_EQ(clip->shown_last_x, 199);
    }
    expect_rows(tw, 0, 50, 62, kMono);
    expect_rows(tw, 150, 50, 62, kMono);
    expect_rows(tw, 150, 70, 99, kWhite);
    expect_rows(tw, 250, 50, 50, kLaneBack);
}

TEST(RulerDrawing, TickStepsAtFiftyAndTwoHundredFiftyPixelsPerSecond)
{
    // A ruler 500 pixels wide (inner 490) showing 10 s: a dark tick every second.
    TrackWindow tw(587, 131, 0, 10);
    {
        BAutolock lock(tw.window);
        ASSERT_EQ(tw.track->Ruler()->Bounds().Width() + 1, 500);
    }
    const auto ruler = [&](int32 x, int32 y) { return tw.Pixel(84 + x, 6 + y); };
    for (int32 k = 0; k < 10; ++k)
        EXPECT_TRUE(same_color(ruler(49 * k + 5, 14), kMajor)) << "second " << k;
    EXPECT_TRUE(same_color(ruler(30, 4), kRulerBack));

    // 2 s: ticks every 0.2 s, dark at whole seconds, light between.
    tw.Run([&] { tw.track->SetStartAndVisible(0, 2); });
    tw.Sync();
    struct Tick
    {
        int32 x;
        rgb_color color;
    };
    for (const Tick& t : {Tick{5, kMajor}, Tick{54, kMinor}, Tick{103, kMinor}, Tick{201, kMinor},
                          Tick{250, kMajor}, Tick{299, kMinor}}) {
        SCOPED_TRACE(t.x);
        EXPECT_TRUE(same_color(ruler(t.x, 12), t.color)) << color_text(ruler(t.x, 12));
        EXPECT_TRUE(same_color(ruler(t.x, 21), t.color));
    }
    // Ticks start halfway down.
    EXPECT_TRUE(same_color(ruler(250, 9), kRulerBack));
}

TEST(RulerDrawing, FirstTickLiesBeforeTheView)
{
    // About 10 pixels per second: a step of 5 s; from 12.5 s the first tick is at 10 s (column
    // -20), left of the ruler, and only its label reaches into the first columns.
    TrackWindow tw(587, 131, 12.5f, 49);
    int32 dark = 0;
    for (int32 x = 0; x <= 4; ++x)
        for (int32 y = 8; y <= 21; ++y)
            dark += tw.Pixel(84 + x, 6 + y).red < 150;
    EXPECT_GT(dark, 0);
    EXPECT_TRUE(same_color(tw.Pixel(84 + 30, 6 + 14), kMajor)); // 15 s
}

TEST(RulerDrawing, Markers)
{
    TrackWindow tw(587, 131, 0, 10);
    const auto ruler = [&](int32 x, int32 y) { return tw.Pixel(84 + x, 6 + y); };
    tw.Run([&] {
        tw.track->SetRange(7, 7); // insert point at column 348
        tw.track->SetRange(2, 5); // start at column 103, end on column 249
    });
    tw.Sync();
    // Bottom row 21, eight rows high.
    EXPECT_TRUE(same_color(ruler(103, 21), RangeView::kRangeColor));
    EXPECT_TRUE(same_color(ruler(96, 14), RangeView::kRangeColor));
    EXPECT_FALSE(same_color(ruler(95, 14), RangeView::kRangeColor));
    EXPECT_FALSE(same_color(ruler(103, 13), RangeView::kRangeColor));
    EXPECT_TRUE(same_color(ruler(249, 21), RangeView::kRangeColor));
    EXPECT_TRUE(same_color(ruler(256, 14), RangeView::kRangeColor));
    EXPECT_FALSE(same_color(ruler(248, 21), RangeView::kRangeColor));
    EXPECT_TRUE(same_color(ruler(348, 21), RangeView::kInsertColor));
    EXPECT_TRUE(same_color(ruler(341, 14), RangeView::kInsertColor));
    EXPECT_TRUE(same_color(ruler(355, 14), RangeView::kInsertColor));
    EXPECT_FALSE(same_color(ruler(349, 21), RangeView::kInsertColor));

    // An end exactly at the view's end shows on the last inner column; a start there does not.
    tw.Run([&] { tw.track->SetRange(3, 10); });
    tw.Sync();
    EXPECT_TRUE(same_color(ruler(494, 21), RangeView::kRangeColor));
    tw.Run([&] { tw.track->SetRange(10, 12); });
    tw.Sync();
    EXPECT_FALSE(same_color(ruler(495, 21), RangeView::kRangeColor));
    EXPECT_FALSE(same_color(ruler(494, 21), RangeView::kRangeColor));
}

TEST(RulerDrawing, PositionTexts)
{
    TrackWindow tw(587, 131, 0, 10);
    RangeView* ruler = tw.track->Ruler();
    const auto dark_pixels = [&] {
        int32 n = 0;
        for (int32 x = 0; x <= 60; ++x)
            for (int32 y = 0; y <= 7; ++y)
                n += tw.Pixel(84 + x, 6 + y).red < 100;
        return n;
    };
    tw.Run([&] { ruler->PrintPos(75.5f); });
    EXPECT_STREQ(ruler->PosText(), "01:15:500");
    EXPECT_GT(dark_pixels(), 20);
    tw.Run([&] { ruler->PrintPos(-1); });
    EXPECT_STREQ(ruler->PosText(), "");
    EXPECT_EQ(dark_pixels(), 0);
    tw.Run([&] {
        ruler->PrintRange(1.5f, 3);
        ruler->PrintRange(-1, 3);
    });
    EXPECT_STREQ(ruler->PosText(), "00:01:500 - 00:03:000");
    EXPECT_GT(dark_pixels(), 20);
}

TEST(ClipDrawing, PeakPictureAtTheStatedRows)
{
    // A streamed clip's picture: 60 s of stereo in 32768 points, left at full scale, right at
    // half scale below and a quarter above its centre.
    TrackWindow tw(497, 131, 0, 60);
    tw.Run([&] {
        Dolmet* clip = tw.track->Lane()->NewDolmet(0, nullptr);
        clip->SetSampleInfo(2, 2, 44100);
        clip->frames = 60 * 44100;
        const int32 points = Dolmet::kPeakPoints / 2;
        for (int32 p = 0; p < points; ++p) {
            int16* point = clip->peaks + 4 * p;
            point[0] = -32768;
            point[1] = 32767;
            point[2] = -16384;
            point[3] = 8192;
        }
        clip->peak_count = points;
        clip->CalcVisibleVars();
        tw.track->Lane()->Invalidate();
    });
    tw.Sync();
    for (int32 x : {120, 250, 399}) {
        expect_rows(tw, x, 0, 49, kLeft);
        expect_rows(tw, x, 52, 61, kWhite);
        expect_rows(tw, x, 63, 81, kRight);
        expect_rows(tw, x, 83, 99, kWhite);
    }
}

// 2 s of 16-bit stereo, too large to stay in memory: its clip is drawn from a peak picture.
void write_stereo_wav(const std::string& path, int16 left_peak)
{
    constexpr uint32 kFrames = 2 * 44100;
    BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    ASSERT_EQ(write_wav_header(&file, kFrames, 2, 2, 44100), B_OK);
    std::vector<int16> samples(2 * kFrames, 0);
    for (uint32 f = 0; f < kFrames; ++f)
        samples[2 * f] = int16(f % 2 ? left_peak : -left_peak);
    ASSERT_EQ(write_fully(&file, samples.data(), samples.size() * sizeof(int16)), B_OK);
}

TEST(ClipDrawing, ARebuiltPictureOfTheSameSizeIsDrawnAnew)
{
    TempDir dir;
    const std::string path = dir.Path("tone.wav");
    write_stereo_wav(path, 32767);
    TrackWindow tw(497, 131, 0, 2);
    Dolmet* clip = nullptr;
    tw.Run([&] {
        BEntry entry(path.c_str());
        clip = tw.track->Lane()->AddDolmet(0, &entry);
    });
    ASSERT_NE(clip, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clip->peak_count.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int32 points = clip->peak_count.load();
    ASSERT_GT(points, 0);
    tw.Run([&] { tw.track->Lane()->Invalidate(); });
    tw.Sync();
    for (int32 x : {150, 250, 390})
        expect_rows(tw, x, 0, 49, kLeft);

    // The file becomes silent and the picture is reduced again, as after a filter: the same
    // number of points, other values.
    write_stereo_wav(path, 0);
    tw.Run([&] { clip->peak_count = 0; });
    BFile file(path.c_str(), B_READ_ONLY);
    file.Seek(clip->data_offset, SEEK_SET);
    clip->ReadFileData(&file, false);
    ASSERT_EQ(clip->peak_count.load(), points);
    tw.Run([&] { tw.track->Lane()->Invalidate(); });
    tw.Sync();
    for (int32 x : {150, 250, 390}) {
        expect_rows(tw, x, 0, 24, kWhite);
        expect_rows(tw, x, 26, 49, kWhite);
    }
}

TEST(ClipDrawing, LoadingBarCoversTheReducedPart)
{
    TrackWindow tw(497, 131, 0, 1);
    tw.Run([&] {
        Dolmet* clip =
            add_memory_clip(tw.track, 0, make_samples(44100, 1, [](int32, int32) { return 0; }), 1);
        clip->load_progress = 0.5f;
        tw.track->Lane()->Invalidate();
    });
    tw.Sync();
    const rgb_color bar = {50, 100, 200, 255};
    expect_rows(tw, 150, 60, 99, bar);
    expect_rows(tw, 199, 60, 99, bar);
    expect_rows(tw, 201, 60, 99, kWhite);
    expect_rows(tw, 350, 60, 99, kWhite);
}
