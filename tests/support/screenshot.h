// Pictures of the screen or of one window for a person to look at, saved only when
// QEL_SCREENSHOT_DIR names a folder (header only: it needs the GUI library).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/window.h>

#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace qeltest {

// Saves the screen as NAME.png in QEL_SCREENSHOT_DIR, or with a window given just its area and a
// margin of 4 pixels. Inside a scripted modal run pass pump = false and give the window a few
// empty steps to draw itself first: pumping here would run the next step too early.
inline void Screenshot(const wxString& name, wxWindow* window = nullptr, bool pump = true) {
    const std::string file = ScreenshotFile(std::string(name.utf8_str()) + ".png");
    if (file.empty()) return;
    if (window) {
        window->Raise();
        window->Update();
    }
    // Only for the pictures: the X server draws what the toolkit queued.
    if (pump) PumpFor(std::chrono::milliseconds(300));
    std::vector<std::string> argv = {"/usr/bin/import", "-window", "root"};
    if (window) {
        const wxRect r = window->GetScreenRect().Inflate(4);
        argv.push_back("-crop");
        argv.push_back(wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y).ToStdString());
    }
    argv.push_back(file);
    RunProgram(argv);
}

}  // namespace qeltest
