// Number grammar of the settings and profile files: the whole text is one base-10 integer
// (leading white space and a sign allowed, nothing after the digits).
#pragma once

#include <cstdint>

class wxString;

// Signed 32-bit range; the value is returned as its 32-bit pattern.
bool ParseSigned32(const wxString& text, int32_t* out);
// Magnitude within the unsigned 32-bit range; a minus sign gives the two's complement.
bool ParseUnsigned32(const wxString& text, uint32_t* out);
