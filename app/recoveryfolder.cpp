/*
 * Finds the state folder and manages one numbered subfolder per window in it. A window's folder is
 * claimed with make_recovery_folder(), filled through write_recovery_file() and deleted with
 * remove_recovery_folder(). At a later start find_recovered_folders() lists those that hold an
 * arrangement. The functions share no state but the disk, and the first three steps of a folder's
 * life depend on its path being passed along.
 */
#include "app/recoveryfolder.h"

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kFolderPrefix[] = "window-";

bool is_recovery_folder_name(const char* name)
{
    return std::string(name).rfind(kFolderPrefix, 0) == 0;
}

} // namespace

status_t recovery_base(BPath* base, bool create)
{
    std::string location;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        location = state;
    } else {
        if (state != nullptr && state[0] != '\0') {
            // The exchange returns the old value, so only the first call in the process prints the
            // line, even when several threads arrive together.
            static std::atomic<bool> told{false};
            if (!told.exchange(true))
                std::fprintf(stderr, "dolmets: XDG_STATE_HOME is not an absolute path (%s); "
                                     "ignored, using ~/.local/state\n",
                             state);
        }
        BPath home;
        if (status_t status = find_directory(B_USER_DIRECTORY, &home); status != B_OK)
            return status;
        location = std::string(home.Path()) + "/.local/state";
    }
    location += "/dolmets";
    if (status_t status = base->SetTo(location.c_str()); status != B_OK)
        return status;
    // Without create the path is only worked out, and B_OK does not mean that the folder exists.
    if (!create)
        return B_OK;
    return create_directory(location.c_str(), 0755);
}

status_t make_recovery_folder(BPath* folder)
{
    BPath base;
    if (status_t status = recovery_base(&base, true); status != B_OK)
        return status;
    BDirectory directory(base.Path());
    if (directory.InitCheck() != B_OK)
        return directory.InitCheck();
    // The first free number: making a folder fails when it exists, so two windows (or two
    // programs) never share one.
    for (int32 n = 1; n < 1000000; n++) {
        char name[32];
        // Padding to six digits makes the order by name the order by number: window-000002 sorts
        // before window-000010.
        std::snprintf(name, sizeof name, "%s%06d", kFolderPrefix, int(n));
        const status_t status = directory.CreateDirectory(name, nullptr);
        if (status == B_OK)
            return folder->SetTo(base.Path(), name);
        // Only a taken name is worth another try. Other errors, such as a missing permission,
        // would most likely come back for the next number as well.
        if (status != B_FILE_EXISTS)
            return status;
    }
    return B_FILE_EXISTS;
}

std::vector<std::string> find_recovered_folders()
{
    std::vector<std::string> folders;
    BPath base;
    if (recovery_base(&base, false) != B_OK)
        return folders;
    BDirectory directory(base.Path());
    BEntry entry;
    // A base folder that does not exist fails InitCheck(), so a first start simply gets an empty
    // list.
    while (directory.InitCheck() == B_OK && directory.GetNextEntry(&entry) == B_OK) {
        if (!entry.IsDirectory() || !is_recovery_folder_name(entry.Name()))
            continue;
        BPath path(&entry);
        if (BEntry(BPath(path.Path(), kRecoveredArrangement).Path()).IsFile())
            folders.emplace_back(path.Path());
    }
    // A directory returns its entries in no particular order.
    std::sort(folders.begin(), folders.end());
    return folders;
}

status_t remove_recovery_folder(const std::string& folder)
{
    BDirectory directory(folder.c_str());
    // Tells a folder that is gone, which is a success, from one that exists but cannot be opened.
    if (directory.InitCheck() != B_OK)
        return BEntry(folder.c_str()).Exists() ? directory.InitCheck() : B_OK;
    // The folder holds only files this program wrote; links are removed, never followed.
    std::vector<std::string> names;
    BEntry entry;
    // The names are collected before anything is removed, since deleting entries during the walk
    // could make it skip some.
    while (directory.GetNextEntry(&entry) == B_OK)
        names.emplace_back(entry.Name());
    status_t result = B_OK;
    for (const std::string& name : names) {
        BEntry file(&directory, name.c_str());
        // A failure does not stop the loop, so as many files as possible go. The last error is
        // returned, and the folder itself then stays.
        if (status_t status = file.Remove(); status != B_OK)
            result = status;
    }
    if (result != B_OK)
        return result;
    return BEntry(folder.c_str()).Remove();
}

status_t write_recovery_file(const std::string& folder, const char* name, const std::string& data)
{
    const std::string target = folder + "/" + name;
    return write_file_safely(target.c_str(), data.data(), data.size());
}
