// The updater's 8-bit text: file names and TFTP error texts travel as one byte per character.
#pragma once

#include <wx/string.h>

#include <string>

namespace qelupd {

// Converts text to the 8-bit code page (Windows-1251, the device's own): characters below 128
// are copied, any other becomes its code-page byte or '?' when the code page has none.
std::string ToCodePage8(const wxString& text);

// Bytes of the 8-bit code page back into text; a byte without a character becomes '?'.
wxString FromCodePage8(const char* bytes, size_t len);
inline wxString FromCodePage8(const std::string& bytes) {
    return FromCodePage8(bytes.data(), bytes.size());
}

}  // namespace qelupd
