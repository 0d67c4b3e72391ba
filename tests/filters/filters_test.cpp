// The example filters as the host sees them: "Half volume" and "Echo…" with its window.

#include "app/filterhost.h"
#include "filters/SoundFilter.h"
#include "platform/app/Looper.h"
#include "platform/interface/Button.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/TextControl.h"
#include "platform/interface/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// A single ellipsis character as its UTF-8 bytes, not three full stops. Kept apart from "Echo" so
// that the lookups below share one spelling.
const std::string kEllipsis = "\xE2\x80\xA6";

class ExampleFilters : public testing::Test {
protected:
    void SetUp() override { host.LoadFilters(FILTER_DIR); }
    FilterHost host;
};

TEST_F(ExampleFilters, AreListedWithAndWithoutEllipsis)
{
    ASSERT_NE(host.FindFilterNode("Half volume"), nullptr);
    // A null open_config_window marks a filter that runs without settings; the one with the
    // ellipsis in its name must have it set.
    EXPECT_EQ(host.FindFilterNode("Half volume")->open_config_window, nullptr);
    const filter_node* echo = host.FindFilterNode(("Echo" + kEllipsis).c_str());
    ASSERT_NE(echo, nullptr);
    EXPECT_NE(echo->open_config_window, nullptr);
    EXPECT_NE(echo->init_effect, nullptr);
}

TEST_F(ExampleFilters, HalfVolumeHalvesEverySample)
{
    const filter_node* half = host.FindFilterNode("Half volume");
    ASSERT_NE(half, nullptr);
    // The odd negative values fix the rounding: halving goes towards zero, so -3 becomes -1 and -1
    // becomes 0, where an arithmetic shift would give -2 and -1.
    std::vector<int16_t> wide{-32768, -3, -2, 0, 1, 3, 32767, 1000};
    _SampleInfo info{44100, 2, 2, {}, 4, -1, -1};
    // The length is in bytes, so 8 samples of 2 bytes are passed as 16.
    EXPECT_EQ(half->process_data(wide.data(), wide.size() * 2, &info), 0);
    EXPECT_EQ(wide, (std::vector<int16_t>{-16384, -1, -1, 0, 0, 1, 16383, 500}));
    std::vector<int8_t> narrow{-128, -1, 5, 127};
    // The same record now describes one-byte samples, so the element count below is also the byte
    // count.
    info.bps = 1;
    EXPECT_EQ(half->process_data(narrow.data(), narrow.size(), &info), 0);
    EXPECT_EQ(narrow, (std::vector<int8_t>{-64, 0, 2, 63}));
}

TEST_F(ExampleFilters, EchoRepeatsAnImpulseAtItsDelayWithItsFeedback)
{
    const filter_node* echo = host.FindFilterNode(("Echo" + kEllipsis).c_str());
    ASSERT_NE(echo, nullptr);
    _SampleInfo info{1000, 2, 1, {}, 2000, -1, -1}; // mono, 1000 Hz: 250 ms is 250 samples
    // init_effect prepares the echo for this record, and both pieces must then be processed with
    // the same record for the echo to carry over.
    ASSERT_EQ(echo->init_effect(&info), 0);
    // Two pieces: the echo carries over from one to the next.
    std::vector<int16_t> first(300, 0), second(300, 0);
    first[0] = 10000;
    ASSERT_EQ(echo->process_data(first.data(), first.size() * 2, &info), 0);
    ASSERT_EQ(echo->process_data(second.data(), second.size() * 2, &info), 0);
    EXPECT_EQ(first[0], 10000);
    EXPECT_EQ(first[250], 4000) << "defaults: 250 ms, 40 %";
    // Sample 500 of the whole run is sample 200 of the second piece. It is the echo of the echo:
    // 10000 × 40 % = 4000 at 250, then 4000 × 40 % = 1600 at 500.
    EXPECT_EQ(second[500 - 300], 1600);
    EXPECT_EQ(first[1], 0);
    // The sample just before the second echo must still be silent, which catches a delay that is
    // one sample short.
    EXPECT_EQ(second[499 - 300], 0);

    _SampleInfo bad{44100, 3, 2, {}, 0, -1, -1};
    EXPECT_NE(echo->init_effect(&bad), 0) << "3-byte samples are refused";
}

// Runs of many clips, their pieces interleaved as their threads take turns: each record keeps
// its own echo, exactly as if it had been processed alone.
TEST_F(ExampleFilters, EchoKeepsOneStatePerRecordHoweverManyAreInterleaved)
{
    const filter_node* echo = host.FindFilterNode(("Echo" + kEllipsis).c_str());
    ASSERT_NE(echo, nullptr);
    // The delay of 250 samples spans two and a half pieces, so an echo is right only if its state
    // lasts through several calls.
    constexpr int kRuns = 40, kPieces = 6, kPiece = 100;
    // Created at full size and never grown, so each record keeps its address from init_effect to
    // its last piece.
    std::vector<_SampleInfo> records(kRuns, _SampleInfo{1000, 2, 1, {}, kPieces * kPiece, -1, -1});
    std::vector<std::vector<int16_t>> sound(kRuns);
    for (int r = 0; r < kRuns; r++) {
        ASSERT_EQ(echo->init_effect(&records[size_t(r)]), 0);
        // Values run from -3000 to 2999, and each run starts at another point: runs 0, 1 and 6
        // begin with -3000, -1999 and -2994. An echo mixed in from another run would therefore
        // show.
        for (int i = 0; i < kPieces * kPiece; i++)
            sound[size_t(r)].push_back(int16_t((i * 37 + r * 1001) % 6000 - 3000));
    }
    std::vector<std::vector<int16_t>> expected = sound;
    for (auto& y : expected) {
        // Going upwards, y[n - 250] already contains its own echo, so sample 500 also carries a
        // share of sample 0. The first 250 samples stay as they are. The sums stay within 3000 +
        // 1200 + 480 = 4680, so the clamp never acts on this input.
        for (size_t n = 250; n < y.size(); n++) // 250 ms at 1000 Hz mono, 40 % feedback
            y[n] = int16_t(std::clamp(y[n] + y[n - 250] * 40 / 100, -32768, 32767));
    }
    // Pieces on the outside and runs on the inside: between two pieces of one run, the other 39
    // each process one of theirs.
    for (int p = 0; p < kPieces; p++) {
        for (int r = 0; r < kRuns; r++) {
            int16_t* piece = sound[size_t(r)].data() + p * kPiece;
            ASSERT_EQ(echo->process_data(piece, kPiece * 2, &records[size_t(r)]), 0);
        }
    }
    for (int r = 0; r < kRuns; r++)
        EXPECT_EQ(sound[size_t(r)], expected[size_t(r)]) << "run " << r;
}

// A looper standing in for the document window: it keeps what the configuration window sends.
class Target : public BLooper {
public:
    Target() : BLooper("target") {}
    // Runs on the target's own thread while the test waits, so received is guarded by the mutex.
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard lock(mutex);
        received.push_back(*message);
        changed.notify_all();
    }
    // Counts everything received since the start, not just new messages. More than count also ends
    // the wait, so the test checks the exact number itself.
    bool WaitForCount(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return received.size() >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<BMessage> received;
};

BPoint centre_of(BWindow* window, const char* name)
{
    window->Lock();
    BView* view = window->FindView(name);
    // ASSERT_NE cannot be used in a function that returns a value; EXPECT_NE also goes on to the
    // Unlock below.
    EXPECT_NE(view, nullptr) << name;
    BRect frame = view != nullptr ? view->ConvertToScreen(view->Bounds()) : BRect();
    window->Unlock();
    // Turns the screen position into one relative to the window: a button centred at (150, 100) on
    // screen in a window at (100, 50) gives (50, 50).
    return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2) -
           window->Frame().LeftTop();
}

TEST_F(ExampleFilters, EchoWindowSendsPreviewApplyAndCancelWithItsId)
{
    const std::string name = "Echo" + kEllipsis;
    const filter_node* echo = host.FindFilterNode(name.c_str());
    ASSERT_NE(echo, nullptr);
    // On the heap because Quit at the end deletes it.
    auto* target = new Target;
    target->Run();

    ASSERT_EQ(host.OpenFilterWindow(name.c_str(), target, nullptr), B_OK);
    // A copy of the messenger, which can still be asked whether its window exists after the window
    // has closed.
    const BMessenger messenger = echo->config_window;
    BLooper* looper = nullptr;
    // LockTarget leaves the window locked, and the Unlock below releases it. The lock keeps the
    // window from going away while its pointer is fetched.
    ASSERT_TRUE(messenger.LockTarget());
    messenger.Target(&looper);
    auto* window = static_cast<BWindow*>(looper);
    window->Unlock();
    ASSERT_EQ(headless_sync(window), B_OK);

    // A new delay typed into its field is taken with the next button.
    window->Lock();
    static_cast<BTextControl*>(window->FindView("delay"))->SetText("100");
    window->Unlock();
    headless_click(window, centre_of(window, "preview"));
    headless_click(window, centre_of(window, "apply"));
    // Both messages must be in before Cancel is clicked, which fixes the order checked below.
    ASSERT_TRUE(target->WaitForCount(2));
    headless_click(window, centre_of(window, "cancel"));
    ASSERT_TRUE(target->WaitForCount(3));
    // The window closes on its own thread, so this polls every millisecond, up to 10000 times,
    // rather than checking once.
    for (int i = 0; i < 10000 && messenger.IsValid(); i++)
        snooze(1000);
    EXPECT_FALSE(messenger.IsValid()) << "Cancel closes the window";

    {
        // The target's loop is still running, so the list is read under its mutex.
        std::lock_guard lock(target->mutex);
        ASSERT_EQ(target->received.size(), 3u);
        const uint32 codes[] = {SOUND_FILTER_PREVIEW, SOUND_FILTER_APPLY, SOUND_FILTER_CANCEL};
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(target->received[i].what, codes[i]);
            int32 id = -1;
            EXPECT_EQ(target->received[i].FindInt32(SOUND_FILTER_ID_FIELD, &id), B_OK);
            // The id is the filter's image, which tells the receiver whose window sent the
            // message.
            EXPECT_EQ(id, echo->image);
        }
    }
    // The numbers are spelled out because the comparisons above would follow a changed constant
    // and still pass.
    EXPECT_EQ(SOUND_FILTER_APPLY, 0x6170706cu);
    EXPECT_EQ(SOUND_FILTER_PREVIEW, 0x70727677u);
    EXPECT_EQ(SOUND_FILTER_CANCEL, 0x636e636cu);

    // The typed delay is in use: an impulse now comes back after 100 samples at 1000 Hz.
    _SampleInfo info{1000, 2, 1, {}, 300, -1, -1};
    // The effect is set up after the window has closed, so the typed delay must outlast it: 100 ms
    // at 1000 Hz is 100 samples, and 40 % of 10000 is 4000.
    ASSERT_EQ(echo->init_effect(&info), 0);
    std::vector<int16_t> piece(300, 0);
    piece[0] = 10000;
    echo->process_data(piece.data(), piece.size() * 2, &info);
    EXPECT_EQ(piece[100], 4000);

    // Quit must be called with the looper locked, and the pointer is dead afterwards.
    target->Lock();
    target->Quit();
}

} // namespace
