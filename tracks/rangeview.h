#pragma once
// The time ruler of one track: ticks with labels for the view window, the range and insert
// markers standing on its bottom edge, a time text at the left and a file name in the middle.
// Dragging a marker is followed by the thread "range_mouse", which reports to the track view
// (the ruler's parent) by posted messages; the track view decides and echoes the result back
// through SetRange and SetInsert.

#include "platform/interface/View.h"
#include "platform/kernel/OS.h"

#include <atomic>

class BLooper;

class RangeView : public BView
{
public:
    explicit RangeView(BRect frame);
    // Ends a running marker drag before the ruler goes away.
    ~RangeView() override;

    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;
    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void FrameResized(float new_width, float new_height) override;

    void SetRange(float start, float end);
    void SetInsert(float time);
    void SetStartAndVisible(float start, float visible);
    void SetFileName(const char* name);
    // Shows a time (a negative one clears the text) or a time range in the left text at once.
    void PrintPos(float time);
    void PrintRange(float start, float end);

    float RangeStart() const { return range_start; }
    float RangeEnd() const { return range_end; }
    float InsertTime() const { return insert_time; }
    const char* PosText() const { return pos_text; }
    const char* FileName() const { return file_name; }
    rgb_color BackColor() const { return back_color; }

    // The column of a time: 5 pixels of margin on each side of the usable width.
    float TimeToX(float t) const;

    static constexpr rgb_color kRangeColor = {150, 50, 50, 255};
    static constexpr rgb_color kRangeDragColor = {250, 50, 50, 255};
    static constexpr rgb_color kInsertColor = {50, 50, 150, 255};
    static constexpr rgb_color kInsertDragColor = {50, 50, 250, 255};
    // The start marker's colour while the insert point is dragged.
    static constexpr rgb_color kStartDuringInsertColor = {150, 20, 50, 255};

private:
    enum class Marker
    {
        kNone,
        kStart,
        kEnd,
        kInsert
    };

    static int32 track_rangeview_mouse(void* ruler);
    // Body of the tracking thread; looper is the window the press happened in.
    void TrackMouse(BLooper* looper);
    // Takes the window lock, giving up (false) once the ruler is going away.
    bool LockForTracking(BLooper* looper);

    // Columns of the markers for the current times; each answers false when hidden.
    bool StartColumn(int32* x) const;
    bool EndColumn(int32* x) const;
    bool InsertColumn(int32* x) const;
    void DrawStartMarker(int32 x, rgb_color color);
    void DrawEndMarker(int32 x, rgb_color color);
    void DrawInsertMarker(int32 x, rgb_color color);
    // The markers at their current times, dragged in its dragged colour.
    void DrawMarkers(Marker dragged);
    // Redraws the scale where a marker at column x is drawn (erasing it without erasing the
    // ticks and labels under it); called by the tracker with the window locked.
    void RedrawMarkerArea(int32 x);
    void ShowPosText(const char* text);

    float range_start = -1;
    float range_end = -1;
    float insert_time = -1;
    float start_time = 0;
    float visible_time = 1;
    float end_time = 1;
    float width;
    float height;
    rgb_color back_color = {216, 216, 216, 255};
    rgb_color major_color = {40, 40, 40, 255};
    rgb_color minor_color = {140, 140, 140, 255};
    char file_name[100] = {};
    char pos_text[30] = {};
    Marker dragged_marker = Marker::kNone; // drawn in its dragging colour by Draw

    // The tracking thread: its id (-1 none), whether it still runs, and the request to stop.
    thread_id tracker = -1;
    BLooper* tracking_looper = nullptr;
    float press_x = 0; // where the press that started the tracker was
    std::atomic<bool> tracking{false};
    std::atomic<bool> stop_tracking{false};
};
