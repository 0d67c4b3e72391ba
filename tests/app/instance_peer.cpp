// A program for the single-instance tests: it claims the link like dolmets does. As the
// primary it prints "ready", then each path it is handed ("ref <path>", or "new window" for a
// hand-over without files), and ends after the first hand-over. Otherwise it prints
// "handed over" or "failed".

#include "app/codes.h"
#include "app/instancelink.h"
#include "platform/app/Application.h"
#include "platform/app/AppDefs.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"

#include <cstdio>

namespace {

class PeerApp : public BApplication {
public:
    PeerApp() : BApplication("application/x-vnd.dolmets-instance-peer") {}

    void RefsReceived(BMessage* message) override
    {
        entry_ref ref;
        for (int32 i = 0; message->FindRef(kFieldRefs, i, &ref) == B_OK; i++)
            std::printf("ref %s\n", ref.FullPath().c_str());
        std::fflush(stdout);
        PostMessage(B_QUIT_REQUESTED);
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == MSG_NEW_WINDOW) {
            std::printf("new window\n");
            std::fflush(stdout);
            PostMessage(B_QUIT_REQUESTED);
            return;
        }
        BApplication::MessageReceived(message);
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++)
        paths.emplace_back(BPath(argv[i]).Path());
    InstanceLink link;
    switch (link.Claim(paths)) {
    case InstanceLink::Role::kHandedOver:
        std::printf("handed over\n");
        return 0;
    case InstanceLink::Role::kFailed:
        std::printf("failed\n");
        return 2;
    case InstanceLink::Role::kPrimary:
        break;
    }
    PeerApp app;
    if (link.Listen(BMessenger(&app)) != B_OK)
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    app.Run();
    return 0;
}
