// The start-up and about alerts.

#include "app/codes.h"
#include "platform/app/AppDefs.h"
#include "tests/app/apptest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Whole-string comparisons: each line break, and the final newline of both texts, counts as much
// as the wording.
TEST(Alerts, TextsAreTheProgramsOwn)
{
    EXPECT_STREQ(Dolmets::kStartupText,
                 "Dolmets v0.4.1 (Dec 12 1999) for BeOS x86 R4.5\n"
                 "Copyright (c) 1999 the Dolmets developers\n"
                 "\n"
                 "This is a prototype of the multitrack-player\n"
                 "which lacks an editor, undo-function, filters,\n"
                 "speed etc. Drag & drop audiofiles on the window\n"
                 "to create new tracks, or drop 'em inside a track.\n");
    EXPECT_STREQ(Dolmets::kAboutText,
                 "Dolmets v0.4.1 (Dec 12 1999) for BeOS x86 R4.5\n"
                 "a multitrack audio editor/player/recorder\n"
                 "\n"
                 "Copyright (c) 1999 the Dolmets developers\n"
                 "Contact: see the README for where to report problems\n");
}

// The second alert is requested only once the first is up, and the last condition needs both at
// the same moment. An application that waited for the first answer would never meet it.
TEST(Alerts, StartUpShowsHaveFunAndAboutShowsSupaDupaWithoutWaiting)
{
    AppRun run;
    ASSERT_TRUE(run.WaitUntil([](Dolmets& app) {
        return alert_buttons(app) == std::vector<std::string>{"Have fun"};
    }));
    run.Post(B_ABOUT_REQUESTED);
    // The application thread was not held by the first alert: it shows the second one.
    EXPECT_TRUE(run.WaitUntil([](Dolmets& app) {
        // Sorted because the order in which the alerts are listed is no part of the promise; "Have
        // fun" sorts before "SupaDupa".
        std::vector<std::string> buttons = alert_buttons(app);
        std::sort(buttons.begin(), buttons.end());
        return buttons == std::vector<std::string>{"Have fun", "SupaDupa"};
    }));
}

TEST(Alerts, OpenAlertsDoNotKeepTheApplicationFromQuitting)
{
    AppRun run;
    // The alert must be open before the quit is posted, or the test could pass without an alert
    // ever having been in the way.
    ASSERT_TRUE(run.WaitUntil([](Dolmets& app) { return alert_buttons(app).size() == 1; }));
    run.Post(MSG_QUIT_ALL);
    EXPECT_TRUE(run.WaitEnded());
}

} // namespace
