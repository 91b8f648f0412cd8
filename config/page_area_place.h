// Where the main window's editors stand: over the page area, where the caller put them.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// Undoes the first move of window away from pos (GTK centres a new dialog on its parent when
// no window manager places it). Call before the window is shown.
void KeepAtPlace(wxTopLevelWindow* window, const wxPoint& pos);
