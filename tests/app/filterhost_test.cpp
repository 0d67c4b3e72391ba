// Loading filter add-ons, the "Filters" menu and the configuration windows, with the add-ons
// that this folder builds next to the tests and in the common add-ons directory.

#include "app/codes.h"
#include "app/filterhost.h"
#include "clip/dolmet.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/Window.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "tests/app/apptest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

// Loads real filter add-ons into a FilterHost and checks what comes out: the linked list of nodes,
// the menu built from it, the lookups by name and image id, and the life of the configuration
// windows. Two helpers work out the add-on folders, and load_both reads the application's own
// before the common one, since the tests expect the first folder to win. Symbols exported by the
// add-ons tell the tests which binary was loaded and how often its window was opened. Two tests go
// through a whole AppRun instead, to check that the application does the same loading by itself.
const std::string kEllipsis = "\xE2\x80\xA6";

std::string own_filters()
{
    // The folder is found from the executable's place, not from the current directory, which one
    // of the tests changes.
    BPath executable, directory;
    get_executable_path(&executable);
    executable.GetParent(&directory);
    directory.Append("SoundFilters");
    return directory.Path();
}

std::string common_filters()
{
    BPath common;
    find_directory(B_COMMON_ADDONS_DIRECTORY, &common);
    common.Append("SoundFilters");
    return common.Path();
}

template <typename T> T* data_symbol(image_id image, const char* name)
{
    // The result points into the loaded image, so it may be used only while the host keeps that
    // add-on loaded. T has to match the exported type, because the cast from void* checks nothing.
    void* location = nullptr;
    if (get_image_symbol(image, name, B_SYMBOL_TYPE_ANY, &location) != B_OK)
        return nullptr;
    return static_cast<T*>(location);
}

int mark_of(const filter_node* node)
{
    // A null node and a missing symbol both give -1, so a failed lookup shows up as a wrong mark
    // in the caller's comparison instead of a crash.
    void* location = nullptr;
    if (node == nullptr ||
        get_image_symbol(node->image, "test_filter_mark", B_SYMBOL_TYPE_TEXT, &location) != B_OK)
        return -1;
    return reinterpret_cast<int (*)()>(location)();
}

std::vector<std::string> names(const FilterHost& host)
{
    std::vector<std::string> out;
    for (const filter_node* node = host.First(); node != nullptr; node = node->next)
        out.emplace_back(node->name);
    return out;
}

// Loads the two directories in the order the application does.
void load_both(FilterHost& host)
{
    host.LoadFilters(own_filters().c_str());
    host.LoadFilters(common_filters().c_str());
}

TEST(FilterLoading, TheApplicationsDirectoryComesFirstAndWins)
{
    FilterHost host;
    load_both(host);
    const std::vector<std::string> list = names(host);
    // Compared as a set, because the order of the filters within one folder is not part of what is
    // checked here.
    const std::set<std::string> loaded(list.begin(), list.end());
    EXPECT_EQ(loaded, (std::set<std::string>{"Invert", "Refuse", "Tweak" + kEllipsis,
                                             "Stop early", "Common only"}))
        << "no add-on without ProcessData, no plain file, one Invert";
    // The mark tells which binary stands behind a name: 1 is expected for the application's own
    // Invert, 3 for the filter that the common folder adds.
    EXPECT_EQ(mark_of(host.FindFilterNode("Invert")), 1);
    EXPECT_EQ(mark_of(host.FindFilterNode("Common only")), 3);
    // The common directory's filters follow the application's own.
    EXPECT_EQ(names(host).back(), "Common only");
    const filter_node* tweak = host.FindFilterNode(("Tweak" + kEllipsis).c_str());
    ASSERT_NE(tweak, nullptr);
    EXPECT_NE(tweak->open_config_window, nullptr);
    EXPECT_EQ(host.FindFilterNode("Invert")->open_config_window, nullptr);
    EXPECT_EQ(host.FindFilterNode("Tweak"), nullptr) << "the name with the ellipsis is the key";
}

TEST(FilterLoading, TheApplicationLoadsBothDirectories)
{
    AppRun run;
    EXPECT_EQ(mark_of(run.app->Filters().FindFilterNode("Invert")), 1);
    EXPECT_NE(run.app->Filters().FindFilterNode("Common only"), nullptr);
}

TEST(FilterLoading, AMissingDirectoryIsSkipped)
{
    FilterHost host;
    host.LoadFilters("/nonexistent/SoundFilters");
    // Neither a path that does not exist nor a null one may add a node, so the head of the list
    // stays null.
    host.LoadFilters(nullptr);
    EXPECT_EQ(host.First(), nullptr);
}

// Add-ons are code: a folder named relative to the current one is never loaded from, neither
// by the host nor as the application's common add-ons directory (which says so).
TEST(FilterLoading, RelativeDirectoriesAreRefused)
{
    const fs::path saved = fs::current_path();
    // From here "SoundFilters" does name an existing folder with add-ons. Without this step the
    // empty list below would show only that the folder was not found, not that relative paths are
    // refused.
    fs::current_path(fs::path(common_filters()).parent_path());
    FilterHost host;
    host.LoadFilters("SoundFilters");
    host.LoadFilters("./SoundFilters");
    EXPECT_EQ(host.First(), nullptr);

    // The environment and the current directory belong to the whole process, so both are put back
    // at the end for the tests that follow. The checks in between are EXPECTs, which let a failing
    // run still reach those lines.
    const std::string common = std::getenv("DOLMETS_ADDONS_DIR");
    setenv("DOLMETS_ADDONS_DIR", ".", 1);
    testing::internal::CaptureStderr();
    {
        // The inner block ends the application before the captured text is read, so what it says
        // from start to shutdown is included.
        AppRun run;
        EXPECT_EQ(run.app->Filters().FindFilterNode("Common only"), nullptr);
        EXPECT_NE(run.app->Filters().FindFilterNode("Invert"), nullptr) << "its own still load";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("DOLMETS_ADDONS_DIR is not an absolute path"), std::string::npos) << said;
    setenv("DOLMETS_ADDONS_DIR", common.c_str(), 1);
    fs::current_path(saved);
}

// A copy of an add-on under another name in a scratch directory.
class Scratch {
public:
    // The process id keeps test processes that run at the same time out of each other's folder.
    Scratch() : dir_(fs::temp_directory_path() / ("dolmets-filters-" + std::to_string(getpid())))
    {
        fs::create_directories(dir_);
    }
    ~Scratch() { fs::remove_all(dir_); }
    void Copy(const std::string& from, const std::string& name)
    {
        fs::copy_file(fs::path(own_filters()) / from, dir_ / name);
    }
    std::string Path() const { return dir_.string(); }

private:
    fs::path dir_;
};

TEST(FilterLoading, LongNamesAreCutSoThatTheEllipsisFits)
{
    Scratch scratch;
    // 255 bytes, the longest file name; the last character (é) is two bytes.
    const std::string plain = std::string(253, 'p') + "\xC3\xA9";
    // 251 + 2 + 2 = 255 bytes: still a legal file name by itself. It becomes too long only through
    // the three bytes of ellipsis that a filter with a configuration window gets.
    const std::string configured = std::string(251, 'c') + "\xC3\xA9\xC3\xA9";
    scratch.Copy("Invert", plain);
    scratch.Copy("Tweak", configured);
    // Declared after scratch and so destroyed before it: the host unloads the copies while their
    // files still exist.
    FilterHost host;
    host.LoadFilters(scratch.Path().c_str());
    ASSERT_NE(host.FindFilterNode(plain.c_str()), nullptr) << "255 bytes fit without ellipsis";
    // 251 + 3 bytes of ellipsis leave no room for a whole é: the cut falls before it.
    const std::string cut = std::string(251, 'c') + kEllipsis;
    const filter_node* node = host.FindFilterNode(cut.c_str());
    ASSERT_NE(node, nullptr) << names(host).back();
    // The cut name has 251 + 3 = 254 bytes. With one é kept it would have 256, one more than the
    // 255 that the plain name has just shown to fit.
    EXPECT_LT(strlen(node->name), filter_node::kNameSize);
}

TEST(FilterMenu, OneItemPerFilterInListOrder)
{
    FilterHost host;
    load_both(host);
    // The menu belongs to the caller, which has to delete it.
    std::unique_ptr<BMenu> menu(host.CreateFilterMenu());
    EXPECT_STREQ(menu->Name(), "Filters");
    const std::vector<std::string> expected = names(host);
    // An ASSERT, because the loop uses the menu's count to index the expected names.
    ASSERT_EQ(menu->CountItems(), int32(expected.size()));
    for (int32 i = 0; i < menu->CountItems(); i++) {
        EXPECT_EQ(menu->ItemAt(i)->Label(), expected[size_t(i)]);
        ASSERT_NE(menu->ItemAt(i)->Message(), nullptr);
        EXPECT_EQ(menu->ItemAt(i)->Message()->what, MSG_FILTER_CHOSEN);
    }
}

TEST(FilterLookups, UnknownNamesAndIdsAnswerTheirStatus)
{
    FilterHost host;
    load_both(host);
    // An arbitrary start value that shows whether a failed lookup writes to its out parameter.
    image_id id = 12345;
    EXPECT_EQ(host.FindFilterId("Nothing", &id), -1);
    EXPECT_EQ(id, 12345) << "the out value is left alone";
    EXPECT_EQ(host.FindFilterId("Invert", &id), 0);
    EXPECT_EQ(id, host.FindFilterNode("Invert")->image);
    EXPECT_EQ(host.CancelFilter(-77), -1);
    EXPECT_EQ(host.OpenFilterWindow("Nothing", nullptr, nullptr), status_t(0x80010000));
    EXPECT_EQ(host.OpenFilterWindow("Invert", nullptr, nullptr), status_t(0x80010001));
    // The same two statuses as signed numbers: 0x80010000 is -2147483648 + 65536 = -2147418112,
    // and the second is one higher.
    EXPECT_EQ(int32(FilterHost::kNoSuchFilter), -2147418112);
    EXPECT_EQ(int32(FilterHost::kNoConfigWindow), -2147418111);

    Dolmet clip(0, nullptr, nullptr);
    EXPECT_EQ(host.InitPreviewFilter(-77, &clip), -1);
    // The id still holds the image of Invert from the lookup above. A successful call puts that
    // filter's functions into the clip, which the next two lines compare with the node.
    EXPECT_EQ(host.InitPreviewFilter(id, &clip), 0);
    EXPECT_EQ(clip.filter_process, host.FindFilterNode("Invert")->process_data);
    EXPECT_EQ(clip.filter_init, host.FindFilterNode("Invert")->init_effect);
}

TEST(FilterWindows, ASecondChoiceShowsTheOpenWindowAgain)
{
    FilterHost host;
    load_both(host);
    const std::string tweak = "Tweak" + kEllipsis;
    const filter_node* node = host.FindFilterNode(tweak.c_str());
    ASSERT_NE(node, nullptr);
    auto* opens = data_symbol<std::atomic<int>>(node->image, "test_filter_opens");
    ASSERT_NE(opens, nullptr);
    // The counter lives in the add-on and may already hold openings from earlier tests, so the
    // checks count from this value.
    const int before = *opens;

    Dolmet clip(0, nullptr, nullptr);
    clip.SetSampleInfo(2, 2, 22050);
    EXPECT_EQ(host.OpenFilterWindow(tweak.c_str(), nullptr, &clip), B_OK);
    EXPECT_EQ(*opens, before + 1);
    // A copy, because the node's own messenger is replaced when the next window opens, and the
    // test must still reach the first one.
    const BMessenger first = node->config_window;
    EXPECT_TRUE(first.IsValid());
    EXPECT_EQ(host.OpenFilterWindow(tweak.c_str(), nullptr, &clip), B_OK);
    EXPECT_EQ(*opens, before + 1) << "no second window";

    // After 'cncl' the host forgets the window; the next choice makes a new one.
    EXPECT_EQ(host.CancelFilter(node->image), 0);
    EXPECT_EQ(host.OpenFilterWindow(tweak.c_str(), nullptr, &clip), B_OK);
    EXPECT_EQ(*opens, before + 2);
    // CancelFilter made the host forget this window without closing it, so the host's destructor
    // will not reach it and the test asks it to quit.
    first.SendMessage(B_QUIT_REQUESTED);
    // RemoveFilters (in the destructor) closes the known window before unloading the add-on.
}

TEST(FilterWindows, AWindowThatWentAwayWithoutCancelIsReplaced)
{
    FilterHost host;
    load_both(host);
    const std::string tweak = "Tweak" + kEllipsis;
    const filter_node* node = host.FindFilterNode(tweak.c_str());
    auto* opens = data_symbol<std::atomic<int>>(node->image, "test_filter_opens");
    const int before = *opens;
    ASSERT_EQ(host.OpenFilterWindow(tweak.c_str(), nullptr, nullptr), B_OK);
    const BMessenger window = node->config_window;
    window.SendMessage(B_QUIT_REQUESTED);
    // The quit request is handled asynchronously, so the messenger turns invalid some time later.
    // The wait ends after 10000 steps of 1 ms, about 10 s.
    for (int i = 0; i < 10000 && window.IsValid(); i++)
        snooze(1000);
    ASSERT_FALSE(window.IsValid());
    // CancelFilter was not called, so the host still holds the old messenger and has to notice by
    // itself that its window is gone.
    EXPECT_EQ(host.OpenFilterWindow(tweak.c_str(), nullptr, nullptr), B_OK);
    EXPECT_EQ(*opens, before + 2);
}

} // namespace
