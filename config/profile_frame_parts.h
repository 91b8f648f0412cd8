// Pieces the pages of the full profile editor share: the header colour, the enlarged font,
// decimal texts and coloured labels.
#pragma once

#include <cstdint>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

class wxStaticText;
class wxWindow;

extern const wxColour kHeader;

wxFont Scaled(const wxFont& f);

wxString Decimal(uint64_t v);

// A label on a colour, in a font.
wxStaticText* Label(wxWindow* parent, const wxString& text, const wxColour& back,
                    const wxFont& font, long style = 0);
