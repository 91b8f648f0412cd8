// Whole-file saves through a temporary file beside the target, and their fault seam.
#include "device/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "device/regular_file.h"

namespace {

struct FaultPlan {
    std::vector<int> failAt;
    int seen = 0;
    int err = EIO;
};

std::mutex g_faultMutex;
FaultPlan g_faults[4];

// errno of a planned failure of this operation, 0 when it may go ahead.
int PlannedFault(FileOp op) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    FaultPlan& f = g_faults[static_cast<int>(op)];
    ++f.seen;
    return std::find(f.failAt.begin(), f.failAt.end(), f.seen) != f.failAt.end() ? f.err : 0;
}

wxString Reason(int err) { return wxSysErrorMsgStr(static_cast<unsigned long>(err)); }

// A temporary file belongs to a live process while that process holds a write lock on one byte
// of it: an open-file-description lock, which neither meets SQLite's own locks of the file (the
// bytes from 0x40000000 to 0x40000201) nor goes when another descriptor of the file is closed.
// A cleaner removes only what it can lock itself: the process id in the name proves nothing
// (another machine, a reused id).
constexpr off_t kHoldByte = 0x7FFFFFF0;

enum class Hold { Free, Held, Unknown };

Hold LockHoldByte(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kHoldByte;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Hold::Free;
    // Otherwise (EINVAL, ENOLCK) the file system keeps no such locks.
    return errno == EAGAIN || errno == EACCES ? Hold::Held : Hold::Unknown;
}

// The temporary files this process holds now, each with the descriptor that keeps its lock
// (-1 for none). A process that waits with thousands of files (waveform files before their
// commit) keeps the rest in this list alone: descriptors stay few.
constexpr size_t kMaxHeld = 256;
std::mutex g_liveMutex;
std::map<wxString, int> g_liveTemps;
size_t g_heldFds = 0;  // the entries of g_liveTemps with a descriptor

// Under g_liveMutex: the descriptor of a slot of g_liveTemps goes (its lock with it).
void DropHeldFd(int& slot) {
    if (slot < 0) return;
    close(slot);
    slot = -1;
    --g_heldFds;
}

// One spelling per file for the set: absolute, without "." or "..".
wxString TempKey(const wxString& path) {
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return name.GetFullPath();
}

// fd: a descriptor with the file's lock; a duplicate keeps it after the caller closes its own.
// always: whatever the number held (a set's record, which tells a cleaner that its commit runs).
void HoldTemp(const wxString& path, int fd, bool always = false) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    int& slot = g_liveTemps.emplace(TempKey(path), -1).first->second;
    DropHeldFd(slot);
    slot = fd >= 0 && (always || g_heldFds < kMaxHeld) ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (slot >= 0) ++g_heldFds;
}

bool IsHeldTemp(const wxString& path) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return g_liveTemps.count(TempKey(path)) != 0;
}

// The held file took another name (a set's record): it stays held under that one.
void MoveHold(const wxString& from, const wxString& to) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    auto it = g_liveTemps.find(TempKey(from));
    if (it == g_liveTemps.end()) return;
    const int fd = it->second;
    g_liveTemps.erase(it);
    g_liveTemps[TempKey(to)] = fd;
}

bool AllDigits(const wxString& text) {
    if (text.empty() || text.length() > 10) return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// True unless the process is known to be gone (a process of another user counts as running).
// Asked only where the file system keeps no locks.
bool ProcessRuns(unsigned long pid) {
    if (pid == 0 || pid > 0x7FFFFFFFul) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// A new file being written, an old one set aside while a set of new ones takes the names, and
// the record of a set commit (which temporary becomes which name, which old file is set aside
// under which name), beside the set's first file while the names change. Only the first kind
// is a leftover to remove on sight: an old file set aside is the user's last copy, and goes
// only as its record says.
constexpr const char* kTempEnding = ".tmp";
constexpr const char* kAsideEnding = ".old";
constexpr const char* kRecordEnding = ".set";

}  // namespace

// Where a test stops or kills the program in the middle of a save. Nothing here: a test build
// links its own (tests/support/test_seams.cpp), and the shipped programs read no seam.
__attribute__((weak)) void StopHereIfAsked(const wxString&) {}
__attribute__((weak)) void KillBeforeStepIfAsked(int) {}

namespace {

// A name in the target's folder that nobody else holds: created empty (O_EXCL) and locked
// before it counts as ours. A cleaner that locked it first removes it, so the name is checked
// again once the lock is held. The target's permissions carry over, but the owner may write
// until the commit (a library opens the file again to write it); a new file gets the umask's.
bool CreateTempBeside(const wxString& path, wxFile& file, wxString& tempPath, int& err,
                      const char* ending = kTempEnding, bool holdAlways = false) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = wxString::Format("%s.~%lu.%u%s", path, wxGetProcessId(), counter++, ending);
        if (wxFileName::Exists(tempPath, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) continue;
        errno = 0;
        const int fd = open(tempPath.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            err = errno ? errno : EIO;
            if (err != EEXIST) return false;
            continue;
        }
        const Hold hold = LockHoldByte(fd, F_WRLCK);
        struct stat mine, named;
        if (hold == Hold::Held || fstat(fd, &mine) != 0 || lstat(tempPath.fn_str(), &named) != 0 ||
            mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
            close(fd);  // a cleaner has it: it goes, another name is taken
            continue;
        }
        HoldTemp(tempPath, hold == Hold::Free ? fd : -1, holdAlways);
        file.Attach(fd);
        wxStructStat st;
        if (wxStat(path, &st) == 0)
            chmod(tempPath.fn_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
        StopHereIfAsked(tempPath);
        return true;
    }
    err = EEXIST;
    return false;
}

// The complete file takes the mode of the one it replaces (kept writable while it was written).
void TakeTargetMode(const wxString& temp, const wxString& target) {
    wxStructStat st;
    if (wxStat(target, &st) == 0) chmod(temp.fn_str(), st.st_mode & 07777);
}

// Every rename of a save goes through the seam. rename() alone: a copy fallback would not be
// atomic.
bool SeamRename(const wxString& from, const wxString& to, wxString* error) {
    int err = PlannedFault(FileOp::Rename);
    if (!err) {
        errno = 0;
        if (wxRename(from, to) == 0) return true;
        err = errno ? errno : EIO;
    }
    if (error && error->empty()) *error = Reason(err);
    return false;
}

bool SeamRemove(const wxString& path, wxString* error) {
    int err = PlannedFault(FileOp::Remove);
    if (!err) {
        errno = 0;
        if (wxRemoveFile(path)) return true;
        err = errno ? errno : EIO;
    }
    if (error && error->empty()) *error = Reason(err);
    return false;
}

bool Exists(const wxString& path) {
    return wxFileName::Exists(path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
}

// The names in a folder reach the disk: after a record is written and once a set is in place.
void SyncFolder(const wxString& folder) {
    const int fd = open((folder.empty() ? wxString(".") : folder).fn_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

void ReleaseTempPath(const wxString& tempPath) {
    if (tempPath.empty()) return;
    std::lock_guard<std::mutex> lock(g_liveMutex);
    auto it = g_liveTemps.find(TempKey(tempPath));
    if (it == g_liveTemps.end()) return;
    DropHeldFd(it->second);
    g_liveTemps.erase(it);
}

namespace {

// For NAME.~PID.N.tmp and its -journal, -wal or -shm: NAME.~PID.N.tmp in *temp, NAME in *base
// and PID in *pid. Digits only where numbers stand, so a user's "first.db.1234" or
// "mydata.db.tmp" is no such name.
bool ParseTempName(const wxString& name, wxString* temp, wxString* base, unsigned long* pid,
                   const char* ending = kTempEnding) {
    wxString rest = name;
    *temp = name;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        if (rest.EndsWith(suffix, &rest)) {
            *temp = rest;
            break;
        }
    if (!rest.EndsWith(ending, &rest)) return false;
    const int dot = rest.Find('.', true);
    if (dot == wxNOT_FOUND || !AllDigits(rest.Mid(dot + 1))) return false;
    rest.Truncate(dot);
    const size_t mark = rest.rfind(".~");
    if (mark == wxString::npos || mark == 0) return false;
    const wxString pidText = rest.Mid(mark + 2);
    if (!AllDigits(pidText) || !pidText.ToULong(pid)) return false;
    *base = rest.Left(mark);
    return true;
}

// What a name holds now: present or not, and which file it is.
struct FileId {
    bool exists = false;
    unsigned long long ino = 0, size = 0;
};

FileId Probe(const wxString& path) {
    FileId id;
    struct stat st;
    if (path.empty() || lstat(path.fn_str(), &st) != 0) return id;
    id.exists = true;
    id.ino = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<unsigned long long>(st.st_size);
    return id;
}

// One name of a set commit. temp: the new file's temporary name ("" for an old file the new set
// no longer has); aside: the name the old file is set aside under ("" when there was none),
// reserved beforehand by an empty file of its own (asideIno).
struct SetEntry {
    wxString temp, target;
    unsigned long long ino = 0, size = 0;
    wxString aside;
    unsigned long long asideIno = 0;
};

struct SetRecord {
    wxString folder;
    std::vector<SetEntry> entries;
};

// The record's states of one name, known by the files' identities alone, so that a commit can
// be finished or undone from any point it was killed at.
bool IsPending(const SetEntry& e) {
    const FileId id = Probe(e.temp);
    return !e.temp.empty() && id.exists && id.ino == e.ino;
}
// The same file, whatever another program may have written into it since.
bool IsPlaced(const SetEntry& e) {
    const FileId id = Probe(e.target);
    return !e.temp.empty() && id.exists && id.ino == e.ino;
}
bool IsReserved(const SetEntry& e) {
    const FileId id = Probe(e.aside);
    return !e.aside.empty() && id.exists && id.ino == e.asideIno && id.size == 0;
}
bool HoldsEarlier(const SetEntry& e) {
    return !e.aside.empty() && Exists(e.aside) && !IsReserved(e);
}

// A name in the record: relative to the record's folder (the folder may be reached under another
// path next time), the bytes outside the plain ones percent-encoded. A file of another folder
// is written with its absolute path, which no cleaning follows: such a set is never finished or
// put back from its record (every set of the programs lies in one folder).
std::string EncodeName(const wxString& path, const wxString& folder) {
    wxFileName fn(path);
    if (fn.GetPath() != folder) fn.MakeAbsolute();
    const wxString name = fn.GetPath() == folder ? fn.GetFullName() : fn.GetFullPath();
    const wxScopedCharBuffer bytes = name.fn_str();
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (const char* p = bytes.data(); p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out == "-" ? std::string("%2D") : out;
}

bool DecodeName(const std::string& text, const wxString& folder, wxString* path) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const std::string h = text.substr(i + 1, 2);
        if (h.size() != 2 || !isxdigit(static_cast<unsigned char>(h[0])) ||
            !isxdigit(static_cast<unsigned char>(h[1])))
            return false;
        bytes += static_cast<char>(std::stoi(h, nullptr, 16));
        i += 2;
    }
    // A record found in a folder moves and removes files of that folder alone: whatever file
    // sits there, no other file of the user's goes by it.
    if (bytes.empty() || bytes == "." || bytes == ".." ||
        bytes.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return false;
    const wxString name(bytes.c_str(), *wxConvFileName);
    if (name.empty()) return false;
    *path = wxFileName(folder, name).GetFullPath();
    return true;
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

constexpr const char* kRecordHead = "qel-set 1\n";

std::string RecordText(const SetRecord& r) {
    std::string text = kRecordHead;
    char num[64];
    for (const SetEntry& e : r.entries) {
        if (!e.temp.empty()) {
            text += "new " + EncodeName(e.temp, r.folder) + " " + EncodeName(e.target, r.folder);
            std::snprintf(num, sizeof num, " %llu %llu ", e.ino, e.size);
            text += num;
        } else {
            text += "old " + EncodeName(e.target, r.folder) + " ";
        }
        text += e.aside.empty() ? std::string("-") : EncodeName(e.aside, r.folder);
        std::snprintf(num, sizeof num, " %llu\n", e.asideIno);
        text += num;
    }
    std::snprintf(num, sizeof num, "end %016llx\n", static_cast<unsigned long long>(Fnv1a(text)));
    return text + num;
}

// A record is whole or it is not read: its last line holds the checksum of all before it.
bool ParseRecord(const std::string& text, const wxString& folder, SetRecord* r) {
    r->folder = folder;
    r->entries.clear();
    const size_t endAt = text.rfind("end ");
    if (text.compare(0, std::strlen(kRecordHead), kRecordHead) != 0 || endAt == std::string::npos ||
        text.size() != endAt + 4 + 16 + 1 || text.back() != '\n')
        return false;
    char sum[20];
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(text.substr(0, endAt))));
    if (text.compare(endAt + 4, 16, sum) != 0) return false;
    size_t at = std::strlen(kRecordHead);
    while (at < endAt) {
        const size_t eol = text.find('\n', at);
        if (eol == std::string::npos || eol > endAt) return false;
        std::vector<std::string> f;
        for (size_t p = at; p < eol;) {
            const size_t sp = std::min(text.find(' ', p), eol);
            f.push_back(text.substr(p, sp - p));
            p = sp + 1;
        }
        at = eol + 1;
        SetEntry e;
        auto number = [](const std::string& t, unsigned long long* v) {
            if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
            *v = std::strtoull(t.c_str(), nullptr, 10);
            return true;
        };
        size_t asideField = 0;
        if (f.size() == 7 && f[0] == "new") {
            if (!DecodeName(f[1], folder, &e.temp) || !DecodeName(f[2], folder, &e.target) ||
                !number(f[3], &e.ino) || !number(f[4], &e.size))
                return false;
            asideField = 5;
        } else if (f.size() == 4 && f[0] == "old") {
            if (!DecodeName(f[1], folder, &e.target)) return false;
            asideField = 2;
        } else {
            return false;
        }
        if (f[asideField] != "-" && !DecodeName(f[asideField], folder, &e.aside)) return false;
        if (!number(f[asideField + 1], &e.asideIno)) return false;
        if (e.temp.empty() && e.aside.empty()) return false;
        r->entries.push_back(e);
    }
    return !r->entries.empty();
}

// The steps of one commit, counted for the test seam that kills the program at one of them.
struct CommitSteps {
    bool counted = false;
    int done = 0;
    void Next() {
        if (counted) KillBeforeStepIfAsked(++done);
    }
};

// The new set can take its names: every new file is still under its temporary name or already
// in place, and no other file has come where a new one goes.
bool CanFinish(const SetRecord& r, bool resolving) {
    for (const SetEntry& e : r.entries) {
        if (e.temp.empty()) continue;
        if (IsPlaced(e)) continue;
        if (!IsPending(e)) return false;  // a new file is lost: the earlier set goes back
        if (Exists(e.target) && !IsReserved(e)) return false;
        // A journal of another program beside the name would be applied to the new file.
        if (resolving && (Exists(e.target + "-journal") || Exists(e.target + "-wal"))) return false;
    }
    return true;
}

// Puts the new set in place from wherever its commit stands. false with the first failure.
bool FinishSet(const SetRecord& r, CommitSteps& steps, wxString* reason) {
    for (const SetEntry& e : r.entries) {
        if (e.temp.empty()) {
            if (Exists(e.target) && IsReserved(e)) {
                steps.Next();
                if (!SeamRename(e.target, e.aside, reason)) return false;
            }
            continue;
        }
        if (!IsPending(e)) continue;
        if (!e.aside.empty() && Exists(e.target)) {
            steps.Next();
            if (!SeamRename(e.target, e.aside, reason)) return false;
        }
        if (HoldsEarlier(e)) TakeTargetMode(e.temp, e.aside);
        steps.Next();
        if (!SeamRename(e.temp, e.target, reason)) return false;
    }
    return true;
}

// Once the new set is in place: the old files set aside go, then the record. false when one
// stays (the record stays with it, so that a later cleaning removes it).
bool DropAsides(const SetRecord& r, CommitSteps& steps) {
    bool all = true;
    for (const SetEntry& e : r.entries)
        if (!e.aside.empty() && Exists(e.aside)) {
            steps.Next();
            all = wxRemoveFile(e.aside) && all;
        }
    return all;
}

// Puts the earlier set back from wherever the commit stands: the old files under their names,
// new files that had no old one removed, the temporaries and reserved names removed. false
// when the set could not be put back whole, with what stays where in *reason.
bool UndoSet(const SetRecord& r, wxString* reason) {
    bool whole = true;
    for (auto it = r.entries.rbegin(); it != r.entries.rend(); ++it) {
        const SetEntry& e = *it;
        wxString why;
        if (IsPlaced(e)) {
            if (HoldsEarlier(e)) {
                if (!SeamRename(e.aside, e.target, &why)) {
                    whole = false;
                    *reason += wxString::Format(
                        wxS("\nПрежний файл %s не удалось вернуть на место (%s), он сохранён "
                            "под именем %s"),
                        e.target, why, e.aside);
                }
            } else if (!SeamRemove(e.target, &why)) {
                whole = false;
                *reason +=
                    wxString::Format(wxS("\nНовый файл %s не удалось удалить (%s)"), e.target, why);
            }
        } else if (HoldsEarlier(e) && !Exists(e.target)) {
            if (!SeamRename(e.aside, e.target, &why)) {
                whole = false;
                *reason += wxString::Format(
                    wxS("\nПрежний файл %s не удалось вернуть на место (%s), он сохранён под "
                        "именем %s"),
                    e.target, why, e.aside);
            }
        }
        if (IsPending(e) && !wxRemoveFile(e.temp)) whole = false;
        if (IsReserved(e) && !wxRemoveFile(e.aside)) whole = false;
        if (HoldsEarlier(e)) whole = false;  // an old file that could not go back stays held
    }
    return whole;
}

// A record that a killed commit left: its set is finished or put back, and the record goes.
// Only by the cleaner that holds its lock.
bool ResolveRecord(const SetRecord& r, const wxString& recordPath) {
    CommitSteps steps;
    wxString reason;
    bool done = false;
    if (CanFinish(r, true) && FinishSet(r, steps, &reason)) {
        SyncFolder(r.folder);
        done = DropAsides(r, steps);
    } else {
        done = UndoSet(r, &reason);
    }
    if (done) {
        SyncFolder(r.folder);
        wxRemoveFile(recordPath);
    }
    return done;
}

// The record, written whole beside the set's first file before any name changes: a temporary
// of its own, renamed to the record's name once it is on the disk. It stays locked (held)
// until the commit ends.
bool WriteRecord(const SetRecord& r, const wxString& first, wxString* recordPath, wxString* why) {
    wxFile file;
    wxString temp;
    int err = 0;
    if (!CreateTempBeside(first, file, temp, err, kTempEnding, true)) {
        *why = Reason(err);
        return false;
    }
    const std::string text = RecordText(r);
    auto fail = [&](int e) {
        *why = Reason(e);
        file.Close();
        wxRemoveFile(temp);
        ReleaseTempPath(temp);
        return false;
    };
    errno = 0;
    if (file.Write(text.data(), text.size()) != text.size() || !file.Flush())
        return fail(errno ? errno : EIO);
    file.Close();
    wxString name = temp;
    name.RemoveLast(std::strlen(kTempEnding));
    name += kRecordEnding;
    if (Exists(name)) return fail(EEXIST);
    errno = 0;
    if (wxRename(temp, name) != 0) return fail(errno ? errno : EIO);
    MoveHold(temp, name);
    SyncFolder(r.folder);
    *recordPath = name;
    return true;
}

// The records in a folder: each one's set, when it can be read.
struct FoundRecord {
    wxString path;
    bool parsed = false;
    SetRecord set;
};

bool ReadSmallFile(int fd, std::string* text) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        text->append(buf, static_cast<size_t>(n));
        if (text->size() > (64u << 20)) return false;
    }
}

// Opens a leftover of another process to test its lock; -1 when it cannot be opened (it then
// counts as held: what cannot be told stays).
int OpenToTest(const wxString& path, bool write) {
    const int fd =
        open(path.fn_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The file is still the one opened as fd (nobody replaced it meanwhile).
bool SameFile(int fd, const wxString& path) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && lstat(path.fn_str(), &b) == 0 && a.st_ino == b.st_ino &&
           a.st_dev == b.st_dev;
}

// Removes the leftovers in folder whose NAME passes ofTarget (every one when it is empty).
std::vector<wxString> RemoveStaleIn(const wxString& folder,
                                    const std::function<bool(const wxString&)>& ofTarget) {
    wxLogNull quiet;
    std::vector<wxString> removed;
    const wxString dirPath = folder.empty() ? wxString(".") : folder;
    wxDir dir(dirPath);
    if (!dir.IsOpened()) return removed;
    std::vector<wxString> names;
    wxString name;
    for (bool more = dir.GetFirst(&name, "*.~*", wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        names.push_back(name);
    dir.Close();
    auto full = [&](const wxString& n) { return wxFileName(folder, n).GetFullPath(); };
    const wxString recordFolder = wxFileName::DirName(dirPath).GetPath();

    // First the records: a killed commit's set is finished or put back. The names of a record
    // that stays (its commit runs, or it cannot be resolved) are left alone.
    std::set<wxString> recorded;
    bool unreadRecord = false;
    for (const wxString& n : names) {
        wxString temp, base;
        unsigned long pid = 0;
        if (!ParseTempName(n, &temp, &base, &pid, kRecordEnding) || temp != n) continue;
        const wxString path = full(n);
        if (IsHeldTemp(path)) {
            unreadRecord = true;  // this process's commit: its names are held too
            continue;
        }
        const int fd = OpenToTest(path, true);
        if (fd < 0) {
            unreadRecord = true;
            continue;
        }
        const Hold hold = LockHoldByte(fd, F_WRLCK);
        std::string text;
        SetRecord set;
        const bool parsed = ReadSmallFile(fd, &text) && ParseRecord(text, recordFolder, &set);
        if (!parsed) unreadRecord = true;
        const bool live = hold == Hold::Held ||
                          (hold == Hold::Unknown && pid != wxGetProcessId() && ProcessRuns(pid));
        bool resolved = false;
        if (parsed && !live && (!ofTarget || ofTarget(base)) && SameFile(fd, path))
            resolved = ResolveRecord(set, path);
        if (parsed && !resolved)
            for (const SetEntry& e : set.entries)
                for (const wxString& p : {e.temp, e.target, e.aside})
                    if (!p.empty()) recorded.insert(TempKey(p));
        if (resolved) removed.push_back(path);
        close(fd);
    }

    // Then the temporaries and reserved names that nobody holds.
    for (const wxString& n : names) {
        wxString temp, base;
        unsigned long pid = 0;
        bool aside = false;
        if (!ParseTempName(n, &temp, &base, &pid)) {
            if (!ParseTempName(n, &temp, &base, &pid, kAsideEnding) || temp != n) continue;
            aside = true;
        }
        if (ofTarget && !ofTarget(base)) continue;
        const wxString path = full(n), tempPath = full(temp);
        if (!Exists(path) || IsHeldTemp(tempPath) || recorded.count(TempKey(tempPath))) continue;
        const int fd = OpenToTest(tempPath, false);
        if (fd < 0) {
            // A journal whose database is gone belongs to nothing.
            if (path != tempPath && !Exists(tempPath) && wxRemoveFile(path))
                removed.push_back(path);
            continue;
        }
        const Hold hold = LockHoldByte(fd, F_RDLCK);
        const bool live = hold == Hold::Held ||
                          (hold == Hold::Unknown && pid != wxGetProcessId() && ProcessRuns(pid));
        struct stat st;
        // An old file set aside that no record names is not known to be ours (an earlier
        // program's, a user's copy): only an empty one goes, the name a killed commit had
        // reserved before its record was written. When a record could not be read, none goes.
        const bool mayGo = !aside || (!unreadRecord && fstat(fd, &st) == 0 && st.st_size == 0);
        if (!live && mayGo && SameFile(fd, tempPath) && wxRemoveFile(path)) removed.push_back(path);
        close(fd);
    }
    return removed;
}

}  // namespace

std::vector<wxString> RemoveStaleTempFiles(const wxString& path) {
    const wxFileName target(path);
    const wxString name = target.GetFullName();
    return RemoveStaleIn(target.GetPath(), [&](const wxString& base) { return base == name; });
}

std::vector<wxString> RemoveStaleTempFilesIn(const wxString& folder) {
    return RemoveStaleIn(folder, {});
}

void FailFileOp(FileOp op, int n, int err) { FailFileOps(op, {n}, err); }

void FailFileOps(FileOp op, std::initializer_list<int> ns, int err) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    FaultPlan& f = g_faults[static_cast<int>(op)];
    f.failAt.clear();
    for (int n : ns)
        if (n > 0) f.failAt.push_back(n);
    f.seen = 0;
    f.err = err;
}

void ClearFileFaults() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    for (FaultPlan& f : g_faults) f = FaultPlan();
}

int FileOpCount(FileOp op) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return g_faults[static_cast<int>(op)].seen;
}

WholeFileWriter::WholeFileWriter(const wxString& path) : m_path(path) {
    wxLogNull quiet;
    if (int err = PlannedFault(FileOp::Open)) {
        Fail(err);
        return;
    }
    // Nothing is written for a name that holds a folder, a FIFO or a device.
    m_error = NotRegularFileReason(path);
    if (!m_error.empty()) return;
    int err = 0;
    if (!CreateTempBeside(path, m_file, m_tempPath, err)) {
        m_tempPath.clear();
        Fail(err);
        return;
    }
    m_ok = true;
}

WholeFileWriter::~WholeFileWriter() {
    if (!m_committed) Discard();
}

void WholeFileWriter::Fail(int err) {
    if (m_error.empty()) m_error = Reason(err);
    m_ok = false;
}

bool WholeFileWriter::Write(const void* data, size_t size) {
    if (!m_ok) return false;
    if (int err = PlannedFault(FileOp::Write)) {
        Fail(err);
        return false;
    }
    // write() itself: a short write (the disk full, a size limit) is followed by one that
    // tells why, which the reason must name.
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_file.fd(), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(n < 0 && errno ? errno : EIO);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WholeFileWriter::WriteAt(wxFileOffset at, const void* data, size_t size) {
    if (!m_ok) return false;
    wxLogNull quiet;
    errno = 0;
    if (m_file.Seek(at) != at) {
        Fail(errno ? errno : EIO);
        return false;
    }
    return Write(data, size);
}

bool WholeFileWriter::Write(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return Write(utf8.data(), utf8.length());
}

bool WholeFileWriter::Finish() {
    if (!m_ok) {
        Discard();
        return false;
    }
    wxLogNull quiet;
    errno = 0;
    if (m_file.IsOpened() && (!m_file.Flush() || !m_file.Close())) {
        Fail(errno ? errno : EIO);
        Discard();
        return false;
    }
    return true;
}

bool WholeFileWriter::Close() { return Finish(); }

bool WholeFileWriter::Commit() {
    if (!Finish()) return false;
    wxString error;
    if (!CommitTempFile(m_tempPath, m_path, &error)) {
        if (m_error.empty()) m_error = error;
        m_ok = false;
        m_tempPath.clear();
        return false;
    }
    m_committed = true;
    m_ok = false;
    return true;
}

void WholeFileWriter::Discard() {
    wxLogNull quiet;
    if (m_file.IsOpened()) m_file.Close();
    if (!m_tempPath.empty() && wxFileExists(m_tempPath)) wxRemoveFile(m_tempPath);
    ReleaseTempPath(m_tempPath);
    m_tempPath.clear();
    m_ok = false;
}

bool CommitTogether(const std::vector<WholeFileWriter*>& writers, wxString* error,
                    const WholeFileWriter* index, const std::vector<wxString>& retire) {
    wxLogNull quiet;
    wxString reason;
    bool ok = true;
    for (WholeFileWriter* w : writers)
        if (!w->Finish()) {
            if (reason.empty()) reason = w->Error();
            ok = false;
        }
    // The record: each new file with its identity, each old one with the name reserved for it.
    SetRecord set;
    set.folder = writers.empty() ? wxString() : wxFileName(writers[0]->m_path).GetPath();
    auto reserve = [&](SetEntry& e) {
        if (!Exists(e.target)) return true;
        wxFile reserved;
        int err = 0;
        if (!CreateTempBeside(e.target, reserved, e.aside, err, kAsideEnding)) {
            reason = Reason(err);
            e.aside.clear();
            return false;
        }
        e.asideIno = Probe(e.aside).ino;
        return true;
    };
    for (auto it = writers.begin(); ok && it != writers.end(); ++it) {
        SetEntry e;
        e.temp = (*it)->m_tempPath;
        e.target = (*it)->m_path;
        const FileId id = Probe(e.temp);
        e.ino = id.ino;
        e.size = id.size;
        ok = reserve(e);
        set.entries.push_back(e);
    }
    for (auto it = retire.begin(); ok && it != retire.end(); ++it) {
        SetEntry e;
        e.target = *it;
        if (!Exists(e.target)) continue;
        ok = reserve(e);
        set.entries.push_back(e);
    }
    CommitSteps steps;
    steps.counted = true;
    wxString recordPath;
    if (ok && !writers.empty()) {
        steps.Next();
        ok = WriteRecord(set, writers[0]->m_path, &recordPath, &reason);
    }
    if (ok) ok = FinishSet(set, steps, &reason);
    bool recordStays = false;
    if (ok) {
        SyncFolder(set.folder);
        recordStays = !DropAsides(set, steps);
    } else {
        // Back to the old set, newest first; an old file that cannot be put back keeps its
        // old text under the name set aside, which the reason tells.
        const bool whole = UndoSet(set, &reason);
        // A mixed set must not load as one: without its index it loads as none.
        if (!whole && index && wxFileExists(index->m_path)) {
            wxString why;
            if (SeamRemove(index->m_path, &why))
                reason += wxString::Format(
                    wxS("\nФайл %s удалён, чтобы неполный набор не был прочитан как целый"),
                    index->m_path);
            else
                reason +=
                    wxString::Format(wxS("\nФайл %s не удалось удалить (%s)"), index->m_path, why);
        }
    }
    if (!recordPath.empty() && !recordStays) {
        SyncFolder(set.folder);
        steps.Next();
        wxRemoveFile(recordPath);
    }
    for (WholeFileWriter* w : writers) {
        if (ok) {
            w->m_committed = true;
            ReleaseTempPath(w->m_tempPath);
            w->m_tempPath.clear();
        } else {
            w->Discard();
        }
        w->m_ok = false;
    }
    for (const SetEntry& e : set.entries) ReleaseTempPath(e.aside);
    ReleaseTempPath(recordPath);
    if (!ok && error) *error = reason;
    return ok;
}

bool WriteWholeFile(const wxString& path, const void* data, size_t size, wxString* error) {
    WholeFileWriter w(path);
    const bool ok = w.Write(data, size) && w.Commit();
    if (!ok && error) *error = w.Error();
    return ok;
}

bool WriteWholeFile(const wxString& path, const wxString& text, wxString* error) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return WriteWholeFile(path, utf8.data(), utf8.length(), error);
}

wxString TempPathBeside(const wxString& path, wxString* error) {
    wxLogNull quiet;
    const wxString refused = NotRegularFileReason(path);
    if (!refused.empty()) {
        if (error) *error = refused;
        return wxString();
    }
    wxFile file;
    wxString tempPath;
    int err = 0;
    if (!CreateTempBeside(path, file, tempPath, err)) {
        if (error) *error = Reason(err);
        return wxString();
    }
    file.Close();
    return tempPath;
}

bool CommitTempFile(const wxString& tempPath, const wxString& path, wxString* error) {
    wxLogNull quiet;
    // A rename would replace what another program keeps at the name (a FIFO, a device).
    wxString reason = NotRegularFileReason(path);
    TakeTargetMode(tempPath, path);
    // Held until it has its name: a cleaner must not take it in between.
    const bool ok = reason.empty() && SeamRename(tempPath, path, &reason);
    if (!ok) wxRemoveFile(tempPath);
    ReleaseTempPath(tempPath);
    if (!ok && error) *error = reason;
    return ok;
}
