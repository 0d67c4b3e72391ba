/*
 * Checks how a tree of BViews reacts to being attached, resized, hidden, moved and taken apart.
 * The table test compares frames alone, while the cascade test lets its views append one line per
 * hook to a shared vector, so that the order of calls across views can be compared as a list. The
 * last test nests one view in another at known offsets and checks lookups and conversions against
 * sums that can be done by hand.
 */
#include "tests/interface/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The log is borrowed, not owned: it must outlive the view, because detaching also writes to it.
// B_FRAME_EVENTS is passed for every instance, since without that flag a BView gets no
// FrameResized or FrameMoved calls.
class HookView : public BView {
public:
    HookView(BRect frame, const char* name, std::vector<std::string>* log,
             uint32 resizing = B_FOLLOW_NONE)
        : BView(frame, name, resizing, B_FRAME_EVENTS), log_(log)
    {
    }
    void AttachedToWindow() override { log_->push_back(std::string("attached ") + Name()); }
    void DetachedFromWindow() override { log_->push_back(std::string("detached ") + Name()); }
    void FrameResized(float w, float h) override
    {
        // Width and height are edge differences, one less than the pixels covered: a view from
        // column 10 to 139 logs 129.
        log_->push_back(std::string("resized ") + Name() + " " + std::to_string(int(w)) + "x" +
                        std::to_string(int(h)));
    }
    void FrameMoved(BPoint p) override
    {
        log_->push_back(std::string("moved ") + Name() + " " + std::to_string(int(p.x)) + "," +
                        std::to_string(int(p.y)));
    }

private:
    std::vector<std::string>* log_;
};

} // namespace

TEST(ViewTree, ResizingModesFollowTheParent)
{
    struct Case {
        uint32 mode;
        BRect expected; // child frame after the parent grows by 20 x 10
    };
    // A followed right or bottom edge moves by the full growth: following right alone gives 10 +
    // 20 = 30 and 29 + 20 = 49, while following both sides keeps 10 and moves only the 29.
    // Centring moves by half the growth, so 10, 10 becomes 20, 15.
    const Case cases[] = {
        {B_FOLLOW_NONE, BRect(10, 10, 29, 19)},
        {B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 29, 19)},
        {B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(30, 10, 49, 19)},
        {B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 49, 19)},
        {B_FOLLOW_LEFT | B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(10, 20, 49, 29)},
        {B_FOLLOW_ALL, BRect(10, 10, 49, 29)},
        {B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(20, 15, 39, 24)},
        {B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 29, 29)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        // Each case builds its own tree, because the resize below changes both parent and child.
        Canvas c;
        BView* parent = new BView(BRect(0, 0, 59, 39), "parent", B_FOLLOW_NONE, 0);
        BView* child = new BView(BRect(10, 10, 29, 19), "child", k.mode, 0);
        parent->AddChild(child);
        c.view->AddChild(parent);
        parent->ResizeBy(20, 10);
        EXPECT_EQ(child->Frame(), k.expected);
        // Following the parent may change the child's size but must leave its own origin at 0, 0.
        EXPECT_EQ(child->Bounds(), k.expected.OffsetToCopy(0, 0));
    }
}

TEST(ViewTree, WindowResizeCascadesAndHooksRun)
{
    std::vector<std::string> log;
    Canvas c;
    auto* outer = new HookView(BRect(0, 0, 99, 79), "outer", &log, B_FOLLOW_ALL);
    auto* inner = new HookView(BRect(10, 60, 89, 79), "inner", &log, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
    outer->AddChild(inner); // not in a window yet: no hook
    EXPECT_TRUE(log.empty());
    c.view->AddChild(outer);
    EXPECT_EQ(log, (std::vector<std::string>{"attached outer", "attached inner"}));
    log.clear();
    // The views grow by 50 x 20. The inner view keeps its left edge, its right edge goes from 89
    // to 139, and both its top and bottom drop by 20.
    c.window->ResizeTo(149, 99);
    EXPECT_EQ(c.window->Bounds(), BRect(0, 0, 149, 99));
    EXPECT_EQ(inner->Frame(), BRect(10, 80, 139, 99));
    // Children follow first, so a parent's hook sees their new frames.
    EXPECT_EQ(log, (std::vector<std::string>{"moved inner 10,80", "resized inner 129x19",
                                             "resized outer 149x99"}));
    log.clear();
    // The limits are minimum and maximum width, then minimum and maximum height. They apply at
    // once to the current size, cutting 149 x 99 to 120 x 90, and later raise the request for 10 x
    // 10 to 50 x 40.
    c.window->SetSizeLimits(50, 120, 40, 90);
    EXPECT_EQ(c.window->Bounds(), BRect(0, 0, 120, 90));
    c.window->ResizeTo(10, 10);
    EXPECT_EQ(c.window->Bounds(), BRect(0, 0, 50, 40));

    log.clear();
    // Detaching reports the child before its parent, the reverse of attaching. The removed subtree
    // keeps its own links but belongs to the test from here on.
    EXPECT_TRUE(outer->RemoveSelf());
    EXPECT_EQ(log, (std::vector<std::string>{"detached inner", "detached outer"}));
    EXPECT_EQ(outer->Window(), nullptr);
    EXPECT_EQ(inner->Window(), nullptr);
    delete outer; // deletes inner too
}

TEST(ViewTree, NavigationAndConversion)
{
    Canvas c(BRect(100, 50, 299, 199));
    BView* a = new BView(BRect(10, 20, 109, 119), "a", B_FOLLOW_NONE, 0);
    BView* b = new BView(BRect(5, 5, 54, 54), "b", B_FOLLOW_NONE, 0);
    c.view->AddChild(a);
    a->AddChild(b);
    EXPECT_EQ(c.window->FindView("b"), b);
    EXPECT_EQ(a->FindView("b"), b);
    EXPECT_EQ(c.window->FindView("nothing"), nullptr);
    EXPECT_EQ(b->Parent(), a);
    EXPECT_EQ(c.view->Parent(), nullptr); // at the top of the window
    EXPECT_EQ(c.window->ChildAt(0), c.view);
    EXPECT_EQ(c.window->CountChildren(), 1);
    EXPECT_EQ(a->ChildAt(0), b);
    EXPECT_EQ(a->ChildAt(1), nullptr);
    // In window coordinates b starts at 10 + 5, 20 + 5 and covers 15 to 64 by 25 to 74. The first
    // point is inside it; the second is outside b but still within a, so the deepest view hit is
    // a.
    EXPECT_EQ(c.window->FindView(BPoint(16, 26)), b);
    EXPECT_EQ(c.window->FindView(BPoint(80, 100)), a);

    EXPECT_EQ(b->ConvertToParent(BPoint(1, 2)), BPoint(6, 7));
    EXPECT_EQ(b->ConvertFromParent(BPoint(6, 7)), BPoint(1, 2));
    // The window's corner adds to both offsets: 100 + 10 + 5 + 1 = 116 and 50 + 20 + 5 + 2 = 77.
    EXPECT_EQ(b->ConvertToScreen(BPoint(1, 2)), BPoint(116, 77));
    EXPECT_EQ(b->ConvertFromScreen(BPoint(116, 77)), BPoint(1, 2));
    EXPECT_EQ(b->ConvertToScreen(BRect(0, 0, 9, 9)), BRect(115, 75, 124, 84));
    EXPECT_EQ(a->ConvertToParent(BRect(0, 0, 9, 9)), BRect(10, 20, 19, 29));

    b->Hide();
    b->Hide();
    b->Show();
    EXPECT_TRUE(b->IsHidden()); // Hide and Show nest
    // A hidden view is passed over in the search by point, so the same spot now answers its
    // parent.
    EXPECT_EQ(c.window->FindView(BPoint(16, 26)), a);
    b->Show();
    EXPECT_EQ(c.window->FindView(BPoint(16, 26)), b);
    a->MoveTo(0, 0);
    EXPECT_EQ(c.window->FindView(BPoint(6, 6)), b);
}
