#pragma once
// The control strip at the bottom of the record window: the file and RAM record buttons, the
// record file's path, the RAM length, the edge trigger, the written size, the dropped-buffer
// count and one small square per ring buffer showing its state.

#include "platform/interface/View.h"

class BCheckBox;
class BPictureButton;
class BStringView;
class RecScrollBar;

// A two-state 22 x 22 button showing the record icon, and the stop icon while pressed in,
// sending a message of code command (no fields).
BPictureButton* create_rec_button(BView* parent, BRect frame, uint32 command);

class RecView : public BView {
public:
    static constexpr rgb_color kViewColor = {200, 200, 200, 255};

    explicit RecView(BRect frame);

    void AttachedToWindow() override;
    void Draw(BRect update) override;

    const char* GetFileName() const;
    void SetFilename(const char* text);
    // Seconds, 1..60.
    int32 GetRamSize() const;
    bool GetTrigger() const;
    // Both record buttons back to released, without sending messages.
    void ReleaseRecordButton();
    void EnableHDRecordButton(bool enabled);
    // bytes < 0: no text.
    void ShowSize(int32 bytes);
    void ShowDroppedBuffers(int32 count);
    // Ring buffer i being filled (orange), full (red) or written out (green).
    void ShowFill(int32 i);
    void ShowFull(int32 i);
    void ShowFree(int32 i);
    // Clears the ring squares (once a recording has ended).
    void ClearRing();

    BPictureButton* FileRecordButton() const { return file_rec_button; }
    BPictureButton* RamRecordButton() const { return ram_rec_button; }
    RecScrollBar* RamLength() const { return ram_length; }
    BStringView* RamLabel() const { return ram_label; }
    BCheckBox* TriggerBox() const { return trigger_box; }
    BStringView* SizeLabel() const { return size_label; }
    BStringView* DroppedLabel() const { return dropped_label; }
    BStringView* FileNameView() const { return file_name; }
    // The square of ring buffer i.
    static BRect SquareFrame(int32 i);

private:
    void FillSquare(int32 i, rgb_color color);

    BPictureButton* file_rec_button = nullptr;
    BStringView* file_name = nullptr;
    BPictureButton* ram_rec_button = nullptr;
    RecScrollBar* ram_length = nullptr;
    BStringView* ram_label = nullptr;
    BCheckBox* trigger_box = nullptr;
    BStringView* size_label = nullptr;
    BStringView* dropped_label = nullptr;
};
