// Where the main window's editors stand: over the page area, where the caller put them, and
// as large as their pages need within the work area.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

// Undoes the first move of window away from the page area's place on the screen (GTK centres
// a new dialog on its parent when no window manager places it). Call before the window is
// shown.
void KeepAtPlace(wxTopLevelWindow* window, const wxWindow* pageArea);

// Grows a shown editor by grow (no way shrinks), as far as the work area allows; where that
// stops it one way, by the scroll bar's room of bars (vertical bar's width, horizontal bar's
// height) more the other way. The editor keeps its place unless that would take it out of the
// work area; no other window changes.
void GrowInWorkArea(wxTopLevelWindow* editor, wxSize grow, const wxSize& bars);
