// The record window's takes: recordings for a document window that plays its arrangement
// meanwhile, into new files of a takes folder.

#include "recording/recwindow.h"

#include "app/codes.h"
#include "platform/app/Message.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Directory.h"
#include "platform/storage/SafeFile.h"
#include "playback/takesync.h"
#include "recording/recorder.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Gives back a default, invalid messenger unless the field has exactly the size of one;
// StartTake() tests for that.
BMessenger reply_of(const BMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    BMessenger reply;
    if (message->FindData(kFieldReply, B_RAW_TYPE, &data, &size) == B_OK &&
        size == ssize_t(sizeof reply))
        std::memcpy(static_cast<void*>(&reply), data, sizeof reply);
    return reply;
}

} // namespace

// Without a valid reply address or a folder the message is dropped; after that each path answers
// once, with MSG_TAKE_STARTED or MSG_TAKE_FAILED. The wait for input lasts at most 200 times 5 ms,
// one second, and holds up this window's messages meanwhile; then the take is opened even if no
// sound has come.
void RecWindow::StartTake(BMessage* message)
{
    const BMessenger reply = reply_of(message);
    const char* folder = nullptr;
    if (!reply.IsValid() || message->FindString(kFieldDirectory, &folder) != B_OK)
        return;
    BMessage failed(MSG_TAKE_FAILED);
    failed.AddString(kFieldName, folder);
    if (record_active) {
        failed.AddInt32(kFieldError, B_BUSY);
        reply.SendMessage(&failed);
        return;
    }
    // A window opened for the take starts streaming now: the take starts once sound comes.
    for (int32 wait = 0; wait < 200 && !recorder->HasInput(); wait++)
        snooze(5000);
    std::string path;
    status_t status = create_directory(folder, 0755);
    if (status == B_OK) {
        recorder->ResetBuffer();
        status = recorder->OpenTake(folder, &path, &take_number);
    }
    if (status != B_OK) {
        failed.AddInt32(kFieldError, status);
        reply.SendMessage(&failed);
        return;
    }
    record_active = true;
    recording_file = path;
    // A valid take_reply marks the running recording as a take: MSG_TAKE_STOP is obeyed only then,
    // and EndTake() answers to it.
    take_reply = reply;
    BMessage started(MSG_TAKE_STARTED);
    started.AddString(kFieldName, path);
    started.AddInt32(kFieldIndex, take_number);
    reply.SendMessage(&started);
}

void RecWindow::EndTake()
{
    if (!take_reply.IsValid() && recording_file.empty())
        return;
    const BMessenger reply = take_reply;
    // Cleared before answering, so that closing the window after a stop does not report the take
    // twice.
    take_reply = BMessenger();
    if (!reply.IsValid())
        return;
    recorder->WaitForSaveThread(); // the file is complete and its header final
    BMessage done(MSG_TAKE_DONE);
    done.AddString(kFieldName, recording_file);
    done.AddInt32(kFieldIndex, take_number);
    // Bytes in one frame of 16-bit samples: with 2 channels it is 4, so 176400 bytes written are
    // 44100 frames. Zero channels give 0 frames instead of a division by zero.
    const int64 frame = int64(recorder->Channels()) * 2;
    done.AddInt64(kFieldFrames, frame > 0 ? int64(recorder->Written()) / frame : 0);
    done.AddInt64(kFieldLag, TakeSync::Shared().StartLag());
    done.AddInt32(kFieldRate, int32(std::lround(recorder->Rate())));
    done.AddInt8(kFieldChannels, recorder->Channels());
    done.AddInt32(kFieldDrop, recorder->Dropped());
    reply.SendMessage(&done);
}
