// The window registry: ids, the two-step close, quitting, the record window slot and the
// take-over of a memory recording.

#include "app/codes.h"
#include "app/documentwindow.h"
#include "platform/app/AppDefs.h"
#include "tests/app/apptest.h"
#include "tests/app/testrecordwindow.h"

#include <gtest/gtest.h>

namespace {

std::vector<int32> open_ids(Dolmets& app)
{
    std::vector<int32> ids;
    for (const NodeView& node : registry(app)) {
        if (node.open)
            ids.push_back(node.id);
    }
    return ids;
}

// Asks a window to close as its close box does.
void close_window(AppRun& run, int32 id)
{
    BMessenger window;
    run.WaitUntil([&](Dolmets& app) {
        if (BasicDocumentWindow* w = window_with_id(app, id))
            window = BMessenger(w);
        return true;
    });
    ASSERT_TRUE(window.IsValid()) << "window " << id;
    window.SendMessage(B_QUIT_REQUESTED);
}

bool ids_are(AppRun& run, std::vector<int32> expected)
{
    return run.WaitUntil([&](Dolmets& app) { return open_ids(app) == expected; });
}

TEST(Registry, StartsWithOneEmptyWindowOfTheStandardSize)
{
    AppRun run;
    ASSERT_TRUE(ids_are(run, {0}));
    ASSERT_TRUE(run.WaitUntil([](Dolmets& app) {
        BasicDocumentWindow* window = window_with_id(app, 0);
        if (window == nullptr || !window->Lock())
            return false;
        const BRect frame = window->Frame();
        const int32 tracks = window->CountTrackViews();
        window->Unlock();
        EXPECT_EQ(frame, BRect(80, 30, 80 + 519, 30 + 349));
        EXPECT_EQ(tracks, 0);
        return true;
    }));
}

TEST(Registry, IdsAreNeverGivenTwice)
{
    AppRun run;
    ASSERT_TRUE(ids_are(run, {0}));
    run.Post(MSG_NEW_WINDOW);
    ASSERT_TRUE(ids_are(run, {0, 1}));
    close_window(run, 1);
    ASSERT_TRUE(ids_are(run, {0}));
    run.Post(MSG_NEW_WINDOW);
    ASSERT_TRUE(ids_are(run, {0, 2}));
    close_window(run, 0);
    ASSERT_TRUE(ids_are(run, {2}));
    EXPECT_TRUE(run.WaitUntil([](Dolmets& app) {
        const std::vector<NodeView> nodes = registry(app);
        // Closed windows leave their nodes behind with id -1.
        return nodes.size() == 3 && nodes[0].id == -1 && nodes[1].id == -1 && nodes[2].id == 2;
    }));
    EXPECT_FALSE(run.Ended());
    // The third window sits where its id puts it.
    EXPECT_TRUE(run.WaitUntil([](Dolmets& app) {
        BasicDocumentWindow* window = window_with_id(app, 2);
        return window != nullptr && window->Frame().LeftTop() == BPoint(100, 50);
    }));
}

TEST(Registry, TheFirstCloseRequestIsAnsweredThroughTheApplication)
{
    AppRun run;
    run.Post(MSG_NEW_WINDOW);
    ASSERT_TRUE(ids_are(run, {0, 1}));
    close_window(run, 0);
    // The window asked the application, which took it out of the registry and closed it.
    ASSERT_TRUE(ids_are(run, {1}));
    EXPECT_TRUE(run.WaitUntil([](Dolmets& app) { return registry(app)[0].id == -1; }));
}

TEST(Registry, ClosingTheOnlyWindowEndsTheApplication)
{
    AppRun run;
    ASSERT_TRUE(ids_are(run, {0}));
    close_window(run, 0);
    EXPECT_TRUE(run.WaitEnded());
}

TEST(Registry, QuitFromTheMenuClosesEveryWindowAndEnds)
{
    AppRun run;
    run.Post(MSG_NEW_WINDOW);
    run.Post(MSG_NEW_WINDOW);
    std::vector<BMessenger> windows;
    ASSERT_TRUE(run.WaitUntil([&](Dolmets& app) {
        windows.clear();
        for (const window_node* node = app.FirstWindowNode(); node; node = node->next)
            windows.push_back(node->messenger);
        return windows.size() == 3;
    }));
    run.Post(MSG_QUIT_ALL);
    ASSERT_TRUE(run.WaitEnded());
    for (const BMessenger& window : windows) {
        for (int i = 0; i < 10000 && window.IsValid(); i++)
            snooze(1000); // a window may still be finishing its last message
        EXPECT_FALSE(window.IsValid());
    }
}

TEST(Registry, AnOutsideQuitClosesTheWindowsButTheNextRequestEnds)
{
    AppRun run;
    run.Post(MSG_NEW_WINDOW);
    ASSERT_TRUE(ids_are(run, {0, 1}));
    run.Post(B_QUIT_REQUESTED);
    // The windows refused, reported and were closed one by one.
    ASSERT_TRUE(ids_are(run, {}));
    EXPECT_TRUE(run.WaitUntil([](Dolmets& app) { return app.Quitting(); }));
    // Still running: it handles the next message (and had no quit request queued before it).
    run.Post(MSG_OPEN_RECORDER);
    ASSERT_TRUE(run.WaitUntil([](Dolmets& app) { return app.RecordWindowShown() != nullptr; }));
    EXPECT_FALSE(run.Ended());
    run.Post(B_QUIT_REQUESTED);
    EXPECT_TRUE(run.WaitEnded());
}

TEST(Registry, OneRecordWindowAtATime)
{
    AppRun run;
    ASSERT_TRUE(ids_are(run, {0}));
    run.Post(MSG_OPEN_RECORDER);
    run.Post(MSG_OPEN_RECORDER);
    RecordWindow* first = nullptr;
    ASSERT_TRUE(run.WaitUntil([&](Dolmets& app) { return (first = app.RecordWindowShown()); }));
    run.Post(MSG_NEW_WINDOW); // handled after both requests
    ASSERT_TRUE(ids_are(run, {0, 1}));
    EXPECT_EQ(TestRecordWindow::alive, 1);

    BMessenger(first).SendMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(run.WaitUntil([](Dolmets& app) { return app.RecordWindowShown() == nullptr; }));
    run.Post(MSG_OPEN_RECORDER);
    ASSERT_TRUE(run.WaitUntil([](Dolmets& app) { return app.RecordWindowShown() != nullptr; }));
    EXPECT_TRUE(run.WaitUntil([](Dolmets&) { return TestRecordWindow::alive == 1; }));
}

TEST(Registry, WindowClosedCarriesIdAndRecIndependently)
{
    AppRun run;
    run.Post(MSG_NEW_WINDOW);
    run.Post(MSG_OPEN_RECORDER);
    ASSERT_TRUE(run.WaitUntil([](Dolmets& app) {
        return open_ids(app) == std::vector<int32>{0, 1} && app.RecordWindowShown() != nullptr;
    }));
    // A window reports code 20 only after its own first close step has confirmed it; do the
    // same here, or the window would refuse the application's later quit.
    BMessenger window1;
    ASSERT_TRUE(run.WaitUntil([&](Dolmets& app) {
        if (BasicDocumentWindow* w = window_with_id(app, 1))
            window1 = BMessenger(w);
        return window1.IsValid();
    }));
    ASSERT_TRUE(window1.LockTarget());
    BLooper* looper = nullptr;
    window1.Target(&looper);
    static_cast<BasicDocumentWindow*>(looper)->ConfirmQuit();
    looper->Unlock();
    // One message with both fields: window 1 closes and the record slot is freed.
    BMessage both(MSG_WINDOW_CLOSED);
    both.AddInt32(kFieldId, 1);
    both.AddInt32(kFieldRec, 1);
    run.Post(&both);
    EXPECT_TRUE(run.WaitUntil([](Dolmets& app) {
        return open_ids(app) == std::vector<int32>{0} && app.RecordWindowShown() == nullptr;
    }));
}

// A memory recording as the recorder reports it: frames of channels at rate, sample k = 7 + k.
BMessage recording_done(int32 frames, int8 channels, int32 rate)
{
    std::vector<int16> samples(size_t(frames * channels));
    for (size_t k = 0; k < samples.size(); k++)
        samples[k] = int16(7 + k);
    BMessage done(MSG_RECORDING_DONE);
    done.AddData(kFieldSound, B_RAW_TYPE, samples.data(), ssize_t(samples.size() * 2));
    done.AddInt32(kFieldRate, rate);
    done.AddInt8(kFieldChannels, channels);
    return done;
}

TEST(Registry, AMemoryRecordingBecomesATrackOfTheEmptyFirstWindowOrOfANewOne)
{
    AppRun run;
    ASSERT_TRUE(ids_are(run, {0}));
    // The format travels with the sound: the clip is told the rate and channels recorded.
    struct Case {
        int32 frames;
        int8 channels;
        int32 rate;
        const char* track;
    };
    const Case cases[] = {
        {1000, 2, 44100, "recording of 4000 bytes, 1000 frames of 2 at 44100, first 7"},
        {22050, 1, 22050, "recording of 44100 bytes, 22050 frames of 1 at 22050, first 7"},
    };
    for (size_t round = 0; round < std::size(cases); round++) {
        const Case& c = cases[round];
        SCOPED_TRACE(c.track);
        BMessage done = recording_done(c.frames, c.channels, c.rate);
        run.Post(&done);
        ASSERT_TRUE(run.WaitUntil([&](Dolmets& app) {
            const std::vector<NodeView> nodes = registry(app);
            return nodes.size() == round + 1 && nodes[round].tracks == 1;
        }));
        run.WaitUntil([&](Dolmets& app) {
            EXPECT_EQ(registry(app)[round].files, std::vector<std::string>{c.track});
            return true;
        });
    }
    // Reports without sound, or with a format that cannot be, make nothing.
    BMessage no_sound(MSG_RECORDING_DONE);
    BMessage no_channels = recording_done(10, 2, 44100);
    no_channels.ReplaceInt8(kFieldChannels, 0);
    BMessage no_rate = recording_done(10, 2, 44100);
    no_rate.RemoveName(kFieldRate);
    BMessage empty = recording_done(0, 2, 44100);
    for (BMessage* refused : {&no_sound, &no_channels, &no_rate, &empty})
        run.Post(refused);
    run.Post(MSG_NEW_WINDOW);
    EXPECT_TRUE(run.WaitUntil([](Dolmets& app) {
        const std::vector<NodeView> nodes = registry(app);
        return nodes.size() == 3 && nodes[2].tracks == 0;
    }));
}

// Quitting while the record window is open closes it first (so that a recording ending with
// it reaches a window before the windows are asked), then goes on as without it: "Quit" ends,
// an outside request closes the windows.
TEST(Registry, QuittingWithTheRecordWindowOpenClosesItFirst)
{
    for (const uint32 quit : {uint32(MSG_QUIT_ALL), uint32(B_QUIT_REQUESTED)}) {
        SCOPED_TRACE(quit);
        AppRun run;
        run.Post(MSG_OPEN_RECORDER);
        ASSERT_TRUE(run.WaitUntil([](Dolmets& app) { return app.RecordWindowShown() != nullptr; }));
        run.Post(quit);
        if (quit == MSG_QUIT_ALL) {
            EXPECT_TRUE(run.WaitEnded());
        } else {
            EXPECT_TRUE(ids_are(run, {}));
            EXPECT_TRUE(run.WaitUntil([](Dolmets& app) { return app.RecordWindowShown() == nullptr; }));
        }
        for (int i = 0; i < 10000 && TestRecordWindow::alive > 0; i++)
            snooze(1000);
        EXPECT_EQ(TestRecordWindow::alive, 0);
    }
}

} // namespace
