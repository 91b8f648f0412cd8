// Small pictures of the full profile editor (XPM, embedded): the back arrow of its map and
// detector pages and the window-and-pencil picture of the detector page's buttons.
#pragma once

extern const char* const back_arrow_xpm[];
extern const char* const edit_pencil_xpm[];
