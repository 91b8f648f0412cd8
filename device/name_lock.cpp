// The lock of a name: a byte range of the folder's lock file.
#include "device/name_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include <wx/filename.h>
#include <wx/log.h>

#include "device/regular_file.h"

NameLock::NameLock(const wxString& path) : m_path(path) {}

NameLock::State NameLock::TryLock(wxString* error) {
    if (m_fd >= 0) return Held;
    const wxFileName name(m_path);
    const wxString file = wxFileName(name.GetPath(), kFolderLockName).GetFullPath();
    errno = 0;
    const int fd =
        open(file.fn_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = fd < 0 && errno ? errno : EINVAL;
        if (fd >= 0) close(fd);
        if (error) {
            wxString why = err == ELOOP || err == EINVAL || err == EISDIR
                               ? NotRegularFileReason(file, false)
                               : wxString();
            if (why.empty()) why = wxSysErrorMsgStr(static_cast<unsigned long>(err));
            *error = file + ": " + why;
        }
        return Failed;
    }
    // A byte per name, far above any size the file reaches (it stays empty).
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : std::string(name.GetFullName().utf8_str()))
        h = (h ^ c) * 1099511628211ull;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(h >> 2);
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES)) {
        close(fd);
        return Busy;
    }
    m_fd = fd;
    return Held;
}

void NameLock::Release() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}
