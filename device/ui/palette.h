// The colours qelcenter's pages, editors and export windows share: header and value cells
// (also the backgrounds and the strips of the drawn indicators) and the phase headings.
#pragma once

#include <wx/colour.h>

namespace qel {

extern const wxColour kHeaderColour;     // name and header cells, chart and bar strips
extern const wxColour kValueColour;      // value cells, editor and chart backgrounds
extern const wxColour kPhaseColours[3];  // the texts of the phase A, B, C headings

}  // namespace qel
