// Filters from the window's "Filters" menu, with the example add-on "Half volume" (no
// configuration window), applied to the sound file of the active track's clip.

#include "tests/tracks/tempdir.h"
#include "tests/tracks/tools.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "app/filterhost.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/storage/Entry.h"
#include "platform/support/Autolock.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(WindowFilters, FilterWithoutConfigurationIsAppliedAtOnce)
{
    FilterHost host;
    host.LoadFilters(std::getenv("DOLMETS_TEST_FILTERS"));
    ASSERT_NE(host.FindFilterNode("Half volume"), nullptr);
    TempDir dir;
    const std::string path = dir.Path("loud.wav");
    ASSERT_TRUE(write_sound_file(path, make_samples(50000, 2, [](int32, int32 c) {
                                     return int16(c == 0 ? 1000 : -1000);
                                 }), 2));

    DolmetsWindowLinks links;
    links.filters = &host;
    auto* window = new DolmetsWindow(520, 350, 0, nullptr, links);
    int32 index = -1;
    {
        BAutolock lock(window);
        BEntry entry(path.c_str());
        window->AddTrack(&entry);
        window->GetTrackView(0)->Lane()->ActivateDolmet(0);
        BMenu* menu = window->MenuNamed("Filters");
        for (int32 i = 0; i < menu->CountItems(); i++) {
            if (std::string(menu->ItemAt(i)->Label()) == "Half volume")
                index = i;
        }
    }
    ASSERT_GE(index, 0);
    BMessage chosen(MSG_FILTER_CHOSEN);
    chosen.AddInt32(kFieldIndex, index);
    window->PostMessage(&chosen);
    // The filter thread writes the result back into the file of a clip streamed from it.
    EXPECT_TRUE(wait_until([&] {
        const std::vector<int32> samples = sox_samples(path, 2);
        return samples.size() == 100000 && samples.front() == 500 && samples.back() == -500;
    }));
    window->Lock();
    window->Quit();
}
