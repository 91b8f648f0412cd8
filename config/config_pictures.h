// Small pictures of the configuration dialogs (XPM, embedded).
#pragma once

extern const char* const add_arrow_xpm[];
// 48 x 48: the device with a gear, on the three mode buttons.
extern const char* const mode_button_xpm[];
