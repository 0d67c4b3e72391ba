#pragma once
// The echo's configuration window: delay and feedback, and the buttons that ask the document
// window to preview or apply the echo. It sends SOUND_FILTER_CANCEL once as it goes away.

#include "filters/SoundFilter.h"
#include "platform/app/Messenger.h"
#include "platform/interface/Window.h"

class BTextControl;

class EchoWindow : public BWindow {
public:
    static constexpr uint32 kMsgPreview = DOLMETS_FOURCC('e', 'P', 'r', 'v');
    static constexpr uint32 kMsgApply = DOLMETS_FOURCC('e', 'A', 'p', 'l');
    static constexpr uint32 kMsgCancel = DOLMETS_FOURCC('e', 'C', 'n', 'l');

    EchoWindow(filter_image_id image, BMessenger target);

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

private:
    void TakeSettings();
    void SendToTarget(uint32 what);

    const filter_image_id image_;
    const BMessenger target_;
    BTextControl* delay_;
    BTextControl* feedback_;
};
