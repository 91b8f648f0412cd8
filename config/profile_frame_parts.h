// Pieces the pages of the full profile editor share: decimal texts and coloured labels.
#pragma once

#include <cstdint>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include "device/ui/font_scale.h"
#include "device/ui/palette.h"

class wxStaticText;
class wxWindow;

wxString Decimal(uint64_t v);

// A label on a colour, in a font.
wxStaticText* Label(wxWindow* parent, const wxString& text, const wxColour& back,
                    const wxFont& font, long style = 0);
