// Program-wide state of the viewer.
#include "viewer/viewer_globals.h"

#include "viewer/panel_defs.h"
#include "viewer/ui/panel_ui.h"

// Holds the state the viewer's parts share; AppendStatus drops its text while panelHandle is not
// positive.
int panelHandle = 0;
char LGraphPath[2048] = "";
char FiePathWithName[2048] = "";
char Qel500Serial[64] = "";
int DbType = 0;

void AppendStatus(const wxString& text) {
    if (panelHandle > 0) SetCtrlVal(panelHandle, kMainStatus, text);
}
