// Files from the command line and files opened with the running application.

#include "app/codes.h"
#include "platform/app/AppDefs.h"
#include "platform/storage/Entry.h"
#include "tests/app/apptest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// A scratch directory with a few (empty) files; removed at the end.
class Files {
public:
    Files()
    {
        // mkdtemp() replaces the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/dolmets-args-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~Files()
    {
        // rmdir() removes only an empty directory, so the files go first.
        for (const std::string& path : made_)
            unlink(path.c_str());
        rmdir(dir_.c_str());
    }
    std::string Make(const char* name)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "x";
        made_.push_back(path);
        return path;
    }
    std::string Missing(const char* name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
    std::vector<std::string> made_;
};

// Waits for the number of registry nodes, closed ones included, and not for their tracks. The
// outcome of the wait is dropped: after a timeout the last snapshot comes back, so callers check
// its size before indexing.
std::vector<NodeView> settled_registry(AppRun& run, size_t windows)
{
    std::vector<NodeView> nodes;
    run.WaitUntil([&](Dolmets& app) {
        nodes = registry(app);
        return nodes.size() == windows;
    });
    return nodes;
}

TEST(Arguments, OptionsAreSkippedTheFirstFileMakesAWindowTheOthersTracks)
{
    Files files;
    const std::string aiff = files.Make("a.aiff");
    const std::string wav = files.Make("b.wav");
    const std::string dashed = files.Make("-c.wav"); // a dash after the first file is a path
    // The missing file stands between two existing ones, which shows that it is passed over
    // without ending the list.
    AppRun run({"-x", "--verbose", aiff, files.Missing("gone.wav"), wav, dashed});
    const std::vector<NodeView> nodes = settled_registry(run, 1);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].id, 0);
    EXPECT_EQ(nodes[0].files, (std::vector<std::string>{aiff, wav, dashed}));
}

// A path that leads nowhere must not cost the user the start window: one window with id 0 and no
// tracks is expected, as if no file had been named.
TEST(Arguments, OnlyAMissingPathLeavesTheEmptyStartWindow)
{
    Files files;
    AppRun run({files.Missing("nothing.aiff")});
    const std::vector<NodeView> nodes = settled_registry(run, 1);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].id, 0);
    EXPECT_EQ(nodes[0].tracks, 0);
}

TEST(Arguments, OnlyOptionsLeaveTheEmptyStartWindow)
{
    AppRun run({"-a", "-b"});
    const std::vector<NodeView> nodes = settled_registry(run, 1);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].tracks, 0);
}

TEST(Arguments, EveryCallStartsAWindowOfItsOwn)
{
    Files files;
    const std::string a = files.Make("a.aiff");
    const std::string b = files.Make("b.aiff");
    AppRun run({a});
    ASSERT_EQ(settled_registry(run, 1).size(), 1u);
    // ArgvReceived() is called straight from the test's thread, so the application has to be
    // locked around it. The first word is the program name and must not be taken for a file.
    ASSERT_TRUE(run.app->Lock());
    std::vector<std::string> words{"dolmets", b};
    std::vector<char*> argv{words[0].data(), words[1].data(), nullptr};
    run.app->ArgvReceived(2, argv.data());
    run.app->Unlock();
    const std::vector<NodeView> nodes = settled_registry(run, 2);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].files, std::vector<std::string>{a});
    EXPECT_EQ(nodes[1].files, std::vector<std::string>{b});
}

// Adds a ref for each path whatever GetRef() returns, so a missing file reaches the application
// too. The ref is declared inside the loop so that nothing of the path before can linger in it.
BMessage refs_of(const std::vector<std::string>& paths)
{
    BMessage refs(B_REFS_RECEIVED);
    for (const std::string& path : paths) {
        entry_ref ref;
        BEntry(path.c_str()).GetRef(&ref);
        refs.AddRef(kFieldRefs, &ref);
    }
    return refs;
}

TEST(OpenedFiles, GoIntoTheEmptyFirstWindowElseIntoANewOne)
{
    Files files;
    const std::string a = files.Make("a.aiff");
    const std::string b = files.Make("b.wav");
    const std::string c = files.Make("c.wav");
    AppRun run;
    ASSERT_EQ(settled_registry(run, 1).size(), 1u);

    BMessage first = refs_of({a, files.Missing("gone.aiff"), b});
    run.Post(&first);
    // Two tracks from three refs: the missing file is dropped. Index 0 is valid because the node
    // was seen just before.
    ASSERT_TRUE(run.WaitUntil([&](Dolmets& app) { return registry(app)[0].tracks == 2; }));
    EXPECT_EQ(settled_registry(run, 1)[0].files, (std::vector<std::string>{a, b}));

    // The first window has tracks now: a new window takes the files.
    BMessage second = refs_of({c, a});
    run.Post(&second);
    // The order c, a differs from the first message's, so the check below also shows that refs
    // keep their order.
    std::vector<NodeView> nodes = settled_registry(run, 2);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].files, (std::vector<std::string>{c, a}));
}

TEST(OpenedFiles, AClosedFirstWindowIsNotTheTarget)
{
    Files files;
    const std::string a = files.Make("a.aiff");
    AppRun run;
    run.Post(MSG_NEW_WINDOW);
    ASSERT_EQ(settled_registry(run, 2).size(), 2u);
    // Reports window 0 as closed in the window's own words. The application handles its messages
    // in the order posted, so the close is known before the refs arrive.
    BMessage close(MSG_WINDOW_CLOSED);
    close.AddInt32(kFieldId, 0);
    run.Post(&close);
    BMessage refs = refs_of({a});
    run.Post(&refs);
    const std::vector<NodeView> nodes = settled_registry(run, 3);
    // The closed node stays in the registry as the first of three. The second window is open and
    // empty, yet it is not used: only the first one can take opened files.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_FALSE(nodes[0].open);
    EXPECT_EQ(nodes[1].tracks, 0);
    EXPECT_EQ(nodes[2].files, std::vector<std::string>{a});
}

TEST(OpenedFiles, RefsOfAnotherTypeAreIgnoredAsAWhole)
{
    Files files;
    const std::string a = files.Make("a.aiff");
    AppRun run;
    ASSERT_EQ(settled_registry(run, 1).size(), 1u);
    BMessage wrong(B_REFS_RECEIVED);
    // A string under the name where refs are expected, so the field exists but has the wrong type.
    wrong.AddString(kFieldRefs, a.c_str());
    run.Post(&wrong);
    run.Post(MSG_NEW_WINDOW); // handled after the refs
    const std::vector<NodeView> nodes = settled_registry(run, 2);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].tracks, 0);
    EXPECT_EQ(nodes[1].tracks, 0);
}

} // namespace
