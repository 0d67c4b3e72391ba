#pragma once
// A rectangle of a window that draws itself and takes input; views form a tree under the
// window. Call a view's methods only while holding its window's lock (the window's own thread
// holds it in every hook).
//
// Drawing: a view draws in its own coordinates (bounds start at 0, 0; y downwards) with its
// own state (high / low colour, pen size and location, drawing mode, font). Every primitive is
// clipped to the view's visible region: its bounds within its ancestors, minus its shown
// children; inside Draw also to the area being updated. Drawing outside Draw goes straight to
// the window's framebuffer and reaches the screen at Flush / Sync or when the current message
// has been handled. Coordinates are pixel centres: a rectangle with inclusive edges
// BRect(0, 0, 21, 21) covers 22 x 22 pixels.

#include "platform/app/Handler.h"
#include "platform/interface/Font.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/Rect.h"
#include "platform/interface/Region.h"

#include <functional>
#include <string>
#include <vector>

class BBitmap;
class BMessage;
class BPicture;
class BWindow;
struct PaintContext;

class BView : public BHandler {
public:
    // frame in the parent's coordinates; resizing_mode B_FOLLOW_...; flags B_WILL_DRAW ...
    BView(BRect frame, const char* name, uint32 resizing_mode, uint32 flags);
    // Deletes the children; a view still in a window takes itself out first.
    ~BView() override;

    // --- Hooks ---------------------------------------------------------------------------
    virtual void AttachedToWindow();
    virtual void DetachedFromWindow();
    // update is the area to paint, in view coordinates; drawing is clipped to it.
    virtual void Draw(BRect update);
    virtual void FrameMoved(BPoint new_position);               // with B_FRAME_EVENTS
    virtual void FrameResized(float new_width, float new_height); // with B_FRAME_EVENTS
    // where is in view coordinates; the message being handled (Window()->CurrentMessage())
    // holds "where" (view coordinates), "buttons", "modifiers" and "clicks". MouseMoved's
    // drag_message is always null: files arrive as dropped messages (see BWindow).
    virtual void MouseDown(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message);
    virtual void MouseUp(BPoint where);
    // bytes: the UTF-8 character or a key code (B_ESCAPE, B_LEFT_ARROW ...); the message holds
    // "bytes", "key" and "modifiers". Default: B_TAB moves the focus to the next B_NAVIGABLE
    // view (with Shift the previous one).
    virtual void KeyDown(const char* bytes, int32 num_bytes);
    virtual void KeyUp(const char* bytes, int32 num_bytes);
    virtual void Pulse(); // with B_PULSE_NEEDED, at the window's pulse rate
    virtual void WindowActivated(bool active);
    // Makes this view the window's focus (the one that gets keys), or gives the focus up.
    virtual void MakeFocus(bool focus = true);
    // The window asks its key menu bar (BWindow::SetKeyMenuBar) this first for every key
    // pressed with B_COMMAND_KEY; key is the lower-case character. True when handled.
    virtual bool HandleShortcut(uint32 key, uint32 modifiers);
    // MessageReceived (from BHandler): what a view does not handle passes to its parent view,
    // and from a top view to the window.

    // --- The tree ------------------------------------------------------------------------
    // Adds child (not in any tree) as the last child, or before the child before.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child); // false when child is not a child of this view
    bool RemoveSelf();
    int32 CountChildren() const { return int32(children.size()); }
    BView* ChildAt(int32 index) const; // nullptr out of range
    BView* Parent() const; // nullptr for a view at the top of a window
    BWindow* Window() const { return window; }
    // This view or a descendant with the name, depth first; nullptr when none.
    BView* FindView(const char* name) const;
    // The short text shown below the pointer once it rests over the view ("" for none).
    void SetToolTip(const char* text) { tool_tip = text ? text : ""; }
    const char* ToolTip() const { return tool_tip.c_str(); }

    // --- Geometry ------------------------------------------------------------------------
    BRect Frame() const { return frame; } // in the parent's coordinates
    BRect Bounds() const { return BRect(0, 0, frame.Width(), frame.Height()); }
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy) { MoveTo(frame.left + dx, frame.top + dy); }
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh) { ResizeTo(frame.Width() + dw, frame.Height() + dh); }
    void SetResizingMode(uint32 mode) { resizing_mode = mode; }
    uint32 ResizingMode() const { return resizing_mode; }
    void SetFlags(uint32 new_flags);
    uint32 Flags() const { return flags; }
    void Hide(); // calls nest: as many Show calls as Hide calls show the view again
    void Show();
    // True when this view or an ancestor is hidden, or the window is.
    bool IsHidden() const;

    BPoint ConvertToParent(BPoint point) const;
    void ConvertToParent(BPoint* point) const { *point = ConvertToParent(*point); }
    BRect ConvertToParent(BRect rect) const;
    void ConvertToParent(BRect* rect) const { *rect = ConvertToParent(*rect); }
    BPoint ConvertFromParent(BPoint point) const;
    void ConvertFromParent(BPoint* point) const { *point = ConvertFromParent(*point); }
    BRect ConvertFromParent(BRect rect) const;
    void ConvertFromParent(BRect* rect) const { *rect = ConvertFromParent(*rect); }
    // Screen coordinates need the window; without one they are the window's coordinates.
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertToScreen(BPoint* point) const { *point = ConvertToScreen(*point); }
    BRect ConvertToScreen(BRect rect) const;
    void ConvertToScreen(BRect* rect) const { *rect = ConvertToScreen(*rect); }
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const { *point = ConvertFromScreen(*point); }
    BRect ConvertFromScreen(BRect rect) const;
    void ConvertFromScreen(BRect* rect) const { *rect = ConvertFromScreen(*rect); }

    // --- Drawing state -------------------------------------------------------------------
    // The colour the update pass paints behind Draw; B_TRANSPARENT_COLOR paints nothing.
    void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor({r, g, b, a}); }
    rgb_color ViewColor() const { return view_color; }
    void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetHighColor({r, g, b, a}); }
    rgb_color HighColor() const { return state.high; }
    void SetLowColor(rgb_color color);
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetLowColor({r, g, b, a}); }
    rgb_color LowColor() const { return state.low; }
    void SetPenSize(float size); // at least 1; lines are centred on their path
    float PenSize() const { return state.pen_size; }
    void SetDrawingMode(drawing_mode mode);
    drawing_mode DrawingMode() const { return state.mode; }
    void MovePenTo(BPoint where);
    void MovePenTo(float x, float y) { MovePenTo(BPoint(x, y)); }
    void MovePenBy(float dx, float dy);
    BPoint PenLocation() const { return state.pen; }
    // Takes over the parts of font named by mask (B_FONT_SIZE, B_FONT_FACE, B_FONT_ALL).
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const { *font = state.font; }
    void SetFontSize(float size);
    float StringWidth(const char* string) const { return state.font.StringWidth(string); }
    float StringWidth(const char* string, int32 length) const
    {
        return state.font.StringWidth(string, length);
    }
    void GetFontHeight(font_height* height) const { state.font.GetHeight(height); }

    // --- Drawing -------------------------------------------------------------------------
    // Lines cover both end points; the pen moves to the end point.
    void StrokeLine(BPoint to, const pattern& p = B_SOLID_HIGH);
    void StrokeLine(BPoint from, BPoint to, const pattern& p = B_SOLID_HIGH);
    // The rectangle's outline, pen size wide, inside the rectangle's edges.
    void StrokeRect(BRect rect, const pattern& p = B_SOLID_HIGH);
    void FillRect(BRect rect, const pattern& p = B_SOLID_HIGH);
    // Inverts the RGB of every pixel of the rectangle, whatever the drawing mode.
    void InvertRect(BRect rect);
    void FillRegion(const BRegion* region, const pattern& p = B_SOLID_HIGH);
    // Text in the high colour with its baseline starting at where (or the pen); the pen moves
    // to the end of the text.
    void DrawString(const char* string, BPoint where);
    void DrawString(const char* string, int32 length, BPoint where);
    void DrawString(const char* string);
    // Draws the bitmap with its top left at where, or scaled from its source into dest. In
    // B_OP_OVER transparent pixels are skipped; B_OP_ALPHA blends B_RGBA32 pixels.
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap, BRect dest);
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest);
    void DrawPicture(const BPicture* picture, BPoint where = B_ORIGIN);
    // Records every drawing call and state change into picture (which is emptied first)
    // until EndPicture, drawing nothing meanwhile.
    void BeginPicture(BPicture* picture);
    BPicture* EndPicture();
    // A batch of lines each with its own colour, drawn at EndLineArray with the pen size and
    // drawing mode; the high colour is left as it was.
    void BeginLineArray(int32 count);
    void AddLine(BPoint from, BPoint to, rgb_color color);
    void EndLineArray();

    // Schedules Draw for the rectangle (view coordinates) in the window's next update pass.
    void Invalidate(BRect rect);
    void Invalidate() { Invalidate(Bounds()); }
    // Shows what was drawn so far; Sync also waits until the display has it (within Draw it
    // does nothing: the update pass shows everything when it ends).
    void Flush() const;
    void Sync() const;

    // --- Input ---------------------------------------------------------------------------
    // The pointer's latest position (view coordinates) and buttons. check_history is
    // accepted; the latest state is always given.
    void GetMouse(BPoint* location, uint32* buttons, bool check_history = true);
    // Until the buttons are released, every pointer event goes to this view.
    status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
    // Permanently: B_POINTER_EVENTS sends every pointer event of the window to this view too.
    status_t SetEventMask(uint32 mask, uint32 options = 0);
    uint32 EventMask() const { return event_mask; }
    bool IsFocus() const;

private:
    friend class BWindow;

    struct DrawState {
        rgb_color high = {0, 0, 0, 255};
        rgb_color low = {255, 255, 255, 255};
        float pen_size = 1;
        drawing_mode mode = B_OP_COPY;
        BPoint pen;
        BFont font;
    };
    struct PendingLine {
        BPoint from, to;
        rgb_color color;
    };

    void AttachTo(BWindow* new_window);
    void DetachFrom();
    void NotifyAttached();
    void NotifyDetached();
    void ParentResized(float dw, float dh);
    void SetFrame(BRect new_frame);
    // Offset of this view's origin in the window's coordinates.
    BPoint WindowOrigin() const;
    BRect ConvertToWindow(BRect rect) const;
    // The bounds within every ancestor's bounds, window coordinates.
    BRect VisibleBounds() const;
    // VisibleBounds minus the shown children (cached per window geometry).
    const BRegion& VisibleRegion() const;
    // The deepest shown view under the point (window coordinates), nullptr outside.
    BView* ViewAt(BPoint window_point);
    void Record(std::function<void(BView&)> op);
    // Sets up painting with the current state; false when nothing can be painted.
    bool MakeContext(PaintContext* ctx, const pattern& p) const;
    // A rectangle in view coordinates to whole pixels of the window's coordinates (picture
    // offset included), and on to the framebuffer's device pixels.
    BRect ToWindowPixels(BRect rect) const;
    BRect ToDevicePixels(BRect rect) const;
    void StrokeSegment(BPoint from, BPoint to, const pattern& p, rgb_color color);
    // Paints one line with the pen through ctx, origin being the view's in window pixels; the
    // pixels touched. A line array paints all its lines through one context.
    BRect PaintSegment(const PaintContext& ctx, BPoint origin, BPoint from, BPoint to) const;

    BWindow* window = nullptr;
    BView* parent = nullptr;
    std::vector<BView*> children;
    BRect frame;
    uint32 resizing_mode;
    uint32 flags;
    int32 hidden = 0;
    rgb_color view_color = {255, 255, 255, 255};
    DrawState state;
    uint32 event_mask = 0;
    BPicture* recording = nullptr;
    BPoint picture_offset; // added to every coordinate while a picture is replayed
    bool in_line_array = false;
    std::vector<PendingLine> line_array;
    mutable BRegion visible;
    mutable uint64 visible_generation = 0;
    std::string tool_tip;
};
