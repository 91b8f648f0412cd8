// Side pictures of the report wizard (XPM): the wizard's own, 80 x 400, and one per page,
// 80 x 405, the page's document framed.
#pragma once

extern const char* const rep_wizard_xpm[];
extern const char* const rep_page1_xpm[];
extern const char* const rep_page2_xpm[];
extern const char* const rep_page3_xpm[];
extern const char* const rep_page4_xpm[];
extern const char* const rep_page5_xpm[];
