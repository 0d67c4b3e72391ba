// The plugin list kept between runs: written and read back whole, refused when damaged, used
// while the plugin folders stay as they were and made anew when one changed.

#include "plugins/ladspascan.h"
#include "plugins/lv2world.h"
#include "plugins/plugincache.h"
#include "plugins/plugincatalog.h"
#include "tests/tracks/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The LADSPA plugins' keys: the LV2 world is loaded once per process, from the LV2_PATH
// of its first use.
std::vector<std::string> keys(const PluginList& list)
{
    std::vector<std::string> out;
    for (const PluginInfo& info : list) {
        if (info.format == PluginFormat::kLadspa)
            out.push_back(info.key);
    }
    return out;
}

// The environment variable set for the test's time.
class Env {
public:
    Env(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~Env()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

PluginList listed_now(PluginCatalog& catalog)
{
    catalog.ScanInBackground({});
    catalog.WaitForScan();
    return *catalog.Plugins();
}

} // namespace

TEST(PluginCache, EveryInstalledPluginComesBackAsItWasWritten)
{
    PluginList plugins = scan_ladspa({"/usr/lib/ladspa", std::getenv("TEST_LADSPA")});
    const PluginList lv2 = Lv2World::Get().Scan();
    plugins.insert(plugins.end(), lv2.begin(), lv2.end());
    PluginInfo odd;
    odd.key = "tab\there";
    odd.name = "line\nbreak \\ backslash";
    odd.audio_in = odd.audio_out = {0};
    plugins.push_back(odd);
    ASSERT_GT(plugins.size(), 20u);
    const std::vector<FolderStamp> stamps = plugin_folder_stamps();

    std::vector<FolderStamp> stamps_back;
    PluginList plugins_back;
    ASSERT_TRUE(parse_plugin_cache(format_plugin_cache(stamps, plugins), &stamps_back,
                                   &plugins_back));
    EXPECT_EQ(stamps_back, stamps);
    EXPECT_TRUE(plugins_back == plugins);
}

TEST(PluginCache, DamagedTextIsRefused)
{
    PluginInfo p;
    p.key = "k";
    p.audio_in = p.audio_out = {1};
    PluginControl c;
    c.symbol = "gain";
    c.maximum = 2;
    p.controls.push_back(c);
    const std::string good = format_plugin_cache({{"/x", 5}}, {p});
    std::vector<FolderStamp> stamps;
    PluginList plugins;
    ASSERT_TRUE(parse_plugin_cache(good, &stamps, &plugins));
    for (const std::string& bad :
         {std::string(), good.substr(0, good.size() - 4), "other 1\n" + good.substr(good.find('\n') + 1),
          good + "folder\t/y\t1\n", good.substr(0, good.find("control")) + "control\t1\n" + "end\n",
          good.substr(0, good.find("in\t")) + "in\tminus\n" + good.substr(good.find("out\t"))}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_plugin_cache(bad, &stamps, &plugins));
    }
}

// One catalog at a time, as the program has; the folders and the cache are the test's own.
TEST(PluginCache, UsedWhileTheFoldersStayRewrittenWhenOneChanged)
{
    const TempDir dir;
    const std::string ladspa = dir.Path("ladspa"), lv2 = dir.Path("lv2");
    fs::create_directories(ladspa);
    fs::create_directories(lv2);
    fs::copy_file(std::string(std::getenv("TEST_LADSPA")) + "/testplugins.so",
                  ladspa + "/testplugins.so");
    const Env ladspa_path("LADSPA_PATH", ladspa);
    const Env lv2_path("LV2_PATH", lv2);
    const Env cache_home("XDG_CACHE_HOME", dir.Path("cache"));
    const std::string cache = dir.Path("cache") + "/dolmets/plugins";
    const std::vector<std::string> installed = {"test_lookahead", "test_nan"};

    {
        PluginCatalog catalog;
        EXPECT_EQ(keys(listed_now(catalog)), installed) << "scanned";
    }
    ASSERT_TRUE(fs::is_regular_file(cache));

    // A cache of the same folders but another list: the next start takes the cache's list.
    std::vector<FolderStamp> stamps;
    PluginList plugins;
    ASSERT_TRUE(read_plugin_cache(cache, &stamps, &plugins));
    plugins.resize(1);
    plugins[0].key = "only_in_the_cache";
    ASSERT_TRUE(write_plugin_cache(cache, stamps, plugins));
    {
        PluginCatalog catalog;
        EXPECT_EQ(keys(listed_now(catalog)), std::vector<std::string>{"only_in_the_cache"});
    }

    // A plugin removed changes the folder: scanned again, and the cache follows.
    fs::remove(ladspa + "/testplugins.so");
    {
        PluginCatalog catalog;
        EXPECT_TRUE(keys(listed_now(catalog)).empty());
    }
    ASSERT_TRUE(read_plugin_cache(cache, &stamps, &plugins));
    EXPECT_TRUE(keys(plugins).empty());

    // A damaged cache is said once and scanned over.
    std::ofstream(cache) << "dolmets-plugins 1\nrubbish\n";
    testing::internal::CaptureStderr();
    {
        PluginCatalog catalog;
        EXPECT_TRUE(keys(listed_now(catalog)).empty());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(cache + " is damaged"), std::string::npos) << err;
    EXPECT_TRUE(read_plugin_cache(cache, &stamps, &plugins));
}
