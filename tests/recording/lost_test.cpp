// The input going away during a recording: the file input's file is removed while it plays,
// as a device is unplugged. The recording ends by itself, keeping everything that came, with
// its header patched, and the record window says so.

#include "app/codes.h"
#include "platform/app/Application.h"
#include "platform/interface/Alert.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/PictureButton.h"
#include "platform/support/Autolock.h"
#include "platform/support/ByteOrder.h"
#include "recording/recorder.h"
#include "recording/recview.h"
#include "recording/recwindow.h"
#include "tests/recording/support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

namespace {

// A copy of the input file of this process alone, which the test may remove.
std::string private_input;

class PrivateInputEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        private_input = test_directory() + "/input.wav";
        ASSERT_EQ(run("cp '" + input_file(44100, 2) + "' '" + private_input + "'"), 0);
        setenv("DOLMETS_AUDIO_IN", ("file:" + private_input).c_str(), 1);
    }
};

[[maybe_unused]] const auto* environment =
    ::testing::AddGlobalTestEnvironment(new PrivateInputEnvironment);

bool eventually(const std::function<bool()>& done)
{
    for (int32 k = 0; k < 2000; ++k) {
        if (done())
            return true;
        snooze(10000);
    }
    return false;
}

BAlert* shown_alert()
{
    for (int32 w = 0; w < count_windows(); ++w)
        if (auto* alert = dynamic_cast<BAlert*>(window_at(w)))
            return alert;
    return nullptr;
}

TEST(InputLost, AFileRecordingEndsKeepingWhatCameAndSaysSo)
{
    BApplication be("application/x-vnd.dolmets-lost-test"); // keeps the list of windows
    auto* app = new MessageSink;
    auto* window = new RecWindow(300, 250, BMessenger(app));
    ASSERT_EQ(headless_sync(window), B_OK);
    const std::string dir = test_directory();
    const std::string path = dir + "/take.aiff";
    BMessage chosen(MSG_RECORD_FILE_CHOSEN);
    const entry_ref folder(dir.substr(0, dir.rfind('/')), dir.substr(dir.rfind('/') + 1));
    chosen.AddRef(kFieldDirectory, &folder);
    chosen.AddString(kFieldName, "take.aiff");
    window->PostMessage(&chosen);
    ASSERT_EQ(headless_sync(window), B_OK);
    headless_click(window, BPoint(14, 161 + 20)); // the file record button

    ASSERT_TRUE(eventually([&] {
        BAutolock lock(window);
        return window->GetRecorder()->Written() >= 2 * 88200;
    }));
    ASSERT_EQ(unlink(private_input.c_str()), 0);

    BAlert* alert = nullptr;
    ASSERT_TRUE(eventually([&] {
        alert = shown_alert();
        return alert != nullptr && alert->Thread() >= 0 && headless_sync(alert) == B_OK;
    }));
    {
        BAutolock lock(alert);
        EXPECT_EQ(std::string(alert->Text()),
                  "The input was lost during the recording.\nThe recording was stopped; the "
                  "sound recorded until then is kept. It is in the file\n" +
                      path + "\n");
    }
    headless_key(alert, "\n");
    {
        BAutolock lock(window);
        EXPECT_FALSE(window->RecordActive());
        EXPECT_EQ(window->View()->FileRecordButton()->Value(), 0);
        window->GetRecorder()->WaitForSaveThread();
    }

    // Everything that came is in the file, and its header says so.
    const std::vector<uint8> bytes = read_file(path);
    ASSERT_GT(bytes.size(), 54u + 2 * 88200u);
    const uint32 data = uint32(bytes.size() - 54);
    EXPECT_EQ(read_be32(&bytes[4]), data + 46);
    EXPECT_EQ(read_be32(&bytes[42]), data + 8);
    const std::vector<int16> samples = sox_samples(path);
    EXPECT_EQ(samples.size(), data / 2);
    EXPECT_GE(input_offset(samples), 0);

    BMessenger messenger(window);
    headless_close(window);
    ASSERT_TRUE(app->WaitFor(MSG_WINDOW_CLOSED));
    for (int32 k = 0; k < 2000 && messenger.IsValid(); ++k)
        snooze(10000);
    app->Stop();
}

} // namespace
