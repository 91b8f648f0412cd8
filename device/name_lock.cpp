// The lock of a name, on a file beside it.
#include "device/name_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/log.h>

#include "device/regular_file.h"

NameLock::State NameLock::TryLock(wxString* error) {
    if (m_fd >= 0) return Held;
    // The file that had the name may go with its last holder between the open and the lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        errno = 0;
        const int fd =
            open(m_file.fn_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int err = fd < 0 && errno ? errno : EINVAL;
            if (fd >= 0) close(fd);
            if (!error) return Failed;
            if (err == ELOOP || err == EINVAL) *error = NotRegularFileReason(m_file, false);
            if (error->empty()) *error = wxSysErrorMsgStr(static_cast<unsigned long>(err));
            return Failed;
        }
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) {
            close(fd);
            return Busy;
        }
        if (SameFileAt(fd, m_file)) {
            m_fd = fd;
            return Held;
        }
        close(fd);
    }
    return Busy;
}

NameLock::~NameLock() {
    if (m_fd < 0) return;
    struct stat st;
    if (SameFileAt(m_fd, m_file) && fstat(m_fd, &st) == 0 && st.st_uid == geteuid())
        unlink(m_file.fn_str());
    close(m_fd);
}
