// BView: the tree, geometry, hooks, state and input. The drawing primitives are in
// ViewDrawing.cpp.

#include "platform/interface/View.h"

#include "platform/app/Message.h"
#include "platform/interface/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

BView::BView(BRect frame_rect, const char* name, uint32 resizing, uint32 view_flags)
    : BHandler(name), frame(frame_rect), resizing_mode(resizing), flags(view_flags)
{
    // Frames lie on whole pixels.
    frame = BRect(std::round(frame.left), std::round(frame.top), std::round(frame.right),
                  std::round(frame.bottom));
}

// Taking the view out first keeps the parent and the window from holding a dead pointer. The
// derived part is gone by now, so DetachedFromWindow runs BView's empty version for this view,
// while its children still get their own.
BView::~BView()
{
    if (parent)
        parent->RemoveChild(this);
    else if (window)
        DetachFrom();
    // Clearing parent stops the child's destructor from calling RemoveChild, which would erase
    // from the vector being walked.
    for (BView* child : children) {
        child->parent = nullptr;
        delete child;
    }
}

// --- Hooks ---------------------------------------------------------------------------------

void BView::AttachedToWindow() {}
void BView::DetachedFromWindow() {}
void BView::Draw(BRect) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::MouseDown(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::MouseUp(BPoint) {}
void BView::KeyUp(const char*, int32) {}
void BView::Pulse() {}
void BView::WindowActivated(bool) {}

void BView::KeyDown(const char* bytes, int32 num_bytes)
{
    if (!window || num_bytes != 1 || bytes[0] != B_TAB)
        return;
    int32 mods = int32(::modifiers());
    if (BMessage* message = window->CurrentMessage())
        message->FindInt32("modifiers", &mods);
    window->NavigateFocus(this, (uint32(mods) & B_SHIFT_KEY) != 0);
}

bool BView::HandleShortcut(uint32, uint32)
{
    return false;
}

// Giving up the focus has an effect only for the view that has it, so a late MakeFocus(false)
// cannot take it from another view.
void BView::MakeFocus(bool focus)
{
    if (!window)
        return;
    if (focus)
        window->SetFocus(this);
    else if (window->focus == this)
        window->SetFocus(nullptr);
}

bool BView::IsFocus() const
{
    return window && window->focus == this;
}

// --- The tree ------------------------------------------------------------------------------

BView* BView::Parent() const
{
    // The window's own top_view is kept from callers; walks that need the full chain of frames,
    // such as WindowOrigin, use the parent field.
    return (window && parent == window->top_view) ? nullptr : parent;
}

// Ignores a null child, the view itself and a child that already has a parent or window. A null or
// unknown before is not found, so the child goes to the end.
void BView::AddChild(BView* child, BView* before)
{
    if (!child || child->parent || child->window || child == this)
        return;
    auto at = std::find(children.begin(), children.end(), before);
    children.insert(at, child);
    child->parent = this;
    child->SetNextHandler(this);
    if (window) {
        // The order matters: the hooks run last, when Window() and the handler chain are set, and
        // the new generation makes this view recompute its visible region without the child's
        // area.
        child->AttachTo(window);
        window->geometry_generation++;
        child->Invalidate();
        child->NotifyAttached();
    }
}

bool BView::RemoveChild(BView* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (!child || it == children.end())
        return false;
    if (window) {
        // Done while the child is still in the tree, as both rectangles need its ancestors'
        // frames. The hooks also run before DetachFrom, so they can still use the window.
        window->Invalidate(child->ConvertToWindow(child->Bounds()) & child->VisibleBounds());
        child->NotifyDetached();
        child->DetachFrom();
        window->geometry_generation++;
    }
    // Searched again, because a DetachedFromWindow hook may have changed children and made the
    // iterator invalid.
    children.erase(std::find(children.begin(), children.end(), child));
    child->parent = nullptr;
    child->SetNextHandler(nullptr);
    return true;
}

bool BView::RemoveSelf()
{
    return parent && parent->RemoveChild(this);
}

BView* BView::ChildAt(int32 index) const
{
    return index >= 0 && index < CountChildren() ? children[size_t(index)] : nullptr;
}

BView* BView::FindView(const char* view_name) const
{
    if (!view_name)
        return nullptr;
    if (std::strcmp(Name(), view_name) == 0)
        return const_cast<BView*>(this);
    for (BView* child : children)
        if (BView* found = child->FindView(view_name))
            return found;
    return nullptr;
}

void BView::AttachTo(BWindow* new_window)
{
    window = new_window;
    new_window->AddHandler(this);
    // A mask given to SetEventMask before the view had a window takes effect here.
    if (event_mask & B_POINTER_EVENTS)
        new_window->SetCapture(this, event_mask, true);
    for (BView* child : children)
        child->AttachTo(new_window);
}

void BView::DetachFrom()
{
    for (BView* child : children)
        child->DetachFrom();
    if (window) {
        window->ViewRemoved(this);
        window->RemoveHandler(this);
        // Links the view to its parent again, so a subtree taken out keeps its handler chain;
        // RemoveChild then cuts the link of the subtree's root.
        SetNextHandler(parent);
    }
    window = nullptr;
}

// Parents first, as a view may rely on its parent being set up.
void BView::NotifyAttached()
{
    AttachedToWindow();
    for (size_t i = 0; i < children.size(); i++)
        children[i]->NotifyAttached();
}

// The reverse order of NotifyAttached: a child's hook runs while its parent has yet to clean up.
void BView::NotifyDetached()
{
    for (size_t i = 0; i < children.size(); i++)
        children[i]->NotifyDetached();
    DetachedFromWindow();
}

// --- Geometry ------------------------------------------------------------------------------

void BView::SetFrame(BRect new_frame)
{
    new_frame = BRect(std::round(new_frame.left), std::round(new_frame.top),
                      std::round(new_frame.right), std::round(new_frame.bottom));
    // Edges are inclusive, so a width of -1 is an empty view. With left at 10, a right edge of 5
    // becomes 9.
    if (new_frame.right < new_frame.left - 1)
        new_frame.right = new_frame.left - 1;
    if (new_frame.bottom < new_frame.top - 1)
        new_frame.bottom = new_frame.top - 1;
    if (new_frame == frame)
        return;
    // The old area is invalidated before the frame changes and the new one after it, so both what
    // the view uncovers and what it now covers are painted.
    if (window)
        window->Invalidate(ConvertToWindow(Bounds()) & VisibleBounds());
    const BRect old = frame;
    frame = new_frame;
    if (window) {
        window->geometry_generation++;
        window->Invalidate(ConvertToWindow(Bounds()) & VisibleBounds());
    }
    const float dw = frame.Width() - old.Width(), dh = frame.Height() - old.Height();
    // Children adapt before this view's own FrameResized, which thus finds them in their new
    // places and may move them again.
    if (dw != 0 || dh != 0)
        for (size_t i = 0; i < children.size(); i++)
            children[i]->ParentResized(dw, dh);
    if (flags & B_FRAME_EVENTS) {
        if (frame.LeftTop() != old.LeftTop())
            FrameMoved(frame.LeftTop());
        if (dw != 0 || dh != 0)
            FrameResized(frame.Width(), frame.Height());
    }
}

void BView::MoveTo(BPoint where)
{
    SetFrame(BRect(where.x, where.y, where.x + frame.Width(), where.y + frame.Height()));
}

void BView::ResizeTo(float width, float height)
{
    SetFrame(BRect(frame.left, frame.top, frame.left + width, frame.top + height));
}

// Each axis has its own bits in resizing_mode; without a match the view keeps its left or top
// position. If the parent widens by 5, a right follower moves by 5, a left and right follower
// widens by 5 and a centred one moves by 2, since trunc keeps whole pixels. SetFrame passes a
// change of size on to this view's children.
void BView::ParentResized(float dw, float dh)
{
    BRect f = frame;
    switch (resizing_mode & 0x0f) {
    case B_FOLLOW_RIGHT: f.OffsetBy(dw, 0); break;
    case B_FOLLOW_LEFT_RIGHT: f.right += dw; break;
    case B_FOLLOW_H_CENTER: f.OffsetBy(std::trunc(dw / 2), 0); break;
    default: break;
    }
    switch (resizing_mode & 0xf0) {
    case B_FOLLOW_BOTTOM: f.OffsetBy(0, dh); break;
    case B_FOLLOW_TOP_BOTTOM: f.bottom += dh; break;
    case B_FOLLOW_V_CENTER: f.OffsetBy(0, std::trunc(dh / 2)); break;
    default: break;
    }
    SetFrame(f);
}

void BView::SetFlags(uint32 new_flags)
{
    flags = new_flags;
}

void BView::Hide()
{
    // Only the first of nested Hide calls changes what is seen, so the others need no repaint.
    if (hidden++ == 0 && window) {
        window->Invalidate(ConvertToWindow(Bounds()) & VisibleBounds());
        window->geometry_generation++;
    }
}

void BView::Show()
{
    // A Show without a matching Hide is ignored, which keeps the count from going below zero.
    if (hidden > 0 && --hidden == 0 && window) {
        window->geometry_generation++;
        Invalidate();
    }
}

bool BView::IsHidden() const
{
    for (const BView* v = this; v; v = v->parent)
        if (v->hidden > 0)
            return true;
    return window && window->IsHidden();
}

BPoint BView::ConvertToParent(BPoint point) const
{
    return point + frame.LeftTop();
}

BRect BView::ConvertToParent(BRect rect) const
{
    return rect.OffsetByCopy(frame.left, frame.top);
}

BPoint BView::ConvertFromParent(BPoint point) const
{
    return point - frame.LeftTop();
}

BRect BView::ConvertFromParent(BRect rect) const
{
    return rect.OffsetByCopy(-frame.left, -frame.top);
}

// Adds up the frame corners along the whole parent chain: a view at (5, 5) whose only ancestor
// lies at (20, 30) has its origin at (25, 35).
BPoint BView::WindowOrigin() const
{
    BPoint origin;
    for (const BView* v = this; v; v = v->parent)
        origin += v->frame.LeftTop();
    return origin;
}

BRect BView::ConvertToWindow(BRect rect) const
{
    const BPoint o = WindowOrigin();
    return rect.OffsetByCopy(o.x, o.y);
}

BPoint BView::ConvertToScreen(BPoint point) const
{
    point += WindowOrigin();
    if (window)
        point += window->Frame().LeftTop();
    return point;
}

BRect BView::ConvertToScreen(BRect rect) const
{
    const BPoint lt = ConvertToScreen(rect.LeftTop());
    return rect.OffsetToCopy(lt.x, lt.y);
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
    point -= WindowOrigin();
    if (window)
        point -= window->Frame().LeftTop();
    return point;
}

BRect BView::ConvertFromScreen(BRect rect) const
{
    const BPoint lt = ConvertFromScreen(rect.LeftTop());
    return rect.OffsetToCopy(lt.x, lt.y);
}

// Without any overlap the result is an invalid rectangle, which VisibleRegion tests for.
BRect BView::VisibleBounds() const
{
    BRect bounds = ConvertToWindow(Bounds());
    for (const BView* v = parent; v; v = v->parent)
        bounds = bounds & v->ConvertToWindow(v->Bounds());
    return bounds;
}

const BRegion& BView::VisibleRegion() const
{
    // The cached region holds while the window's generation stays the same, so code that moves,
    // resizes, hides, adds or removes a view must raise geometry_generation. Generation 0 stands
    // for no window and is never answered from the cache.
    const uint64 generation = window ? window->geometry_generation : 0;
    if (visible_generation == generation && generation != 0)
        return visible;
    visible_generation = generation;
    visible.MakeEmpty();
    for (const BView* v = this; v; v = v->parent)
        if (v->hidden > 0)
            return visible;
    if (!window)
        return visible;
    const BRect bounds = VisibleBounds();
    if (!bounds.IsValid())
        return visible;
    visible.Set(bounds);
    for (const BView* child : children)
        if (child->hidden == 0)
            visible.Exclude(child->ConvertToWindow(child->Bounds()));
    return visible;
}

BView* BView::ViewAt(BPoint window_point)
{
    // A point outside an ancestor's bounds misses the view and, with it, the whole subtree.
    if (hidden > 0 || !VisibleBounds().Contains(window_point))
        return nullptr;
    // Later children lie above earlier ones.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (BView* found = (*it)->ViewAt(window_point))
            return found;
    return this;
}

// --- State ---------------------------------------------------------------------------------

void BView::SetViewColor(rgb_color color)
{
    if (view_color == color)
        return;
    view_color = color;
    Invalidate();
}

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (!font)
        return;
    // While a picture is recorded the view's own font stays as it is. The font is copied into the
    // operation, since the caller's pointer may be gone when it is replayed.
    if (recording) {
        const BFont copy = *font;
        Record([copy, mask](BView& v) { v.SetFont(&copy, mask); });
        return;
    }
    if (mask & B_FONT_SIZE)
        state.font.SetSize(font->Size());
    if (mask & (B_FONT_FACE | B_FONT_FAMILY_AND_STYLE))
        state.font.SetFace(font->Face());
}

void BView::SetFontSize(float size)
{
    BFont font(state.font);
    font.SetSize(size);
    // Going through SetFont gets the size change recorded as well.
    SetFont(&font, B_FONT_SIZE);
}

// --- Input ---------------------------------------------------------------------------------

void BView::GetMouse(BPoint* location, uint32* buttons, bool)
{
    if (!window) {
        if (location)
            *location = B_ORIGIN;
        if (buttons)
            *buttons = 0;
        return;
    }
    const BWindow::PointerState p = window->Pointer();
    if (location)
        *location = p.where - WindowOrigin();
    if (buttons)
        *buttons = p.buttons;
}

status_t BView::SetMouseEventMask(uint32 mask, uint32)
{
    if (!window)
        return B_ERROR;
    // The false marks a capture for the current press; SetEventMask and AttachTo pass true for a
    // lasting one.
    if (mask & (B_POINTER_EVENTS | B_KEYBOARD_EVENTS))
        window->SetCapture(this, mask, false);
    return B_OK;
}

status_t BView::SetEventMask(uint32 mask, uint32)
{
    event_mask = mask;
    if (!window)
        return B_OK;
    // A new mask without B_POINTER_EVENTS gives up the capture an earlier one set.
    if (mask & B_POINTER_EVENTS)
        window->SetCapture(this, mask, true);
    else
        window->ReleaseCapture(this);
    return B_OK;
}
