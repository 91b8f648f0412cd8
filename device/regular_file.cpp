// The regular-file rule for names in a user's folder (plain POSIX calls: the viewer compiles this
// file in).
#include "device/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/log.h>

namespace {

// Maps a file's mode to the refusal text; an empty result means accepted. A symbolic link reaches
// here only through lstat and gets the general text.
wxString KindReason(mode_t mode) {
    if (S_ISREG(mode)) return wxString();
    if (S_ISDIR(mode)) return wxS("это папка, а не файл");
    return wxS("это не обычный файл");
}

// Returns 0 once st is filled. With followLinks a link is judged by its target, without it by
// itself.
int Look(const char* name, struct stat* st, bool followLinks) {
    return followLinks ? stat(name, st) : lstat(name, st);
}

}  // namespace

wxString NotRegularFileReason(const wxString& path, bool followLinks) {
    struct stat st;
    const wxCharBuffer name = path.fn_str();
    // A failed look counts as nothing there, so st is never read unfilled.
    if (!name.data() || Look(name, &st, followLinks) != 0) return wxString();
    return KindReason(st.st_mode);
}

wxString NotRegularDatabaseFile(const wxString& dbPath, bool followLinks) {
    // The empty ending puts the database itself first, ahead of its journals.
    for (const char* ending : {"", "-journal", "-wal", "-shm"})
        if (!NotRegularFileReason(dbPath + ending, followLinks).empty()) return dbPath + ending;
    return wxString();
}

wxString DatabaseFilesRefusal(const wxString& dbPath) {
    const wxString name = NotRegularDatabaseFile(dbPath);
    return name.empty() ? name : name + wxS(": ") + NotRegularFileReason(name);
}

int OpenRegularFileForReading(const wxString& path, wxString* why, bool followLinks) {
    const wxCharBuffer name = path.fn_str();
    struct stat st;
    // A device is not even opened (an open can act on it); the descriptor's own look closes the
    // gap in which the name could change.
    wxString reason = !name.data()                        ? wxSysErrorMsgStr(EINVAL)
                      : Look(name, &st, followLinks) == 0 ? KindReason(st.st_mode)
                                                          : wxString();
    // Stands when no system call failed: the name did not convert or the kind is wrong.
    int err = EINVAL;
    // O_NONBLOCK lets the open of a FIFO without a writer return at once; O_NOFOLLOW makes it fail
    // on a link that appeared after the look.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    const int fd = reason.empty() ? open(name, flags) : -1;
    // A missing file passes the first look with no reason, so its errno comes from open here.
    if (reason.empty() && (fd < 0 || fstat(fd, &st) != 0)) {
        err = errno;
        reason = wxSysErrorMsgStr(err);
    }
    if (reason.empty()) reason = KindReason(st.st_mode);
    if (!reason.empty()) {
        if (fd >= 0) close(fd);
        if (why) *why = reason;
        // Set last, because close and the string work may change errno.
        errno = err;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool SameFileAt(int fd, const wxString& path) {
    struct stat a, b;
    // Inode numbers are unique only within one device, so both are compared.
    return fd >= 0 && fstat(fd, &a) == 0 && lstat(path.fn_str(), &b) == 0 && a.st_ino == b.st_ino &&
           a.st_dev == b.st_dev;
}
