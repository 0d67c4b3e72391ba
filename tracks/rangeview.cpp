/*
 * Draws a time ruler with start, end and insert markers and lets the user drag them. A press
 * starts a thread running TrackMouse, which takes the window lock for each poll, moves the grabbed
 * marker, draws it at once and posts the new times to the parent; a range drag ends with a final
 * message. The marker times, the visible span and dragged_marker are shared between the tracker
 * and the window's thread under that lock, while stop_tracking and tracking signal across threads.
 * The destructor must stop and reap the thread before the fields go away.
 */
#include "tracks/rangeview.h"

#include "app/codes.h"
#include "platform/app/Message.h"
#include "platform/interface/Window.h"
#include "tracks/rulerscale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr bigtime_t kTrackingPeriod = 30000;   // µs between two pointer polls
// Short, so that LockForTracking looks at stop_tracking again about every 10 ms while another
// thread holds the lock.
constexpr bigtime_t kTrackingLockWait = 10000; // µs of one attempt at the window lock
constexpr rgb_color kBlack = {0, 0, 0, 255};

// The column of a marker at mapped position x. The nudge of a thousandth of a pixel makes a
// marker dragged to a column and mapped back through its float time land on that column.
int32 marker_column(float x)
{
    // A position of 104.9996 gives 105, not 104. The limit below keeps the conversion to int32 in
    // range for times far outside the view.
    const double nudged = std::trunc(double(x) + 1e-3);
    return int32(std::clamp(nudged, -1e6, 1e6));
}

} // namespace

RangeView::RangeView(BRect frame)
    : BView(frame, "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_FRAME_EVENTS),
      width(frame.Width() + 1), height(frame.Height() + 1)
{
    SetViewColor(B_TRANSPARENT_COLOR);
    SetLowColor(back_color);
    SetDrawingMode(B_OP_COPY);
    SetFont(be_plain_font);
    SetFontSize(10);
}

RangeView::~RangeView()
{
    // The destructor runs with the window locked, so a running tracker is between two lock
    // attempts or asleep: it sees the request and ends without touching the ruler again.
    stop_tracking.store(true);
    // Also reaps a tracker that has already finished. The object must outlive the thread's last
    // store to tracking.
    if (tracker >= 0)
        wait_for_thread(tracker, nullptr);
}

void RangeView::AttachedToWindow() {}

void RangeView::MessageReceived(BMessage* message)
{
    rgb_color color;
    if (message->what == B_PASTE && message->FindColor(kFieldRgbColor, &color) == B_OK) {
        back_color = color;
        Invalidate();
        return;
    }
    message->PrintToStream();
    BView::MessageReceived(message);
}

// Leaves five pixels free at each side. With a width of 410 and 20 visible seconds from 0, second
// 5 is at 5 / 20 × 400 + 5 = 105.
float RangeView::TimeToX(float t) const
{
    return (t - start_time) / visible_time * (width - 10) + 5;
}

void RangeView::SetRange(float start, float end)
{
    // Equal values stop here, so a parent that answers MSG_ADJUST_RANGE by setting the same range
    // causes no repaint.
    if (start == range_start && end == range_end)
        return;
    range_start = start;
    range_end = end;
    Invalidate();
}

void RangeView::SetInsert(float time)
{
    if (time == insert_time)
        return;
    insert_time = time;
    Invalidate();
}

void RangeView::SetStartAndVisible(float start, float visible)
{
    if (start == start_time && visible == visible_time)
        return;
    start_time = start;
    visible_time = visible;
    end_time = start + visible;
    Invalidate();
}

void RangeView::SetFileName(const char* name)
{
    std::snprintf(file_name, sizeof file_name, "%s", name != nullptr ? name : "");
}

void RangeView::FrameResized(float new_width, float new_height)
{
    width = new_width + 1;
    Invalidate();
}

void RangeView::Draw(BRect update)
{
    SetDrawingMode(B_OP_COPY);
    SetPenSize(1);
    SetHighColor(back_color);
    FillRect(update);

    const float y_mid = height / 2;
    const float y_bottom = height - 1;
    if (visible_time > 0 && width > 10) {
        const RulerTickStep tick = ruler_tick_step(width / visible_time);
        const float step = tick.step;
        // The step keeps ticks 30 pixels apart, so this count stays near width / 30; never
        // more ticks than columns, whatever the view (an endless one has a step of 1 s).
        const int32 ticks =
            int32(std::min(std::trunc(double(visible_time) / step), double(width)));
        // Room for more lines than are added: the loop below draws at most ticks + 3.
        BeginLineArray(ticks * 2 + 5);
        SetLowColor(back_color);
        SetFont(be_plain_font);
        SetFontSize(10);
        // For times from 0 up this is the last step at or before the left edge: a step of 0.5 and
        // a start of 1.3 give 1.0.
        float t = step * std::trunc(start_time / step);
        // The guard ends the walk even where float steps no longer advance t.
        for (int32 drawn = 0; t < end_time && drawn <= ticks + 2; ++drawn) {
            const float x = TimeToX(t);
            // Half a step of slack absorbs the error of repeated addition: with a step of 0.1,
            // 2.9999 still counts as second 3. With a step of 0.5, 2.5 is no whole second.
            const bool whole_second = t - std::floor(t + step / 2) < step / 2;
            const rgb_color color = whole_second ? major_color : minor_color;
            AddLine(BPoint(x, y_mid), BPoint(x, y_bottom), color);
            SetHighColor(color);
            char label[48];
            std::snprintf(label, sizeof label, tick.format, double(t));
            DrawString(label, BPoint(x + 2, y_bottom - 2));
            t += step;
        }
        EndLineArray();
    }

    // Keeps the drag colours when the view is repainted in the middle of a drag.
    DrawMarkers(dragged_marker);

    SetHighColor(kBlack);
    SetLowColor(back_color);
    DrawString(pos_text, BPoint(2, 8));
    DrawString(file_name, BPoint((width - StringWidth(file_name)) / 2, 8));
}

// The column is stored even when the result is false, which means the marker is outside the view.
bool RangeView::StartColumn(int32* x) const
{
    *x = marker_column(TimeToX(range_start));
    return start_time <= range_start && range_start < end_time;
}

// The marker stands on the last column inside the range, hence the − 1. The test is on columns,
// not times, so a range ending exactly at end_time still shows: at a width of 410 that is column
// 404. One ending at start_time falls on column 4 and does not show.
bool RangeView::EndColumn(int32* x) const
{
    *x = marker_column(TimeToX(range_end) - 1);
    return 4 < *x && *x <= width - 5;
}

bool RangeView::InsertColumn(int32* x) const
{
    *x = marker_column(TimeToX(insert_time));
    return start_time <= insert_time && insert_time < end_time;
}

// A triangle pointing down, its straight edge on column x and its body to the left: one pixel wide
// in the bottom row, eight in the top one.
void RangeView::DrawStartMarker(int32 x, rgb_color color)
{
    SetDrawingMode(B_OP_COPY);
    SetPenSize(1);
    BeginLineArray(8);
    for (int32 i = 0; i < 8; ++i) {
        const float y = height - 1 - i;
        AddLine(BPoint(x - i, y), BPoint(x, y), color);
    }
    EndLineArray();
}

// The start marker mirrored, with its body to the right, so the two markers lie outside the range.
void RangeView::DrawEndMarker(int32 x, rgb_color color)
{
    SetDrawingMode(B_OP_COPY);
    SetPenSize(1);
    BeginLineArray(8);
    for (int32 i = 0; i < 8; ++i) {
        const float y = height - 1 - i;
        AddLine(BPoint(x, y), BPoint(x + i, y), color);
    }
    EndLineArray();
}

// Symmetrical about x and 15 pixels wide at the top, within the eight pixels that RedrawMarkerArea
// covers to each side.
void RangeView::DrawInsertMarker(int32 x, rgb_color color)
{
    SetDrawingMode(B_OP_COPY);
    SetPenSize(1);
    BeginLineArray(8);
    for (int32 i = 0; i < 8; ++i) {
        const float y = height - 1 - i;
        AddLine(BPoint(x - i, y), BPoint(x + i, y), color);
    }
    EndLineArray();
}

void RangeView::DrawMarkers(Marker dragged)
{
    int32 x;
    if (StartColumn(&x)) {
        const rgb_color color = dragged == Marker::kStart    ? kRangeDragColor
                                : dragged == Marker::kInsert ? kStartDuringInsertColor
                                                             : kRangeColor;
        DrawStartMarker(x, color);
    }
    if (EndColumn(&x))
        DrawEndMarker(x, dragged == Marker::kEnd ? kRangeDragColor : kRangeColor);
    if (InsertColumn(&x))
        DrawInsertMarker(x, dragged == Marker::kInsert ? kInsertDragColor : kInsertColor);
}

// UpdateIfNeeded runs the pending Draw before this returns, so a marker drawn directly afterwards
// is not painted over.
void RangeView::RedrawMarkerArea(int32 x)
{
    Invalidate(BRect(float(x - 8), height - 9, float(x + 8), height - 1));
    if (Window() != nullptr)
        Window()->UpdateIfNeeded();
}

void RangeView::ShowPosText(const char* text)
{
    SetDrawingMode(B_OP_COPY);
    SetHighColor(back_color);
    // Measures the old text, so it must come before pos_text is overwritten.
    FillRect(BRect(0, 0, StringWidth(pos_text) + 4, 7));
    std::snprintf(pos_text, sizeof pos_text, "%s", text);
    if (pos_text[0] == '\0')
        return;
    SetHighColor(kBlack);
    SetLowColor(back_color);
    DrawString(pos_text, BPoint(3, 8));
}

void RangeView::PrintPos(float time)
{
    char text[sizeof pos_text];
    format_time_text(time, text, sizeof text);
    ShowPosText(text);
}

void RangeView::PrintRange(float start, float end)
{
    char text[64];
    // On failure the text already shown stays.
    if (!format_range_text(start, end, text, sizeof text))
        return;
    ShowPosText(text);
}

void RangeView::MouseDown(BPoint where)
{
    BLooper* looper = Window();
    if (looper == nullptr)
        return;
    BMessage clicked(MSG_LANE_CLICKED);
    looper->PostMessage(&clicked, Parent());

    // A tracker still running follows this press too: it polls the buttons, which are held
    // again. A finished one is reaped before the next starts.
    if (tracking.load())
        return;
    if (tracker >= 0) {
        wait_for_thread(tracker, nullptr);
        tracker = -1;
    }
    // The thread reads tracking_looper and press_x and clears tracking at its end, so all three
    // must be set before it is resumed.
    tracking_looper = looper;
    press_x = where.x;
    tracking.store(true);
    const thread_id thread = spawn_thread(track_rangeview_mouse, "range_mouse", 10, this);
    if (thread < 0 || resume_thread(thread) != B_OK) {
        tracking.store(false);
        if (thread >= 0)
            wait_for_thread(thread, nullptr);
        return;
    }
    tracker = thread;
}

// True means the window lock is held and the caller must release it; false means it is not held
// and tracking has to end.
bool RangeView::LockForTracking(BLooper* looper)
{
    while (!stop_tracking.load()) {
        const status_t status = looper->LockWithTimeout(kTrackingLockWait);
        if (status == B_OK) {
            // The request to stop may have come while this thread waited for the lock.
            if (!stop_tracking.load())
                return true;
            looper->Unlock();
            return false;
        }
        if (status != B_TIMED_OUT)
            return false;
    }
    return false;
}

int32 RangeView::track_rangeview_mouse(void* ruler)
{
    auto* self = static_cast<RangeView*>(ruler);
    self->TrackMouse(self->tracking_looper);
    self->tracking.store(false);
    return 0;
}

void RangeView::TrackMouse(BLooper* looper)
{
    if (!LockForTracking(looper))
        return;
    BPoint where;
    uint32 buttons = 0;
    GetMouse(&where, &buttons, true);
    // The marker under the press is grabbed, even when the pointer has moved on by the time
    // this thread first looks.
    const float mx = press_x;
    const float inner = width - 10;
    const float sx = TimeToX(range_start);
    const float ex = TimeToX(range_end) - 1;
    const float ix = TimeToX(insert_time);
    // Markers that are not set cannot be grabbed, whatever their mapped columns.
    const bool has_range = range_start >= 0 && range_end >= 0;
    Marker grabbed = Marker::kNone;
    float lower = 0, upper = 0, position = 0;
    // The zones of the range markers reach ten pixels to the side where the body is drawn. They
    // are tested before the insert marker and win where its zone overlaps theirs.
    if (has_range && sx - 10 <= mx && mx <= sx) {
        grabbed = Marker::kStart;
        lower = 5;
        // Keeps the start at least one column left of the end marker. inner + 4 is the last whole
        // column whose time is below end_time: at a width of 410, column 404 is 399 / 400 of the
        // span.
        upper = ex - 1 >= inner + 5 ? inner + 4 : ex - 1;
        position = sx;
    } else if (has_range && ex <= mx && mx <= ex + 10) {
        grabbed = Marker::kEnd;
        lower = std::max(sx + 1, 0.0f);
        upper = inner + 4;
        position = ex;
    } else if (insert_time >= 0 && ix - 8 <= mx && mx <= ix + 8) {
        grabbed = Marker::kInsert;
        lower = 5;
        upper = inner + 4;
        position = ix;
    }
    if (grabbed == Marker::kNone) {
        DrawMarkers(Marker::kNone);
        Flush();
        looper->Unlock();
        return;
    }
    // Keeps the grip where the press was: a press at 100 on a marker at 105 gives −5, and moving
    // to 120 puts the marker at 125.
    const float offset = mx - position;
    int32 drawn_column = marker_column(position);
    const auto draw_grabbed = [&](int32 x, rgb_color color) {
        switch (grabbed) {
        case Marker::kStart:
            DrawStartMarker(x, color);
            break;
        case Marker::kEnd:
            DrawEndMarker(x, color);
            break;
        default:
            DrawInsertMarker(x, color);
            break;
        }
    };
    const auto drag_color = grabbed == Marker::kInsert ? kInsertDragColor : kRangeDragColor;
    dragged_marker = grabbed;
    draw_grabbed(drawn_column, drag_color);
    Flush();
    looper->Unlock();

    do {
        // Sleeping without the lock lets the window handle its messages between polls.
        snooze(kTrackingPeriod);
        if (!LockForTracking(looper))
            return;
        GetMouse(&where, &buttons, true);
        float nx = where.x - offset;
        if (nx < lower)
            nx = lower;
        else if (nx > upper)
            nx = upper;
        if (nx != position) {
            const int32 old_column = drawn_column;
            position = nx;
            // The inverse of TimeToX, with one column added back for the end marker, which stands
            // one to the left of its time: at a width of 410, column 404 gives 400 / 400, the end
            // of the view.
            const float time =
                (grabbed == Marker::kEnd ? nx - 5 + 1 : nx - 5) / inner * visible_time + start_time;
            BMessage report(grabbed == Marker::kInsert ? MSG_ADJUST_INSERT : MSG_ADJUST_RANGE);
            // Stored before RedrawMarkerArea, whose Draw would otherwise paint the marker at its
            // old column again.
            if (grabbed == Marker::kStart)
                range_start = time;
            else if (grabbed == Marker::kEnd)
                range_end = time;
            else
                insert_time = time;
            // The scale and the other markers where the grabbed one was, then the grabbed
            // one at the pointer's column.
            RedrawMarkerArea(old_column);
            drawn_column = marker_column(position);
            draw_grabbed(drawn_column, drag_color);
            Flush();
            if (grabbed == Marker::kInsert) {
                report.AddFloat("s", insert_time);
            } else {
                report.AddFloat("s", range_start);
                report.AddFloat("e", range_end);
            }
            looper->PostMessage(&report, Parent());
        }
        // The buttons are tested only after this poll's position has been used, so the place of
        // release counts.
        looper->Unlock();
    } while (buttons != 0);

    if (!LockForTracking(looper))
        return;
    // Sent even when the marker never moved. An insert drag has no closing message.
    if (grabbed != Marker::kInsert) {
        BMessage final_range(MSG_SET_RANGE);
        final_range.AddFloat("s", range_start);
        final_range.AddFloat("e", range_end);
        looper->PostMessage(&final_range, Parent());
    }
    // Cleared before the redraw so that Draw uses the normal colours. DrawMarkers then recolours
    // what lies outside the redrawn area, such as the start marker after an insert drag.
    dragged_marker = Marker::kNone;
    RedrawMarkerArea(drawn_column);
    DrawMarkers(Marker::kNone);
    Flush();
    looper->Unlock();
}
