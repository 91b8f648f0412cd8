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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "device/name_lock.h"
#include "device/regular_file.h"

namespace {

wxString Reason(int err) { return wxSysErrorMsgStr(static_cast<unsigned long>(err)); }

// A mark belongs to a live process while that process holds a write lock on one byte of its
// lock file (a single save's temporary, a set's lock file or record): an open-file-description
// lock, which neither meets SQLite's own locks of the file (the bytes from 0x40000000 to
// 0x40000201) nor goes when another descriptor of the file is closed. A cleaner removes only
// what it can lock itself: the process id in the name proves nothing (another machine, a
// reused id).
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

// The marks this process holds now, each with the descriptor that keeps a single save's lock
// after its file is closed (-1: the set keeps it, or the file system keeps no locks).
std::mutex g_liveMutex;
std::map<wxString, int> g_liveMarks;

void HoldMark(const wxString& mark, int fd) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_liveMarks[mark] = fd;
}

bool IsOurMark(const wxString& mark) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return g_liveMarks.count(mark) != 0;
}

void DropMark(const wxString& mark) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    auto it = g_liveMarks.find(mark);
    if (it == g_liveMarks.end()) return;
    if (it->second >= 0) close(it->second);
    g_liveMarks.erase(it);
}

wxString NewMark() {
    static std::atomic<unsigned> counter{0};
    return wxString::Format("~%lu.%u", wxGetProcessId(), counter++);
}

// True unless the process is known to be gone (a process of another user counts as running).
// Asked only where the file system keeps no locks.
bool ProcessRuns(unsigned long pid) {
    if (pid == 0 || pid > 0x7FFFFFFFul) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// The files of a mark: a new file being written, an old one set aside while a set of new ones
// takes the names, a set's lock file and the record it becomes at the commit (which new file
// becomes which name, which old file is set aside). An old file set aside is the user's last
// copy and goes only as its record says.
constexpr const char* kTempEnding = ".tmp";
constexpr const char* kAsideEnding = ".old";
constexpr const char* kLockEnding = ".lock";
constexpr const char* kRecordEnding = ".set";

enum class Kind { Temp, Aside, Lock, Record };

// A name NAME.~PID.N.ENDING, a temporary's also with -journal, -wal or -shm.
struct Leftover {
    wxString name, base, mark;  // base: NAME; mark: ~PID.N
    unsigned long pid = 0;
    Kind kind = Kind::Temp;
};

// Digits only where numbers stand, so a user's "first.db.1234" or "mydata.db.tmp" is no such
// name.
bool ParseLeftover(const wxString& name, Leftover* out) {
    static const std::regex pattern(
        R"(^(.+)\.(~([0-9]{1,10})\.[0-9]{1,10})\.(?:(tmp)(?:-journal|-wal|-shm)?|(old)|(lock)|set)$)");
    const std::string bytes(name.fn_str());
    std::smatch m;
    if (!std::regex_match(bytes, m, pattern)) return false;
    out->kind = m[4].matched   ? Kind::Temp
                : m[5].matched ? Kind::Aside
                : m[6].matched ? Kind::Lock
                               : Kind::Record;
    out->name = name;
    out->base = wxString(m[1].str().c_str(), *wxConvFileName);
    out->mark = m[2].str();
    out->pid = std::stoul(m[3].str());
    return true;
}

}  // namespace

// Where a test stops or kills the program in the middle of a save, or makes one of its steps
// fail. Nothing here: a test build links its own (tests/support/test_seams.cpp), and the shipped
// programs read no seam.
__attribute__((weak)) void StopHereIfAsked(const wxString&) {}
__attribute__((weak)) void KillBeforeStepIfAsked(int) {}
__attribute__((weak)) int PlannedFileFault(FileOp) { return 0; }

namespace {

bool Exists(const wxString& path) {
    return wxFileName::Exists(path, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
}

// A file of a new mark beside path (path.~PID.N.ending), created empty (O_EXCL) and locked
// before it counts as ours. A cleaner that locked it first removes it, so the name is checked
// again once the lock is held. -1 with *err when none can be made.
int CreateMarked(const wxString& path, const char* ending, int flags, mode_t mode, wxString* name,
                 wxString* mark, Hold* hold, int* err) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *mark = NewMark();
        *name = path + "." + *mark + ending;
        if (Exists(*name)) continue;
        errno = 0;
        const int fd = open(name->fn_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            *err = errno ? errno : EIO;
            if (*err != EEXIST) return -1;
            continue;
        }
        *hold = LockHoldByte(fd, F_WRLCK);
        if (*hold != Hold::Held && SameFileAt(fd, *name)) return fd;
        close(fd);  // a cleaner has it: it goes, another name is taken
    }
    *err = EEXIST;
    return -1;
}

// The temporary of path: of a new mark locked by itself, or of the set's mark, held by the
// set's lock. The target's permissions carry over, but the owner may write until the commit
// (a library opens the file again to write it); a new file gets the umask's.
bool CreateTempBeside(const wxString& path, wxFile& file, wxString& tempPath, int& err,
                      const wxString& setMark = wxString()) {
    int fd = -1;
    if (!setMark.empty()) {
        tempPath = path + "." + setMark + kTempEnding;
        errno = 0;
        fd = open(tempPath.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) err = errno ? errno : EIO;
    } else {
        wxString mark;
        Hold hold = Hold::Unknown;
        fd = CreateMarked(path, kTempEnding, O_WRONLY, 0666, &tempPath, &mark, &hold, &err);
        if (fd >= 0) HoldMark(mark, hold == Hold::Free ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
    }
    if (fd < 0) return false;
    file.Attach(fd);
    wxStructStat st;
    if (wxStat(path, &st) == 0) chmod(tempPath.fn_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
    StopHereIfAsked(tempPath);
    return true;
}

// The complete file takes the mode of the one it replaces (kept writable while it was written).
void TakeTargetMode(const wxString& temp, const wxString& target) {
    wxStructStat st;
    if (wxStat(target, &st) == 0) chmod(temp.fn_str(), st.st_mode & 07777);
}

// Every rename and removal of a save goes through the seam. rename() alone: a copy fallback
// would not be atomic.
bool ThroughSeam(FileOp op, const std::function<bool()>& act, wxString* error) {
    int err = PlannedFileFault(op);
    if (!err) {
        errno = 0;
        if (act()) return true;
        err = errno ? errno : EIO;
    }
    if (error && error->empty()) *error = Reason(err);
    return false;
}

bool SeamRename(const wxString& from, const wxString& to, wxString* error) {
    return ThroughSeam(
        FileOp::Rename, [&] { return wxRename(from, to) == 0; }, error);
}

bool SeamRemove(const wxString& path, wxString* error) {
    return ThroughSeam(
        FileOp::Remove, [&] { return wxRemoveFile(path); }, error);
}

// The names in a folder reach the disk: after a record is written and once a set is in place.
void SyncFolder(const wxString& folder) {
    const int fd = open((folder.empty() ? wxString(".") : folder).fn_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A single save's temporary is renamed over its target, or removed when that fails.
bool RenameTemp(const wxString& tempPath, const wxString& path, wxString* error) {
    wxLogNull quiet;
    TakeTargetMode(tempPath, path);
    const bool ok = SeamRename(tempPath, path, error);
    if (!ok) wxRemoveFile(tempPath);
    return ok;
}

}  // namespace

void ReleaseTempPath(const wxString& tempPath) {
    Leftover l;
    if (ParseLeftover(wxFileName(tempPath).GetFullName(), &l) && l.kind == Kind::Temp)
        DropMark(l.mark);
}

TempSet::TempSet(const wxString& firstPath) : m_first(firstPath) {
    wxLogNull quiet;
    int err = 0;
    Hold hold = Hold::Unknown;
    // Only this program reads it: as a record it must be no one else's to write.
    m_fd = CreateMarked(firstPath, kLockEnding, O_RDWR, 0600, &m_file, &m_mark, &hold, &err);
    if (m_fd < 0) {
        m_file.clear();
        m_error = Reason(err);
        return;
    }
    HoldMark(m_mark, -1);
}

TempSet::~TempSet() {
    if (m_fd < 0) return;
    if (!m_file.empty() && SameFileAt(m_fd, m_file)) wxRemoveFile(m_file);
    close(m_fd);
    DropMark(m_mark);
}

namespace {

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
    wxString key;  // in the record: "-" for the set's first file, K for its waveform file K
    wxString temp, target, aside;
    unsigned long long ino = 0, size = 0, asideIno = 0;
};

struct SetRecord {
    wxString folder;
    std::vector<SetEntry> entries;
};

// The card holds up to this many waveform records, each a file of the set.
constexpr unsigned long kMaxWaveFiles = 65535;

// The journals of SQLite beside a database: they go wherever the database goes.
const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// The names a record can give: the set's first file, its journals ("-wal" for FIRST-wal) and
// its waveform files.
wxString KeyPath(const wxString& first, const wxString& key) {
    const wxFileName fn(first);
    if (key.StartsWith("-")) return key == "-" ? first : first + key;
    return fn.GetPathWithSep() + fn.GetName() + "_wave_" + key + ".csv";
}

bool IsWaveKey(const wxString& key) {
    unsigned long k = 0;
    return key.ToULong(&k) && k < kMaxWaveFiles && key == wxString::Format("%lu", k);
}

// "" when target is none of those names: such a set has no record.
wxString KeyOf(const wxString& first, const wxString& target) {
    if (target == first) return "-";
    for (const char* c : kCompanions)
        if (target == first + c) return c;
    const wxFileName fn(first);
    wxString key;
    if (!target.StartsWith(fn.GetPathWithSep() + fn.GetName() + "_wave_", &key) ||
        !key.EndsWith(".csv", &key) || !IsWaveKey(key))
        return wxString();
    return key;
}

// Where one name of a set stands, known by the identities of its files alone (one look at each
// of its names), so that a commit can be finished or undone from any point it was killed at.
struct Standing {
    bool pending = false;    // the new file is under its temporary name
    bool placed = false;     // it has the name, whatever another program wrote into it since
    bool asWritten = false;  // placed, and of the size the set wrote
    bool reserved = false;   // the aside name holds the empty file that reserved it
    bool earlier = false;    // the aside name holds the earlier file
    bool taken = false;      // something has the name
};

Standing Look(const SetEntry& e) {
    const FileId temp = Probe(e.temp), at = Probe(e.target), aside = Probe(e.aside);
    Standing s;
    s.pending = !e.temp.empty() && temp.exists && temp.ino == e.ino;
    s.placed = !e.temp.empty() && at.exists && at.ino == e.ino;
    s.asWritten = s.placed && at.size == e.size;
    s.reserved = aside.exists && aside.ino == e.asideIno && aside.size == 0;
    s.earlier = aside.exists && !s.reserved;
    s.taken = at.exists;
    return s;
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The record names its files by key, so it can name none but its set's: a line per name,
// "KEY INO SIZE ASIDE" (INO 0: an old file the new set no longer has; ASIDE 0: none set
// aside), the temporaries and asides being KEY's name with the record's own mark.
constexpr const char* kRecordHead = "qel-set 2\n";
constexpr size_t kMaxRecordLine = 8 + 3 * 21 + 1;
constexpr size_t kMaxRecordBytes = 10 + (kMaxWaveFiles + 4) * kMaxRecordLine + 21;

std::string RecordText(const SetRecord& r) {
    std::string text = kRecordHead;
    char line[96];
    for (const SetEntry& e : r.entries) {
        std::snprintf(line, sizeof line, "%s %llu %llu %llu\n",
                      static_cast<const char*>(e.key.utf8_str()), e.temp.empty() ? 0 : e.ino,
                      e.size, e.asideIno);
        text += line;
    }
    std::snprintf(line, sizeof line, "end %016llx\n", static_cast<unsigned long long>(Fnv1a(text)));
    return text + line;
}

// A record is whole or it is not read: its last line holds the checksum of all before it.
bool ParseRecord(const std::string& text, const wxString& first, const wxString& mark,
                 SetRecord* r) {
    static const std::regex line(
        R"((-|-wal|-shm|-journal|0|[1-9][0-9]{0,4}) ([0-9]{1,20}) ([0-9]{1,20}) ([0-9]{1,20}))");
    r->entries.clear();
    const size_t head = std::strlen(kRecordHead), endAt = text.rfind("end ");
    if (text.compare(0, head, kRecordHead) != 0 || endAt == std::string::npos || endAt < head ||
        text.size() != endAt + 4 + 16 + 1 || text.back() != '\n')
        return false;
    char sum[20];
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(text.substr(0, endAt))));
    if (text.compare(endAt + 4, 16, sum) != 0) return false;
    std::set<wxString> keys;
    for (size_t at = head, eol = 0; at < endAt; at = eol + 1) {
        eol = text.find('\n', at);
        std::smatch m;
        const std::string l = text.substr(at, eol - at);
        if (!std::regex_match(l, m, line)) return false;
        SetEntry e;
        e.key = m[1].str();
        errno = 0;
        e.ino = std::strtoull(m[2].str().c_str(), nullptr, 10);
        e.size = std::strtoull(m[3].str().c_str(), nullptr, 10);
        e.asideIno = std::strtoull(m[4].str().c_str(), nullptr, 10);
        if (errno != 0 || (!e.key.StartsWith("-") && !IsWaveKey(e.key)) ||
            !keys.insert(e.key).second || (e.ino == 0 && e.asideIno == 0))
            return false;
        e.target = KeyPath(first, e.key);
        if (e.ino != 0) e.temp = e.target + "." + mark + kTempEnding;
        if (e.asideIno != 0) e.aside = e.target + "." + mark + kAsideEnding;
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
bool CanFinish(const SetRecord& r) {
    auto member = [&](const wxString& path) {
        for (const SetEntry& e : r.entries)
            if (e.target == path) return true;
        return false;
    };
    for (const SetEntry& e : r.entries) {
        if (e.temp.empty()) continue;
        const Standing s = Look(e);
        if (s.placed) continue;
        if (!s.pending) return false;  // a new file is lost: the earlier set goes back
        if (s.taken && !s.reserved) return false;
        // A journal of another program beside the name would be applied to the new file; the
        // set's own go aside before it.
        for (const char* c : kCompanions)
            if (!member(e.target + c) && Exists(e.target + c)) return false;
    }
    return true;
}

wxString LostText(const SetEntry& e) {
    return wxString::Format(wxS("временный файл %s пропал, файл %s не заменён"), e.temp, e.target);
}

// Puts the new set in place from wherever its commit stands. false with the first failure, a
// new file that is gone included.
bool FinishSet(const SetRecord& r, CommitSteps& steps, wxString* reason) {
    for (const SetEntry& e : r.entries) {
        const Standing s = Look(e);
        if (!e.temp.empty() && !s.placed && !s.pending) {
            if (reason->empty()) *reason = LostText(e);
            return false;
        }
        bool earlier = s.earlier;
        if (s.reserved && s.taken && !s.placed) {  // the old file still has the name
            steps.Next();
            if (!SeamRename(e.target, e.aside, reason)) return false;
            earlier = true;
        }
        if (e.temp.empty() || s.placed) continue;
        if (earlier) TakeTargetMode(e.temp, e.aside);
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
// the set's own new files that had no old one removed, the temporaries and reserved names
// removed. false when the set could not be put back whole, with what stays where in *reason.
bool UndoSet(const SetRecord& r, wxString* reason) {
    bool whole = true;
    // false when the earlier file stays under the name set aside.
    auto putBack = [&](const SetEntry& e) {
        wxString why;
        if (SeamRename(e.aside, e.target, &why)) return true;
        *reason += wxString::Format(
            wxS("\nПрежний файл %s не удалось вернуть на место (%s), он сохранён под именем %s"),
            e.target, why, e.aside);
        return false;
    };
    for (auto it = r.entries.rbegin(); it != r.entries.rend(); ++it) {
        const SetEntry& e = *it;
        const Standing s = Look(e);
        bool held = s.earlier;  // an old file that could not go back stays held
        wxString why;
        if (s.earlier && (s.placed || !s.taken)) {
            held = !putBack(e);
        } else if (s.asWritten) {  // the set's own, with no old file
            if (!SeamRemove(e.target, &why)) {
                whole = false;
                *reason +=
                    wxString::Format(wxS("\nНовый файл %s не удалось удалить (%s)"), e.target, why);
            }
        } else if (s.placed) {
            whole = false;  // changed since it took the name: not known as the set's own
        }
        if (s.pending && !wxRemoveFile(e.temp)) whole = false;
        if (s.reserved && !wxRemoveFile(e.aside)) whole = false;
        if (held) whole = false;
    }
    return whole;
}

// A record that a killed commit left: its set is finished or put back, and the record goes.
// Only by the cleaner that holds its lock.
bool ResolveRecord(const SetRecord& r, const wxString& recordPath) {
    CommitSteps steps;
    wxString reason;
    bool done = false;
    if (CanFinish(r) && FinishSet(r, steps, &reason)) {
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

// Why the record at path is not obeyed ("" when it is provably ours: a regular file of this
// user that nobody else may write, of a size a set can need, whole), its set then in *r.
wxString RecordRefusal(int fd, const wxString& path, const Leftover& l, SetRecord* r) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SameFileAt(fd, path))
        return wxS("это не обычный файл, который можно открыть");
    if (st.st_uid != geteuid()) return wxS("её владелец — другой пользователь");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return wxS("её могут изменять другие пользователи");
    if (static_cast<unsigned long long>(st.st_size) > kMaxRecordBytes)
        return wxS("она больше, чем нужно набору из 65535 файлов");
    std::string text(static_cast<size_t>(st.st_size), '\0');
    if (pread(fd, &text[0], text.size(), 0) != st.st_size ||
        !ParseRecord(text, wxFileName(r->folder, l.base).GetFullPath(), l.mark, r))
        return wxS("она повреждена или записана не этой программой");
    return wxString();
}

// The leftovers of one mark in a folder.
using MarkFiles = std::vector<Leftover>;

// Its lock file or record, which holds the mark of a set (null for a single save's).
const Leftover* Holder(const MarkFiles& m) {
    const Leftover* lock = nullptr;
    for (const Leftover& l : m) {
        if (l.kind == Kind::Record) return &l;
        if (l.kind == Kind::Lock) lock = &l;
    }
    return lock;
}

// The leftovers of each mark, and the names whose lock file (NAME.~lock) lies there.
bool ListMarks(const wxString& dirPath, std::map<wxString, MarkFiles>* marks,
               std::vector<wxString>* lockedNames = nullptr) {
    wxDir dir(dirPath);
    if (!dir.IsOpened()) return false;
    wxString name, base;
    for (bool more = dir.GetFirst(&name, "*.~*", wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name)) {
        Leftover l;
        if (ParseLeftover(name, &l)) (*marks)[l.mark].push_back(l);
        if (lockedNames && name.EndsWith(kNameLockEnding, &base) && !base.empty())
            lockedNames->push_back(base);
    }
    return true;
}

// A mark nobody holds: its lock is taken (a set's, through fd) or each single save's temporary
// is found unlocked. false while it is held or cannot be told.
bool MarkIsFree(const MarkFiles& m, const wxString& folder, int* fd) {
    auto unlocked = [&](int f, short type, unsigned long pid) {
        const Hold hold = LockHoldByte(f, type);
        return hold == Hold::Free ||
               (hold == Hold::Unknown && (pid == wxGetProcessId() || !ProcessRuns(pid)));
    };
    if (const Leftover* holder = Holder(m)) {
        const wxString path = wxFileName(folder, holder->name).GetFullPath();
        *fd = OpenToTest(path, true);
        return *fd >= 0 && unlocked(*fd, F_WRLCK, holder->pid);
    }
    for (const Leftover& l : m) {
        if (l.kind != Kind::Temp || l.name != l.base + "." + l.mark + kTempEnding) continue;
        const int f = OpenToTest(wxFileName(folder, l.name).GetFullPath(), false);
        const bool ok = f >= 0 && unlocked(f, F_RDLCK, l.pid);
        if (f >= 0) close(f);
        if (!ok) return false;
    }
    return true;
}

// Removes a leftover that is ours: a regular file of this user (an aside only when empty, the
// name a killed commit had reserved).
void RemoveOurs(const wxString& path, bool onlyEmpty, std::vector<wxString>* removed) {
    struct stat st;
    if (lstat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (onlyEmpty && st.st_size != 0))
        return;
    if (wxRemoveFile(path)) removed->push_back(path);
}

// The files of a mark nobody holds go; a record among them first finishes its set or puts the
// earlier one back, and when it is not provably ours every file of the mark stays, which
// *notes tells. holderNow: a second look for the lock file of a mark that showed none.
// fd: the lock file or record, open and locked when isFree.
void CleanMark(const wxString& folder, const wxString& mark, const MarkFiles& m, bool isFree,
               int fd, const std::function<bool(const wxString&)>& holderNow,
               std::vector<wxString>* removed, wxString* notes) {
    const Leftover* holder = Holder(m);
    const bool record = holder && holder->kind == Kind::Record;
    auto full = [&](const wxString& n) { return wxFileName(folder, n).GetFullPath(); };
    // A record that cannot be opened is told of too, unless it has gone meanwhile.
    const bool unopened = record && fd < 0 && Exists(full(holder->name));
    if ((!isFree && !unopened) || (!holder && holderNow(mark))) return;
    if (record) {
        SetRecord r;
        r.folder = folder;
        const wxString path = full(holder->name);
        const wxString why = RecordRefusal(fd, path, *holder, &r);
        if (!why.empty()) {
            if (!notes->empty()) *notes += "\n";
            *notes +=
                wxString::Format(wxS("Запись набора файлов %s оставлена на месте: %s"), path, why);
            return;
        }
        if (!ResolveRecord(r, path)) return;
        removed->push_back(path);
    }
    for (const Leftover& l : m)
        if (l.kind == Kind::Temp || l.kind == Kind::Aside)
            RemoveOurs(full(l.name), l.kind == Kind::Aside, removed);
    if (holder && holder->kind == Kind::Lock) RemoveOurs(full(holder->name), false, removed);
}

// Removes the leftovers in folder of the marks that have a file whose NAME passes ofTarget
// (every one when it is empty).
std::vector<wxString> RemoveStaleIn(const wxString& folder,
                                    const std::function<bool(const wxString&)>& ofTarget,
                                    wxString* left) {
    std::vector<wxString> removed;
    wxString notes;
    {
        wxLogNull quiet;
        const wxString dirPath = folder.empty() ? wxString(".") : folder;
        std::map<wxString, MarkFiles> marks;
        std::vector<wxString> lockedNames;
        if (!ListMarks(dirPath, &marks, &lockedNames)) return removed;
        const wxString recordFolder = wxFileName::DirName(dirPath).GetPath();
        // A set's lock file is made before its temporaries, but a listing may miss a name made
        // while it runs: a second one, made after, shows it.
        std::optional<std::set<wxString>> held;
        auto holderNow = [&](const wxString& mark) {
            if (!held) {
                held.emplace();
                std::map<wxString, MarkFiles> again;
                ListMarks(dirPath, &again);
                for (const auto& m : again)
                    if (Holder(m.second)) held->insert(m.first);
            }
            return held->count(mark) != 0;
        };
        for (const auto& m : marks) {
            bool wanted = !ofTarget;
            for (const Leftover& l : m.second) wanted = wanted || ofTarget(l.base);
            if (!wanted || IsOurMark(m.first)) continue;
            int fd = -1;
            const bool isFree = MarkIsFree(m.second, recordFolder, &fd);
            CleanMark(recordFolder, m.first, m.second, isFree, fd, holderNow, &removed, &notes);
            if (fd >= 0) close(fd);
        }
        // The lock file of a name whose holder has ended goes as its next holder's would.
        for (const wxString& base : lockedNames) {
            if (ofTarget && !ofTarget(base)) continue;
            const wxString path = wxFileName(recordFolder, base).GetFullPath();
            NameLock lock(path);
            if (lock.TryLock(nullptr) == NameLock::Held) removed.push_back(path + kNameLockEnding);
        }
    }
    if (left && !notes.empty()) *left += (left->empty() ? wxString() : wxString("\n")) + notes;
    return removed;
}

}  // namespace

std::vector<wxString> RemoveStaleTempFiles(const wxString& path, wxString* left) {
    const wxFileName target(path);
    const wxString name = target.GetFullName();
    return RemoveStaleIn(
        target.GetPath(), [&](const wxString& base) { return base == name; }, left);
}

std::vector<wxString> RemoveStaleTempFilesIn(const wxString& folder, wxString* left) {
    return RemoveStaleIn(folder, {}, left);
}

WholeFileWriter::WholeFileWriter(const wxString& path, TempSet* set) : m_path(path), m_set(set) {
    wxLogNull quiet;
    if (int err = PlannedFileFault(FileOp::Open)) {
        Fail(err);
        return;
    }
    // Nothing is written for a name that holds a folder, a FIFO or a device.
    m_error = NotRegularFileReason(path);
    if (!m_error.empty()) return;
    if (set && !set->IsOk()) {
        m_error = set->Error();
        return;
    }
    int err = 0;
    if (!CreateTempBeside(path, m_file, m_tempPath, err, set ? set->m_mark : wxString())) {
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
    if (int err = PlannedFileFault(FileOp::Write)) {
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
    const bool ok = RenameTemp(m_tempPath, m_path, &error);
    if (!m_set) ReleaseTempPath(m_tempPath);
    m_tempPath.clear();
    m_ok = false;
    if (!ok && m_error.empty()) m_error = error;
    m_committed = ok;
    return ok;
}

void WholeFileWriter::Discard() {
    wxLogNull quiet;
    if (m_file.IsOpened()) m_file.Close();
    if (!m_tempPath.empty() && wxFileExists(m_tempPath)) wxRemoveFile(m_tempPath);
    if (!m_set) ReleaseTempPath(m_tempPath);
    m_tempPath.clear();
    m_ok = false;
}

// One CommitTogether: its writers, the set whose mark the asides (and the record, when it has
// one) carry, and the record of every name.
struct SetCommit {
    SetCommit(const std::vector<WholeFileWriter*>& w, const std::vector<wxString>& r)
        : writers(w), retire(r) {}
    const std::vector<WholeFileWriter*>& writers;
    const std::vector<wxString>& retire;
    TempSet* set = nullptr;
    std::unique_ptr<TempSet> own;  // for writers that share no set: no record then
    SetRecord record;
    bool recorded = false;
    wxString recordPath, reason;

    // Each new file with its identity (one whose temporary is gone fails the commit), each old
    // one with the name reserved for it.
    bool Prepare() {
        bool ok = true;
        for (WholeFileWriter* w : writers)
            if (!w->Finish()) {
                if (reason.empty()) reason = w->Error();
                ok = false;
            }
        const wxString first = writers.empty() ? retire[0] : writers[0]->m_path;
        set = writers.empty() ? nullptr : writers[0]->m_set;
        for (WholeFileWriter* w : writers)
            if (w->m_set != set) set = nullptr;
        recorded = set != nullptr && set->m_first == first;
        if (!set) set = (own = std::make_unique<TempSet>(first)).get();
        if (ok && !set->IsOk()) {
            reason = set->Error();
            ok = false;
        }
        record.folder = wxFileName(first).GetPath();
        // The old files that go come first: a journal of the earlier database leaves its name
        // before the new database takes its own.
        for (auto it = retire.begin(); ok && it != retire.end(); ++it) {
            SetEntry e;
            e.target = *it;
            if (Exists(e.target)) ok = Reserve(first, e);
        }
        for (auto it = writers.begin(); ok && it != writers.end(); ++it) {
            SetEntry e;
            e.temp = (*it)->m_tempPath;
            e.target = (*it)->m_path;
            const FileId id = Probe(e.temp);
            e.ino = id.ino;
            e.size = id.size;
            if (!id.exists) reason = LostText(e);
            ok = id.exists && Reserve(first, e);
        }
        return ok;
    }

    bool Reserve(const wxString& first, SetEntry& e) {
        e.key = KeyOf(first, e.target);
        recorded = recorded && !e.key.empty();
        if (Exists(e.target)) {
            e.aside = e.target + "." + set->m_mark + kAsideEnding;
            errno = 0;
            const int fd = open(e.aside.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                reason = Reason(errno ? errno : EIO);
                return false;
            }
            close(fd);
            e.asideIno = Probe(e.aside).ino;
        }
        record.entries.push_back(e);
        return true;
    }

    // Into the set's lock file, whole on the disk, then renamed to the record's name: the lock
    // goes with it, so the set stays held while its names change.
    bool WriteRecord() {
        wxString name = set->m_file;
        name.RemoveLast(std::strlen(kLockEnding));
        name += kRecordEnding;
        const std::string text = RecordText(record);
        errno = 0;
        if (pwrite(set->m_fd, text.data(), text.size(), 0) != ssize_t(text.size()) ||
            fsync(set->m_fd) != 0) {
            reason = Reason(errno ? errno : EIO);
            return false;
        }
        // The reason is the failing call's own: nothing may look at a name in between.
        if (Exists(name)) {
            reason = Reason(EEXIST);
            return false;
        }
        errno = 0;
        if (rename(set->m_file.fn_str(), name.fn_str()) != 0) {
            reason = Reason(errno ? errno : EIO);
            return false;
        }
        set->m_file = recordPath = name;
        SyncFolder(record.folder);
        return true;
    }

    // A mixed set must not load as one: without its index it loads as none.
    void DropIndex(const WholeFileWriter* index) {
        if (!index || !wxFileExists(index->m_path)) return;
        wxString why;
        if (SeamRemove(index->m_path, &why))
            reason += wxString::Format(
                wxS("\nФайл %s удалён, чтобы неполный набор не был прочитан как целый"),
                index->m_path);
        else
            reason +=
                wxString::Format(wxS("\nФайл %s не удалось удалить (%s)"), index->m_path, why);
    }

    // Record, renames, then the old files' removal and the record's; or the earlier set back.
    bool Run(const WholeFileWriter* index) {
        bool ok = Prepare();
        CommitSteps steps;
        steps.counted = true;
        if (ok && !writers.empty()) {
            steps.Next();
            if (recorded) ok = WriteRecord();
        }
        if (ok) ok = FinishSet(record, steps, &reason);
        bool recordStays = false;
        if (ok) {
            SyncFolder(record.folder);
            recordStays = !DropAsides(record, steps);
        } else if (!UndoSet(record, &reason)) {
            // An old file that cannot be put back keeps its old text under the name set aside,
            // which the reason tells.
            DropIndex(index);
        }
        if (!recordPath.empty()) {
            if (!recordStays) {  // else left for a cleaning to finish
                SyncFolder(record.folder);
                steps.Next();
                wxRemoveFile(recordPath);
            }
            set->m_file.clear();
        }
        for (WholeFileWriter* w : writers) {
            if (ok) {
                w->m_committed = true;
                if (!w->m_set) ReleaseTempPath(w->m_tempPath);
                w->m_tempPath.clear();
            } else {
                w->Discard();
            }
            w->m_ok = false;
        }
        return ok;
    }
};

bool CommitTogether(const std::vector<WholeFileWriter*>& writers, wxString* error,
                    const WholeFileWriter* index, const std::vector<wxString>& retire) {
    if (writers.empty() && retire.empty()) return true;
    wxLogNull quiet;
    SetCommit c(writers, retire);
    const bool ok = c.Run(index);
    if (!ok && error) *error = c.reason;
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
    // A rename would replace what another program keeps at the name (a FIFO, a device).
    wxString reason = NotRegularFileReason(path);
    if (!reason.empty()) {
        wxLogNull quiet;
        wxRemoveFile(tempPath);
    }
    // Held until it has its name: a cleaner must not take it in between.
    const bool ok = reason.empty() && RenameTemp(tempPath, path, &reason);
    ReleaseTempPath(tempPath);
    if (!ok && error) *error = reason;
    return ok;
}
