// Shared by the viewer's benchmarks that go through its windows: a GUI application on the
// display, started under a virtual X server of its own when there is none.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>

namespace qelbench {

class GuiBenchApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};

// Without a display this program runs itself again under xvfb-run (only returns when that
// cannot start); then the GUI application is started. false when it could not be.
inline bool StartGuiApp(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !std::getenv("QEL_BENCH_XVFB")) {
        setenv("QEL_BENCH_XVFB", "1", 1);
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = 0;
            std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                       const_cast<char*>("-s"),
                                       const_cast<char*>("-screen 0 1366x768x24"), exe};
            for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
            args.push_back(nullptr);
            execvp("xvfb-run", args.data());
        }
        std::fprintf(stderr, "no display, and xvfb-run did not start\n");
        return false;
    }
    wxApp::SetInstance(new GuiBenchApp);
    if (!wxEntryStart(argc, argv)) return false;
    return wxTheApp && wxTheApp->CallOnInit();
}

}  // namespace qelbench
