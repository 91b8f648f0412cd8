// Optional screenshots of report windows: with QEL_SCREENSHOTS set to a folder, the window's
// area of the screen and a margin of 4 pixels are saved there as NAME.png (without it nothing
// happens). Inside a scripted modal run pass pump = false and give the window a few empty
// steps to draw itself first: pumping here would run the next step too early.
#pragma once

#include <chrono>
#include <cstdlib>

#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "support/test_support.h"

namespace qeltest {

inline bool ScreenshotsWanted() { return std::getenv("QEL_SCREENSHOTS") != nullptr; }

inline void Screenshot(wxWindow* w, const char* name, bool pump = true) {
    const char* dir = std::getenv("QEL_SCREENSHOTS");
    if (!dir || !w) return;
    w->Raise();
    w->Update();
    // Only for the pictures: the X server draws what the toolkit queued.
    if (pump) PumpFor(std::chrono::milliseconds(300));
    wxFileName::Mkdir(wxString::FromUTF8(dir), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxRect r = w->GetScreenRect().Inflate(4);
    const wxString cmd = wxString::Format("import -window root -crop %dx%d+%d+%d %s/%s.png",
                                          r.width, r.height, r.x, r.y, dir, name);
    wxExecute(cmd, wxEXEC_BLOCK);
}

}  // namespace qeltest
