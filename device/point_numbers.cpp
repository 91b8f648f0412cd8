// Point-number printing and reading through the C locale, made once and used per thread.
#include "device/point_numbers.h"

#include <locale.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints and reads numbers in the C locale, whatever locale the process or thread has. The
// printf-style functions end in PointVPrintf, which switches the calling thread to one shared
// locale object for the length of the call. PointG and PointFixed use std::to_chars, which ignores
// locales, and PointStrtod hands the shared object to strtod_l. That object is made on first use
// and never freed.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// uselocale changes only the calling thread, so a worker can print while the UI runs.
class CLocaleScope {
  public:
    CLocaleScope() : m_old(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t m_old;
};

}  // namespace

// Scopes must end on the thread that began them, the innermost first, since each puts back the
// locale it found.
PointLocaleScope::PointLocaleScope() : m_old(uselocale(CLocale())) {}

PointLocaleScope::~PointLocaleScope() { uselocale(static_cast<locale_t>(m_old)); }

std::string PointVPrintf(const char* format, va_list args) {
    CLocaleScope c;
    char buf[256];
    // Printing uses up a va_list, so the first try takes a copy and args stays fresh for the
    // second.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&s[0], s.size(), format, args);
    s.resize(static_cast<size_t>(n));
    return s;
}

std::string PointPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = PointVPrintf(format, args);
    va_end(args);
    return s;
}

wxString PointFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string s = PointVPrintf(format, args);
    va_end(args);
    return wxString::FromUTF8(s.data(), s.size());
}

std::string PointG(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string PointFixed(double v, int decimals) {
    // A double's fixed form has at most 309 digits before the point.
    char buf[400];
    // With 60 decimals the longest text is 371 characters (sign, 309 digits, point, 60 decimals).
    // A negative count goes to printf, which then prints six decimals.
    if (decimals < 0 || decimals > 60) return PointPrintf("%.*f", decimals, v);
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

double PointStrtod(const char* text, char** end) { return strtod_l(text, end, CLocale()); }
