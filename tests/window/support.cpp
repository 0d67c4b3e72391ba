#include "tests/window/support.h"

#include "clip/dolmet.h"
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/kernel/OS.h"
#include "platform/support/Autolock.h"
#include "tracks/trackview.h"
#include "window/controlview.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

std::vector<int16> make_samples(int32 frames, int32 channels,
                                const std::function<int16(int32, int32)>& sample)
{
    // Widening before the multiplication keeps long clips from overflowing int32.
    std::vector<int16> samples(size_t(frames) * channels);
    for (int32 f = 0; f < frames; f++) {
        for (int32 c = 0; c < channels; c++)
            samples[size_t(f) * channels + c] = sample(f, c);
    }
    return samples;
}

bool write_sound_file(const std::string& path, const std::vector<int16>& samples, int32 channels,
                      int32 rate, int32 bits)
{
    const std::string raw = path + ".in.raw";
    {
        // The inner scope closes the stream, so all bytes are on disk before sox reads the file.
        std::ofstream out(raw, std::ios::binary);
        for (int16 s : samples) {
            // Low byte first, to match sox's -L on any host: -2 becomes 0xFFFE and is written as
            // FE FF.
            const uint16 u = uint16(s);
            out.put(char(u & 0xFF));
            out.put(char(u >> 8));
        }
    }
    // -D turns dithering off, so the samples arrive exactly as given; the quotes let names with
    // spaces through.
    const std::string command = "sox -D -t raw -r " + std::to_string(rate) +
                                " -e signed-integer -b 16 -L -c " + std::to_string(channels) +
                                " '" + raw + "' -b " + std::to_string(bits) + " '" + path +
                                "' 2>/dev/null";
    const bool ok = std::system(command.c_str()) == 0;
    std::remove(raw.c_str());
    return ok;
}

Dolmet* add_memory_clip(TrackView* track, const std::vector<int16>& samples, int32 channels,
                        int32 rate)
{
    const long bytes = long(samples.size() * 2);
    // A heap copy, so the clip does not depend on the caller's vector.
    auto* data = new int8[size_t(bytes)];
    std::memcpy(data, samples.data(), size_t(bytes));
    return track->AddDolmetAtPos(-1, data, bytes, long(samples.size()) / channels, 2,
                                 uint8(channels), rate);
}

std::vector<float> read_float_wav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t kHeader = 58;
    std::vector<float> samples;
    if (bytes.size() < kHeader)
        return samples;
    // Whole floats only: 74 bytes give (74 - 58) / 4 = 4 values, and up to three trailing bytes
    // are dropped.
    samples.resize((bytes.size() - kHeader) / 4);
    std::memcpy(samples.data(), bytes.data() + kHeader, samples.size() * 4);
    return samples;
}

bool wait_until(const std::function<bool()>& condition)
{
    for (int i = 0; i < 5000; i++) {
        if (condition())
            return true;
        snooze(2000);
    }
    // One last look, as the condition may have come true during the final sleep.
    return condition();
}

void MessageLog::Add(const BMessage* message)
{
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(*message);
}

// Takes no lock itself: All does, and the mutex is not recursive.
int32 MessageLog::Count(uint32 what) const { return int32(All(what).size()); }

std::vector<BMessage> MessageLog::All(uint32 what) const
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<BMessage> found;
    for (const BMessage& m : messages) {
        if (m.what == what)
            found.push_back(m);
    }
    return found;
}

void MessageLog::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    messages.clear();
}

AppProbe::AppProbe() : BLooper("app probe") {}

void AppProbe::MessageReceived(BMessage* message) { log.Add(message); }

namespace {

DolmetsWindowLinks links_to(AppProbe* app, FilterHost* filters)
{
    DolmetsWindowLinks links;
    links.filters = filters;
    links.application = BMessenger(app);
    links.show = false; // ProbeWindow shows itself once it is complete
    return links;
}

} // namespace

ProbeWindow::ProbeWindow(int32 id, BEntry* entry, AppProbe* app, FilterHost* filters)
    : DolmetsWindow(520, 350, id, entry, links_to(app, filters))
{
    // By now the base and the log are constructed, so messages arriving once the window runs have
    // a log to go into.
    Show();
}

void ProbeWindow::MessageReceived(BMessage* message)
{
    // Logged before it is handled, so a message seen in the log may not have taken effect yet;
    // Sync first when checking its result.
    log.Add(message);
    DolmetsWindow::MessageReceived(message);
}

WindowRun::WindowRun(int32 id, BEntry* entry, FilterHost* filters) : app(new AppProbe)
{
    app->Run();
    window = new ProbeWindow(id, entry, app, filters);
    messenger = BMessenger(window);
    Sync();
}

WindowRun::~WindowRun()
{
    // Through its address: the test may have closed the window already.
    if (messenger.LockTarget()) {
        window->ConfirmQuit();
        window->Quit();
    }
    if (app->Lock())
        app->Quit();
}

void WindowRun::Sync() const { headless_sync(window); }

void WindowRun::Locked(const std::function<void()>& fn) const
{
    // The window handles no messages while fn runs, so fn must not wait for it to do so.
    BAutolock lock(window);
    fn();
}

void WindowRun::Post(uint32 what) const { window->PostMessage(what); }

void WindowRun::Post(BMessage* message) const { window->PostMessage(message); }

BPoint WindowRun::Screen(BPoint window_point) const
{
    BAutolock lock(window);
    // Frame is in screen coordinates: with the window at (100, 50), point (11, 15) becomes (111,
    // 65).
    const BRect frame = window->Frame();
    return BPoint(window_point.x + frame.left, window_point.y + frame.top);
}

BPoint WindowRun::Button(float left) const
{
    BAutolock lock(window);
    const BRect panel = window->Controls()->Frame();
    // A point inside the button: left 40 with the panel's top at 300 gives (51, 315).
    return BPoint(left + 11, panel.top + 15);
}

bool answer_alert(const std::string& text_start, int32 index, AlertSeen* seen)
{
    // Alerts delete themselves once answered: each one is reached through its messenger and
    // looked at while locked.
    BMessenger alert_messenger;
    const bool shown = wait_until([&] {
        // Each poll starts with an invalid messenger, which also serves as the "not found yet"
        // mark.
        alert_messenger = BMessenger();
        for (int32 i = 0; be_app != nullptr && i < be_app->CountWindowLoopers(); i++) {
            const BMessenger messenger = be_app->WindowMessengerAt(i);
            if (!messenger.LockTarget())
                continue;
            BLooper* looper = nullptr;
            messenger.Target(&looper);
            // Null for windows that are not alerts. The rfind from position 0 accepts only a
            // prefix: "Save" matches "Save changes?" but not "Please Save".
            auto* alert = dynamic_cast<BAlert*>(looper);
            // Running (shown) first: an alert still being made is not complete yet.
            if (alert != nullptr && alert->Thread() >= 0 &&
                std::string(alert->Text()).rfind(text_start, 0) == 0)
                alert_messenger = messenger;
            looper->Unlock();
            if (alert_messenger.IsValid())
                break;
        }
        return alert_messenger.IsValid();
    });
    BLooper* looper = nullptr;
    if (!shown || !alert_messenger.LockTarget())
        return false;
    alert_messenger.Target(&looper);
    auto* alert = static_cast<BAlert*>(looper);
    // Released so that the alert can work through its messages during the sync; locking again
    // afterwards fails if it has closed meanwhile.
    looper->Unlock();
    if (headless_sync(alert) != B_OK || !alert_messenger.LockTarget())
        return false;
    BPoint centre;
    BView* button = alert->FindView(("button" + std::to_string(index)).c_str());
    // Filled before the click, which may delete the alert, and even when the wanted button does
    // not exist.
    if (seen != nullptr) {
        seen->text = alert->Text();
        seen->buttons.clear();
        for (int32 i = 0; i < alert->CountButtons(); i++)
            seen->buttons.emplace_back(alert->ButtonAt(i)->Label());
    }
    if (button != nullptr) {
        const BRect bounds = button->Bounds();
        centre = button->ConvertToScreen(BPoint(bounds.Width() / 2, bounds.Height() / 2));
        // From screen to window coordinates: a centre at (340, 220) in an alert at (300, 150)
        // becomes (40, 70).
        centre -= alert->Frame().LeftTop();
    }
    alert->Unlock();
    return button != nullptr && headless_click(alert, centre) == B_OK;
}
