// The text checks of the picture masks: a text (user input, or an address read from a file)
// against each picture the program uses, and short texts against pictures from the input.
// The matcher ends on every pair, and a text it calls complete stays complete and unchanged
// when checked again. Byte 0: bit 0 auto-fill, bit 1 the picture is the input's (up to the
// first NUL; repeat counts of a small product: the program's own pictures are trusted).
#include "device/picture_mask.h"
#include "fuzz/fuzz_common.h"

#include <cctype>
#include <cstring>

namespace {

// Repeat counts whose product stays small: nested counts multiply the matcher's work, and the
// program's own pictures nest none.
bool SmallCounts(const std::string& p) {
    long product = 1;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == ';') {
            ++i;  // a literal
            continue;
        }
        if (p[i] != '*') continue;
        long n = 0;
        size_t d = 0;
        while (i + 1 + d < p.size() && std::isdigit(static_cast<unsigned char>(p[i + 1 + d])) &&
               n < 100000)
            n = n * 10 + (p[i + 1 + d++] - '0');
        product *= n > 1 ? n : 2;
        if (product > 10000) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool autoFill = data[0] & 1;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    wxString picture;
    if (data[0] & 2) {
        const size_t nul = rest.find('\0');
        if (nul == std::string::npos || nul > 64 || rest.size() - nul > 33) return 0;
        const std::string pic = rest.substr(0, nul);
        if (!SmallCounts(pic)) return 0;
        picture = wxString::FromUTF8(pic.data(), pic.size());
        rest = rest.substr(nul + 1);
    } else {
        picture = (data[0] & 4) ? OctetPicture() : AddressPicture();
    }
    wxString text = wxString::FromUTF8(rest.data(), rest.size());
    PictureMatcher m(picture);
    const bool syntax = m.CheckSyntax();
    const PictureResult r = m.CheckPicture(&text, autoFill);
    QELFUZZ_CHECK(r != Ambiguous && r != IncompleteNoFill);
    if (!syntax) QELFUZZ_CHECK(r == Syntax);
    if (r == Complete) {
        wxString again = text;
        QELFUZZ_CHECK(m.CheckPicture(&again, false) == Complete);
        QELFUZZ_CHECK(again == text);
    }
    return 0;
}
