/*
 * Tests that SafeFile replaces a file whole or not at all. Writes go to a temporary file in the
 * target's folder, Commit puts it in the target's place, and destruction without Commit discards
 * it; write_file_safely does all of this in one call. The tests look at the folder's names,
 * contents, modes and links before and after, since a leftover temporary file or a changed
 * neighbour is a failure too. Refused targets, an unwritable folder, a full disk, a vanished
 * folder and a killed writer are each provoked for real, some of them in child processes.
 */
#include "platform/storage/SafeFile.h"
#include "tests/storage/small_disk.h"
#include "tests/storage/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The iterator leaves out . and .. but does list names beginning with a dot, so a leftover
// temporary file shows up in the set.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// lstat describes a link itself and not what it points to, which the checks that links survive
// depend on. On failure the test is marked failed and a zeroed struct is returned.
struct stat lstat_of(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
    return info;
}

// readlink adds no terminating zero, so the length it returns bounds the string. A path that is
// not a link gives an empty string.
std::string link_text(const std::string& path)
{
    char text[4096];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n < 0 ? std::string() : std::string(text, size_t(n));
}

status_t write_text(const std::string& target, const std::string& text)
{
    return write_file_safely(target.c_str(), text.data(), text.size());
}

} // namespace

TEST(SafeFile, WritesTheTargetOnlyOnCommit)
{
    TempDir dir;
    dir.WriteFile("song.aiff", "old sound");
    {
        // The inner scope makes the destructor run before the folder is listed again, so the
        // listing shows what it leaves behind.
        SafeFile file((dir / "song.aiff").c_str());
        ASSERT_EQ(file.InitCheck(), B_OK);
        ASSERT_EQ(file.File()->Write("new", 3), 3);
        // Before Commit the new bytes are only in the temporary file, so a reader still gets the
        // old sound.
        EXPECT_EQ(dir.ReadFile("song.aiff"), "old sound");
        EXPECT_EQ(names_in(dir.Path()).size(), 2u); // the target and the temporary file
        ASSERT_EQ(file.Commit(), B_OK);
        EXPECT_EQ(file.Commit(), B_NOT_ALLOWED);
        EXPECT_EQ(dir.ReadFile("song.aiff"), "new");
        // Still open on the new file, for its attributes.
        EXPECT_EQ(file.File()->InitCheck(), B_OK);
        off_t size = 0;
        EXPECT_EQ(file.File()->GetSize(&size), B_OK);
        EXPECT_EQ(size, 3);
    }
    EXPECT_EQ(names_in(dir.Path()), std::set<std::string>{"song.aiff"});

    {
        SafeFile discarded((dir / "song.aiff").c_str());
        ASSERT_EQ(discarded.InitCheck(), B_OK);
        // No Commit follows, so leaving the scope must drop both the data and the temporary file.
        discarded.File()->Write("lost", 4);
    }
    EXPECT_EQ(dir.ReadFile("song.aiff"), "new");
    EXPECT_EQ(names_in(dir.Path()), std::set<std::string>{"song.aiff"});

    ASSERT_EQ(write_text(dir / "fresh", "made"), B_OK);
    EXPECT_EQ(dir.ReadFile("fresh"), "made");
    // Without the flush to the disk the file is replaced whole all the same.
    ASSERT_EQ(write_file_safely((dir / "fresh").c_str(), "cached", 6, Flush::kNone), B_OK);
    EXPECT_EQ(dir.ReadFile("fresh"), "cached");
    EXPECT_EQ(names_in(dir.Path()), (std::set<std::string>{"fresh", "song.aiff"}));
}

TEST(SafeFile, TemporaryNamesCannotBeGuessed)
{
    TempDir dir;
    std::set<std::string> seen;
    for (int i = 0; i < 20; i++) {
        // Each round's file is destroyed uncommitted, which empties the folder again; that is why
        // the next round finds exactly one name.
        SafeFile file((dir / "mix.aiff").c_str());
        ASSERT_EQ(file.InitCheck(), B_OK);
        std::set<std::string> names = names_in(dir.Path());
        ASSERT_EQ(names.size(), 1u);
        const std::string name = *names.begin();
        EXPECT_EQ(name.rfind(".mix.aiff.", 0), 0u) << name;
        // The fixed front is 10 characters, so the whole name must have at least 26. The changing
        // part is what makes the name hard to predict, and the set checks that it does not repeat
        // over 20 rounds.
        EXPECT_GE(name.size(), std::string(".mix.aiff.").size() + 16) << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " came twice";
    }
}

TEST(SafeFile, ReplacedFileKeepsItsPermissions)
{
    TempDir dir;
    // Mode 0444 is the telling case: the replacement must succeed although an ordinary owner could
    // not open such a file for writing.
    for (mode_t mode : {0600, 0640, 0644, 0444, 0755}) {
        SCOPED_TRACE(mode);
        dir.WriteFile("kept", "old");
        ASSERT_EQ(chmod((dir / "kept").c_str(), mode), 0);
        ASSERT_EQ(write_text(dir / "kept", "new"), B_OK);
        // The mask drops the file type bits that st_mode also carries, leaving the permission bits
        // and the set-id and sticky bits.
        EXPECT_EQ(lstat_of(dir / "kept").st_mode & 07777, mode);
        EXPECT_EQ(dir.ReadFile("kept"), "new");
        // Write permission is restored for the next round, whose WriteFile uses the same name and
        // would otherwise meet a read-only file after 0444.
        chmod((dir / "kept").c_str(), 0644);
    }
}

// A link at the target: the file it names gets the new content, the link stays as it was.
TEST(SafeFile, LinkAtTheTargetReplacesTheFileItNames)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory(dir / "links");
    // Each pair in links is where a link is made and the text it holds; the first pair is the path
    // given to SafeFile. The member named is the file, relative to the temporary directory, that
    // must receive the content.
    struct Case { const char* name; std::vector<std::pair<std::string, std::string>> links;
                  std::string named; };
    const Case cases[] = {
        {"relative", {{"links/a", "../real/a"}}, "real/a"},
        {"absolute", {{"links/b", dir / "real/b"}}, "real/b"},
        {"chain", {{"links/c", "c2"}, {"links/c2", "../real/c"}}, "real/c"},
        {"dangling", {{"links/d", "../real/d-new"}}, "real/d-new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dangling link must point to nothing, so that Commit has to create the file it names.
        if (std::string(c.name) != "dangling")
            dir.WriteFile(c.named, "old");
        for (const auto& [at, to] : c.links)
            ASSERT_EQ(symlink(to.c_str(), (dir / at).c_str()), 0);
        const std::string target = dir / c.links.front().first;
        SafeFile file(target.c_str());
        ASSERT_EQ(file.InitCheck(), B_OK) << safe_file_error(file.InitCheck());
        // Only the end of the path is compared, so the check does not depend on how the front of
        // it is spelled after the links are resolved.
        EXPECT_EQ(file.FinalPath().substr(file.FinalPath().size() - c.named.size()), c.named);
        ASSERT_EQ(file.File()->Write("new", 3), 3);
        ASSERT_EQ(file.Commit(), B_OK);
        EXPECT_EQ(dir.ReadFile(c.named), "new");
        for (const auto& [at, to] : c.links) {
            EXPECT_TRUE(S_ISLNK(lstat_of(dir / at).st_mode)) << at;
            EXPECT_EQ(link_text(dir / at), to);
        }
    }
    EXPECT_EQ(names_in(dir / "real"),
              (std::set<std::string>{"a", "b", "c", "d-new"}));

    // This link names itself, so following it never reaches a file and the system gives up with
    // its link limit.
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
    SafeFile loop((dir / "loop").c_str());
    EXPECT_EQ(loop.InitCheck(), B_LINK_LIMIT);
    EXPECT_STREQ(safe_file_error(loop.InitCheck()), "Too many levels of symbolic links");
}

// Links planted under names a temporary file might have lead to a file of the user's: it
// stays untouched whatever the writer does.
TEST(SafeFile, PlantedLinksChangeNothing)
{
    TempDir dir;
    dir.WriteFile("victim", "the user's own file");
    const std::string victim = dir / "victim";
    std::filesystem::create_directory(dir / "out");
    // These are predictable names, one of them built from this process's id. If the writer opened
    // any of them as its temporary file, it would write through the link into victim.
    const std::vector<std::string> planted = {
        ".mix.aiff.part", ".mix.aiff.tmp", "mix.aiff.tmp", "mix.aiff~", ".mix.aiff.swp",
        ".mix.aiff." + std::to_string(getpid()) + ".part", "#mix.aiff#", ".mix.aiff.XXXXXX"};
    for (const std::string& name : planted)
        ASSERT_EQ(symlink(victim.c_str(), (dir / ("out/" + name)).c_str()), 0);
    const struct stat before = lstat_of(victim);
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(write_text(dir / "out/mix.aiff", "mix " + std::to_string(i)), B_OK);
    }
    EXPECT_EQ(dir.ReadFile("victim"), "the user's own file");
    const struct stat after = lstat_of(victim);
    // The inode shows that victim was not replaced, and the modification time that it was not
    // written to, which comparing the content alone could miss.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(dir.ReadFile("out/mix.aiff"), "mix 49");
    for (const std::string& name : planted) {
        EXPECT_EQ(link_text(dir / ("out/" + name)), victim) << name;
    }
    // Eight planted links and mix.aiff make nine names; a tenth would be a temporary file left by
    // one of the 50 writes.
    EXPECT_EQ(names_in(dir / "out").size(), planted.size() + 1);
}

// Folders, devices, FIFOs and sockets are refused before anything is made, and stay as they were.
TEST(SafeFile, RefusesTargetsThatAreNotRegularFiles)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "nodes");
    ASSERT_EQ(mkfifo((dir / "nodes/fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "nodes/folder");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir / "nodes/socket";
    // strcpy below does no bounds check, and the socket address holds only a short path. The
    // comparison is strict to leave room for the terminating zero.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    // bind is what creates the socket node in the folder; no connection is ever needed.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(symlink("/dev/null", (dir / "nodes/null").c_str()), 0);
    ASSERT_EQ(symlink("/dev/full", (dir / "nodes/full").c_str()), 0);
    // The member node says what to examine before and after: null means the target itself, a
    // leading slash an absolute path, and anything else a name inside nodes. The links to devices
    // use it so that the device is compared and not the link, and "folder/" uses it to drop the
    // slash.
    struct Case { const char* target; status_t status; const char* reason; const char* node; };
    const Case cases[] = {
        {"fifo", B_NOT_A_REGULAR_FILE, "Not a regular file", nullptr},
        {"folder", B_IS_A_DIRECTORY, "Is a directory", nullptr},
        {"folder/", B_IS_A_DIRECTORY, "Is a directory", "folder"},
        {"socket", B_NOT_A_REGULAR_FILE, "Not a regular file", nullptr},
        {"null", B_NOT_A_REGULAR_FILE, "Not a regular file", "/dev/null"},
        {"full", B_NOT_A_REGULAR_FILE, "Not a regular file", "/dev/full"},
    };
    const std::set<std::string> names = names_in(dir / "nodes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string node = c.node == nullptr   ? dir / ("nodes/" + std::string(c.target))
                                 : c.node[0] == '/' ? std::string(c.node)
                                                    : dir / ("nodes/" + std::string(c.node));
        const struct stat before = lstat_of(node);
        SafeFile file((dir / ("nodes/" + std::string(c.target))).c_str());
        EXPECT_EQ(file.InitCheck(), c.status) << strerror_status(file.InitCheck());
        EXPECT_STREQ(safe_file_error(file.InitCheck()), c.reason);
        EXPECT_EQ(file.File(), nullptr);
        // Commit on a file that failed to initialise repeats the original status, so a caller that
        // checks only Commit still learns the reason.
        EXPECT_EQ(file.Commit(), c.status);
        EXPECT_EQ(write_text(dir / ("nodes/" + std::string(c.target)), "x"), c.status);
        const struct stat after = lstat_of(node);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // The device number would change if a regular file had taken the place of the device.
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(names_in(dir / "nodes"), names);
    }
    close(sock);
    EXPECT_EQ(SafeFile((dir / "missing/folder/file").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(SafeFile("").InitCheck(), B_BAD_VALUE);
}

// Runs body in a child process that may not write the folder: as root, the child becomes
// "nobody" (root writes everywhere); otherwise the folder's write permission is taken away.
static void run_without_write_permission(const std::string& folder, void (*body)(const std::string&))
{
    // Permission to create and rename names belongs to the folder, not to the files in it, so this
    // is what stops the replacement.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to go first: once the user id is dropped, the process no longer has the
        // right to change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        body(folder);
        // _exit skips destructors and exit handlers, so the child neither removes the parent's
        // temporary directory nor carries on with the other tests. Failures recorded in the child
        // stay in its own memory, so the exit status has to carry them back.
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Write permission comes back before the child's result is checked, so the folder can be
    // cleaned up even when that check fails.
    chmod(folder.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (3: it could not drop root)";
}

TEST(SafeFile, ReadOnlyFolderLeavesTheFileAsItWas)
{
    TempDir dir;
    // The child may run as another user, who must be able to pass through this directory to reach
    // the folder inside it.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string folder = dir / "read-only";
    std::filesystem::create_directory(folder);
    dir.WriteFile("read-only/project", "old project");
    chmod((folder + "/project").c_str(), 0666); // the file itself could be written in place
    // The lambda captures nothing, which lets it convert to the plain function pointer; the folder
    // comes in as its argument. The distinct exit codes tell which check failed.
    run_without_write_permission(folder, [](const std::string& folder) {
        SafeFile file((folder + "/project").c_str());
        if (file.InitCheck() != B_PERMISSION_DENIED)
            _exit(10);
        if (std::string(safe_file_error(file.InitCheck())) != "Permission denied")
            _exit(11);
        if (write_text(folder + "/new", "x") != B_PERMISSION_DENIED)
            _exit(12);
    });
    EXPECT_EQ(dir.ReadFile("read-only/project"), "old project");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"project"});
}

TEST(SafeFile, FullDiskLeavesTheOldFileAndNoTemporaryFile)
{
    // The sizes are chosen against these 65536 bytes: 20000 for the old file fit, a further 100000
    // do not, and the last write of 30000 fits beside the old file only if the failed attempts
    // gave their space back.
    SmallDisk disk(64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const std::string old_content(20000, 'o');
    ASSERT_EQ(write_text(disk / "project", old_content), B_OK);
    const std::string big(100000, 'n');
    {
        SafeFile file((disk / "project").c_str());
        ASSERT_EQ(file.InitCheck(), B_OK);
        ssize_t result = 0;
        size_t done = 0;
        // The loop ends at the first write that returns zero or less, and result then holds the
        // status of that write. At most 45536 bytes are free beside the old file, so the disk
        // fills before big is used up.
        while (done < big.size() && (result = file.File()->Write(big.data() + done, 4096)) > 0)
            done += size_t(result);
        EXPECT_EQ(result, B_DEVICE_FULL);
    }
    EXPECT_EQ(write_text(disk / "project", big), B_DEVICE_FULL);
    EXPECT_STREQ(safe_file_error(B_DEVICE_FULL), "No space left on device");
    EXPECT_EQ(names_in(disk.Path()), std::set<std::string>{"project"});
    // The buffer is one byte larger than the old content, so a file that had grown would not pass
    // as equal.
    std::string content(old_content.size() + 1, '\0');
    FILE* in = fopen((disk / "project").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    content.resize(fread(content.data(), 1, content.size(), in));
    fclose(in);
    EXPECT_EQ(content, old_content);
    // The space is given back: a write that fits works afterwards.
    EXPECT_EQ(write_text(disk / "project", std::string(30000, 'f')), B_OK);
}

TEST(SafeFile, FolderGoneBeforeCommit)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "gone");
    SafeFile file((dir / "gone/take.aiff").c_str());
    ASSERT_EQ(file.InitCheck(), B_OK);
    ASSERT_EQ(file.File()->Write("sound", 5), 5);
    // This takes the temporary file away with the folder while it is still open. Commit must
    // report the loss and must not make the folder again.
    std::filesystem::remove_all(dir / "gone");
    EXPECT_EQ(file.Commit(), B_ENTRY_NOT_FOUND);
    EXPECT_STREQ(safe_file_error(B_ENTRY_NOT_FOUND), "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

namespace {

// Version v of a file: a header naming v and its length, then bytes that depend on v, so that
// a file cut short or mixed from two versions does not check out.
std::string version_text(unsigned v)
{
    // Lengths run from 100000 to 280000 in seven steps, so neighbouring versions differ in size:
    // version 1 has 130000 bytes and version 7 is back at 100000.
    const size_t length = 100000 + (v % 7) * 30000;
    std::string text = "version " + std::to_string(v) + " length " + std::to_string(length) + "\n";
    for (size_t i = 0; i < length; i++)
        text += char('a' + (i * 7 + v) % 26);
    return text + "end\n";
}

} // namespace

// A writer killed at any moment leaves the previous version or the next one, whole.
TEST(SafeFile, KilledWriterLeavesOneWholeVersion)
{
    TempDir dir;
    const std::string target = dir / "project";
    ASSERT_EQ(write_text(target, version_text(0)), B_OK);
    // The seed is printed so that a failing run's series of delays can be repeated, though process
    // timing still varies.
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    unsigned last = 0;
    int changed = 0;
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child writes one version after another until it is killed, and starts above last
            // so that any finished write is visible as a change. It leaves by itself only when a
            // write fails, which the parent tells apart by the missing signal.
            for (unsigned v = last + 1;; v++) {
                const std::string text = version_text(v);
                if (write_text(target, text) != B_OK)
                    _exit(1);
            }
        }
        // The delay is up to 30 milliseconds, so the kill can come before the first write, in the
        // middle of one or between two.
        usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";
        const std::string content = dir.ReadFile("project");
        unsigned v = 0;
        ASSERT_EQ(std::sscanf(content.c_str(), "version %u", &v), 1) << content.substr(0, 40);
        // The header only says which version to expect; the whole text is then rebuilt from that
        // number, so one missing or foreign byte is enough to fail.
        ASSERT_EQ(content, version_text(v)) << "version " << v << " is not whole";
        // Equal is allowed, because a child killed before its first commit leaves the previous
        // version in place.
        EXPECT_GE(v, last);
        changed += v != last;
        last = v;
    }
    // Without this, the test would pass even if each child had been killed before it finished a
    // single write.
    EXPECT_GT(changed, 0) << "no round wrote a version";
}
