/*
 * Plays the part of a lane for clips under test and records what they report. Clips call
 * LoadProgressed and FileLoaded from their own threads, the looper thread fills the two message
 * logs, and the test thread waits for or copies the results. The records sit behind a mutex of
 * their own, apart from the looper's lock. To see the messages of a finished load, a test calls
 * WaitFileLoaded first and Flush after it.
 */
#include "tests/clip/testlane.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/kernel/OS.h"

#include <chrono>

void MessageLog::MessageReceived(BMessage* message)
{
    std::lock_guard guard(lock);
    // Stored as a copy, so the log does not depend on how long the looper keeps the message.
    messages.push_back(*message);
}

std::vector<BMessage> MessageLog::Messages() const
{
    std::lock_guard guard(lock);
    return messages;
}

std::vector<BMessage> MessageLog::Messages(uint32 what) const
{
    std::vector<BMessage> found;
    // This filters a copy taken by the other overload. Taking the lock here as well would
    // deadlock, as the mutex is not recursive.
    for (const BMessage& message : Messages())
        if (message.what == what)
            found.push_back(message);
    return found;
}

TestLane::TestLane()
    : window(std::make_unique<MessageLog>("window")),
      track(std::make_unique<MessageLog>("track")),
      looper(new BLooper("test window"))
{
    // Both handlers join before the loop starts, so no message can be dispatched without them.
    looper->AddHandler(window.get());
    looper->AddHandler(track.get());
    looper->Run();
}

TestLane::~TestLane()
{
    // Quit needs the lock and deletes the looper, which is why there is no Unlock and the looper
    // is a plain pointer. The two logs are members, so they outlive the loop.
    looper->Lock();
    looper->Quit();
}

void TestLane::LoadProgressed(Dolmet* clip)
{
    // Asks whether the calling thread holds the looper. A single locked report turns
    // progress_unlocked false for good.
    const bool locked = looper->IsLocked();
    std::lock_guard guard(lock);
    progress_unlocked = progress_unlocked && !locked;
    progress.push_back(clip->load_progress.load());
}

void TestLane::FileLoaded(Dolmet* clip, BMessage* info)
{
    // As the real lane does: sort and redraw under the window's lock.
    if (!clip->LockLane())
        return;
    looper->Unlock();
    // Posted before the count goes up, so once WaitFileLoaded returns, both messages are already
    // in the queue that Flush drains.
    looper->PostMessage(MSG_DOLMET_LOADED, window.get());
    if (info != nullptr)
        looper->PostMessage(info, track.get());
    std::lock_guard guard(lock);
    loaded++;
    loaded_clips.push_back(clip);
    changed.notify_all();
}

// Messages are handled in order, so when the marker gets its ping, everything posted earlier is
// done. Calling this on the looper's thread or with the looper locked would wait for ever.
void TestLane::Flush()
{
    // A message the loop handles on its thread while the caller waits for it.
    std::mutex done_lock;
    std::condition_variable done;
    bool handled = false;
    class Marker : public BHandler {
    public:
        Marker(std::mutex& m, std::condition_variable& c, bool& h) : m(m), c(c), h(h) {}
        void MessageReceived(BMessage*) override
        {
            std::lock_guard guard(m);
            h = true;
            c.notify_all();
        }
        std::mutex& m;
        std::condition_variable& c;
        bool& h;
    } marker(done_lock, done, handled);
    looper->Lock();
    looper->AddHandler(&marker);
    looper->Unlock();
    BMessage ping(uint32(0));
    looper->PostMessage(&ping, &marker);
    {
        std::unique_lock guard(done_lock);
        done.wait(guard, [&] { return handled; });
    }
    // The marker lives on this stack, so it must leave the looper before the return. Taking the
    // lock also waits until the loop has finished with its message.
    looper->Lock();
    looper->RemoveHandler(&marker);
    looper->Unlock();
}

bool TestLane::WaitFileLoaded(int count)
{
    std::unique_lock guard(lock);
    // The count is the total since the lane was made, so a second load waits for 2. A total
    // already reached returns at once.
    return changed.wait_for(guard, std::chrono::minutes(1), [&] { return loaded >= count; });
}

int TestLane::FileLoadedCount() const
{
    std::lock_guard guard(lock);
    return loaded;
}

// The pointers serve to tell clips apart; a clip may have been destroyed since it was reported.
std::vector<const Dolmet*> TestLane::LoadedClips() const
{
    std::lock_guard guard(lock);
    return loaded_clips;
}

std::vector<float> TestLane::Progress() const
{
    std::lock_guard guard(lock);
    return progress;
}
