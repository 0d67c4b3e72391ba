#pragma once
// A document window's undo history: the arrangement after every change, for the window's
// life. A change that rewrote sound files (a filter) also keeps, in the user's cache
// ($XDG_CACHE_HOME/dolmets/undo), each file's bytes from before it, and from after it once it
// has been undone; undo and redo put those bytes back. A backup goes when no step of the
// history can reach it any more, and all of them with the history.

#include "window/arrangement.h"

#include <string>
#include <vector>

// A file a change rewrote, and the copies of its content kept for undo and redo.
struct FileBackup {
    std::string path;
    std::string before; // the copy of the file before the change
    std::string after;  // the copy of the file after it; made when the change is undone
};

struct EditStep {
    Arrangement value;
    std::string action;            // "move clip": what led to this step
    uint64 count = 0;              // the window's change count in this step
    std::vector<FileBackup> files; // what the change did to files
};

class EditHistory {
public:
    EditHistory(Arrangement start, uint64 count);
    // Removes every backup the history holds.
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // A new step after the current one; the steps that could be redone go.
    void Record(Arrangement value, std::string action, uint64 count,
                std::vector<FileBackup> files = {});
    // The current step's value becomes this one (a change that is no step of its own).
    void ReplaceCurrent(Arrangement value);
    // The current step now stands for the window's change count `count`.
    void ReplaceCurrentCount(uint64 count) { steps[index].count = count; }

    bool CanUndo() const { return index > 0; }
    bool CanRedo() const { return index + 1 < steps.size(); }
    // The action an undo or a redo would take back or do again; empty when none.
    std::string UndoAction() const;
    std::string RedoAction() const;
    // Goes one step back or forward and puts the files of the step taken back or done again
    // as they were. B_OK, or why a file could not be put back (then the history stays where
    // it was). restored gets the paths of the files put back.
    status_t Undo(std::vector<std::string>* restored);
    status_t Redo(std::vector<std::string>* restored);
    const EditStep& Current() const { return steps[index]; }
    // The current step's place: 0 for the value the history began with.
    size_t CurrentIndex() const { return index; }

private:
    std::vector<EditStep> steps;
    size_t index = 0;
};

// A copy of the file's bytes in the cache folder; B_OK and its path, or why not.
status_t back_up_file(const std::string& path, std::string* backup);
// The file's content becomes the backup's, written whole or not at all; the file keeps its
// type.
status_t restore_file(const std::string& backup, const std::string& path);
// The folder the backups are kept in ($XDG_CACHE_HOME/dolmets/undo); empty when none.
std::string backup_folder(bool create);
