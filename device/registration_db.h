// Registration database qel<serial>.db: schema and version check, the text of one record's
// insert statements, and the transaction that writes them.
#pragma once

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class wxSQLite3Database;

constexpr int kRegDbVersionMajor = 1;
constexpr int kRegDbVersionMinor = 1;

// Opens the file read-write (created when missing), creates the tables and indexes of a new
// file, and refuses another major version. Any failure is a wxSQLite3Exception (the version
// check raises one with code -1). Another program's lock is waited for a second at most, here
// and by every later statement on db. Returns the Rec_id of the next record.
int OpenRegistrationDb(wxSQLite3Database& db, const wxString& path);

// Executes the statements of one record in one exclusive transaction; throws on failure.
void WriteRegistrationRecord(wxSQLite3Database& db, const wxArrayString& statements);

// "%Y-%m-%d %H:%M:%S" in local time; empty for an invalid date-time.
wxString FormatRegistrationTime(const wxDateTime& t);

// A value as "%g" would print it in the C locale, whatever the program's locale is
// (a decimal comma would split one value into two columns).
wxString FormatRegistrationValue(double v);

// One insert statement of table Qel for a family with the given tag and values. An empty
// device-time text (the device clock did not make a date) is stored as NULL.
wxString MakeRegistrationInsert(int recId, const wxString& tag, const wxString& pcTime,
                                const wxString& deviceTime, const std::vector<double>& values);

// Local date-time of the six clock words (seconds, minutes, hours, day, month 1-12, year);
// invalid when they do not make a valid calendar date and time of day.
wxDateTime DeviceClockFromWords(const uint16_t* words);

// "qel" + serial + ".db", with the serial made safe for a file name: path separators,
// control characters, characters no file system takes and runs of dots become '_'.
wxString MakeRegistrationDbName(const wxString& serial);
