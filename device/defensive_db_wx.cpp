// The defensive opening of a database through the wxSQLite3 wrapper, and the system's reason
// behind a connection's failure.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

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

// The system's refusal of the last file SQLite could not open in this thread. SQLite tries a
// file it could not open for writing once more read-only and keeps only the retry's errno
// (ENOENT for a journal not made yet), and a connection whose open failed is gone before it
// can be asked: the open call itself is where the reason is still known.
struct Refusal {
    std::string path;
    int err = 0;
    bool forWriting = false;
};
thread_local Refusal t_refused;
// The refusal behind this thread's last OpenDefensive whose open failed (0 when it opened).
thread_local int t_openFailed = 0;

using OpenCall = int (*)(const char*, int, int);
OpenCall g_open = nullptr;

int OpenKeepingRefusal(const char* path, int flags, int mode) {
    const int fd = g_open(path, flags, mode);
    if (fd >= 0) return fd;
    const int err = errno;
    const bool forWriting = (flags & O_ACCMODE) != O_RDONLY;
    const bool retry = !forWriting && t_refused.forWriting && t_refused.path == path;
    if (!retry) t_refused = Refusal{path, err, forWriting};
    errno = err;
    return fd;
}

// Once, at the first OpenDefensive: the unix VFS's own open call, wrapped.
void KeepOpenRefusals() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall) return;
        g_open = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
        if (g_open)
            vfs->xSetSystemCall(vfs, "open",
                                reinterpret_cast<sqlite3_syscall_ptr>(&OpenKeepingRefusal));
    });
}

}  // namespace

void OpenDefensive(wxSQLite3Database& db, const wxString& path, int flags) {
    KeepOpenRefusals();
    t_refused = Refusal();
    t_openFailed = 0;
    try {
        db.Open(path, wxEmptyString, flags);
    } catch (const wxSQLite3Exception&) {
        t_openFailed = t_refused.err;
        throw;
    }
    const int rc = MakeDefensive(Handle::Of(db));
    if (rc == SQLITE_OK) return;
    db.Close();
    throw wxSQLite3Exception(rc, wxS("the database cannot be opened with its safety settings"));
}

int LastSystemError(wxSQLite3Database& db) {
    if (!db.IsOpen()) return t_openFailed;
    sqlite3* h = Handle::Of(db);
    const int code = sqlite3_extended_errcode(h) & 0xFF;
    // A write that met a full disk: SQLite answers SQLITE_FULL and drops the ENOSPC it saw.
    if (code == SQLITE_FULL) return ENOSPC;
    int err = 0;
    if (sqlite3_file_control(h, "main", SQLITE_FCNTL_LAST_ERRNO, &err) == SQLITE_OK && err)
        return err;
    // A file of this connection that did not open (a journal), or its database opened read-only
    // since it did not open for writing: the system's first refusal.
    const char* name = sqlite3_db_filename(h, "main");
    const size_t n = name ? std::strlen(name) : 0;
    const bool ours = n && t_refused.path.compare(0, n, name) == 0 &&
                      (t_refused.path.size() == n || t_refused.path[n] == '-');
    if ((code == SQLITE_CANTOPEN || code == SQLITE_READONLY) && t_refused.err && ours)
        return t_refused.err;
    return sqlite3_system_errno(h);
}
