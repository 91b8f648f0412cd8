// Small pictures of the configuration dialogs (XPM, embedded).
#pragma once

extern const char* const add_arrow_xpm[];
