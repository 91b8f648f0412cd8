// A real Escape key through the display server, into a window shown on it: the keyboard's way
// out of a dialog, as a user presses it. GUI tests only.
#pragma once

#include <chrono>
#include <functional>

#include <wx/dialog.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "support/test_support.h"

namespace qeltest {

// Whether a shown child of w, or one of theirs, can take the focus.
inline bool ChildTakesFocus(const wxWindow* w) {
    for (const wxWindow* c : w->GetChildren())
        if (c->IsShown() && ((c->IsEnabled() && c->AcceptsFocus()) || ChildTakesFocus(c)))
            return true;
    return false;
}

// Where w stands on the screen. A top-level window's own position is a screen position already:
// asking the toolkit for one before the window manager has let it on the screen (under load it
// may still hold it back) only earns a debug line.
inline wxRect ScreenRectOf(const wxWindow* w) {
    return w->IsTopLevel() ? w->GetRect() : w->GetScreenRect();
}

// Whether the keyboard is in the window w (w or one of its children has the focus). A window
// with nothing to focus (a progress box) takes the keys where the pointer is in it.
inline bool HasKeyboard(wxWindow* w) {
    const wxWindow* f = wxWindow::FindFocus();
    if (!ChildTakesFocus(w))
        return (!f || f == w) && ScreenRectOf(w).Contains(wxGetMousePosition());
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
    const wxRect at = ScreenRectOf(w);
    sim.MouseMove(at.GetPosition() + wxSize(at.width / 2, at.height / 2));
    r.focused = PumpUntil([&] { return HasKeyboard(w); });
    sim.Char(WXK_ESCAPE);
    r.closed = PumpUntil(gone, std::chrono::seconds(5));
    return r;
}

// Runs open, which shows d modal and returns once it ends, and presses Escape in d as soon as
// d is on the screen. A key lost on the way ends d with lost, as a failure rather than a hang.
inline EscapeResult EscapeOutOfModal(wxDialog* d, const std::function<void()>& open, int lost) {
    EscapeResult r;
    d->CallAfter([d, lost, &r] {
        if (PumpUntil([d] { return d->IsShownOnScreen(); }))
            r = PressEscapeIn(d, [d] { return !d->IsShown(); });
        if (!r.closed && d->IsModal()) d->EndModal(lost);
    });
    open();
    // A dialog that ended before its turn keeps no call to a finished run.
    d->DeletePendingEvents();
    return r;
}

}  // namespace qeltest
