// Shared pieces of the full profile editor's pages.
#include "config/profile_frame_parts.h"

#include <wx/stattext.h>

// Turns unsigned numbers into plain decimal digits, with a cast that makes the argument match %llu
// on each platform, and makes static texts coloured and styled in one call.
wxString Decimal(uint64_t v) {
    return wxString::Format("%llu", static_cast<unsigned long long>(v));
}

wxStaticText* Label(wxWindow* parent, const wxString& text, const wxColour& back,
                    const wxFont& font, long style) {
    auto* t = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
    t->SetBackgroundColour(back);
    t->SetFont(font);
    return t;
}
