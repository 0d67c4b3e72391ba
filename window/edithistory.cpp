/*
 * Keeps arrangement values in a list with a current index, together with copies of the sound files
 * that changes rewrote. Each step holds the value after its change and that change's backups, so
 * undo works on steps[index] and redo on steps[index + 1]. File contents travel both ways through
 * copy_whole and a SafeFile. The history owns the backup files and deletes them when their step is
 * dropped or it is destroyed itself.
 */
#include "window/edithistory.h"

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/NodeInfo.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <random>

namespace {

constexpr size_t kCopyChunk = 1 << 20;

void remove_backup(const std::string& path)
{
    if (!path.empty())
        BEntry(path.c_str()).Remove();
}

// A step that was never undone has an empty `after`, which remove_backup skips.
void remove_backups(const EditStep& step)
{
    for (const FileBackup& file : step.files) {
        remove_backup(file.before);
        remove_backup(file.after);
    }
}

// Copies every byte of `from` into the SafeFile and commits it; the copy keeps from's type.
status_t copy_whole(const char* from, SafeFile& to)
{
    BFile source(from, B_READ_ONLY);
    if (source.InitCheck() != B_OK)
        return source.InitCheck();
    if (to.InitCheck() != B_OK)
        return to.InitCheck();
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kCopyChunk]);
    if (chunk == nullptr)
        return B_NO_MEMORY;
    for (;;) {
        const ssize_t got = source.Read(chunk.get(), kCopyChunk);
        if (got < 0)
            return status_t(got);
        if (got == 0)
            break;
        // A short write counts as a failure, and returning before Commit keeps a partial copy from
        // replacing the target.
        if (to.File()->Write(chunk.get(), size_t(got)) != got)
            return B_IO_ERROR;
    }
    if (const status_t status = to.Commit(); status != B_OK)
        return status;
    char type[B_MIME_TYPE_LENGTH] = {};
    if (BNodeInfo(&source).GetType(type) == B_OK)
        BNodeInfo(to.File()).SetType(type);
    return B_OK;
}

// A name no other backup has: a random 64-bit number drawn once per process, and a count.
std::string new_backup_name()
{
    // A static initialiser runs once even with several threads. It puts one 32-bit draw in the
    // high half and mixes a second into the low half.
    static const uint64 process_mark = [] {
        std::random_device device;
        return (uint64(device()) << 32) ^ device();
    }();
    static std::atomic<uint64> serial{0};
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%llu.backup", (unsigned long long)process_mark,
                  (unsigned long long)serial.fetch_add(1));
    return name;
}

} // namespace

// Without create this only tells the path, which may not exist; an empty string means there is no
// cache directory. The results of CreateDirectory are not checked, since the folders usually exist
// already.
std::string backup_folder(bool create)
{
    BPath base;
    if (find_directory(B_USER_CACHE_DIRECTORY, &base, create) != B_OK)
        return "";
    const std::string dolmets = std::string(base.Path()) + "/dolmets";
    if (create) {
        BDirectory(base.Path()).CreateDirectory("dolmets", nullptr);
        BDirectory(dolmets.c_str()).CreateDirectory("undo", nullptr);
    }
    return dolmets + "/undo";
}

// *backup is set only once the copy is complete, so Undo can take an empty name to mean that no
// backup exists.
status_t back_up_file(const std::string& path, std::string* backup)
{
    const std::string folder = backup_folder(true);
    if (folder.empty())
        return B_ENTRY_NOT_FOUND;
    const std::string target = folder + "/" + new_backup_name();
    SafeFile copy(target.c_str());
    if (const status_t status = copy_whole(path.c_str(), copy); status != B_OK)
        return status;
    *backup = target;
    return B_OK;
}

status_t restore_file(const std::string& backup, const std::string& path)
{
    // The type the file has now is what it keeps.
    char type[B_MIME_TYPE_LENGTH] = {};
    // The type is read before the file is replaced, because copy_whole gives the new file the
    // backup's type; it is then set again below.
    BFile current(path.c_str(), B_READ_ONLY);
    const bool typed = current.InitCheck() == B_OK && BNodeInfo(&current).GetType(type) == B_OK;
    SafeFile file(path.c_str());
    if (const status_t status = copy_whole(backup.c_str(), file); status != B_OK)
        return status;
    if (typed)
        BNodeInfo(file.File()).SetType(type);
    return B_OK;
}

EditHistory::EditHistory(Arrangement start, uint64 count)
{
    // The starting step has no action or files and is never undone, so steps is not empty and
    // steps[index] can be used without a check.
    steps.push_back(EditStep{std::move(start), "", count, {}});
}

EditHistory::~EditHistory()
{
    for (const EditStep& step : steps)
        remove_backups(step);
}

void EditHistory::Record(Arrangement value, std::string action, uint64 count,
                         std::vector<FileBackup> files)
{
    // A new change ends the possibility of redo. With 4 steps and index 1, steps 2 and 3 go and
    // the new one becomes step 2. Their files must be removed before resize discards the paths.
    for (size_t i = index + 1; i < steps.size(); i++)
        remove_backups(steps[i]);
    steps.resize(index + 1);
    steps.push_back(EditStep{std::move(value), std::move(action), count, std::move(files)});
    index++;
}

void EditHistory::ReplaceCurrent(Arrangement value)
{
    // The step keeps its action, count and backups, and the steps ahead remain, so this adds
    // nothing to undo.
    steps[index].value = std::move(value);
}

std::string EditHistory::UndoAction() const
{
    return CanUndo() ? steps[index].action : std::string();
}

std::string EditHistory::RedoAction() const
{
    return CanRedo() ? steps[index + 1].action : std::string();
}

status_t EditHistory::Undo(std::vector<std::string>* restored)
{
    if (!CanUndo())
        return B_NOT_ALLOWED;
    EditStep& step = steps[index];
    // The files as the change left them are kept first, for a redo.
    for (FileBackup& file : step.files) {
        // After an undo and a redo the backup from the first undo is still there and is used
        // again.
        if (file.after.empty()) {
            if (const status_t status = back_up_file(file.path, &file.after); status != B_OK)
                return status;
        }
    }
    for (const FileBackup& file : step.files) {
        // On a failure index stays where it was, while restored names the files already put back,
        // so the caller can still reload those.
        if (const status_t status = restore_file(file.before, file.path); status != B_OK)
            return status;
        restored->push_back(file.path);
    }
    // Moves only when all files are back, so that the current value and the files on disk change
    // together.
    index--;
    return B_OK;
}

status_t EditHistory::Redo(std::vector<std::string>* restored)
{
    if (!CanRedo())
        return B_NOT_ALLOWED;
    const EditStep& step = steps[index + 1];
    for (const FileBackup& file : step.files) {
        // `after` is filled by now: a step gets ahead of index only through Undo, which backs up
        // every file before it steps back.
        if (const status_t status = restore_file(file.after, file.path); status != B_OK)
            return status;
        restored->push_back(file.path);
    }
    index++;
    return B_OK;
}
