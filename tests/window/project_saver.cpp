// Saves one project again and again until it is killed: a headless document window with one
// track of CLIPS clips of SOUND, all moved to second V before save V. Writes "saving" on
// standard output once the first save is done.
//
//   project_saver PROJECT SOUND CLIPS FIRST_V

#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "platform/support/Autolock.h"
#include "clip/dolmet.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/window.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    setenv("DOLMETS_VIDEO", "headless", 1);
    setenv("DOLMETS_AUDIO_OUT", "null", 1);
    const BPath project(argv[1]);
    BPath folder;
    project.GetParent(&folder);
    entry_ref folder_ref;
    BEntry(folder.Path()).GetRef(&folder_ref);
    BEntry sound(argv[2]);
    const int clips = std::atoi(argv[3]);
    int version = std::atoi(argv[4]);

    auto* window = new DolmetsWindow(520, 350, 0, nullptr);
    BAutolock lock(window);
    TrackView* track = window->AddTrackView();
    for (int i = 0; i < clips; i++)
        track->AddDolmet(float(version), &sound);
    window->SaveProject(&folder_ref, project.Leaf());
    std::puts("saving");
    std::fflush(stdout);
    for (;;) {
        version++;
        SampleView* lane = track->Lane();
        for (int32 i = 0; i < lane->CountDolmets(); i++)
            lane->DolmetAt(i)->SetSampleStart(float(version));
        window->SaveProject(nullptr, nullptr);
    }
}
