#pragma once
// SafeFile: writes a file whole or not at all. The content goes to a new file of an
// unpredictable name in the target's folder (made exclusively, never through a link); Commit
// flushes it to the disk and renames it over the target. Until then the target is untouched,
// and a SafeFile destroyed without a successful Commit removes its temporary file.
//
// A target that is a symbolic link stays a link: the file it names is the one replaced. An
// existing target must be a regular file; a folder, device, FIFO or socket is refused before
// anything is created. A replaced file keeps its permissions (and owner, where allowed).

#include "platform/storage/File.h"

#include <string>

// Whether Commit waits for the content to reach the disk. Without it a crash may leave the
// target torn, for files whose readers check them whole (a cache).
enum class Flush { kToDisk, kNone };

class SafeFile
{
public:
    explicit SafeFile(const char* target);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // B_OK when File() is ready for writing; otherwise why not (see safe_file_error).
    status_t InitCheck() const { return status_; }
    // The temporary file, open for reading and writing; after Commit it is the target's new
    // file, still open (for its attributes). Null when InitCheck failed.
    BFile* File() { return status_ == B_OK || committed_ ? &file_ : nullptr; }
    // Flushes the content to the disk, renames it over the target and flushes the folder
    // (kNone: only renames). On failure the temporary file is removed and the target is as it
    // was.
    status_t Commit(Flush flush = Flush::kToDisk);
    // The path of the file that is (or will be) replaced: the target with its links followed.
    const std::string& FinalPath() const { return final_path_; }

private:
    status_t Prepare(const char* target);
    void Discard();

    BFile file_;
    int dir_fd_ = -1;
    std::string leaf_;       // the replaced file's name in dir_fd_
    std::string temp_leaf_;  // the temporary file's name in dir_fd_
    std::string final_path_;
    status_t status_ = B_NO_INIT;
    bool committed_ = false;
};

// size bytes of data written to target through a SafeFile.
status_t write_file_safely(const char* target, const void* data, size_t size,
                           Flush flush = Flush::kToDisk);

// The reason for a failed save, for messages to the user ("No space left on device").
const char* safe_file_error(status_t status);
