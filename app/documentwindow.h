#pragma once
// What the application asks of a document window. DolmetsWindow implements it; the
// application makes its windows through DolmetsWindowFactory, so the registry, the close
// protocol and the hand-over of files do not depend on the window's own code.
//
// The application calls these on its own thread with the window locked.

#include "platform/interface/Window.h"

class BEntry;

class DocumentWindow : public BWindow {
public:
    using BWindow::BWindow;

    // The next close request is agreed to (sets the window's `quit_confirmed`).
    virtual void ConfirmQuit() = 0;
    virtual int32 CountTrackViews() const = 0;
    // A new track holding the file as its clip.
    virtual void AddTrack(BEntry* entry) = 0;
    // Loads a project file into the window.
    virtual status_t LoadProject(BEntry* entry) { return B_UNSUPPORTED; }
    // A new track holding a recording: bytes of interleaved 16-bit samples, frames of channels
    // at rate frames per second. True when a track was made; the clip then owns data
    // (allocated with new int8[]).
    virtual bool AddRecording(int8* data, int32 bytes, int32 frames, int32 channels,
                              int32 rate) = 0;

    // Unsaved changes; by default a window has none to lose. True when the window has some
    // and asks the user whether to save them; it then continues the quit (MSG_QUIT_ALL to the
    // application) once they are saved or given up, and Cancel ends the quit. False when it
    // may close as it is.
    virtual bool AskBeforeQuit() { return false; }
    // Keeps the unsaved arrangement in the window's recovery folder, for when nobody can be
    // asked (a quit by signal, the periodic keeping).
    virtual void WriteRecovery() {}
    // Makes the arrangement kept in a recovery folder the (empty) window's own, with its
    // changes unsaved; the window keeps the folder as its recovery folder. False when it
    // could not be read.
    virtual bool OpenRecovered(const char* folder) { return false; }
};
