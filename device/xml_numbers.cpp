// Number grammar shared by the settings and profile file readers.
#include "device/xml_numbers.h"

#include <wx/string.h>

namespace {

// Splits "  -123" into sign and magnitude; false when the text is not exactly one integer
// or the magnitude exceeds limit.
bool ParseMagnitude(const wxString& text, uint64_t limit, bool* negative, uint64_t* magnitude) {
    auto it = text.begin();
    while (it != text.end() &&
           (*it == ' ' || *it == '\t' || *it == '\n' || *it == '\r' || *it == '\v' || *it == '\f'))
        ++it;
    *negative = false;
    if (it != text.end() && (*it == '+' || *it == '-')) {
        *negative = *it == '-';
        ++it;
    }
    if (it == text.end()) return false;
    uint64_t v = 0;
    for (; it != text.end(); ++it) {
        wxUniChar c = *it;
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c.GetValue() - '0');
        if (v > limit) return false;
    }
    *magnitude = v;
    return true;
}

}  // namespace

bool ParseSigned32(const wxString& text, int32_t* out) {
    bool neg = false;
    uint64_t mag = 0;
    if (!ParseMagnitude(text, 2147483648ull, &neg, &mag)) return false;
    if (!neg && mag > 2147483647ull) return false;
    *out = neg ? int32_t(-int64_t(mag)) : int32_t(mag);
    return true;
}

bool ParseUnsigned32(const wxString& text, uint32_t* out) {
    bool neg = false;
    uint64_t mag = 0;
    if (!ParseMagnitude(text, 4294967295ull, &neg, &mag)) return false;
    *out = neg ? uint32_t(0u - uint32_t(mag)) : uint32_t(mag);
    return true;
}
