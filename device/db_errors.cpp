// Database error texts and the rollback and close after an error.
#include "device/db_errors.h"

#include <wx/wxsqlite3.h>
// After the wrapper, which declares names the library defines as macros.
#include <sqlite3.h>

// The mask folds an extended code into its primary one: 266 is shown as "10:", and -1 as "255:".
wxString DbErrorText(int code, const wxString& message) {
    return wxString::Format("%d:", code & 0xFF) + message;
}

wxString DbErrorText(const wxSQLite3Exception& e) {
    return DbErrorText(e.GetErrorCode(), DbLibraryText(e));
}

// Cuts after the first "]: ", so a later one in the text survives: in "SQLITE_BUSY[5]: database is
// locked" it is found at 13 and the text is taken from 16. A message without it is returned whole.
wxString DbLibraryText(const wxSQLite3Exception& e) {
    const wxString message = e.GetMessage();
    const int at = message.Find(wxS("]: "));
    return at == wxNOT_FOUND ? message : message.Mid(static_cast<size_t>(at) + 3);
}

wxString DbFailureCause(int code) {
    // The wrapper keeps the low byte of the program's own -1.
    if (code == -1 || (code & 0xFF) == 0xFF) return wxS("версия базы данных не поддерживается");
    // Extended codes share the low byte of their primary code, so 266 is handled as SQLITE_IOERR
    // (10).
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return wxS("база данных открыта другой программой");
        case SQLITE_NOTADB:
            return wxS("файл не является базой данных");
        case SQLITE_CORRUPT:
            return wxS("файл базы данных повреждён");
        case SQLITE_CANTOPEN:
            return wxS("файл не открывается");
        case SQLITE_READONLY:
            return wxS("нет прав на запись в файл");
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return wxS("нет доступа к файлу");
        case SQLITE_FULL:
            return wxS("нет места на диске");
        case SQLITE_IOERR:
            return wxS("ошибка чтения или записи файла");
        case SQLITE_TOOBIG:
            return wxS("файл слишком велик");
        // DBThread::FailureTexts tests for this empty string and then leaves the cause out.
        default:
            return wxString();
    }
}

void RollbackAndClose(wxSQLite3Database& db) {
    try {
        if (db.IsOpen()) {
            // Autocommit is off only inside a transaction. SQLite may already have rolled back by
            // itself after some errors, and a second rollback would throw and skip the Close.
            if (!db.GetAutoCommit()) db.Rollback();
            db.Close();
        }
    } catch (const wxSQLite3Exception&) {
    }
}
