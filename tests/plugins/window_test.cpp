// Plugins in the document window: the "Filters" menu, a plugin applied to the active track,
// and preview heard through the file audio driver against the applied result.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "app/filterhost.h"
#include "app/pluginwindow.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/ScrollBar.h"
#include "platform/interface/StringView.h"
#include "platform/interface/Window.h"
#include "platform/storage/Entry.h"
#include "plugins/plugincatalog.h"
#include "plugins/pluginfilter.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

PluginInfo listed(PluginFormat format, const char* key, const char* name, const char* category)
{
    PluginInfo info;
    info.format = format;
    info.key = key;
    info.name = name;
    info.category = category;
    return info;
}

// The labels of a menu's items; a submenu's label followed by its own in brackets.
std::string outline(const BMenu* menu)
{
    std::string text;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        text += i > 0 ? ", " : "";
        text += menu->ItemAt(i)->Label();
        if (const BMenu* submenu = menu->SubmenuAt(i))
            text += " [" + outline(submenu) + "]";
    }
    return text;
}

std::string filters_outline(const WindowRun& run)
{
    std::string text;
    run.Locked([&] { text = outline(run.window->MenuNamed("Filters")); });
    return text;
}

// A window with one track of the file, its clip active.
void add_active_track(const WindowRun& run, const std::string& path)
{
    BEntry entry(path.c_str());
    run.Locked([&] { run.window->AddTrack(&entry); });
    run.Sync();
    run.Locked([&] {
        run.window->ActivateTrackView(run.window->GetTrackView(0));
        run.window->GetTrackView(0)->Lane()->ActivateDolmet(0);
    });
}

} // namespace

TEST(PluginMenu, SubmenusByCategoryAndNameBelowTheAddOns)
{
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    PluginCatalog catalog;
    host.SetPlugins(&catalog);
    WindowRun run(0, nullptr, &host);
    const std::string add_ons = "Echo\xE2\x80\xA6, Half volume";
    const std::string before = filters_outline(run);
    EXPECT_TRUE(before == add_ons || before == "Half volume, Echo\xE2\x80\xA6") << before;

    catalog.SetPlugins({listed(PluginFormat::kLv2, "urn:b", "Zeta", "Delay Plugin"),
                        listed(PluginFormat::kLadspa, "amp", "Amp", "Maker B"),
                        listed(PluginFormat::kLv2, "urn:a", "Alpha", "Utility Plugin"),
                        listed(PluginFormat::kLadspa, "zap", "Zap", "Maker A"),
                        listed(PluginFormat::kLv2, "urn:c", "Beta", "Delay Plugin"),
                        listed(PluginFormat::kLadspa, "buzz", "Buzz", "Maker B")});
    run.Post(MSG_PLUGINS_LISTED); // as the application forwards it when a scan ends
    run.Sync();
    EXPECT_EQ(filters_outline(run),
              before + ", LADSPA [Maker A [Zap], Maker B [Amp, Buzz]], "
                       "LV2 [Delay Plugin [Beta, Zeta], Utility Plugin [Alpha]]");

    catalog.SetPlugins({listed(PluginFormat::kLv2, "urn:a", "Alpha", "Utility Plugin")});
    run.Post(MSG_PLUGINS_LISTED);
    run.Sync();
    EXPECT_EQ(filters_outline(run), before + ", LV2 [Utility Plugin [Alpha]]")
        << "the submenus follow the list; a format without plugins has none";
}

namespace {

// A stereo file whose two channels differ, 16-bit at 44100 Hz.
std::vector<int16> test_sound(int32 frames)
{
    return make_samples(frames, 2, [](int32 f, int32 c) {
        return int16(c == 0 ? (f * 13) % 30000 - 15000 : 8000 - (f * 5) % 16000);
    });
}

} // namespace

namespace {

// The installed plugins and the tests' own, listed for a host.
class PluginInWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // A settings folder of the test's own: the tests run at the same time, and keep what
        // their settings windows show.
        setenv("XDG_CONFIG_HOME", config.Dir().c_str(), 1);
        catalog.Scan();
        host.SetPlugins(&catalog);
    }

    PluginFilter* Plugin(const char* key, std::vector<std::pair<const char*, float>> values)
    {
        PluginFilter* plugin = host.Plugin(host.PluginFilterId(key));
        for (const auto& [name, value] : values) {
            if (plugin != nullptr && plugin->ControlNamed(name) >= 0)
                plugin->SetValue(size_t(plugin->ControlNamed(name)), value);
            else
                ADD_FAILURE() << key << " has no control " << name;
        }
        return plugin;
    }

    // Chooses the plugin in the window's menu, as its item does, and waits for the result.
    void ApplyFromMenu(const std::string& path, const char* key)
    {
        WindowRun run(0, nullptr, &host);
        add_active_track(run, path);
        BMessage chosen(MSG_FILTER_CHOSEN);
        chosen.AddString(kFieldPlugin, key);
        run.Post(&chosen);
        run.Sync();
        // The plugin's settings window opens; its Apply button asks the window to apply.
        const BMessenger settings = host.FindFilterNode(host.PluginFilterId(key))->config_window;
        ASSERT_TRUE(settings.IsValid());
        settings.SendMessage(PluginWindow::kMsgApply);
        ASSERT_TRUE(wait_until([&] { return run.window->log.Count(MSG_FILTER_DONE) >= 1; }));
        settings.SendMessage(B_QUIT_REQUESTED);
        ASSERT_TRUE(wait_until([&] { return !settings.IsValid(); }));
        run.Sync();
        std::string status;
        run.Locked([&] { status = run.window->StatusText(); });
        EXPECT_NE(status.find("applied to 1 clip"), std::string::npos) << status;
    }

    const TempDir config;
    PluginCatalog catalog;
    FilterHost host;
};

} // namespace

// A delay mixed half and half with the sound keeps state from buffer to buffer: preview (the
// player's buffers) and apply (the clip's pieces) still give the same samples.
TEST_F(PluginInWindow, PreviewHeardEqualsApplied)
{
    PluginFilter* delay = Plugin("delay_5s", {{"delay_seconds", 0.01f}, {"dry_wet_balance", 0.5f}});
    ASSERT_NE(delay, nullptr);
    const TempDir dir;
    const std::string path = dir.Path("sound.wav");
    constexpr int32 kFrames = 50000; // streamed from its file
    ASSERT_TRUE(write_sound_file(path, test_sound(kFrames), 2));

    const std::string card = dir.Path("card.wav");
    setenv("DOLMETS_AUDIO_OUT", ("file:" + card).c_str(), 1);
    {
        WindowRun run(0, nullptr, &host);
        add_active_track(run, path);
        BMessage preview(MSG_FILTER_PREVIEW);
        preview.AddInt32(kFieldId, host.PluginFilterId("delay_5s"));
        run.Post(&preview);
        ASSERT_TRUE(wait_until([&] { return run.window->log.Count(MSG_STOP) >= 1; }));
        run.Sync();
    }
    setenv("DOLMETS_AUDIO_OUT", "null", 1);
    const std::vector<float> heard = read_float_wav(card);

    ApplyFromMenu(path, "delay_5s");
    const std::vector<int32> applied = sox_samples(path, 2);
    ASSERT_EQ(applied.size(), size_t(2 * kFrames));
    const std::vector<int16> original = test_sound(kFrames);
    EXPECT_EQ(applied[0], original[0] / 2) << "half the sound, the delay still silent";
    EXPECT_NE(applied[2000], original[2000] / 2) << "the delay is heard";

    size_t at = 0;
    while (at < heard.size() && heard[at] == 0)
        at++;
    ASSERT_GE(heard.size(), at + applied.size());
    for (size_t i = 0; i < applied.size(); i++)
        ASSERT_EQ(heard[at + i], float(applied[i]) / 32768) << "sample " << i;
}

// A clip small enough to be held in memory is processed there and written back whole; a
// plugin's reported latency is compensated there too.
TEST_F(PluginInWindow, LatencyIsCompensatedForAClipInMemory)
{
    ASSERT_NE(Plugin("test_lookahead", {{"frames", 333}}), nullptr);
    const TempDir dir;
    const std::string path = dir.Path("small.aiff");
    const std::vector<int16> original = test_sound(3000);
    ASSERT_TRUE(write_sound_file(path, original, 2));
    ApplyFromMenu(path, "test_lookahead");
    const std::vector<int32> applied = sox_samples(path, 2);
    EXPECT_EQ(applied, std::vector<int32>(original.begin(), original.end()));
}

TEST_F(PluginInWindow, AStereoPluginOnAStereoFileThroughTheMenu)
{
    ASSERT_NE(Plugin("amp_stereo", {{"gain", 2}}), nullptr);
    const TempDir dir;
    const std::string path = dir.Path("sound.wav");
    const std::vector<int16> original = test_sound(20000);
    ASSERT_TRUE(write_sound_file(path, original, 2));
    ApplyFromMenu(path, "amp_stereo");
    const std::vector<int32> applied = sox_samples(path, 2);
    ASSERT_EQ(applied.size(), original.size());
    for (size_t i = 0; i < applied.size(); i++)
        ASSERT_EQ(applied[i], std::clamp(2 * int32(original[i]), -32768, 32767)) << i;
}

namespace {

// A point of a view in its window's coordinates.
BPoint in_window(const BView* view, BPoint point)
{
    for (; view != nullptr; view = view->Parent())
        point = view->ConvertToParent(point);
    return point;
}

BPoint centre(BRect r) { return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

} // namespace

// The settings window as a user drives it: the gain's slider dragged, Apply clicked; the file
// holds the sound at the new gain, and the gain is kept for the next start.
TEST_F(PluginInWindow, ASliderMovedIsTheValueApplied)
{
    host.SetPlugins(&catalog, FilterHost::PluginSettings::kKept);
    const TempDir dir;
    const std::string path = dir.Path("sound.wav");
    const std::vector<int16> original = test_sound(20000);
    ASSERT_TRUE(write_sound_file(path, original, 2));
    WindowRun run(0, nullptr, &host);
    add_active_track(run, path);
    BMessage chosen(MSG_FILTER_CHOSEN);
    chosen.AddString(kFieldPlugin, "amp_stereo");
    run.Post(&chosen);
    run.Sync();

    const image_id id = host.PluginFilterId("amp_stereo");
    PluginFilter* amp = host.Plugin(id);
    ASSERT_NE(amp, nullptr);
    const BMessenger settings = host.FindFilterNode(id)->config_window;
    ASSERT_TRUE(settings.IsValid()) << "the plugin's settings window is open";
    BLooper* looper = nullptr;
    settings.Target(&looper);
    auto* window = static_cast<BWindow*>(looper);
    BPoint thumb, apply;
    std::string shown_before;
    {
        ASSERT_TRUE(window->Lock());
        auto* slider = dynamic_cast<BScrollBar*>(window->FindView("gain"));
        ASSERT_NE(slider, nullptr);
        thumb = in_window(slider, centre(slider->ThumbFrame()));
        apply = in_window(window->FindView("apply"), centre(window->FindView("apply")->Bounds()));
        shown_before = static_cast<BStringView*>(window->FindView("value gain"))->Text();
        window->Unlock();
    }
    EXPECT_EQ(amp->Value(0), 1.0f);
    EXPECT_EQ(shown_before, "1");
    ASSERT_EQ(headless_drag(window, thumb, thumb + BPoint(30, 0)), B_OK);
    headless_sync(window);
    const float gain = amp->Value(0);
    EXPECT_GT(gain, 1.0f) << "dragged to the right, louder";
    {
        ASSERT_TRUE(window->Lock());
        const std::string shown = static_cast<BStringView*>(window->FindView("value gain"))->Text();
        window->Unlock();
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.4g", double(gain));
        EXPECT_EQ(shown, expected);
    }
    ASSERT_EQ(headless_click(window, apply), B_OK);
    ASSERT_TRUE(wait_until([&] { return run.window->log.Count(MSG_FILTER_DONE) >= 1; }));

    const std::vector<int32> applied = sox_samples(path, 2);
    ASSERT_EQ(applied.size(), original.size());
    for (size_t i = 0; i < applied.size(); i++) {
        // The plugin's arithmetic in floats, as the samples reach it and come back.
        const float out = float(original[i]) / 32768 * gain * 32768;
        ASSERT_EQ(applied[i], int32(std::lrint(std::clamp(out, -32768.0f, 32767.0f)))) << i;
    }

    // Kept: a host of the next start begins with this gain.
    FilterHost next;
    next.SetPlugins(&catalog, FilterHost::PluginSettings::kKept);
    EXPECT_EQ(next.Plugin(next.PluginFilterId("amp_stereo"))->Value(0), gain);
    window->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(wait_until([&] { return !settings.IsValid(); }));
}

// Choosing the plugin again shows the open window, and closing it makes the host forget it.
TEST_F(PluginInWindow, ChosenAgainTheSameWindowShows)
{
    WindowRun run(0, nullptr, &host);
    run.Locked([&] {
        TrackView* track = run.window->AddTrackView();
        add_memory_clip(track, test_sound(100), 2);
        run.window->ActivateTrackView(track);
        track->Lane()->ActivateDolmet(0);
    });
    auto choose = [&] {
        BMessage chosen(MSG_FILTER_CHOSEN);
        chosen.AddString(kFieldPlugin, "delay_5s");
        run.Post(&chosen);
        run.Sync();
    };
    choose();
    const filter_node* node = host.FindFilterNode(host.PluginFilterId("delay_5s"));
    const BMessenger first = node->config_window;
    ASSERT_TRUE(first.IsValid());
    choose();
    EXPECT_EQ(node->config_window, first);
    first.SendMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(wait_until([&] { return !first.IsValid(); }));
    run.Sync(); // its cancel message
    EXPECT_FALSE(node->config_window.IsValid());
}
