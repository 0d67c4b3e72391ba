// Finding plugins: the folders looked in, what is left out, and the LV2 plugins of the packages.

#include "plugins/ladspascan.h"
#include "plugins/lv2world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The pointer leads into the caller's list and is good only while that list lives unchanged; null
// when no plugin has the key.
const PluginInfo* find(const std::vector<PluginInfo>& list, const std::string& key)
{
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const PluginInfo& info) { return info.key == key; });
    return it != list.end() ? &*it : nullptr;
}

// Keeps the order of the list, so comparing the result checks the order as well as the keys.
std::vector<std::string> keys(const std::vector<PluginInfo>& list)
{
    std::vector<std::string> out;
    for (const PluginInfo& info : list)
        out.push_back(info.key);
    return out;
}

// LADSPA_PATH as the test gives it, put back afterwards.
class LadspaPath {
public:
    // Null removes the variable, which is not the same as setting it to an empty string: the first
    // gives the default folders, the second none.
    explicit LadspaPath(const char* value)
    {
        // The old value is copied before setenv, which may make the pointer from getenv invalid.
        if (const char* old = std::getenv("LADSPA_PATH"))
            old_ = old, had_ = true;
        if (value != nullptr)
            setenv("LADSPA_PATH", value, 1);
        else
            unsetenv("LADSPA_PATH");
    }
    ~LadspaPath()
    {
        if (had_)
            setenv("LADSPA_PATH", old_.c_str(), 1);
        else
            unsetenv("LADSPA_PATH");
    }

private:
    std::string old_;
    // Tells a variable that was unset from one that was empty, which old_ alone can't.
    bool had_ = false;
};

} // namespace

TEST(LadspaScan, FoldersComeFromLadspaPathAbsoluteOnly)
{
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    struct Case {
        const char* path;
        std::vector<std::string> folders;
    };
    // In the second case "relative" and "./b" are dropped as not absolute, the empty entry between
    // the colons is skipped, "~" becomes the home folder, and the second "/a" is not listed again.
    for (const Case& c :
         {Case{nullptr, {"/usr/lib/ladspa", "/usr/local/lib/ladspa", home + "/.ladspa"}},
          Case{"/a:relative:./b::~/x:/a", {"/a", home + "/x"}}, Case{"", {}}}) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(unset)");
        // Destroyed at the end of each round, so every case starts from the environment's own
        // value.
        const LadspaPath path(c.path);
        EXPECT_EQ(ladspa_folders(), c.folders);
    }
}

TEST(LadspaScan, ABrokenFileAndUnfittingPluginsAreSkippedTheRestOffered)
{
    const std::string folder = std::getenv("TEST_LADSPA");
    testing::internal::CaptureStderr();
    // The missing folder adds no plugin and, as the count of one line below shows, no message
    // either.
    const std::vector<PluginInfo> found = scan_ladspa({folder, "/no/such/folder"});
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(keys(found), (std::vector<std::string>{"test_nan", "test_lookahead"}))
        << "the generator has no input, the side-chain two inputs for one output";
    // One line in all: only the file that can't be loaded is reported, while plugins that don't
    // fit are left out silently.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(folder + "/broken.so"), std::string::npos) << err;

    const PluginInfo* lookahead = find(found, "test_lookahead");
    ASSERT_NE(lookahead, nullptr);
    EXPECT_EQ(lookahead->latency_port, 3);
    EXPECT_EQ(lookahead->category, "Dolmets tests");
    // Stops the test here if the count is wrong, before the first control is read by index.
    ASSERT_EQ(lookahead->controls.size(), 1u);
    const PluginControl& frames = lookahead->controls[0];
    EXPECT_EQ(frames.symbol, "frames");
    EXPECT_EQ(frames.default_value, 100);
    EXPECT_EQ(frames.maximum, 4095);
    EXPECT_TRUE(frames.integer);
    EXPECT_TRUE(find(found, "test_nan")->controls[0].toggled);
}

TEST(LadspaScan, PackagedPluginsAreDescribed)
{
    const std::vector<PluginInfo> found = scan_ladspa({"/usr/lib/ladspa"});
    const PluginInfo* mono = find(found, "amp_mono");
    const PluginInfo* stereo = find(found, "amp_stereo");
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(mono->channels, 1u);
    EXPECT_EQ(stereo->channels, 2u);
    // at() throws when there are no controls, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(mono->controls.at(0).symbol, "gain");
    EXPECT_EQ(mono->controls.at(0).default_value, 1);
    EXPECT_GT(mono->controls.at(0).maximum, 2) << "an open upper end still leaves room";
    EXPECT_EQ(find(found, "noise_white"), nullptr) << "a generator is no filter";
}

TEST(PortSymbol, NamesBecomeSymbols)
{
    struct Case {
        const char* name;
        const char* symbol;
    };
    // Letters become lower case and each run of other characters becomes one underscore, with none
    // at either end: in "Delay (Seconds)" the space and bracket give one, the closing bracket
    // nothing. The two bytes of the accented letter also give one. These symbols are what --filter
    // takes, as in delay_seconds=0.125.
    for (const Case& c : {Case{"Gain", "gain"}, Case{"Delay (Seconds)", "delay_seconds"},
                          Case{"Dry/Wet Balance", "dry_wet_balance"}, Case{"  3 dB", "3_db"},
                          Case{"Fr\xC3\xA9quence", "fr_quence"}, Case{"", ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port_symbol(c.name), c.symbol);
    }
}

TEST(Lv2Scan, OnlyAudioFiltersAreOffered)
{
    const std::vector<PluginInfo> found = Lv2World::Get().Scan();
    const PluginInfo* nodelay = find(found, "http://gareus.org/oss/lv2/nodelay");
    ASSERT_NE(nodelay, nullptr);
    EXPECT_EQ(nodelay->channels, 1u);
    // 0 is a port index like any other, so the check is for not negative rather than for not zero.
    EXPECT_GE(nodelay->latency_port, 0);
    EXPECT_EQ(nodelay->category, "Utility Plugin");
    // Checked for whatever LV2 plugins are installed: each has as many audio inputs as outputs,
    // one per channel.
    for (const PluginInfo& info : found) {
        SCOPED_TRACE(info.key);
        EXPECT_EQ(info.audio_in.size(), info.channels);
        EXPECT_EQ(info.audio_out.size(), info.channels);
        EXPECT_EQ(info.key.find("midifilter"), std::string::npos) << "MIDI plugins stay out";
    }
    // Looked up by symbol, so the test does not depend on the order of the plugin's controls.
    const auto mode = std::find_if(nodelay->controls.begin(), nodelay->controls.end(),
                                   [](const PluginControl& c) { return c.symbol == "report_latency"; });
    // The iterator is dereferenced next, so a missing control has to end the test here.
    ASSERT_NE(mode, nodelay->controls.end());
    EXPECT_EQ(mode->points.size(), 4u) << "named values, for a menu";
    EXPECT_TRUE(mode->integer);
}
