// The database work of the two export settings dialogs: what a log database holds per log
// table, and the bounds and offered parameters of a registration database.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

#include "export/export_settings.h"

// Reads the serial and, for each of QelLog0..7, the span, the tags of the newest record (each
// Len bounded to the 50 value columns) and the number of records into the eight records: 0; 1 on
// a database error (*error = code & 0xFF, ":", message). A missing file is an error and is not
// created.
int ReadLogDbInfo(ExportSettings* eight, wxString* error);

// Reads the first and last Date_QEL and the highest Rec_id of table Qel, then offers every
// non-service family of the catalogue, none chosen: 0; 1 on a database error as above.
int ReadRegDbBounds(ExportSettings* job, wxString* error);

// "%d-%m-%Y %H:%M:%S" in local time; the placeholder "##-##-## ##:##:##" for an invalid time.
wxString FormatExportTime(const wxDateTime& t);
// from, a line break, " до ", to.
wxString ExportPeriodText(const wxDateTime& from, const wxDateTime& to);

// A stored Date_QEL as a local time; invalid when the text reads as no date.
wxDateTime ReadSqlDateTime(const wxString& text);
