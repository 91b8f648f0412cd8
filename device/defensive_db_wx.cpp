// The defensive opening of a database through the wxSQLite3 wrapper.
#include <wx/wxsqlite3.h>
// After the wrapper, whose own declarations it would otherwise meet first.
#include <sqlite3.h>

#include "device/defensive_db.h"

namespace {

// The wrapper keeps its connection handle to its subclasses.
struct Handle : wxSQLite3Database {
    static sqlite3* Of(wxSQLite3Database& db) {
        return static_cast<sqlite3*>((db.*(&Handle::GetDatabaseHandle))());
    }
};

}  // namespace

void OpenDefensive(wxSQLite3Database& db, const wxString& path, int flags) {
    db.Open(path, wxEmptyString, flags);
    const int rc = MakeDefensive(Handle::Of(db));
    if (rc == SQLITE_OK) return;
    db.Close();
    throw wxSQLite3Exception(rc, wxS("the database cannot be opened with its safety settings"));
}

int LastSystemError(wxSQLite3Database& db) {
    if (!db.IsOpen()) return 0;
    int err = 0;
    if (sqlite3_file_control(Handle::Of(db), "main", SQLITE_FCNTL_LAST_ERRNO, &err) == SQLITE_OK &&
        err)
        return err;
    return db.GetSystemErrorCode();
}
