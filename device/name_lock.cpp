// The program's folder of read-out files, the one definition of a read-out's set, and the lock
// of a name: a byte range of the folder's lock file.
#include "device/name_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <wx/filename.h>
#include <wx/log.h>

#include "device/whole_file.h"

namespace {

constexpr long kWaveFiles = 65535;

wxString Reason(int err) { return wxSysErrorMsgStr(static_cast<unsigned long>(err)); }

// K of a waveform file from its digits: decimal without leading zeros, below kWaveFiles; -1 else.
long WaveIndex(const wxString& digits) {
    unsigned long k = 0;
    if (!digits.ToULong(&k) || k >= kWaveFiles || digits != wxString::Format("%lu", k)) return -1;
    return static_cast<long>(k);
}

// Others may write the program's folder only where they may write the work folder around it
// as freely (a file system that ignores modes, a partition mounted umask=000): there the folder
// adds no risk of its own.
bool OpenAsTheWorkFolder(const struct stat& mine, const struct stat& work) {
    const bool sticky = work.st_mode & S_ISVTX;
    const bool others = (work.st_mode & S_IWOTH) && !sticky;
    const bool group =
        others || ((work.st_mode & S_IWGRP) && !sticky && work.st_gid == mine.st_gid);
    return (!(mine.st_mode & S_IWOTH) || others) && (!(mine.st_mode & S_IWGRP) || group);
}

}  // namespace

wxString ReadoutFolder(const wxString& workFolder, bool create, wxString* error) {
    const wxString work = workFolder.empty() ? wxString(".") : workFolder;
    const wxString path = wxFileName(work, kReadoutFolderName).GetFullPath();
    auto refuse = [&](const wxString& why) {
        if (error) *error = path + ": " + why;
        return wxString();
    };
    if (create && mkdir(path.fn_str(), 0700) != 0 && errno != EEXIST) return refuse(Reason(errno));
    const int fd = open(path.fn_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT && !create) return wxString();
        return refuse(err == ELOOP || err == ENOTDIR ? wxString(wxS("это не папка")) : Reason(err));
    }
    struct stat st, around;
    const bool looked = fstat(fd, &st) == 0;
    close(fd);
    if (!looked) return refuse(Reason(errno));
    if (st.st_uid != geteuid()) return refuse(wxS("её владелец — другой пользователь"));
    if (stat(work.fn_str(), &around) != 0) return refuse(Reason(errno));
    if (!OpenAsTheWorkFolder(st, around))
        return refuse(wxS("её могут изменять другие пользователи"));
    return path;
}

long WaveFileIndex(const wxString& base, const wxString& fileName) {
    wxString rest;
    if (!fileName.StartsWith(base + "_wave_", &rest) || !rest.EndsWith(".csv", &rest)) return -1;
    return WaveIndex(rest);
}

bool IsDumpOf(const wxString& db, const wxString& target) {
    wxFileName asDb(target);
    asDb.SetExt("db");
    return target != db && asDb.GetFullPath() == db;
}

wxString SetMemberToken(const wxString& db, const wxString& dump, const wxString& target) {
    if (target == db) return "db";
    if (!dump.empty() && target == dump && IsDumpOf(db, dump)) return "dump";
    const wxFileName t(target), d(db);
    if (t.GetPath() != d.GetPath()) return wxString();
    const long k = WaveFileIndex(d.GetName(), t.GetFullName());
    return k < 0 ? wxString() : wxString::Format("wave_%ld", k);
}

wxString OwnFileName(const wxString& dbName, const wxString& token, const char* state) {
    return dbName + "." + token + (*state ? wxString(".") + state : wxString());
}

wxString OwnFileOwner(const wxString& fileName) {
    wxString rest = fileName;
    if (rest.EndsWith(".set", &rest) || rest.EndsWith(".set.new", &rest)) return rest;
    for (const char* journal : {"-journal", "-wal", "-shm"})
        if (rest.EndsWith(journal, &rest)) break;
    if (!rest.EndsWith(".new", &rest) && !rest.EndsWith(".old", &rest)) return wxString();
    if (rest.EndsWith(".db", &rest) || rest.EndsWith(".dump", &rest)) return rest;
    const size_t dot = rest.rfind('.');
    wxString index;
    if (dot == wxString::npos || dot == 0 || !rest.Mid(dot + 1).StartsWith("wave_", &index) ||
        WaveIndex(index) < 0)
        return wxString();
    return rest.Left(dot);
}

NameLock::NameLock(const wxString& path, const wxString& dump) : m_path(path), m_dump(dump) {
    if (m_dump.empty()) {
        wxFileName bin(path);
        bin.SetExt("bin");
        m_dump = bin.GetFullPath();
    }
}

NameLock::State NameLock::TryLock(wxString* error) {
    if (m_fd >= 0) return Held;
    wxString why;
    m_folder = ReadoutFolder(wxFileName(m_path).GetPath(), true, &why);
    auto failed = [&](const wxString& text) {
        if (error) *error = text;
        return Failed;
    };
    if (m_folder.empty()) return failed(why);
    struct stat folder;
    if (stat(m_folder.fn_str(), &folder) != 0) return failed(m_folder + ": " + Reason(errno));
    m_folderDev = folder.st_dev;
    m_folderIno = folder.st_ino;
    const wxString file = wxFileName(m_folder, kReadoutLockName).GetFullPath();
    errno = 0;
    const int fd =
        open(file.fn_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = fd < 0 && errno ? errno : 0;
        if (fd >= 0) close(fd);
        return failed(file + ": " +
                      (err && err != ELOOP && err != EISDIR
                           ? Reason(err)
                           : wxString(wxS("это не обычный файл"))));
    }
    // A byte per name, far above any size the file reaches (it stays empty).
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : std::string(wxFileName(m_path).GetFullName().utf8_str()))
        h = (h ^ c) * 1099511628211ull;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(h >> 2);
    lock.l_len = 1;
    int err = PlannedFileFault(FileOp::Lock);
    if (!err && fcntl(fd, F_OFD_SETLK, &lock) != 0) err = errno ? errno : EIO;
    if (err) {
        close(fd);
        // Only a lock held elsewhere waits; a file system without such locks refuses.
        if (err == EAGAIN || err == EACCES) return Busy;
        return failed(file + ": " + Reason(err));
    }
    m_fd = fd;
    // The program's own names are the longest of a set: a name whose own files this file system
    // cannot hold (its limit counted in bytes or in characters) is refused here, before anything
    // is read, not at the commit. The probe bears the longest own name, which a cleaning takes.
    const wxString probe =
        wxFileName(m_folder, wxFileName(m_path).GetFullName() + kLongestOwnSuffix).GetFullPath();
    errno = 0;
    const int made =
        open(probe.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0) {
        close(made);
        unlink(probe.fn_str());
    } else if (errno == ENAMETOOLONG) {
        Release();
        return failed(wxString::Format(
            wxS("%s: имя слишком длинное, файлы чтения данных с ним не помещаются в папке %s (%s)"),
            m_path, m_folder, Reason(ENAMETOOLONG)));
    }
    return Held;
}

void NameLock::Release() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

wxString NameLock::OwnFile(const wxString& target, const char* state) const {
    const wxString token = SetMemberToken(m_path, m_dump, target);
    if (token.empty() || m_folder.empty()) return wxString();
    return wxFileName(m_folder, OwnFileName(wxFileName(m_path).GetFullName(), token, state))
        .GetFullPath();
}

bool NameLock::Reachable() const {
    if (m_fd < 0) return false;
    // statfs always asks the driver, where a file's attributes may come from a cache.
    struct statfs fs;
    struct stat st;
    auto gone = [](int rc) {
        return rc != 0 && (errno == ENOTCONN || errno == ENODEV || errno == EIO);
    };
    if (gone(fstatfs(m_fd, &fs)) || gone(fstat(m_fd, &st))) return false;
    // A mount detached (unmounted lazily) is in no list of this process's mounts.
    struct statx sx;
    if (statx(m_fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
        return true;
    std::ifstream mounts("/proc/self/mountinfo");
    if (!mounts.is_open()) return true;
    std::string line;
    while (std::getline(mounts, line))
        if (std::strtoull(line.c_str(), nullptr, 10) == sx.stx_mnt_id) return true;
    return false;
}

bool NameLock::Moved() const {
    struct stat now;
    return stat(m_folder.fn_str(), &now) != 0 || now.st_dev != m_folderDev ||
           now.st_ino != m_folderIno;
}

wxString NameLock::RecordPath() const {
    return wxFileName(m_folder, OwnFileName(wxFileName(m_path).GetFullName(), "set", ""))
        .GetFullPath();
}
