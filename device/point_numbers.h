// Numbers that leave or enter the programs (files, databases, documents, device values):
// printed and read with a point whatever the locale of the process or of the thread.
// The viewer compiles this file in as its own copy.
#pragma once

#include <cstdarg>
#include <string>

#include <wx/string.h>

// printf in the C locale.
std::string PointPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string PointVPrintf(const char* format, va_list args);
// The same as a wxString (the format is UTF-8).
wxString PointFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%g" and "%.*f" exactly as printf prints them in the C locale, without its cost.
std::string PointG(double v);
std::string PointFixed(double v, int decimals);

// The C locale for the calling thread while it lives, for a library that prints numbers with
// the locale in force (the XLSX writer). Other threads keep theirs.
class PointLocaleScope {
  public:
    PointLocaleScope();
    ~PointLocaleScope();
    PointLocaleScope(const PointLocaleScope&) = delete;
    PointLocaleScope& operator=(const PointLocaleScope&) = delete;

  private:
    void* m_old;
};

// strtod in the C locale: the leading number of text; *end (when given) points past it.
double PointStrtod(const char* text, char** end = nullptr);
