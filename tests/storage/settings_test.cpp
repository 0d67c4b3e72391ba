// The user's settings file: every writer changes only its own keys, whole or not at all.

#include "platform/storage/SettingsFile.h"
#include "platform/storage/SafeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A settings folder of the test's own (the tests run at the same time), gone afterwards.
class Settings : public testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string before setenv runs, since the pointer getenv
        // returns may not outlive a change to the variable.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        old_home = old != nullptr ? old : "";
        // Process id and test name together keep folders apart, both for test programs running
        // side by side and for tests that follow each other in one process.
        home = fs::temp_directory_path() /
               ("dolmets-settings-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(home);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // Asked for only once the variable points at home, so the path belongs to this test. The
        // tests open it directly with ofstream, which creates no missing folders.
        path = user_settings_path(true);
        ASSERT_FALSE(path.empty());
    }
    void TearDown() override
    {
        setenv("XDG_CONFIG_HOME", old_home.c_str(), 1);
        fs::remove_all(home);
    }
    std::string old_home, path;
    fs::path home;
};

} // namespace

TEST_F(Settings, KeysOfOthersAndOtherLinesStayAsTheyWere)
{
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the settings code opens the file.
    std::ofstream(path) << "# kept\nlatency.correction 128\nplugin.amp.gain 2\n\nodd-line\n";
    // One call covers three cases: plugin.amp.gain is replaced on its own line, plugin.amp.mode is
    // new and goes to the end, and removing the absent last.folder succeeds without leaving a
    // trace.
    ASSERT_EQ(write_user_settings({{"plugin.amp.gain", "3.5"},
                                   {"plugin.amp.mode", "on and off"},
                                   {"last.folder", std::nullopt}}),
              B_OK);
    EXPECT_EQ(file_text(path), "# kept\nlatency.correction 128\nplugin.amp.gain 3.5\n\nodd-line\n"
                               "plugin.amp.mode on and off\n");
    EXPECT_EQ(read_user_setting("plugin.amp.mode"), "on and off");
    EXPECT_EQ(read_user_setting("latency.correction"), "128");
    EXPECT_EQ(read_user_setting("missing"), std::nullopt);
    EXPECT_EQ(read_user_settings("plugin.amp."),
              (std::map<std::string, std::string>{{"plugin.amp.gain", "3.5"},
                                                  {"plugin.amp.mode", "on and off"}}));
    ASSERT_EQ(write_user_settings({{"plugin.amp.gain", std::nullopt}}), B_OK);
    EXPECT_EQ(read_user_setting("plugin.amp.gain"), std::nullopt);
    EXPECT_EQ(read_user_setting("latency.correction"), "128");
}

TEST_F(Settings, BadKeysAndValuesAreRefusedBeforeAnythingIsWritten)
{
    std::ofstream(path) << "a 1\n";
    // The valid key b travels with each bad one, so finding no b in the file afterwards shows that
    // the whole call was refused. A space ends a key in this format, and a line break ends the
    // entry.
    for (const std::string& key : {std::string(), std::string("two words"), std::string("line\nbreak")}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(write_user_settings({{"b", "2"}, {key, "x"}}), B_BAD_VALUE);
    }
    // Values may hold spaces, as "on and off" does above, but a line break would turn the rest
    // into a line of its own.
    EXPECT_EQ(write_user_settings({{"b", "two\nlines"}}), B_BAD_VALUE);
    EXPECT_EQ(file_text(path), "a 1\n");
}

TEST_F(Settings, AFileThatIsNotRegularIsLeftAlone)
{
    // Opening a FIFO for reading normally waits for a writer, so code that opened the path without
    // checking its kind could hang here.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_user_setting("a"), std::nullopt);
    EXPECT_NE(write_user_settings({{"a", "1"}}), B_OK);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    // Replacing the path with a new file would also have destroyed the FIFO.
    EXPECT_TRUE(fs::is_fifo(path));
}

// Two writers writing their own keys at the same time: every write of each is kept.
TEST_F(Settings, WritersOfDifferentKeysAtTheSameTimeLoseNothing)
{
    constexpr int kWrites = 200;
    auto writer = [](const std::string& key) {
        // An ASSERT that fails in here leaves only this lambda; the other writer and the joins
        // still run.
        for (int i = 1; i <= kWrites; i++)
            ASSERT_EQ(write_user_settings({{key, std::to_string(i)}}), B_OK);
    };
    std::thread latency(writer, "latency.correction");
    std::thread plugin(writer, "plugin.amp.gain");
    latency.join();
    plugin.join();
    // If a writer put back a copy read before the other's latest write, the other key would fall
    // back, say from 200 to 199.
    EXPECT_EQ(read_user_setting("latency.correction"), std::to_string(kWrites));
    EXPECT_EQ(read_user_setting("plugin.amp.gain"), std::to_string(kWrites));
}
