// The application with the full document window, for the end-to-end test under a real X
// display: the same application object and window as the program, without the single-instance
// link (the test starts exactly one).

#include "app/dolmets.h"
#include "window/window.h"

int main(int argc, char** argv)
{
    BApplication::SetArgs(argc, argv);
    auto* app = new Dolmets(DolmetsWindowFactory{make_dolmets_window, nullptr});
    app->Run();
    delete app;
    return 0;
}
