// Redrawing a large window, and the incremental paths that run between redraws: inverting a
// selection strip and moving a one-pixel cursor line. Run with DOLMETS_VIDEO=headless.

#include "platform/interface/View.h"
#include "platform/interface/Window.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// A lane-like view: background, a label and a batch of tick lines.
class LaneView : public BView {
public:
    LaneView(BRect frame, int index) : BView(frame, "lane", B_FOLLOW_NONE, B_WILL_DRAW)
    {
        std::snprintf(label, sizeof label, "Track %d  44100 Hz", index);
        // No background is painted before Draw, so filling the update rectangle there is what
        // clears the old pixels.
        SetViewColor(B_TRANSPARENT_COLOR);
    }
    void Draw(BRect update) override
    {
        SetHighColor(240, 240, 250);
        FillRect(update);
        const BRect b = Bounds();
        // A lane is 128 pixels wide, so b.right is 127 and x runs 0, 2, ... 126: exactly the 64
        // lines announced here.
        BeginLineArray(64);
        for (float x = 0; x < b.right; x += 2)
            AddLine(BPoint(x, b.bottom / 2 - float(int(x * 7) % 30)),
                    BPoint(x, b.bottom / 2 + float(int(x * 3) % 30)), rgb_color{0, 0, 150, 255});
        EndLineArray();
        SetHighColor(0, 0, 0);
        StrokeRect(b);
        DrawString(label, BPoint(4, 12));
    }

private:
    char label[40];
};

// The lock taken in the constructor is kept for the object's whole life: the benchmarks draw on
// the views directly under it, and Quit in the destructor needs it held. Quit also deletes the
// window with its lanes, so neither is freed here.
struct BigWindow {
    BigWindow()
    {
        window = new BWindow(BRect(0, 0, 1279, 799), "bench", B_TITLED_WINDOW, 0);
        window->Lock();
        for (int row = 0; row < 10; row++)
            for (int col = 0; col < 10; col++) {
                auto* lane = new LaneView(BRect(col * 128.0f, row * 80.0f, col * 128.0f + 127,
                                                row * 80.0f + 79),
                                          row * 10 + col);
                window->AddChild(lane);
                if (row == 5 && col == 5)
                    target = lane;
            }
        // The first drawing happens here, before the timed loops start.
        window->UpdateIfNeeded();
    }
    ~BigWindow() { window->Quit(); }
    BWindow* window;
    BView* target = nullptr;
};

void BM_FullRedraw(benchmark::State& state)
{
    BigWindow w;
    for (auto _ : state) {
        for (int i = 0; i < w.window->CountChildren(); i++)
            w.window->ChildAt(i)->Invalidate();
        w.window->UpdateIfNeeded();
    }
    state.SetLabel("1280x800, 100 views");
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_InvertStrip(benchmark::State& state)
{
    BigWindow w;
    float x = 0;
    for (auto _ : state) {
        // Both edges count, so the strip is 41 pixels wide; x goes no further than 80, where the
        // right edge is 120, inside the lane's 127.
        w.target->InvertRect(BRect(x, 0, x + 40, 79));
        w.target->Flush();
        x = x >= 80 ? 0 : x + 1;
    }
    state.SetLabel("41 x 80 strip");
}
BENCHMARK(BM_InvertStrip)->Unit(benchmark::kMicrosecond);

void BM_MoveCursorLine(benchmark::State& state)
{
    BigWindow w;
    BView* view = w.target;
    // Inverting the same pixels twice restores them, so a second stroke at x erases the line
    // without redrawing the lane. Each pass therefore needs the line at x to be on the view
    // already, hence the stroke before the loop.
    view->SetDrawingMode(B_OP_INVERT);
    float x = 10;
    view->StrokeLine(BPoint(x, 0), BPoint(x, 79));
    for (auto _ : state) {
        view->StrokeLine(BPoint(x, 0), BPoint(x, 79)); // take the old line away
        x = x >= 120 ? 10 : x + 1;
        view->StrokeLine(BPoint(x, 0), BPoint(x, 79));
        view->Flush();
    }
    state.SetLabel("one-pixel line, 80 high");
}
BENCHMARK(BM_MoveCursorLine)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
