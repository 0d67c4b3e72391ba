#pragma once
// The program's application with its real windows, for tests of takes: one document window,
// the audio drivers a test names, the takes in a data folder of its own.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "app/dolmets.h"
#include "clip/dolmet.h"
#include "platform/kernel/OS.h"
#include "playback/player.h"
#include "recording/recwindow.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/projectfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

constexpr int32 kArrangementFrames = 3 * 44100;
// The arrangement's one clip: every frame tells which it is.
inline int16 arrangement_sample(int32 f, int32 c) { return int16((f * 7 + c) % 30000 + 1); }

// The application with a document window and the chosen audio drivers, in a folder of its
// own.
class TakeProgram {
public:
    // audio_out empty: the file driver into card.wav of the folder.
    TakeProgram(const std::string& audio_in, std::string audio_out = "")
    {
        output = dir.Path("card.wav");
        data = dir.Path("data");
        if (audio_out.empty())
            audio_out = "file:" + output;
        setenv("DOLMETS_AUDIO_OUT", audio_out.c_str(), 1);
        setenv("DOLMETS_AUDIO_IN", audio_in.c_str(), 1);
        data_before = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        // Settings of its own: tests of one program run at the same time.
        config_before = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", dir.Path("config").c_str(), 1);
        char program[] = "dolmets";
        char* argv[] = {program, nullptr};
        BApplication::SetArgs(1, argv);
        app = new Dolmets(DolmetsWindowFactory{make_dolmets_window, make_rec_window, is_project});
        thread = std::thread([this] {
            app->Run();
            ended = true;
        });
        EXPECT_TRUE(wait_until([&] {
            if (app->LockWithTimeout(100000) != B_OK)
                return false;
            const window_node* node = app->FirstWindowNode();
            window = node != nullptr ? dynamic_cast<DolmetsWindow*>(node->window) : nullptr;
            app->Unlock();
            return window != nullptr;
        }));
    }

    ~TakeProgram()
    {
        Locked([&] { window->ConfirmQuit(); });
        app->PostMessage(MSG_QUIT_ALL);
        EXPECT_TRUE(wait_until([&] { return ended.load(); }));
        if (!ended)
            app->PostMessage(B_QUIT_REQUESTED);
        thread.join();
        BApplication::SetArgs(0, nullptr);
        delete app;
        setenv("DOLMETS_AUDIO_OUT", "null", 1);
        setenv("DOLMETS_AUDIO_IN", "null", 1);
        setenv("XDG_DATA_HOME", data_before.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_before.c_str(), 1);
    }

    void Locked(const std::function<void()>& fn) const
    {
        ASSERT_TRUE(BMessenger(window).LockTarget());
        fn();
        window->Unlock();
    }

    // One track holding the arrangement's clip at 0 (kArrangementFrames of sample(frame,
    // channel)), and the active track's insert point or range.
    void Arrange(float start, float end,
                 const std::function<int16(int32, int32)>& sample = arrangement_sample)
    {
        Locked([&] {
            TrackView* track = window->AddTrackView();
            add_memory_clip(track, make_samples(kArrangementFrames, 2, sample), 2);
            window->CalcTotalTime();
            track->SetRange(start, end);
        });
    }

    // "Record here", seconds of playing, then the stop: answers the take's clip start, or -1
    // when no take came back.
    float RecordFor(bigtime_t duration, uint32 start_command = MSG_RECORD_HERE)
    {
        int32 tracks_before = 0;
        Locked([&] { tracks_before = window->CountTrackViews(); });
        BMessenger(window).SendMessage(start_command);
        EXPECT_TRUE(wait_until([&] {
            bool playing = false;
            Locked([&] { playing = window->TakeRunning() && window->Player()->IsPlaying(); });
            return playing;
        }));
        snooze(duration);
        BMessenger(window).SendMessage(MSG_STOP);
        float start = -1;
        bool came = wait_until([&] {
            bool done = false;
            Locked([&] {
                done = !window->TakeRunning() && window->CountTrackViews() == tracks_before + 1;
                if (done) {
                    SampleView* lane = window->GetTrackView(tracks_before)->Lane();
                    start = lane->CountDolmets() == 1 ? lane->DolmetAt(0)->GetSampleStart() : -2;
                }
            });
            return done;
        });
        EXPECT_TRUE(came) << StatusText();
        return start;
    }

    std::string StatusText() const
    {
        std::string text;
        Locked([&] { text = window->StatusText(); });
        return text;
    }

    std::string Take(int32 n) const
    {
        return data + "/dolmets/takes/Take " + std::to_string(n) + ".aiff";
    }

    TempDir dir;
    std::string output, data, data_before, config_before;
    Dolmets* app = nullptr;
    DolmetsWindow* window = nullptr;
    std::thread thread;
    std::atomic<bool> ended{false};
};

