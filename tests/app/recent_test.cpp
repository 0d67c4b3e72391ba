// The list of recent projects in the state folder: newest first, ten at most, each once,
// written whole; a damaged or strange file is set aside without blocking.
#include "app/recentprojects.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// XDG_STATE_HOME in a fresh folder for the test's length.
class RecentProjects : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp() fills in the six X's in place, so the pattern has to be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/dolmets-recent-XXXXXX";
        root = mkdtemp(pattern);
        const char* old = std::getenv("XDG_STATE_HOME");
        had = old != nullptr;
        // The old value is copied because setenv() below may invalidate the pointer getenv()
        // returned. `had` keeps an unset variable apart from one set to an empty string, so
        // TearDown can restore either.
        before = had ? old : "";
        setenv("XDG_STATE_HOME", root.c_str(), 1);
    }
    void TearDown() override
    {
        if (had)
            setenv("XDG_STATE_HOME", before.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        std::filesystem::remove_all(root);
    }
    std::string ListFile() const { return root + "/dolmets/recent-projects"; }
    std::string Text() const
    {
        // A missing file reads as an empty string, the same as an empty one.
        std::ifstream in(ListFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root;
    bool had = false;
    std::string before;
};

TEST_F(RecentProjects, NewestFirstTenAtMostEachOnce)
{
    EXPECT_TRUE(recent_projects().empty());
    // Twelve notes leave 12 down to 3, with 1 and 2 pushed off the end. Noting 5 again moves it to
    // the front and adds no entry, so 3 keeps the tenth place.
    for (int i = 1; i <= 12; i++)
        ASSERT_EQ(note_recent_project("/p/" + std::to_string(i) + ".dmp"), B_OK);
    ASSERT_EQ(note_recent_project("/p/5.dmp"), B_OK);
    const std::vector<std::string> expected = {"/p/5.dmp", "/p/12.dmp", "/p/11.dmp", "/p/10.dmp",
                                               "/p/9.dmp", "/p/8.dmp",  "/p/7.dmp",  "/p/6.dmp",
                                               "/p/4.dmp", "/p/3.dmp"};
    EXPECT_EQ(recent_projects(), expected);
    std::string text;
    for (const std::string& path : expected)
        text += path + "\n";
    EXPECT_EQ(Text(), text);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/dolmets"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(RecentProjects, RefusesPathsThatAreNotOneAbsoluteLine)
{
    // The explicit length 6 keeps the embedded NUL and the x after it; built from the bare
    // literal, the string would end at "/nul" and be a good path.
    for (const std::string& bad : {std::string(""), std::string("relative.dmp"),
                                   std::string("/two\nlines.dmp"), std::string("/nul\0x", 6)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(note_recent_project(bad), B_BAD_VALUE);
    }
    EXPECT_TRUE(recent_projects().empty());
    EXPECT_FALSE(std::filesystem::exists(ListFile()));
}

TEST_F(RecentProjects, DamagedLinesAreLeftOut)
{
    std::filesystem::create_directories(root + "/dolmets");
    // The list holds a relative line, an empty line, a second /a.dmp and a last line without its
    // newline. Only the last of these is kept, and /a.dmp stays at its first place.
    std::ofstream(ListFile(), std::ios::binary) << "/a.dmp\nnot a path\n\n/b.dmp\n/a.dmp\n/c.dmp";
    EXPECT_EQ(recent_projects(), (std::vector<std::string>{"/a.dmp", "/b.dmp", "/c.dmp"}));
    // Noting a path rewrites the whole file from the entries that were kept, so the damaged lines
    // are gone from the disk too.
    ASSERT_EQ(note_recent_project("/d.dmp"), B_OK);
    EXPECT_EQ(Text(), "/d.dmp\n/a.dmp\n/b.dmp\n/c.dmp\n");
}

// A FIFO where the list belongs is neither read (it would block) nor replaced.
TEST_F(RecentProjects, AFifoIsSetAside)
{
    std::filesystem::create_directories(root + "/dolmets");
    ASSERT_EQ(mkfifo(ListFile().c_str(), 0600), 0);
    EXPECT_TRUE(recent_projects().empty());
    EXPECT_NE(note_recent_project("/a.dmp"), B_OK);
    EXPECT_TRUE(std::filesystem::is_fifo(ListFile()));
}

} // namespace
