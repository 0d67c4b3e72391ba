/*
 * Makes the document windows and the record window, hands arriving files and recordings to them,
 * and decides when the program ends. Files come in through ArgvReceived or RefsReceived and meet
 * in OpenEntry; a finished memory recording comes in as a message and goes through TakeRecording.
 * The windows are kept in a linked list that only grows until the destructor frees it, so a closed
 * window's node stays in place. A document window's methods are called only under a lock taken
 * through its messenger, because the window may have gone meanwhile. Each way of quitting closes
 * the record window first, starts over once it has gone, and ends in QuitRequested.
 */
#include "app/dolmets.h"

#include "app/codes.h"
#include "app/documentwindow.h"
#include "app/recentprojects.h"
#include "app/recordwindow.h"
#include "app/recoveryfolder.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Invoker.h"
#include "platform/storage/Entry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"

#include <cstdio>
#include <cstring>
#include <new>

const char Dolmets::kStartupText[] = "Dolmets v0.4.1 (Dec 12 1999) for BeOS x86 R4.5\n"
                                     "Copyright (c) 1999 the Dolmets developers\n"
                                     "\n"
                                     "This is a prototype of the multitrack-player\n"
                                     "which lacks an editor, undo-function, filters,\n"
                                     "speed etc. Drag & drop audiofiles on the window\n"
                                     "to create new tracks, or drop 'em inside a track.\n";

const char Dolmets::kAboutText[] = "Dolmets v0.4.1 (Dec 12 1999) for BeOS x86 R4.5\n"
                                   "a multitrack audio editor/player/recorder\n"
                                   "\n"
                                   "Copyright (c) 1999 the Dolmets developers\n"
                                   "Contact: see the README for where to report problems\n";

namespace {

// Locks a registered window; false when it is closed or already gone.
bool lock_window(const window_node* node)
{
    // On true the window is locked and the caller must unlock it. The window test comes before the
    // lock because CloseWindow nulls the pointer but leaves the messenger, which may still reach a
    // window that is on its way out.
    return node != nullptr && node->window != nullptr && node->messenger.LockTarget();
}

// Ends a window the application made, or waits until one that is quitting has gone: its
// thread still uses the application while it ends.
void end_window(const BMessenger& window)
{
    BLooper* looper = nullptr;
    if (window.LockTarget()) {
        window.Target(&looper);
        // Quit is called with the looper locked and gives the lock up itself, so no Unlock
        // follows.
        looper->Quit();
    }
    // Polls once a millisecond until the window's looper is gone. A messenger that was never set
    // is not valid, so the wait ends at once when there was no window.
    while (window.IsValid())
        snooze(1000);
}

// The path is taken by value because Append changes it; the caller's own path stays as it was. A
// directory whose path cannot be built is passed over.
void load_filter_directory(FilterHost& host, BPath directory)
{
    if (directory.InitCheck() == B_OK && directory.Append("SoundFilters") == B_OK)
        host.LoadFilters(directory.Path());
}

} // namespace

// The cast is unchecked: it holds only while be_app is a Dolmets. Before the application object
// exists the result is null.
Dolmets* dolmets_app() { return static_cast<Dolmets*>(be_app); }

Dolmets::Dolmets(DolmetsWindowFactory window_factory)
    : BApplication(kSignature), factory(window_factory)
{
    // A terminating signal closes everything as "Quit" does, without questions (nobody may be
    // there to answer), not as an outside quit request, which would leave the program running
    // with no window.
    SetQuitSignalMessage(MSG_QUIT_BY_SIGNAL);
    BPath executable;
    BPath own_directory;
    if (get_executable_path(&executable) == B_OK && executable.GetParent(&own_directory) == B_OK)
        load_filter_directory(filters, own_directory);
    BPath common;
    const status_t found = find_directory(B_COMMON_ADDONS_DIRECTORY, &common);
    // Only B_BAD_VALUE is reported; with another failure the common filters are left out without a
    // word, and the start goes on either way.
    if (found == B_OK)
        load_filter_directory(filters, common);
    else if (found == B_BAD_VALUE)
        std::fprintf(stderr, "dolmets: DOLMETS_ADDONS_DIR is not an absolute path; no filters "
                             "are loaded from it\n");
    filters.SetPlugins(&plugins, FilterHost::PluginSettings::kKept);
    // The callback only posts, so the windows are told from MessageReceived on the application
    // thread. It captures this, which is why the destructor waits for the scan before anything
    // else.
    plugins.ScanInBackground([this] { PostMessage(MSG_PLUGINS_LISTED); });
}

// The order matters: first the sources of new messages stop (the scan, then the recovery timer),
// then the windows end, and the filters go last because document windows use them from their own
// threads.
Dolmets::~Dolmets()
{
    plugins.WaitForScan();
    recovery_timer.reset();
    for (const BMessenger& alert : alerts)
        end_window(alert);
    end_window(rec_messenger);
    // Nodes of closed windows are waited for as well, through the messenger they kept. The next
    // pointer is read before the node is deleted.
    for (window_node* node = windows; node != nullptr;) {
        window_node* next = node->next;
        end_window(node->messenger);
        delete node;
        node = next;
    }
    filters.RemoveFilters();
}

// Appends a node and makes its window; null when the factory makes none. The failed node stays in
// the list with id -1 and its number is used up: if the window with id 2 fails, the next one gets
// 3.
DocumentWindow* Dolmets::AddWindow(int32 width, int32 height, BEntry* entry)
{
    auto* node = new window_node;
    node->id = next_window_id++;
    node->prev = last_window;
    if (last_window != nullptr)
        last_window->next = node;
    else
        windows = node;
    last_window = node;
    node->window = factory.document_window(width, height, node->id, entry);
    if (node->window != nullptr)
        node->messenger = BMessenger(node->window);
    else
        node->id = -1;
    return node->window;
}

// The second step of closing, after the window's report: the request is sent again and the node is
// marked closed at once, without waiting for the window to go.
void Dolmets::CloseWindow(int32 id)
{
    for (window_node* node = windows; node != nullptr; node = node->next) {
        if (node->id != id)
            continue;
        node->messenger.SendMessage(B_QUIT_REQUESTED);
        node->window = nullptr; // the messenger stays, so that the end waits for the window
        node->id = -1;
    }
    // Counts what is left after the marking. With windows 0 and 1 open, closing 0 leaves one and
    // nothing more happens; closing 1 leaves none and the application asks itself to quit.
    int32 open = 0;
    for (const window_node* node = windows; node != nullptr; node = node->next) {
        if (node->window != nullptr)
            open++;
    }
    if (open == 0 && !quitting)
        PostMessage(B_QUIT_REQUESTED);
}

void Dolmets::CloseWindows()
{
    for (window_node* node = windows; node != nullptr; node = node->next) {
        if (!lock_window(node))
            continue;
        // Confirming before the request lets the window agree the first time, without the refusal
        // and report that CloseWindow answers. The node keeps its window pointer, so later passes
        // depend on lock_window failing once the window has gone.
        node->window->ConfirmQuit();
        node->window->Unlock();
        node->messenger.SendMessage(B_QUIT_REQUESTED);
    }
}

void Dolmets::ArgvReceived(int32 argc, char** argv)
{
    // Skips the program name and the leading options; after the first file name, an argument
    // starting with a dash is taken as a file too. For "-x a.wav b.wav" the loop starts at 2:
    // a.wav gets a new window and b.wav becomes a track in it.
    int32 i = 1;
    while (i < argc && argv[i][0] == '-')
        i++;
    DocumentWindow* window = nullptr;
    for (; i < argc; i++) {
        BEntry entry;
        if (entry.SetTo(argv[i], false) == B_OK && entry.Exists())
            window = OpenEntry(&entry, window);
    }
}

DocumentWindow* Dolmets::OpenEntry(BEntry* entry, DocumentWindow* target)
{
    const BMessenger target_messenger = target != nullptr ? BMessenger(target) : BMessenger();
    // Only a regular file is looked into: opening anything else (a FIFO) could block.
    entry_ref ref;
    // The second BEntry follows a symbolic link, so a link to a regular file counts as one.
    const bool regular = entry->GetRef(&ref) == B_OK && BEntry(&ref, true).IsFile();
    if (regular && factory.is_project != nullptr && factory.is_project(entry) == B_OK) {
        // A project goes into an empty window, else into one of its own.
        bool empty = false;
        // Without a target, or with one that has gone, the lock fails and empty stays false, so
        // the project gets a new window.
        if (target_messenger.LockTarget()) {
            empty = target->CountTrackViews() == 0;
            target->Unlock();
        }
        if (!empty)
            target = AddWindow(kWindowWidth, kWindowHeight, nullptr);
        // Taken anew because target may now be another window than the one target_messenger stands
        // for.
        const BMessenger project_window = target != nullptr ? BMessenger(target) : BMessenger();
        if (project_window.LockTarget()) {
            const status_t loaded = target->LoadProject(entry);
            target->Unlock();
            BPath path;
            // Only a project that loaded is noted as recent. The window is returned even when
            // loading failed, and the files that follow go to it.
            if (loaded == B_OK && entry->GetPath(&path) == B_OK)
                note_recent_project(path.Path());
        }
        return target;
    }
    if (target == nullptr)
        return AddWindow(kWindowWidth, kWindowHeight, entry);
    if (target_messenger.LockTarget()) {
        target->AddTrack(entry);
        target->Unlock();
    }
    return target;
}

// Looks at the head of the list alone. Once the first window has closed, its node stays there with
// a null window, so from then on the result is null and callers make a new window.
DocumentWindow* Dolmets::EmptyFirstWindow() const
{
    if (!lock_window(windows))
        return nullptr;
    DocumentWindow* window = windows->window;
    const bool empty = window->CountTrackViews() == 0;
    window->Unlock();
    return empty ? window : nullptr;
}

void Dolmets::RefsReceived(BMessage* message)
{
    type_code type = 0;
    int32 count = 0;
    if (message->GetInfo(kFieldRefs, &type, &count) != B_OK || type != B_REF_TYPE)
        return;
    // Unlike files from the command line, these may fill an empty window that is already open.
    // Each call to OpenEntry returns the window for the next file, so several sounds become tracks
    // of one window.
    DocumentWindow* target = EmptyFirstWindow();
    for (int32 i = 0; i < count; i++) {
        entry_ref ref;
        BEntry entry;
        if (message->FindRef(kFieldRefs, i, &ref) == B_OK && entry.SetTo(&ref, false) == B_OK &&
            entry.Exists())
            target = OpenEntry(&entry, target);
    }
}

void Dolmets::ReadyToRun()
{
    // Files named at launch are delivered before this call, so a window may exist already.
    if (windows == nullptr)
        AddWindow(kWindowWidth, kWindowHeight, nullptr);
    ShowAlert(kStartupText, "Have fun");
    OfferRecovered();
    // Started after OfferRecovered has looked for kept folders. The period is in microseconds:
    // 30000000 is 30 seconds.
    recovery_timer =
        std::make_unique<PeriodicMessage>(BMessenger(this), MSG_WRITE_RECOVERY, kRecoveryPeriod);
}

void Dolmets::OfferRecovered()
{
    recovered = find_recovered_folders();
    if (recovered.empty())
        return;
    const bool one = recovered.size() == 1;
    const std::string text =
        "Unsaved changes of " +
        (one ? std::string("an arrangement") : std::to_string(recovered.size()) + " arrangements") +
        " were kept when Dolmets last ended. " +
        (one ? "Reopen the arrangement, or discard it?" : "Reopen them, or discard them?");
    // The button order fixes the answer: "Discard" is button 0 and "Reopen" button 1, as
    // HandleRecoveryAnswer reads them.
    auto* alert = new BAlert("Unsaved work", text.c_str(), "Discard", "Reopen", nullptr,
                             B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    // Quitting closes it unanswered; the folders then wait for the next start.
    alerts.push_back(BMessenger(alert));
    // Go with an invoker returns at once; the answer arrives later as a message, and until then
    // the folder list waits in recovered.
    alert->Go(new BInvoker(new BMessage(MSG_RECOVERY_ANSWERED), this));
}

void Dolmets::HandleRecoveryAnswer(BMessage* message)
{
    int32 which = -1;
    if (message->FindInt32(kFieldWhich, &which) != B_OK)
        return;
    // The list is moved out so that each folder is handled once. The clear is needed because a
    // moved-from vector has no promised content.
    const std::vector<std::string> folders = std::move(recovered);
    recovered.clear();
    for (const std::string& folder : folders) {
        if (which == 0) {
            remove_recovery_folder(folder);
            continue;
        }
        // Asked again for each folder: an arrangement that brought tracks into the first window
        // makes it no longer empty, so the next folder gets a window of its own.
        DocumentWindow* target = EmptyFirstWindow();
        if (target == nullptr)
            target = AddWindow(kWindowWidth, kWindowHeight, nullptr);
        const BMessenger messenger = target != nullptr ? BMessenger(target) : BMessenger();
        bool opened = false;
        if (messenger.LockTarget()) {
            opened = target->OpenRecovered(folder.c_str());
            target->Unlock();
        }
        if (!opened) // kept as it is, for the user to look at
            std::fprintf(stderr, "dolmets: the unsaved work kept in %s could not be reopened\n",
                         folder.c_str());
    }
}

void Dolmets::AboutRequested() { ShowAlert(kAboutText, "SupaDupa"); }

void Dolmets::ShowAlert(const char* text, const char* button)
{
    auto* alert =
        new BAlert("", text, button, nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    // The messenger is made before Go, because the alert deletes itself once it is closed.
    alerts.push_back(BMessenger(alert));
    alert->Go(nullptr);
}

bool Dolmets::QuitRequested()
{
    // Refuses for now; when the record window reports that it has closed, this request is posted
    // again and finds none.
    if (CloseRecorderFirst(B_QUIT_REQUESTED))
        return false;
    // Unsaved changes are asked about first, as "Quit" does; the last answer quits again.
    for (window_node* node = windows; node != nullptr; node = node->next) {
        if (!lock_window(node))
            continue;
        const bool asked = node->window->AskBeforeQuit();
        node->window->Unlock();
        if (asked)
            return false;
    }
    // Set only after no window had a question to ask, so a quit that the user cancels leaves it
    // false.
    quitting = true;
    // Alerts only inform; they never hold the application open.
    for (const BMessenger& alert : alerts) {
        BLooper* looper = nullptr;
        if (alert.LockTarget()) {
            alert.Target(&looper);
            looper->Quit();
        }
    }
    alerts.clear();
    // Every document window is asked, not only those before the first refusal: each one that
    // refuses reports itself and is closed through CloseWindow.
    bool agreed = true;
    for (window_node* node = windows; node != nullptr; node = node->next) {
        if (!lock_window(node))
            continue;
        // Called directly under the lock rather than by message, so the answer is known here. Quit
        // gives up the lock with the window, which is why only the refusing branch unlocks.
        if (node->window->QuitRequested()) {
            node->window->Quit();
        } else {
            agreed = false;
            node->window->Unlock();
        }
    }
    return agreed && BApplication::QuitRequested();
}

void Dolmets::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case MSG_OPEN_RECORDER:
        OpenRecorder();
        break;
    case MSG_RECORD_TAKE: // the record window records the take, opened for it if need be
        OpenRecorder();
        // When no record window can take the message, the document window gets MSG_TAKE_FAILED, so
        // that it is not left waiting for a take.
        if (rec_window == nullptr || rec_messenger.SendMessage(message) != B_OK) {
            const void* data = nullptr;
            ssize_t size = 0;
            BMessenger reply;
            // The reply address travels as the raw bytes of a messenger; a field of any other size
            // is passed over before the copy.
            if (message->FindData(kFieldReply, B_RAW_TYPE, &data, &size) == B_OK &&
                size == ssize_t(sizeof reply)) {
                std::memcpy(static_cast<void*>(&reply), data, sizeof reply);
                BMessage failed(MSG_TAKE_FAILED);
                failed.AddInt32(kFieldError, B_NO_INIT);
                reply.SendMessage(&failed);
            }
        }
        break;
    case MSG_TAKE_STOP:
        if (rec_window != nullptr)
            rec_messenger.SendMessage(message);
        break;
    case MSG_NEW_WINDOW:
        AddWindow(kWindowWidth, kWindowHeight, nullptr);
        break;
    case MSG_WINDOW_CLOSED: {
        int32 value = 0;
        if (message->FindInt32(kFieldId, &value) == B_OK)
            CloseWindow(value);
        // Here only the field's presence counts, not its value. The pointer and messenger are
        // cleared before the held-back quit message is handled, so CloseRecorderFirst then lets it
        // through.
        if (message->FindInt32(kFieldRec, &value) == B_OK) {
            rec_window = nullptr;
            rec_messenger = BMessenger();
            if (after_recorder != 0)
                PostMessage(after_recorder);
            after_recorder = 0;
        }
        break;
    }
    case MSG_RECORDING_DONE:
        TakeRecording(message);
        break;
    case MSG_QUIT_ALL:
        if (CloseRecorderFirst(MSG_QUIT_ALL))
            break;
        QuitAll();
        break;
    case MSG_QUIT_BY_SIGNAL:
        if (CloseRecorderFirst(MSG_QUIT_BY_SIGNAL))
            break;
        QuitBySignal();
        break;
    case MSG_WRITE_RECOVERY:
        for (window_node* node = windows; node != nullptr; node = node->next) {
            // Sent rather than called, so this thread does not wait for the windows one after
            // another.
            if (node->window != nullptr)
                node->messenger.SendMessage(MSG_WRITE_RECOVERY);
        }
        break;
    case MSG_PLUGINS_LISTED:
        for (window_node* node = windows; node != nullptr; node = node->next)
            node->messenger.SendMessage(MSG_PLUGINS_LISTED);
        break;
    case MSG_RECOVERY_ANSWERED:
        HandleRecoveryAnswer(message);
        break;
    default:
        BApplication::MessageReceived(message);
    }
}

// Starts from the first window at each MSG_QUIT_ALL. With A and C unsaved and B saved, the first
// pass stops at A, the second goes past A and B and stops at C, and the third finds nothing to ask
// and closes them all.
void Dolmets::QuitAll()
{
    for (window_node* node = windows; node != nullptr; node = node->next) {
        if (!lock_window(node))
            continue;
        const bool asked = node->window->AskBeforeQuit();
        node->window->Unlock();
        if (asked)
            return; // the window answers with MSG_QUIT_ALL, or Cancel ends the quit
    }
    CloseWindows();
    PostMessage(B_QUIT_REQUESTED);
}

void Dolmets::QuitBySignal()
{
    for (window_node* node = windows; node != nullptr; node = node->next) {
        if (!lock_window(node))
            continue;
        // Called under the lock instead of by message, so each window has finished keeping its
        // work before CloseWindows asks any of them to go.
        node->window->WriteRecovery();
        node->window->Unlock();
    }
    CloseWindows();
    PostMessage(B_QUIT_REQUESTED);
}

void Dolmets::OpenRecorder()
{
    // There is one record window at most; a further request while it is open changes nothing.
    if (rec_window != nullptr || factory.record_window == nullptr)
        return;
    rec_window = factory.record_window(kRecordWidth, kRecordHeight);
    if (rec_window != nullptr)
        rec_messenger = BMessenger(rec_window);
}

bool Dolmets::CloseRecorderFirst(uint32 then)
{
    if (rec_window == nullptr)
        return false;
    // True tells the caller to stop, as the message given here starts the quit over. A later call
    // replaces the earlier one: a signal that arrives while MSG_QUIT_ALL waits turns the quit into
    // one without questions.
    after_recorder = then;
    rec_messenger.SendMessage(B_QUIT_REQUESTED);
    return true;
}

void Dolmets::TakeRecording(const BMessage* message)
{
    const void* sound = nullptr;
    ssize_t bytes = 0;
    int32 rate = 0;
    int8 channels = 0;
    // At least one channel keeps the division below from dividing by zero, and the upper limit
    // lets the byte count fit the int32 that AddRecording takes.
    if (message->FindData(kFieldSound, B_RAW_TYPE, &sound, &bytes) != B_OK ||
        message->FindInt32(kFieldRate, &rate) != B_OK ||
        message->FindInt8(kFieldChannels, &channels) != B_OK || channels < 1 || rate <= 0 ||
        bytes <= 0 || bytes > INT32_MAX)
        return;
    // A frame is one 16-bit sample per channel: 176400 bytes in stereo are 176400 / 4 = 44100
    // frames. Fewer bytes than one frame give 0 and are dropped.
    const int32 frames = int32(bytes / (2 * channels));
    if (frames <= 0)
        return;
    auto* buffer = new (std::nothrow) int8[size_t(bytes)];
    if (buffer == nullptr)
        return;
    // The found bytes belong to the message, so the clip needs a copy that outlives it.
    std::memcpy(buffer, sound, size_t(bytes));

    DocumentWindow* target = EmptyFirstWindow();
    if (target == nullptr)
        target = AddWindow(kWindowWidth, kWindowHeight, nullptr);
    const BMessenger target_messenger = target != nullptr ? BMessenger(target) : BMessenger();
    bool kept = false;
    if (target_messenger.LockTarget()) {
        kept = target->AddRecording(buffer, int32(bytes), frames, channels, rate);
        target->Unlock();
    }
    // The buffer changes owner only when AddRecording returns true; when the window is missing,
    // cannot be locked or makes no track, it is freed here.
    if (!kept)
        delete[] buffer;
}
