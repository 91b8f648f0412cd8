// The updater's 8-bit text conversions.
#include "updater/code_page.h"

#include <wx/strconv.h>

namespace qelupd {

namespace {
// The locale's charset here is UTF-8, which has no one-byte form for Cyrillic letters; the
// device reads names one byte per letter, so the Russian 8-bit code page is used throughout.
wxCSConv& Conv() {
    static wxCSConv conv(wxFONTENCODING_CP1251);
    return conv;
}
}  // namespace

std::string ToCodePage8(const wxString& text) {
    std::string out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        wxUniChar c = *it;
        if (c.GetValue() < 128) {
            out.push_back(static_cast<char>(c.GetValue()));
            continue;
        }
        wchar_t w[2] = {static_cast<wchar_t>(c.GetValue()), 0};
        char b[8];
        size_t n = Conv().FromWChar(b, sizeof b, w, 1);
        if (n == 1 && b[0] != 0)
            out.push_back(b[0]);
        else
            out.push_back('?');
    }
    return out;
}

wxString FromCodePage8(const char* bytes, size_t len) {
    wxString out;
    out.reserve(len);
    for (size_t i = 0; i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 128) {
            out += wxUniChar(b);
            continue;
        }
        wchar_t w[4];
        size_t n = Conv().ToWChar(w, 4, reinterpret_cast<const char*>(&b), 1);
        if (n != wxCONV_FAILED && n >= 1 && w[0] != 0)
            out += wxUniChar(static_cast<wxUniChar::value_type>(w[0]));
        else
            out += '?';
    }
    return out;
}

}  // namespace qelupd
