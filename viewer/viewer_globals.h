// Program-wide state of the viewer, alive from start to exit.
#pragma once

#include <wx/string.h>

extern int panelHandle;             // main panel
extern char LGraphPath[2048];       // program folder, ending in a separator
extern char FiePathWithName[2048];  // path chosen in the open dialog
extern char Qel500Serial[64];       // serial of the loaded database
extern int DbType;                  // 0 log database, 1 registration database

// Appends a line to the main panel's status box.
void AppendStatus(const wxString& text);
