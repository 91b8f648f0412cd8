// The defensive opening of a database through the wxSQLite3 wrapper, and the system's reason
// behind a connection's failure.
#include <fcntl.h>

#include <algorithm>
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

// The system's last refusal of a call on a file of SQLite's in this thread: SQLite's own
// record of it is lost or wrong by the time the failure comes out. It drops the errno of a
// journal it closes on the way out (the system errno it keeps is that of whatever call came
// last), and tries a file it could not open for writing once more read-only, keeping only the
// retry's errno (ENOENT for a journal not made yet); a connection whose open failed is gone
// before it can be asked. The call itself is where the reason is still known. Each statement
// starts without one: a refusal that SQLite got past, or an earlier statement's, is no reason of
// a later failure.
struct Failure {
    std::string path;
    int err = 0;
    bool openForWriting = false;
};
thread_local Failure t_failed;
// The refusal behind this thread's last OpenDefensive whose open failed (0 when it opened).
thread_local int t_openFailed = 0;

void Keep(const char* path, int err, bool openForWriting = false) {
    if (path && err) t_failed = Failure{path, err, openForWriting};
}

using OpenCall = int (*)(const char*, int, int);
using UnlinkCall = int (*)(const char*);
OpenCall g_open = nullptr;
UnlinkCall g_unlink = nullptr;
sqlite3_vfs* g_unix = nullptr;

int OpenKeepingRefusal(const char* path, int flags, int mode) {
    const int fd = g_open(path, flags, mode);
    if (fd >= 0) return fd;
    const int err = errno;
    const bool forWriting = (flags & O_ACCMODE) != O_RDONLY;
    const bool retry = !forWriting && t_failed.openForWriting && t_failed.path == path;
    if (!retry) Keep(path, err, forWriting);
    errno = err;
    return fd;
}

int UnlinkKeepingRefusal(const char* path) {
    const int rc = g_unlink(path);
    const int err = errno;
    // A file that is not there SQLite takes as removed.
    if (rc != 0 && err != ENOENT) Keep(path, err);
    errno = err;
    return rc;
}

// A file of SQLite's: the unix VFS's own file behind it, whose errno of a failed call (a sync, a
// write, a lock) is kept at the call.
struct KeptFile {
    sqlite3_file base;
    sqlite3_file* real;
    const char* path;  // SQLite keeps the name until the file is closed
    int readOnlyErr;   // the refusal of its open for writing, after which it opened read-only
};

KeptFile* Kept(sqlite3_file* f) { return reinterpret_cast<KeptFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Kept(f)->real; }

// The unix VFS records the errno of these failures in the file; a short read is none.
int Keeping(sqlite3_file* f, int rc) {
    if ((rc & 0xFF) != SQLITE_IOERR || rc == SQLITE_IOERR_SHORT_READ || rc == SQLITE_IOERR_NOMEM)
        return rc;
    int err = 0;
    sqlite3_file* real = Real(f);
    if (real->pMethods->xFileControl(real, SQLITE_FCNTL_LAST_ERRNO, &err) == SQLITE_OK)
        Keep(Kept(f)->path, err);
    return rc;
}

int FileClose(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int FileRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    return Keeping(f, Real(f)->pMethods->xRead(Real(f), buf, n, at));
}
int FileWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    return Keeping(f, Real(f)->pMethods->xWrite(Real(f), buf, n, at));
}
int FileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return Keeping(f, Real(f)->pMethods->xTruncate(Real(f), size));
}
int FileSync(sqlite3_file* f, int flags) {
    return Keeping(f, Real(f)->pMethods->xSync(Real(f), flags));
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Keeping(f, Real(f)->pMethods->xFileSize(Real(f), size));
}
int FileLock(sqlite3_file* f, int level) {
    return Keeping(f, Real(f)->pMethods->xLock(Real(f), level));
}
int FileUnlock(sqlite3_file* f, int level) {
    return Keeping(f, Real(f)->pMethods->xUnlock(Real(f), level));
}
int FileCheckReservedLock(sqlite3_file* f, int* out) {
    return Keeping(f, Real(f)->pMethods->xCheckReservedLock(Real(f), out));
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int FileSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int FileDeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
// The shared memory and the mapping record no errno of the file's.
int FileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int FileShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void FileShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int FileShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int FileFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), at, n, out);
}
int FileUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return Real(f)->pMethods->xUnfetch(Real(f), at, p);
}

// The methods of a file, of the version of the file behind it (1 to 3): SQLite asks a file of
// an earlier version for no shared memory or mapping.
constexpr sqlite3_io_methods FileMethods(int version) {
    return {version,
            FileClose,
            FileRead,
            FileWrite,
            FileTruncate,
            FileSync,
            FileSize,
            FileLock,
            FileUnlock,
            FileCheckReservedLock,
            FileControl,
            FileSectorSize,
            FileDeviceCharacteristics,
            FileShmMap,
            FileShmLock,
            FileShmBarrier,
            FileShmUnmap,
            FileFetch,
            FileUnfetch};
}
const sqlite3_io_methods kFileMethods[] = {FileMethods(1), FileMethods(2), FileMethods(3)};

int OpenFile(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    KeptFile* file = Kept(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->path = name;
    file->real->pMethods = nullptr;
    file->readOnlyErr = 0;
    int opened = 0;
    const int rc = g_unix->xOpen(g_unix, name, file->real, flags, &opened);
    if (outFlags) *outFlags = opened;
    // Retried read-only: the refusal just kept is why every write to the file fails from now on.
    const bool retried =
        (flags & SQLITE_OPEN_READWRITE) != 0 && (opened & SQLITE_OPEN_READONLY) != 0;
    if (rc == SQLITE_OK && retried && name && t_failed.openForWriting && t_failed.path == name)
        file->readOnlyErr = t_failed.err;
    // A file the unix VFS leaves methods to is closed through them, even after a failure.
    const sqlite3_io_methods* real = file->real->pMethods;
    file->base.pMethods =
        real ? &kFileMethods[std::min(std::max(real->iVersion, 1), 3) - 1] : nullptr;
    return rc;
}

// Once, at the first OpenDefensive: the unix VFS's own open and unlink calls wrapped, and a VFS
// over it the default, whose files keep the errno of their failed calls.
void KeepFailures() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall) return;
        g_open = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
        if (g_open)
            vfs->xSetSystemCall(vfs, "open",
                                reinterpret_cast<sqlite3_syscall_ptr>(&OpenKeepingRefusal));
        g_unlink = reinterpret_cast<UnlinkCall>(vfs->xGetSystemCall(vfs, "unlink"));
        if (g_unlink)
            vfs->xSetSystemCall(vfs, "unlink",
                                reinterpret_cast<sqlite3_syscall_ptr>(&UnlinkKeepingRefusal));
        g_unix = vfs;
        static sqlite3_vfs kept = *vfs;
        kept.szOsFile = static_cast<int>(sizeof(KeptFile)) + vfs->szOsFile;
        kept.zName = "qel-kept";
        kept.xOpen = OpenFile;
        kept.pNext = nullptr;
        sqlite3_vfs_register(&kept, 1);
    });
}

// At the start of each statement of a connection: the refusals kept so far were not its own.
// SQLite calls it again at each trigger a statement runs, with a comment ("-- TRIGGER ...") for
// its text: that is still the statement's own run, whose refusals stay.
int StatementStarts(unsigned, void*, void*, void* text) {
    const char* sql = static_cast<const char*>(text);
    if (t_failed.err && !(sql && sql[0] == '-' && sql[1] == '-')) t_failed = Failure();
    return 0;
}

// The refusal that left a file of the connection (the database, its journal) read-only.
int ReadOnlyReason(sqlite3* h) {
    for (const int op : {SQLITE_FCNTL_FILE_POINTER, SQLITE_FCNTL_JOURNAL_POINTER}) {
        sqlite3_file* f = nullptr;
        if (sqlite3_file_control(h, "main", op, &f) != SQLITE_OK || !f) continue;
        for (const sqlite3_io_methods& m : kFileMethods)
            if (f->pMethods == &m && Kept(f)->readOnlyErr) return Kept(f)->readOnlyErr;
    }
    return 0;
}

}  // namespace

void OpenDefensive(wxSQLite3Database& db, const wxString& path, int flags) {
    KeepFailures();
    t_failed = Failure();
    t_openFailed = 0;
    try {
        db.Open(path, wxEmptyString, flags);
    } catch (const wxSQLite3Exception&) {
        t_openFailed = t_failed.err;
        throw;
    }
    sqlite3* h = Handle::Of(db);
    const int rc = MakeDefensive(h);
    if (rc == SQLITE_OK) {
        sqlite3_trace_v2(h, SQLITE_TRACE_STMT, StatementStarts, nullptr);
        // What the open got past is no failure's reason; a file left read-only keeps its own.
        t_failed = Failure();
        return;
    }
    db.Close();
    throw wxSQLite3Exception(rc, wxS("the database cannot be opened with its safety settings"));
}

int LastSystemError(wxSQLite3Database& db) {
    if (!db.IsOpen()) return t_openFailed;
    sqlite3* h = Handle::Of(db);
    const int extended = sqlite3_extended_errcode(h);
    const int code = extended & 0xFF;
    // A write that met a full disk: SQLite answers SQLITE_FULL and drops the ENOSPC it saw.
    if (code == SQLITE_FULL) return ENOSPC;
    // A failed call on a file of this connection: the database or one of its journals.
    const char* name = sqlite3_db_filename(h, "main");
    const size_t n = name ? std::strlen(name) : 0;
    const bool ours = n && t_failed.path.compare(0, n, name) == 0 &&
                      (t_failed.path.size() == n || t_failed.path[n] == '-');
    const bool system = code == SQLITE_IOERR || code == SQLITE_CANTOPEN || code == SQLITE_READONLY;
    if (system && t_failed.err && ours) return t_failed.err;
    if (code == SQLITE_READONLY) return ReadOnlyReason(h);
    // SQLite takes the errno at these failures only; at any other it still holds an earlier one.
    const bool taken =
        (code == SQLITE_IOERR && extended != SQLITE_IOERR_NOMEM) || code == SQLITE_CANTOPEN;
    return taken ? sqlite3_system_errno(h) : 0;
}
