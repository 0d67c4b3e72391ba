/*
 * Starts the application under test on its own thread and gives tests a way in from outside:
 * messages are posted to its loop, and its state is polled under its lock. The registry and alert
 * helpers read application state without locking it, so they belong inside a WaitUntil() condition
 * or between Lock() and Unlock().
 */
#include "tests/app/apptest.h"

#include "app/codes.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Button.h"
#include "tests/app/testrecordwindow.h"

AppRun::AppRun(std::vector<std::string> args) : args_(std::move(args))
{
    static char program[] = "dolmets";
    argv_.push_back(program);
    // The pointers lead into args_, a member, so they stay valid for the whole run; the closing
    // null is not counted in SetArgs().
    for (std::string& arg : args_)
        argv_.push_back(arg.data());
    argv_.push_back(nullptr);
    BApplication::SetArgs(int(argv_.size() - 1), argv_.data());
    app = new Dolmets(DolmetsWindowFactory{make_basic_document_window, TestRecordWindow::make});
    thread_ = std::thread([this] {
        app->Run();
        ended_ = true;
    });
}

AppRun::~AppRun()
{
    if (!ended_)
        Post(MSG_QUIT_ALL);
    // The thread uses the application until Run() returns, so it is joined before the delete.
    thread_.join();
    BApplication::SetArgs(0, nullptr);
    delete app;
}

bool AppRun::WaitUntil(const std::function<bool(Dolmets&)>& condition)
{
    for (int i = 0; i < 10000; i++) {
        if (app->Lock()) {
            const bool met = condition(*app);
            app->Unlock();
            if (met)
                return true;
        }
        snooze(1000);
    }
    return false;
}

bool AppRun::WaitEnded()
{
    for (int i = 0; i < 10000 && !ended_; i++)
        snooze(1000);
    return ended_;
}

status_t AppRun::Post(uint32 what) { return app->PostMessage(what); }

status_t AppRun::Post(BMessage* message) { return app->PostMessage(message); }

std::vector<NodeView> registry(Dolmets& app)
{
    std::vector<NodeView> nodes;
    for (const window_node* node = app.FirstWindowNode(); node != nullptr; node = node->next) {
        NodeView view{node->id, node->window != nullptr, -1, {}};
        // A window that cannot be locked is still listed as open, but with -1 tracks.
        if (node->window != nullptr && node->messenger.LockTarget()) {
            // The cast holds because the factory given to the application makes no other kind of
            // document window.
            auto* window = static_cast<BasicDocumentWindow*>(node->window);
            view.tracks = window->CountTrackViews();
            view.files = window->Tracks();
            window->Unlock();
        }
        nodes.push_back(view);
    }
    return nodes;
}

BasicDocumentWindow* window_with_id(Dolmets& app, int32 id)
{
    for (const window_node* node = app.FirstWindowNode(); node != nullptr; node = node->next) {
        if (node->id == id && node->window != nullptr)
            return static_cast<BasicDocumentWindow*>(node->window);
    }
    return nullptr;
}

std::vector<std::string> alert_buttons(Dolmets& app)
{
    std::vector<std::string> labels;
    for (int32 i = 0; i < app.CountWindowLoopers(); i++) {
        auto* alert = dynamic_cast<BAlert*>(app.WindowLooperAt(i));
        // A locked alert cannot close while its button is read.
        if (alert == nullptr || !alert->Lock())
            continue;
        if (alert->CountButtons() > 0)
            labels.emplace_back(alert->ButtonAt(0)->Label());
        alert->Unlock();
    }
    return labels;
}
