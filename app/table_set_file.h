// Table settings files table_set.xml and table_set_db.xml: a parameter selection (one entry
// per family row) and its interval in timer ticks.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

constexpr int32_t kMinTableInterval = 1;
constexpr int32_t kMaxTableInterval = 86400;

// Writes the file whole (an old file is replaced only by a complete new one).
// true when it was written, else false with the system's reason in *error.
bool WriteTableSetFile(const wxString& path, const std::vector<int32_t>& selection,
                       int32_t interval, wxString* error = nullptr);

// Reads a file into selection (entries it does not hold keep their values) and interval.
// 0 when everything was read; 1 when the file cannot be read, is not a table settings file,
// or an attribute is missing or not a number (what was read stays stored). An interval
// outside 1..86400 is an error and leaves interval as it was.
int ReadTableSetFile(const wxString& path, std::vector<int32_t>& selection, int32_t& interval);
