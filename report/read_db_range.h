// The period and the nominal voltage a log database holds, for the report's file page.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

// First and last QelLog3 record and QelParams' Udin; false after a database error, whose text
// went to a "Message" box. Both times start as now.
bool ReadDbRange(const wxString& dbPath, wxDateTime* first, wxDateTime* last, int* nominal);
