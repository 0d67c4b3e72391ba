/*
 * A document window reduced to what the tests need to see: it keeps a text for each track and
 * shows the count and the last one in a status line. Files come in through the constructor or a
 * drop and recordings through AddRecording(), and both kinds end in the same list. Closing takes
 * two requests, with a report to the application in between.
 */
#include "tests/app/basicdocumentwindow.h"

#include "app/codes.h"
#include "platform/app/AppDefs.h"
#include "platform/app/Application.h"
#include "platform/interface/StringView.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"

BasicDocumentWindow::BasicDocumentWindow(int32 width, int32 height, int32 id, BEntry* entry)
    : DocumentWindow(BRect(0, 0, float(width - 1), float(height - 1)), "Dolmets", B_TITLED_WINDOW,
                     B_ASYNCHRONOUS_CONTROLS),
      window_id(id)
{
    // Windows are staggered by id: number 2 opens at 100, 50.
    MoveTo(float(80 + 10 * id), float(30 + 10 * id));
    status_line = new BStringView(BRect(4, float(height - 20), float(width - 5), float(height - 5)),
                                  "status", "Drop a file on me!", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    AddChild(status_line);
    if (entry != nullptr)
        AddTrack(entry);
    Show();
}

void BasicDocumentWindow::AddTrack(BEntry* entry)
{
    BPath path;
    if (entry == nullptr || entry->GetPath(&path) != B_OK)
        return;
    tracks.emplace_back(path.Path());
    ShowTracks();
}

bool BasicDocumentWindow::AddRecording(int8* data, int32 bytes, int32 frames, int32 channels,
                                       int32 rate)
{
    // This window keeps no sound, only what it was told of it and its first sample.
    const int16 first = bytes >= 2 ? *reinterpret_cast<const int16*>(data) : 0;
    // The window takes over the buffer, which must come from new[]; the first sample is read
    // before this.
    delete[] data;
    tracks.push_back("recording of " + std::to_string(bytes) + " bytes, " +
                     std::to_string(frames) + " frames of " + std::to_string(channels) +
                     " at " + std::to_string(rate) + ", first " + std::to_string(first));
    ShowTracks();
    return true;
}

void BasicDocumentWindow::ShowTracks()
{
    // back() needs a track in the list, so callers add theirs first.
    const std::string text = std::to_string(tracks.size()) + " track(s), last: " + tracks.back();
    status_line->SetText(text.c_str());
}

bool BasicDocumentWindow::QuitRequested()
{
    // The first request only reports the window's id and is refused; the next one is let through
    // without a second report.
    if (quit_confirmed)
        return true;
    quit_confirmed = true;
    BMessage closed(MSG_WINDOW_CLOSED);
    closed.AddInt32(kFieldId, window_id);
    be_app_messenger.SendMessage(&closed);
    return false;
}

void BasicDocumentWindow::MessageReceived(BMessage* message)
{
    if (message->what == B_SIMPLE_DATA) {
        entry_ref ref;
        // FindRef() fails past the last ref, which ends the loop; a drop without refs adds
        // nothing.
        for (int32 i = 0; message->FindRef(kFieldRefs, i, &ref) == B_OK; i++) {
            BEntry entry(&ref);
            AddTrack(&entry);
        }
        return;
    }
    DocumentWindow::MessageReceived(message);
}

DocumentWindow* make_basic_document_window(int32 width, int32 height, int32 id, BEntry* entry)
{
    return new BasicDocumentWindow(width, height, id, entry);
}
