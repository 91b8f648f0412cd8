// The time-stamp pattern that qelcenter's help names ("DDMMYYYYTHHmmSS"), read as a date format,
// so that a test can parse a read-out's file name by what the help says.
#pragma once

#include <utility>

#include <wx/string.h>

namespace qeltest {

inline wxString PatternAsFormat(wxString pattern) {
    for (const auto& [field, spec] : {std::pair<const char*, const char*>{"YYYY", "%Y"},
                                      {"DD", "%d"},
                                      {"MM", "%m"},
                                      {"HH", "%H"},
                                      {"mm", "%M"},
                                      {"SS", "%S"}})
        pattern.Replace(field, spec);
    return pattern;
}

}  // namespace qeltest
