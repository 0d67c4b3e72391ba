// The mixer's controls driven through a real document window on the headless display: the
// strip's volume and pan (drag, wheel, double-click), its M and S toggles, the "m" and "s"
// keys, the master gain of the control panel, and the strip's pixels.

#include "tests/window/support.h"

#include "app/codes.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/HeadlessTesting.h"
#include "playback/player.h"
#include "tracks/mixslider.h"
#include "tracks/mixstrip.h"
#include "tracks/trackview.h"
#include "window/controlview.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Opens a document window with two tracks, sends mouse and key input to it and checks what reaches
// the mixes, the sounding gains, the player and the screen. A test turns a point of a view into a
// point of the window, sends the input there, calls Done and only then reads the result under the
// window's lock. Reading before Done could still find the old value, as a strip passes its change
// on by a posted message. The pixel test sets the mix directly instead and compares single pixels
// with the colours of the controls.
class MixerControls : public testing::Test {
protected:
    // Runs before each test, so each starts with default mixes and a window of its own. The total
    // time is calculated once both clips are in.
    void SetUp() override
    {
        run = std::make_unique<WindowRun>();
        run->Locked([&] {
            for (TrackView*& track : tracks) {
                track = run->window->AddTrackView();
                add_memory_clip(track, make_samples(4410, 2, [](int32 f, int32) { return int16(f); }), 2);
            }
            run->window->CalcTotalTime();
        });
        run->Sync();
    }

    // The window point at (x, y) of the view, and the centre of the view.
    BPoint At(BView* view, float x, float y) const
    {
        BPoint point;
        // The input functions take window coordinates, so the window's corner is taken off the
        // screen point: (350, 260) on the screen in a window at (300, 200) gives (50, 60).
        run->Locked([&] { point = view->ConvertToScreen(BPoint(x, y)) - run->window->Frame().LeftTop(); });
        return point;
    }
    BPoint Centre(BView* view) const
    {
        BRect bounds;
        run->Locked([&] { bounds = view->Bounds(); });
        // Rounded to land on a whole pixel: a width of 73 gives column 37.
        return At(view, std::round(bounds.Width() / 2), std::round(bounds.Height() / 2));
    }
    TrackMix MixOf(int32 t) const
    {
        TrackMix mix;
        run->Locked([&] { mix = tracks[t]->Mix(); });
        return mix;
    }
    void Done() const
    {
        run->Sync();
        run->Sync(); // the window's answer to what the strip posted
    }

    std::unique_ptr<WindowRun> run;
    // Set by SetUp and usable while the window in run is open; the index is the one MixOf takes.
    TrackView* tracks[2] = {};
};

} // namespace

TEST_F(MixerControls, VolumeAndPanFollowDragWheelAndDoubleClick)
{
    MixSlider* volume = tracks[0]->Strip()->Volume();
    MixSlider* pan = tracks[0]->Strip()->Pan();
    const BPoint v = Centre(volume);
    // One input and the values of track 0 expected after it. The steps build on each other, so
    // their order matters.
    struct Step {
        const char* what;
        std::function<void()> act;
        float gain_db, pan;
    };
    BWindow* w = run->window;
    // A pixel is worth 0.5 dB, or 0.1 with shift; a wheel notch is 1 dB, or 0.1 with shift. So 12
    // pixels left of 0 give -6, and 40 right of -5.9 would give 14.1 but stop at +6. From minus
    // infinity one notch leads to -59.5. For the pan a pixel is 0.02 and a notch 0.05, so 25
    // pixels give 0.5. The last drag ends at the height of the volume slider, yet still moves only
    // the pan.
    const Step steps[] = {
        {"drag left 12 pixels", [&] { headless_drag(w, v, BPoint(v.x - 12, v.y)); }, -6, 0},
        {"wheel up", [&] { headless_wheel(w, v, 0, -1); }, -5, 0},
        {"wheel up with shift", [&] { headless_wheel(w, v, 0, -1, B_SHIFT_KEY); }, -4.9f, 0},
        {"wheel down twice", [&] { headless_wheel(w, v, 0, 2); }, -6.9f, 0},
        {"drag right with shift", [&] { headless_drag(w, v, BPoint(v.x + 10, v.y), 1, B_SHIFT_KEY); }, -5.9f, 0},
        {"drag past +6", [&] { headless_drag(w, v, BPoint(v.x + 40, v.y)); }, 6, 0},
        {"double-click", [&] {
             // The last argument is the click count: 2 makes this press a double-click, which puts
             // the default back.
             headless_mouse_down(w, v, 1, 0, 2);
             headless_mouse_up(w, v);
         }, 0, 0},
        {"drag far left", [&] { headless_drag(w, v, BPoint(v.x - 200, v.y)); }, kMinusInfinityDb, 0},
        {"wheel up from -inf", [&] { headless_wheel(w, v, 0, -1); }, -59.5f, 0},
        {"pan right 25 pixels", [&] { headless_drag(w, Centre(pan), BPoint(Centre(pan).x + 25, v.y + 14)); }, -59.5f, 0.5f},
        {"pan wheel down", [&] { headless_wheel(w, Centre(pan), 0, 1); }, -59.5f, 0.45f},
        {"pan double-click", [&] {
             headless_mouse_down(w, Centre(pan), 1, 0, 2);
             headless_mouse_up(w, Centre(pan));
         }, -59.5f, 0},
        {"pan far left", [&] { headless_drag(w, Centre(pan), BPoint(Centre(pan).x - 100, v.y)); }, -59.5f, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        Done();
        const TrackMix mix = MixOf(0);
        // Compared without a tolerance, so repeated steps must not leave rounding errors: -4.9
        // less 2 has to be exactly -6.9f.
        EXPECT_EQ(mix.gain_db, step.gain_db);
        EXPECT_EQ(mix.pan, step.pan);
        run->Locked([&] {
            // The slider and the sounding gain must agree with the mix, not just the mix with the
            // expected numbers.
            EXPECT_EQ(volume->Value(), step.gain_db);
            EXPECT_EQ(tracks[0]->SoundingGain(), track_gain(mix, false));
        });
    }
    // Every step went to the first track, so the second must still have its defaults.
    EXPECT_EQ(MixOf(1), TrackMix{});
    run->Locked([&] { EXPECT_TRUE(run->window->HasChanges()); });
}

TEST_F(MixerControls, MuteSoloTogglesAndKeys)
{
    MixStrip* strip = tracks[0]->Strip();
    BRect mute, solo;
    run->Locked([&] {
        mute = strip->MuteFrame();
        solo = strip->SoloFrame();
    });
    headless_click(run->window, At(strip, mute.left + 5, mute.top + 5));
    Done();
    EXPECT_TRUE(MixOf(0).mute);
    headless_click(run->window, At(strip, solo.left + 5, solo.top + 5));
    Done();
    EXPECT_TRUE(MixOf(0).solo);
    run->Locked([&] {
        EXPECT_EQ(tracks[0]->SoundingGain(), (StereoGain{0, 0})); // muted, soloed or not
        EXPECT_EQ(tracks[1]->SoundingGain(), (StereoGain{0, 0})); // another is soloed
        // After the clicks in its strip track 0 is the active one, so the keys below need another
        // track activated first.
        EXPECT_TRUE(tracks[0]->GetActive());
    });

    // The keys act on the active track.
    run->Locked([&] { run->window->ActivateTrackView(tracks[1]); });
    headless_key(run->window, "s");
    Done();
    EXPECT_TRUE(MixOf(1).solo);
    // Both tracks are soloed now, so track 1 sounds again, at gain 1 on both sides.
    run->Locked([&] { EXPECT_EQ(tracks[1]->SoundingGain(), (StereoGain{1, 1})); });
    // Two presses of "m" cancel out and "s" takes the solo off, so track 1 is back at its
    // defaults.
    headless_key(run->window, "m");
    headless_key(run->window, "m");
    headless_key(run->window, "s");
    Done();
    EXPECT_EQ(MixOf(1), TrackMix{});
    // Track 0 is muted but its solo still counts, so track 1 stays silent.
    run->Locked([&] { EXPECT_EQ(tracks[1]->SoundingGain(), (StereoGain{0, 0})); }); // track 0's solo
    EXPECT_EQ(MixOf(0), (TrackMix{0, 0, true, true}));
}

TEST_F(MixerControls, MasterGainInTheControlPanel)
{
    MixSlider* master = nullptr;
    run->Locked([&] { master = run->window->Controls()->MasterGain(); });
    // At 0.5 dB a pixel, 20 pixels left of 0 dB make -10 dB.
    headless_drag(run->window, Centre(master), BPoint(Centre(master).x - 20, Centre(master).y));
    Done();
    run->Locked([&] {
        EXPECT_EQ(run->window->MasterGainDb(), -10.0f);
        // The window keeps decibels, while the player gets the linear factor.
        EXPECT_EQ(run->window->Player()->MasterGain(), gain_from_db(-10));
        // The bytes are the UTF-8 minus sign U+2212. The literal is split because the 1 of "10.0"
        // would otherwise be read as part of the hex escape.
        EXPECT_EQ(master->ValueText(), "Master \xE2\x88\x92" "10.0 dB");
    });
    headless_mouse_down(run->window, Centre(master), 1, 0, 2);
    headless_mouse_up(run->window, Centre(master));
    Done();
    run->Locked([&] { EXPECT_EQ(run->window->MasterGainDb(), 0.0f); });
}

// At scale 1: the toggles pressed in and lit in their colours when on, the volume's fill
// reaching the place of its value and no further, the pan's fill from the centre to its
// value; each looked at beside the text.
TEST_F(MixerControls, StripPixels)
{
    MixStrip* strip = tracks[0]->Strip();
    MixSlider* volume = strip->Volume();
    MixSlider* pan = strip->Pan();
    run->Locked([&] {
        // Both values lie near the left end, which keeps the fill edges clear of the text in the
        // middle.
        tracks[0]->SetMix({-55, -0.9f, true, false});
        EXPECT_EQ(strip->Frame(), BRect(6, 30, 79, DolmetsWindow::kTrackHeight - 5));
    });
    run->Sync();
    const auto pixel = [&](BView* view, float x, float y) {
        const BPoint p = At(view, x, y);
        return headless_pixel(run->window, int32(p.x), int32(p.y));
    };
    // The columns a slider's text covers.
    const auto text_span = [&](MixSlider* slider, float* from, float* to) {
        run->Locked([&] {
            // The text is centred, and a BRect covers Width() + 1 pixels. With a width of 69 and a
            // text of 40 the span is 14 to 56, a pixel of margin included.
            const float width = slider->StringWidth(slider->ValueText().c_str());
            *from = std::floor((slider->Bounds().Width() + 1 - width) / 2) - 1;
            *to = *from + width + 2;
        });
    };
    const auto lit = [&](BRect box, rgb_color color) {
        // Leaves out two pixels at each side, so the bevel cannot pass for the colour looked for.
        // One exact match is enough.
        for (float y = box.top + 2; y <= box.bottom - 2; y++) {
            for (float x = box.left + 2; x <= box.right - 2; x++) {
                if (pixel(strip, x, y) == color)
                    return true;
            }
        }
        return false;
    };
    BRect mute, solo, bounds;
    float edge = 0, from = 0, to = 0;
    run->Locked([&] {
        mute = strip->MuteFrame();
        solo = strip->SoloFrame();
        bounds = volume->Bounds();
        edge = volume->FillEdge();
    });
    const rgb_color light = {255, 255, 255, 255}, dark = {152, 152, 152, 255};
    // A pressed toggle has its dark edge at the top left, a raised one its light edge.
    EXPECT_EQ(pixel(strip, mute.left + 1, mute.top + 1), dark); // pressed in
    EXPECT_TRUE(lit(mute, MixStrip::kMuteColor));
    EXPECT_EQ(pixel(strip, solo.left + 1, solo.top + 1), light);
    EXPECT_TRUE(lit(solo, MixStrip::kOffColor));
    EXPECT_FALSE(lit(solo, MixStrip::kSoloColor));

    // −55 dB is a thirteenth of the way from −60 to +6.
    const float middle = std::round(bounds.Height() / 2);
    text_span(volume, &from, &to);
    // With a width of 69 this is 1 + 66 * 5 / 66 = 6; the tolerance of 1 allows for rounding to a
    // pixel.
    EXPECT_NEAR(edge, 1 + (bounds.Width() - 3) * 5 / 66, 1);
    // Were the edge under the text, the pixels below could show letters instead of fill or groove.
    ASSERT_LT(edge + 1, from);
    EXPECT_EQ(pixel(volume, 2, middle), MixSlider::kFillColor);
    EXPECT_EQ(pixel(volume, edge, middle), MixSlider::kFillColor);
    EXPECT_EQ(pixel(volume, edge + 1, middle), MixSlider::kGrooveColor);
    EXPECT_EQ(pixel(volume, bounds.right - 2, middle), MixSlider::kGrooveColor);
    EXPECT_EQ(pixel(volume, 0, middle), (rgb_color{112, 112, 112, 255})); // the frame

    // Pan 0.9 to the left: filled from near the left end to the centre.
    run->Locked([&] {
        bounds = pan->Bounds();
        edge = pan->FillEdge();
    });
    text_span(pan, &from, &to);
    ASSERT_LT(edge + 2, from);
    // For a pan to the left FillEdge is the first filled column, so the groove lies just before
    // it; for the volume it was the last one.
    EXPECT_EQ(pixel(pan, edge - 1, middle), MixSlider::kGrooveColor);
    EXPECT_EQ(pixel(pan, edge, middle), MixSlider::kFillColor);
    // The last column before the text, still left of the centre and so filled.
    EXPECT_EQ(pixel(pan, from - 1, middle), MixSlider::kFillColor);
    EXPECT_EQ(pixel(pan, bounds.right - 2, middle), MixSlider::kGrooveColor);

    // Swaps the two flags, so each toggle is seen both on and off.
    run->Locked([&] { tracks[0]->SetMix({0, 0, false, true}); });
    run->Sync();
    EXPECT_EQ(pixel(strip, mute.left + 1, mute.top + 1), light);
    EXPECT_FALSE(lit(mute, MixStrip::kMuteColor));
    EXPECT_EQ(pixel(strip, solo.left + 1, solo.top + 1), dark);
    EXPECT_TRUE(lit(solo, MixStrip::kSoloColor));
}
