// The 1103 tag names a report template may use, in dictionary order.
#pragma once

#include <vector>

#include <wx/string.h>

extern const std::vector<wxString> kReportTagNames;
