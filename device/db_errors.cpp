// Database error texts and the rollback and close after an error.
#include "device/db_errors.h"

#include <wx/wxsqlite3.h>

wxString DbErrorText(int code, const wxString& message) {
    return wxString::Format("%d:", code & 0xFF) + message;
}

wxString DbErrorText(const wxSQLite3Exception& e) {
    return DbErrorText(e.GetErrorCode(), e.GetMessage());
}

void RollbackAndClose(wxSQLite3Database& db) {
    try {
        if (db.IsOpen()) {
            if (!db.GetAutoCommit()) db.Rollback();
            db.Close();
        }
    } catch (const wxSQLite3Exception&) {
    }
}
