// The database job every report statistic and the appendix share: open read-write (never
// created: a report reads an existing log database), one exclusive transaction, rollback and
// close on an error, whose "code:message" box is captioned "Message".
#pragma once

#include <functional>

#include <wx/string.h>

class wxDateTime;
class wxSQLite3Database;
struct ReportContext;

// Runs work inside the transaction (and `before`, when given, between the opening and the
// transaction); false after a database error (the box was shown). A missing or empty file
// is refused with its own box before anything is opened.
bool RunReportDbJob(const wxString& dbPath, const std::function<void(wxSQLite3Database&)>& work,
                    const std::function<void(wxSQLite3Database&)>& before = nullptr);

// The same over the context's database, for the run: a failed job leaves the dictionary's
// rows as they were before it and is counted in the context's m_dbErrors.
bool RunReportDbJob(ReportContext& context, const std::function<void(wxSQLite3Database&)>& work,
                    const std::function<void(wxSQLite3Database&)>& before = nullptr);

// Why a file cannot be read as a log database: "Ошибка: файл БД не найден" or "Ошибка: файл
// БД пуст" (SQLite would make a new database of either); empty when it can be opened.
wxString ReportDbFileProblem(const wxString& dbPath);

// A date-time as the log tables store it: "%Y-%m-%d %H:%M:%S" local.
wxString ReportSqlTime(const wxDateTime& t);
