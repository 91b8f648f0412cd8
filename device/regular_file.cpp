// The regular-file rule for names in a user's folder (plain POSIX calls: the viewer compiles this
// file in).
#include "device/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/log.h>

namespace {

wxString KindReason(mode_t mode) {
    if (S_ISREG(mode)) return wxString();
    if (S_ISDIR(mode)) return wxS("это папка, а не файл");
    return wxS("это не обычный файл");
}

}  // namespace

wxString NotRegularFileReason(const wxString& path) {
    struct stat st;
    const wxCharBuffer name = path.fn_str();
    if (!name.data() || stat(name, &st) != 0) return wxString();
    return KindReason(st.st_mode);
}

wxString DatabaseFilesRefusal(const wxString& dbPath) {
    for (const char* ending : {"", "-journal", "-wal", "-shm"}) {
        const wxString name = dbPath + ending;
        const wxString why = NotRegularFileReason(name);
        if (!why.empty()) return name + wxS(": ") + why;
    }
    return wxString();
}

int OpenRegularFileForReading(const wxString& path, wxString* why) {
    const wxCharBuffer name = path.fn_str();
    if (!name.data()) {
        if (why) *why = wxSysErrorMsgStr(EINVAL);
        return -1;
    }
    // A device is not even opened (an open can act on it); the descriptor's own look closes the
    // gap in which the name could change.
    struct stat st;
    const wxString early = stat(name, &st) == 0 ? KindReason(st.st_mode) : wxString();
    const int fd = early.empty() ? open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    wxString reason = early;
    if (fd < 0 && reason.empty()) reason = wxSysErrorMsgStr(errno);
    if (fd >= 0 && fstat(fd, &st) != 0) reason = wxSysErrorMsgStr(errno);
    if (fd >= 0 && reason.empty()) reason = KindReason(st.st_mode);
    if (!reason.empty()) {
        if (fd >= 0) close(fd);
        if (why) *why = reason;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
