#pragma once
// A light document window for the registry's tests: the "Dolmets" window of the given size,
// placed by its id, that lists the files of its tracks and keeps the two-step close.

#include "app/documentwindow.h"

#include <string>
#include <vector>

class BStringView;

class BasicDocumentWindow : public DocumentWindow {
public:
    // entry (may be null) becomes the first track.
    BasicDocumentWindow(int32 width, int32 height, int32 id, BEntry* entry);

    void ConfirmQuit() override { quit_confirmed = true; }
    int32 CountTrackViews() const override { return int32(tracks.size()); }
    void AddTrack(BEntry* entry) override;
    bool AddRecording(int8* data, int32 bytes, int32 frames, int32 channels,
                      int32 rate) override;
    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;

    int32 WindowId() const { return window_id; }
    bool QuitConfirmed() const { return quit_confirmed; }
    // The full path of each track's file; "" for a recording. Read with the window locked.
    const std::vector<std::string>& Tracks() const { return tracks; }

private:
    void ShowTracks();

    const int32 window_id;
    bool quit_confirmed = false;
    std::vector<std::string> tracks;
    BStringView* status_line;
};

DocumentWindow* make_basic_document_window(int32 width, int32 height, int32 id, BEntry* entry);
