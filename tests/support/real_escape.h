// A real Escape key through the display server, into a window shown on it: the keyboard's way
// out of a dialog, as a user presses it. GUI tests only.
#pragma once

#include <chrono>
#include <functional>

#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "support/test_support.h"

namespace qeltest {

// Whether the keyboard is in the window w (w or one of its children has the focus).
inline bool HasKeyboard(wxWindow* w) {
    const wxWindow* f = wxWindow::FindFocus();
    return f && (f == w || w->IsDescendant(const_cast<wxWindow*>(f)));
}

struct EscapeResult {
    bool focused = false;  // the window had the keyboard when the key went
    bool closed = false;   // the window was gone or hidden before the deadline
};

// Gives w the keyboard (without a window manager it goes where the pointer is), presses Escape
// and waits until gone() says the window is gone; 5 s at most.
inline EscapeResult PressEscapeIn(wxWindow* w, const std::function<bool()>& gone) {
    EscapeResult r;
    wxUIActionSimulator sim;
    sim.MouseMove(w->ClientToScreen(wxPoint(1, 1)));
    r.focused = PumpUntil([&] { return HasKeyboard(w); });
    sim.Char(WXK_ESCAPE);
    r.closed = PumpUntil(gone, std::chrono::seconds(5));
    return r;
}

}  // namespace qeltest
