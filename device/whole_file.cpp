// Whole-file saves through a temporary file beside the target, sets of files replaced together
// with their record, the cleaning of what a killed read-out left, and the fault seam.
//
// A set commit, for each name (the database first, then the other new files, then the earlier
// files the new set has not):
//   1  the record: each name with the identity of its new and its earlier file, written whole
//      beside the first file (NAME.~set), under the name's lock;
//   2  each new file takes its name: exchanged with the earlier file (renameat2 EXCHANGE,
//      which leaves the earlier one under the temporary's name), or, where the file system
//      cannot exchange, the earlier file linked to NAME.~old and the new one renamed over it;
//      a name that had no file takes it without replacing one; a retired file goes to NAME.~old;
//   3  the earlier files go;
//   4  the record goes.
// A failed step undoes 2 in reverse. A cleaning that finds a record finishes the set when every
// new file is there and each earlier file still at its name is the one recorded (nobody wrote
// it since), undoes it when no placed new file was changed since, and otherwise leaves it all.
#include "device/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>

#include "device/name_lock.h"
#include "device/regular_file.h"

// Where a test stops or kills the program in the middle of a save, or makes one of its steps
// fail. Nothing here: a test build links its own (tests/support/test_seams.cpp), and the shipped
// programs read no seam.
__attribute__((weak)) void StopHereIfAsked(const wxString&) {}
__attribute__((weak)) void KillBeforeStepIfAsked(int) {}
__attribute__((weak)) int PlannedFileFault(FileOp) { return 0; }

namespace {

wxString Reason(int err) { return wxSysErrorMsgStr(static_cast<unsigned long>(err)); }

// A call of the seam's kind: 0, or the errno of its planned or real failure.
int Call(FileOp op, const std::function<int()>& act) {
    if (const int planned = PlannedFileFault(op)) return planned;
    errno = 0;
    return act() == 0 ? 0 : (errno ? errno : EIO);
}

bool Told(int err, wxString* reason) {
    if (err && reason && reason->empty()) *reason = Reason(err);
    return err == 0;
}

// A name in the way is named.
bool ToldAt(int err, const wxString& to, wxString* reason) {
    if (err == EEXIST && reason && reason->empty()) *reason = to + ": " + Reason(err);
    return Told(err, reason);
}

bool SeamRename(const wxString& from, const wxString& to, wxString* reason) {
    return Told(Call(FileOp::Rename, [&] { return rename(from.fn_str(), to.fn_str()); }), reason);
}

bool SeamRemove(const wxString& path, wxString* reason) {
    return Told(Call(FileOp::Remove, [&] { return unlink(path.fn_str()); }), reason);
}

// A change of a name as any other (FileOp::Rename); FileOp::Exchange plans a file system
// that knows no exchange.
int SeamExchange(const wxString& a, const wxString& b) {
    if (const int planned = PlannedFileFault(FileOp::Exchange)) return planned;
    return Call(FileOp::Rename, [&] {
        return renameat2(AT_FDCWD, a.fn_str(), AT_FDCWD, b.fn_str(), RENAME_EXCHANGE);
    });
}

// To a name that holds no file, never over one; a link and an unlink where the file system
// knows no such rename.
bool MoveNoReplace(const wxString& from, const wxString& to, wxString* reason) {
    int err = Call(FileOp::Rename, [&] {
        return renameat2(AT_FDCWD, from.fn_str(), AT_FDCWD, to.fn_str(), RENAME_NOREPLACE);
    });
    if (err == EINVAL) {
        err = Call(FileOp::Rename, [&] { return link(from.fn_str(), to.fn_str()); });
        if (!err) unlink(from.fn_str());
    }
    return ToldAt(err, to, reason);
}

bool Exists(const wxString& path) {
    struct stat st;
    return !path.empty() && lstat(path.fn_str(), &st) == 0;
}

void SyncFolder(const wxString& folder) {
    const int fd = open((folder.empty() ? wxString(".") : folder).fn_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The complete file takes the mode of the one it replaces (kept writable while it was written).
void TakeTargetMode(const wxString& temp, const wxString& target) {
    struct stat st;
    if (stat(target.fn_str(), &st) == 0) chmod(temp.fn_str(), st.st_mode & 07777);
}

// A temporary beside path: the name's own under its lock, otherwise a fresh name. The target's
// permissions carry over, but the owner may write until the commit (a library opens the file
// again to write it); a new file gets the umask's.
int CreateTemp(const wxString& path, bool owned, wxString* tempPath) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = owned
                        ? path + ".~new"
                        : path + wxString::Format(".~%08llx.tmp",
                                                  static_cast<unsigned long long>(random() >> 32));
        errno = 0;
        const int fd =
            open(tempPath->fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st;
            if (stat(path.fn_str(), &st) == 0) fchmod(fd, (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
            StopHereIfAsked(*tempPath);
            return fd;
        }
        if (errno != EEXIST || owned) return -1;
    }
    return -1;
}

}  // namespace

WholeFileWriter::WholeFileWriter(const wxString& path, const NameLock* owner)
    : m_path(path), m_owner(owner) {
    wxLogNull quiet;
    if (int err = PlannedFileFault(FileOp::Open)) {
        Fail(err);
        return;
    }
    // Nothing is written for a name that holds a folder, a FIFO or a device.
    m_error = NotRegularFileReason(path);
    if (!m_error.empty()) return;
    const int fd = CreateTemp(path, owner != nullptr, &m_tempPath);
    if (fd < 0) {
        const int err = errno ? errno : EIO;
        // The name's own temporary can stand in the way only as what a cleaning left.
        m_error = err == EEXIST ? m_tempPath + ": " + Reason(err) : Reason(err);
        m_tempPath.clear();
        return;
    }
    m_file.Attach(fd);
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
    wxLogNull quiet;
    TakeTargetMode(m_tempPath, m_path);
    wxString error;
    const bool ok = SeamRename(m_tempPath, m_path, &error);
    if (ok) m_tempPath.clear();
    if (!ok && m_error.empty()) m_error = error;
    m_committed = ok;
    if (!ok) Discard();
    m_ok = false;
    return ok;
}

void WholeFileWriter::Discard() {
    wxLogNull quiet;
    if (m_file.IsOpened()) m_file.Close();
    if (!m_tempPath.empty()) unlink(m_tempPath.fn_str());
    m_tempPath.clear();
    m_ok = false;
}

namespace {

// Which file a name holds: 0 for none.
struct FileId {
    unsigned long long dev = 0, ino = 0, size = 0, mtime = 0;
    bool Exists() const { return ino != 0 || dev != 0; }
};

FileId IdOf(const wxString& path) {
    FileId id;
    struct stat st;
    if (path.empty() || lstat(path.fn_str(), &st) != 0) return id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = static_cast<unsigned long long>(st.st_size);
    id.mtime = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
               static_cast<unsigned long long>(st.st_mtim.tv_nsec);
    return id;
}

bool Same(const FileId& a, const FileId& b) {
    return a.Exists() && b.Exists() && a.dev == b.dev && a.ino == b.ino;
}

bool Unchanged(const FileId& now, const FileId& then) {
    return Same(now, then) && now.size == then.size && now.mtime == then.mtime;
}

// One name of a set: its new file (none for an earlier file the set no longer has) under the
// temporary name, and its earlier file (none when the name had none).
struct Member {
    wxString target, temp, aside;
    FileId fresh, earlier;
};

// Where a member's files stand now: one look at each of its names.
struct Where {
    FileId at, temp, aside;
};

Where Look(const Member& m) { return {IdOf(m.target), IdOf(m.temp), IdOf(m.aside)}; }

const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// The steps of one commit, counted for the test seam that kills the program at one of them.
struct CommitSteps {
    int done = 0;
    void Next() { KillBeforeStepIfAsked(++done); }
};

wxString LostText(const Member& m) {
    return wxString::Format(wxS("временный файл %s пропал, файл %s не заменён"), m.temp, m.target);
}

// The member's new file takes its name (or its retired file leaves it) from wherever it stands.
bool Place(const Member& m, CommitSteps& steps, wxString* reason) {
    const Where w = Look(m);
    if (!m.fresh.Exists()) {
        if (!Same(w.at, m.earlier)) return true;  // gone already
        steps.Next();
        return MoveNoReplace(m.target, m.aside, reason);
    }
    if (Same(w.at, m.fresh)) return true;
    if (!Same(w.temp, m.fresh)) {
        if (reason->empty()) *reason = LostText(m);
        return false;
    }
    if (!m.earlier.Exists()) {
        steps.Next();
        return MoveNoReplace(m.temp, m.target, reason);
    }
    if (!Same(w.at, m.earlier)) {
        if (reason->empty())
            *reason = wxString::Format(wxS("файл %s заменён другой программой"), m.target);
        return false;
    }
    TakeTargetMode(m.temp, m.target);
    if (!Same(w.aside, m.earlier)) {
        steps.Next();
        const int err = SeamExchange(m.temp, m.target);
        if (!err && !Same(IdOf(m.temp), m.earlier)) {
            // Another file came to the name meanwhile: it goes back there.
            SeamExchange(m.temp, m.target);
            if (reason->empty())
                *reason = wxString::Format(wxS("файл %s заменён другой программой"), m.target);
            return false;
        }
        if (err != EINVAL) return Told(err, reason);
        // A refused exchange changed nothing: the link is the same step.
        if (!ToldAt(Call(FileOp::Rename, [&] { return link(m.target.fn_str(), m.aside.fn_str()); }),
                    m.aside, reason))
            return false;
    }
    steps.Next();
    return SeamRename(m.temp, m.target, reason);
}

// Once every name is placed: the earlier files go. Each that stays is told in *left.
void DropEarlier(const std::vector<Member>& set, CommitSteps& steps, wxString* left) {
    for (const Member& m : set) {
        if (!m.earlier.Exists()) continue;
        const Where w = Look(m);
        for (const wxString* name : {&m.temp, &m.aside}) {
            if (!Same(name == &m.temp ? w.temp : w.aside, m.earlier)) continue;
            steps.Next();
            wxString why;
            if (!SeamRemove(*name, &why) && left)
                *left += wxString::Format(wxS("\nФайл %s не удалось удалить (%s)"), *name, why);
        }
    }
}

// Puts one name back as it was, from wherever it stands; false when that fails, with what
// stays where in *reason.
bool PutBack(const Member& m, wxString* reason) {
    const Where w = Look(m);
    wxString why;
    auto kept = [&](const wxString& under) {
        *reason += wxString::Format(
            wxS("\nПрежний файл %s не удалось вернуть на место (%s), он сохранён под именем %s"),
            m.target, why, under);
        return false;
    };
    if (!m.fresh.Exists()) {
        if (!Same(w.aside, m.earlier)) return true;
        return MoveNoReplace(m.aside, m.target, &why) || kept(m.aside);
    }
    if (Same(w.at, m.fresh)) {
        if (w.temp.Exists()) {  // exchanged: whatever the exchange took goes back
            const int err = SeamExchange(m.temp, m.target);
            if (!err) return true;
            why = Reason(err);
            return kept(m.temp);
        }
        if (Same(w.aside, m.earlier)) return SeamRename(m.aside, m.target, &why) || kept(m.aside);
        if (m.earlier.Exists()) return false;  // the earlier file is gone
        if (SeamRemove(m.target, &why)) return true;
        *reason += wxString::Format(wxS("\nНовый файл %s не удалось удалить (%s)"), m.target, why);
        return false;
    }
    // The new file under its temporary name goes with its writer or the cleaning; a link of
    // the earlier file made for a rename that did not come goes here.
    return !(Same(w.aside, m.earlier) && Same(w.at, m.earlier)) || SeamRemove(m.aside, &why);
}

bool Undo(const std::vector<Member>& set, wxString* reason) {
    bool whole = true;
    for (auto it = set.rbegin(); it != set.rend(); ++it) whole = PutBack(*it, reason) && whole;
    return whole;
}

// The record: "qel-set 3", a line a member ("TOKEN" and the new and the earlier file's device,
// inode, size and modification time, zeros for none), "end" with a checksum of all before it.
// A token names a file of the set's own: "db" the first file, "wK" its waveform file K, "bHEX"
// the dump, its name the first file's without extension and the hexadecimal bytes of its own.
constexpr const char* kRecordHead = "qel-set 3\n";
constexpr unsigned long kMaxWaveFiles = 65535;
constexpr size_t kMaxRecordBytes = 16 + (kMaxWaveFiles + 2) * 180 + 600;

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The name without its extension, as the waveform files and the dump are named from it.
wxString BaseOf(const wxString& first) {
    const wxFileName fn(first);
    return fn.GetPathWithSep() + fn.GetName();
}

bool IsDumpSuffix(const std::string& s) {
    return s.empty() ||
           (s.size() > 1 && s.size() < 256 && s[0] == '.' && s != ".db" &&
            s.find_first_of("./", 1) == std::string::npos && s.find('\0') == std::string::npos);
}

wxString TokenOf(const wxString& first, const wxString& target) {
    if (target == first) return "db";
    const wxString base = BaseOf(first);
    wxString rest;
    unsigned long k = 0;
    if (target.StartsWith(base + "_wave_", &rest) && rest.EndsWith(".csv", &rest) &&
        rest.ToULong(&k) && k <= kMaxWaveFiles && rest == wxString::Format("%lu", k))
        return "w" + rest;
    if (!target.StartsWith(base, &rest)) return wxString();
    const std::string bytes(rest.fn_str());
    if (!IsDumpSuffix(bytes)) return wxString();
    wxString token = "b";
    for (unsigned char c : bytes) token += wxString::Format("%02x", c);
    return token;
}

wxString TargetOf(const wxString& first, const std::string& token) {
    static const std::regex wave("w(0|[1-9][0-9]{0,4})"), dump("b((?:[0-9a-f]{2}){0,255})");
    std::smatch m;
    if (token == "db") return first;
    if (std::regex_match(token, m, wave) && std::stoul(m[1].str()) <= kMaxWaveFiles)
        return BaseOf(first) + "_wave_" + m[1].str() + ".csv";
    if (!std::regex_match(token, m, dump)) return wxString();
    const std::string hex = m[1].str();
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (!IsDumpSuffix(bytes)) return wxString();
    return BaseOf(first) + wxString(bytes.c_str(), *wxConvFileName);
}

std::string RecordText(const wxString& first, const std::vector<Member>& set) {
    std::string text = kRecordHead;
    for (const Member& m : set) {
        char line[200];
        const FileId &n = m.fresh, &o = m.earlier;
        std::snprintf(line, sizeof line, " %llu %llu %llu %llu %llu %llu %llu %llu\n", n.dev, n.ino,
                      n.size, n.mtime, o.dev, o.ino, o.size, o.mtime);
        text += std::string(TokenOf(first, m.target).utf8_str()) + line;
    }
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(Fnv1a(text)));
    return text + end;
}

Member MemberOf(const wxString& target, bool owned, const wxString& temp = wxString()) {
    Member m;
    m.target = target;
    m.temp = owned ? target + ".~new" : temp;
    m.aside = target + ".~old";
    return m;
}

// A record is whole or it is not read: its last line holds the checksum of all before it.
bool ParseRecord(const std::string& text, const wxString& first, std::vector<Member>* set) {
    static const std::regex line(R"(([a-z0-9]{1,520})((?: [0-9]{1,20}){8}))");
    set->clear();
    const size_t head = std::strlen(kRecordHead), endAt = text.rfind("end ");
    if (text.compare(0, head, kRecordHead) != 0 || endAt == std::string::npos || endAt < head ||
        text.size() != endAt + 4 + 16 + 1 || text.back() != '\n')
        return false;
    char sum[20];
    std::snprintf(sum, sizeof sum, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(text.substr(0, endAt))));
    if (text.compare(endAt + 4, 16, sum) != 0) return false;
    std::set<wxString> names;
    for (size_t at = head, eol = 0; at < endAt; at = eol + 1) {
        eol = text.find('\n', at);
        std::smatch m;
        const std::string l = text.substr(at, eol - at);
        if (!std::regex_match(l, m, line)) return false;
        const wxString target = TargetOf(first, m[1].str());
        if (target.empty() || !names.insert(target).second) return false;
        Member e = MemberOf(target, true);
        unsigned long long v[8];
        if (std::sscanf(m[2].str().c_str(), "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1],
                        &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) != 8)
            return false;
        e.fresh = {v[0], v[1], v[2], v[3]};
        e.earlier = {v[4], v[5], v[6], v[7]};
        if (!e.fresh.Exists() && !e.earlier.Exists()) return false;
        set->push_back(e);
    }
    return !set->empty();
}

// Why the record at path is not obeyed ("" when it is provably ours: a regular file of this
// user that nobody else may write, of a size a set can need, whole), its set then in *set.
wxString RecordRefusal(const wxString& path, const wxString& first, std::vector<Member>* set) {
    const int fd = open(path.fn_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    wxString why;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = wxS("это не обычный файл, который можно открыть");
    else if (st.st_uid != geteuid())
        why = wxS("её владелец — другой пользователь");
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = wxS("её могут изменять другие пользователи");
    else if (static_cast<unsigned long long>(st.st_size) > kMaxRecordBytes)
        why = wxS("она больше, чем нужно набору из 65535 файлов");
    if (why.empty()) {
        std::string text(static_cast<size_t>(st.st_size), '\0');
        if (pread(fd, &text[0], text.size(), 0) != st.st_size || !ParseRecord(text, first, set))
            why = wxS("она повреждена или записана не этой программой");
    }
    if (fd >= 0) close(fd);
    return why;
}

// A set a killed commit left: finished when every new file is there and nothing came or
// changed at a name the set still has to take (another program's journal beside it
// included), else undone when no placed new file was changed since. false when neither.
bool Resolve(const std::vector<Member>& set) {
    bool canFinish = true, canUndo = true;
    for (const Member& m : set) {
        const Where w = Look(m);
        if (!m.fresh.Exists()) {
            canFinish = canFinish && (!Same(w.at, m.earlier) || Unchanged(w.at, m.earlier));
        } else if (Same(w.at, m.fresh)) {
            canUndo = canUndo && Unchanged(w.at, m.fresh);
        } else {
            canFinish = canFinish && Same(w.temp, m.fresh) &&
                        (m.earlier.Exists() ? Unchanged(w.at, m.earlier) : !w.at.Exists());
            for (const char* c : kCompanions) canFinish = canFinish && !Exists(m.target + c);
        }
    }
    CommitSteps steps;
    wxString reason;
    if (canFinish) {
        bool placed = true;
        for (const Member& m : set) placed = placed && Place(m, steps, &reason);
        if (placed) {
            wxString left;
            DropEarlier(set, steps, &left);
            return left.empty();
        }
    }
    return canUndo && Undo(set, &reason);
}

}  // namespace

// One CommitTogether: its writers, the names the set takes or gives up, and its record.
struct SetCommit {
    const std::vector<WholeFileWriter*>& writers;
    const std::vector<wxString>& retire;
    const NameLock* owner = nullptr;
    std::vector<Member> set;
    wxString first, recordPath, reason;

    SetCommit(const std::vector<WholeFileWriter*>& w, const std::vector<wxString>& r)
        : writers(w), retire(r) {}

    // Each new file with its identity (one whose temporary is gone fails the commit), each
    // earlier one with its own.
    bool Prepare() {
        bool ok = true;
        for (WholeFileWriter* w : writers)
            if (!w->Finish()) {
                if (reason.empty()) reason = w->Error();
                ok = false;
            }
        owner = writers.empty() ? nullptr : writers[0]->m_owner;
        for (WholeFileWriter* w : writers)
            if (w->m_owner != owner) owner = nullptr;
        first = owner ? owner->Path() : wxString();
        for (auto it = writers.begin(); ok && it != writers.end(); ++it) {
            Member m = MemberOf((*it)->m_path, owner != nullptr, (*it)->m_tempPath);
            m.fresh = IdOf(m.temp);
            m.earlier = IdOf(m.target);
            if (!m.fresh.Exists()) reason = LostText(m);
            ok = m.fresh.Exists();
            set.push_back(m);
        }
        for (const wxString& path : retire) {
            Member m = MemberOf(path, false);
            m.earlier = IdOf(path);
            if (m.earlier.Exists()) set.push_back(m);
        }
        if (owner)
            for (const Member& m : set)
                if (TokenOf(first, m.target).empty()) owner = nullptr;  // no record can name it
        return ok;
    }

    // Whole on the disk under a name of its own, then renamed to the record's name.
    bool WriteRecord() {
        const wxString temp = first + ".~set-new";
        const std::string text = RecordText(first, set);
        errno = 0;
        const int fd =
            open(temp.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
                  fsync(fd) == 0;
        int err = errno ? errno : EIO;
        if (fd >= 0 && close(fd) != 0 && ok) ok = false;
        // The reason is the failing call's own: nothing may look at a name in between.
        if (ok) {
            errno = 0;
            ok = rename(temp.fn_str(), (first + ".~set").fn_str()) == 0;
            err = errno ? errno : EIO;
        }
        if (!ok) {
            unlink(temp.fn_str());
            reason = Reason(err);
            return false;
        }
        recordPath = first + ".~set";
        SyncFolder(wxFileName(first).GetPath());
        return true;
    }

    // A mixed set must not load as one: without its index it loads as none.
    void DropIndex(const WholeFileWriter* index) {
        if (!index || !Exists(index->m_path)) return;
        wxString why;
        if (SeamRemove(index->m_path, &why))
            reason += wxString::Format(
                wxS("\nФайл %s удалён, чтобы неполный набор не был прочитан как целый"),
                index->m_path);
        else
            reason +=
                wxString::Format(wxS("\nФайл %s не удалось удалить (%s)"), index->m_path, why);
    }

    bool Run(const WholeFileWriter* index, wxString* left) {
        CommitSteps steps;
        bool ok = Prepare();
        if (ok) {
            steps.Next();
            if (owner) ok = WriteRecord();
        }
        for (auto it = set.begin(); ok && it != set.end(); ++it) ok = Place(*it, steps, &reason);
        const wxString folder = wxFileName(set.empty() ? wxString() : set[0].target).GetPath();
        wxString stays;
        bool whole = true;
        if (ok) {
            SyncFolder(folder);
            DropEarlier(set, steps, &stays);
        } else if (!(whole = Undo(set, &reason))) {
            // An earlier file that cannot be put back keeps its text under the name the reason
            // tells.
            DropIndex(index);
        }
        // A record whose set did not end whole is left for the next cleaning of the name.
        if (!recordPath.empty() && whole && stays.empty()) {
            SyncFolder(folder);
            steps.Next();
            wxString why;
            if (!SeamRemove(recordPath, &why))
                stays = wxString::Format(wxS("\nФайл %s не удалось удалить (%s)"), recordPath, why);
        }
        if (ok && left && !stays.empty())
            *left += stays.Mid(1) + wxS(", он будет удалён при следующем чтении данных");
        for (size_t i = 0; i < writers.size(); ++i) {
            WholeFileWriter* w = writers[i];
            // A temporary name that holds an earlier file an undo could not put back keeps it.
            if (ok || (i < set.size() && !Same(IdOf(w->m_tempPath), set[i].fresh)))
                w->m_tempPath.clear();
            w->m_committed = ok;
            if (!ok) w->Discard();
            w->m_ok = false;
        }
        return ok;
    }
};

bool CommitTogether(const std::vector<WholeFileWriter*>& writers, wxString* error,
                    const WholeFileWriter* index, const std::vector<wxString>& retire,
                    wxString* left) {
    if (writers.empty() && retire.empty()) return true;
    wxLogNull quiet;
    SetCommit c(writers, retire);
    const bool ok = c.Run(index, left);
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
    wxString tempPath;
    const int fd = CreateTemp(path, false, &tempPath);
    if (fd < 0) {
        if (error) *error = Reason(errno ? errno : EIO);
        return wxString();
    }
    close(fd);
    return tempPath;
}

bool CommitTempFile(const wxString& tempPath, const wxString& path, wxString* error) {
    wxLogNull quiet;
    // A rename would replace what another program keeps at the name (a FIFO, a device).
    wxString reason = NotRegularFileReason(path);
    if (reason.empty()) {
        TakeTargetMode(tempPath, path);
        SeamRename(tempPath, path, &reason);
    }
    if (reason.empty()) return true;
    unlink(tempPath.fn_str());
    if (error) *error = reason;
    return false;
}

namespace {

// A file a read-out leaves only when it was killed: TARGET.~new (with SQLite's journals of a
// database being built), TARGET.~old, the record NAME.~set and its temporary NAME.~set-new.
struct Leftover {
    wxString path, target;
    enum Kind { New, Old, Record } kind = New;
    std::vector<wxString> keys;  // the names whose lock covers it
};

bool ParseLeftover(const wxString& folder, const wxString& name, Leftover* out) {
    static const std::regex pattern(
        R"(^(.+)\.~(?:(new)(?:-journal|-wal|-shm)?|(old)|set(-new)?)$)");
    const std::string bytes(name.fn_str());
    std::smatch m;
    if (!std::regex_match(bytes, m, pattern)) return false;
    out->path = wxFileName(folder, name).GetFullPath();
    out->target = wxFileName(folder, wxString(m[1].str().c_str(), *wxConvFileName)).GetFullPath();
    out->kind = m[2].matched || m[4].matched ? Leftover::New
                : m[3].matched               ? Leftover::Old
                                             : Leftover::Record;
    out->keys.clear();
    if (out->kind == Leftover::Record || m[4].matched) {
        out->keys.push_back(out->target);
        return true;
    }
    // A dump or a database is its name's with its own extension; a waveform file
    // NAME_wave_K.csv. A name read both ways is cleaned only under both locks.
    static const std::regex waveFile(R"(^(.+)_wave_[0-9]{1,5}\.csv$)");
    const wxFileName target(out->target);
    out->keys.push_back(target.GetPathWithSep() + target.GetName() + ".db");
    const std::string file(target.GetFullName().fn_str());
    if (std::regex_match(file, m, waveFile))
        out->keys.push_back(target.GetPathWithSep() +
                            wxString(m[1].str().c_str(), *wxConvFileName) + ".db");
    return true;
}

// Removes a leftover that is a regular file of this user.
void RemoveOurs(const wxString& path, std::vector<wxString>* removed) {
    struct stat st;
    if (lstat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
    if (unlink(path.fn_str()) == 0) removed->push_back(path);
}

}  // namespace

std::vector<wxString> CleanLeftovers(const wxString& folder, const NameLock* own, wxString* notes) {
    wxLogNull quiet;
    std::vector<wxString> removed;
    std::vector<Leftover> found;
    {
        const wxString dirPath = folder.empty() ? wxString(".") : folder;
        const wxString full = wxFileName::DirName(dirPath).GetPath();
        DIR* d = opendir(dirPath.fn_str());
        if (!d) return removed;
        while (const dirent* e = readdir(d)) {
            Leftover l;
            if (ParseLeftover(full, wxString(e->d_name, *wxConvFileName), &l)) found.push_back(l);
        }
        closedir(d);
    }
    // The names whose lock this cleaning has, and those of them whose files stay.
    std::map<wxString, std::unique_ptr<NameLock>> locks;
    std::set<wxString> stays;
    auto held = [&](const wxString& key) {
        if (own && own->IsHeld() && wxFileName(key) == wxFileName(own->Path())) return true;
        auto it = locks.find(key);
        if (it == locks.end()) {
            auto lock = std::make_unique<NameLock>(key);
            if (lock->TryLock(nullptr) != NameLock::Held) lock.reset();
            it = locks.emplace(key, std::move(lock)).first;
        }
        return it->second != nullptr;
    };
    for (const Leftover& l : found) {
        if (l.kind != Leftover::Record || !held(l.keys[0])) continue;
        std::vector<Member> set;
        wxString why = RecordRefusal(l.path, l.target, &set);
        if (why.empty() && !Resolve(set))
            why = wxS("набор файлов не удалось ни достроить, ни вернуть прежним");
        if (!why.empty()) {
            stays.insert(l.keys[0]);
            if (notes)
                *notes += (notes->empty() ? wxString() : wxString("\n")) +
                          wxString::Format(wxS("Запись набора файлов %s оставлена на месте: %s"),
                                           l.path, why);
            continue;
        }
        SyncFolder(folder);
        RemoveOurs(l.path, &removed);
    }
    // An earlier file set aside that no record names any more is nobody's to remove.
    for (const Leftover& l : found) {
        if (l.kind != Leftover::New) continue;
        bool ours = true;
        for (const wxString& key : l.keys) ours = ours && !stays.count(key) && held(key);
        if (ours) RemoveOurs(l.path, &removed);
    }
    return removed;
}
