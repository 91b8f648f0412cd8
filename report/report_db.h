// The database job every report statistic and the appendix share: open read-write (created
// when missing, no key), one exclusive transaction, rollback and close on an error, whose
// "code:message" box is captioned "Message".
#pragma once

#include <functional>

#include <wx/string.h>

class wxDateTime;
class wxSQLite3Database;

// Runs work inside the transaction (and `before`, when given, between the opening and the
// transaction); false after a database error (the box was shown).
bool RunReportDbJob(const wxString& dbPath, const std::function<void(wxSQLite3Database&)>& work,
                    const std::function<void(wxSQLite3Database&)>& before = nullptr);

// The box text of a database error: low 8 bits of the code, ":", the message.
wxString ReportDbErrorText(int code, const wxString& message);

// A date-time as the log tables store it: "%Y-%m-%d %H:%M:%S" local.
wxString ReportSqlTime(const wxDateTime& t);
