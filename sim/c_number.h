// The simulator's numbers in option and fault texts: read with a point whatever the locale of
// the process it runs in (tests run it in-process under ru_RU.UTF-8 too).
#pragma once

#include <locale.h>

#include <cstdlib>

namespace qelsim {

inline double CStrtod(const char* text, char** end) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text, end, c);
}

}  // namespace qelsim
