// Whole-file saves through a temporary file beside the target, sets of files replaced together
// with their record, the cleaning of what a killed read-out left, and the fault seam.
//
// A read-out's set (its database first, then its other new files, then the earlier files the
// new set has not) keeps every file of its own in the program's folder (name_lock.h): a new file
// as DB.TOKEN.new, an earlier one set aside as DB.TOKEN.old, the record as DB.set. The new
// database's connection holds SQLite's exclusive lock through the commit. At a final name only
// a file known to be the set's is moved or removed: the member's new file, or the earlier file
// the record names (the database's: the file the build held); anything else there is another
// program's and stays. Known means by inode where the record's numbers still name the files
// (NumbersTell); elsewhere by the names of the program's folder (KnownByNames, SetNameStages).
// The steps: 1 the record, written whole and synced; 2 each new file takes its name, as the
// file system offers (Ways), a retired file moves aside; 3 the names synced, then the earlier
// files go; 4 the record goes. A failed step undoes 2 in reverse, the database last. What a kill
// before each step leaves, the cleaning finishes or puts back (Resolve); what it cannot stays
// in the program's folder with the record, and every read-out in the folder says where.
#include "device/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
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

wxString NotOfTheSetText(const wxString& path) {
    return path + wxS(": не входит в набор файлов чтения данных");
}

// A line of its own: a file that stays (the next read-out removes it when later).
wxString NotRemovedText(const wxString& path, const wxString& why, bool later) {
    return wxString::Format(wxS("\nФайл %s не удалось удалить (%s)"), path, why) +
           (later ? wxS(", он будет удалён при следующем чтении данных") : wxS(""));
}

// A call of the seam's kind: 0, or the errno of its planned or real failure.
int Call(FileOp op, const std::function<int()>& act) {
    if (const int planned = PlannedFileFault(op)) return planned;
    errno = 0;
    return act() == 0 ? 0 : (errno ? errno : EIO);
}

// A failure's reason, after the path of the call's file when given ("PATH: why").
bool Told(int err, wxString* reason, const wxString& path = wxString()) {
    if (err && reason && reason->empty()) *reason = (path.empty() ? "" : path + ": ") + Reason(err);
    return err == 0;
}

int PlainRename(const wxString& from, const wxString& to) {
    return Call(FileOp::Rename, [&] { return rename(from.fn_str(), to.fn_str()); });
}

bool SeamRename(const wxString& from, const wxString& to, wxString* reason) {
    return Told(PlainRename(from, to), reason);
}

int Unlink(const wxString& path) {
    return Call(FileOp::Remove, [&] { return unlink(path.fn_str()); });
}

bool SeamRemove(const wxString& path, wxString* reason) { return Told(Unlink(path), reason); }

// 0 or the errno of the folder's sync (a file system that syncs no folders has nothing to do).
int SyncFolder(const wxString& folder) {
    if (const int planned = PlannedFileFault(FileOp::SyncFolder)) return planned;
    const int fd = open((folder.empty() ? wxString(".") : folder).fn_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno ? errno : EIO;
    const int err = fdatasync(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                        ? 0
                        : (errno ? errno : EIO);
    close(fd);
    return err;
}

// The mount a path is on, in this boot: "" where the kernel gives no mount id that a later
// mount never takes (a disk mounted again then counts as another mount).
constexpr unsigned kUniqueMountId = 0x4000;  // STATX_MNT_ID_UNIQUE, from Linux 6.8

wxString MountOf(const wxString& path) {
    static const std::string boot = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string id;
        std::getline(in, id);
        return id.find_first_of(" \t") == std::string::npos ? id : std::string();
    }();
    struct statx sx;
    if (boot.empty() || statx(AT_FDCWD, path.fn_str(), AT_SYMLINK_NOFOLLOW, kUniqueMountId, &sx) != 0 ||
        !(sx.stx_mask & kUniqueMountId))
        return wxString();
    return wxString::Format("%s:%llu", boot, static_cast<unsigned long long>(sx.stx_mnt_id));
}

// The complete file takes the mode of the one it replaces (kept writable while it was written).
void TakeTargetMode(const wxString& temp, const wxString& target) {
    struct stat st;
    if (stat(target.fn_str(), &st) == 0) chmod(temp.fn_str(), st.st_mode & 07777);
}

// A temporary: the set member's own in the program's folder (owned), otherwise a fresh name
// beside path. The target's permissions carry over, but the owner may write until the commit
// (a library opens the file again to write it); a new file gets the umask's.
int CreateTemp(const wxString& path, const wxString& owned, wxString* tempPath) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = !owned.empty()
                        ? owned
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
        if (errno != EEXIST || !owned.empty()) return -1;
    }
    return -1;
}

}  // namespace

bool FileSystemKeepsNumbers(const wxString& folder) {
    // A FUSE driver is never taken at its word: the kernel cannot tell which driver it is.
    struct statfs st;
    return statfs((folder.empty() ? wxString(".") : folder).fn_str(), &st) == 0 &&
           st.f_type == 0xEF53;  // ext2, ext3, ext4
}

WholeFileWriter::WholeFileWriter(const wxString& path, const NameLock* owner)
    : m_path(path), m_owner(owner) {
    wxLogNull quiet;
    if (int err = PlannedFileFault(FileOp::Open)) {
        Fail(err);
        return;
    }
    // Nothing is written for a name that holds a folder, a FIFO or a device (for a read-out's
    // name, a link either).
    m_error = NotRegularFileReason(path, owner == nullptr);
    if (!m_error.empty()) return;
    const wxString own = owner ? owner->OwnFile(path, "new") : wxString();
    if (owner && own.empty()) {
        m_error = NotOfTheSetText(path);
        return;
    }
    const int fd = CreateTemp(path, own, &m_tempPath);
    if (fd < 0) {
        const int err = errno ? errno : EIO;
        // A member's own temporary is named: the failure is there, not at the final name.
        m_error = owner ? m_tempPath + ": " + Reason(err) : Reason(err);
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
    if (m_file.IsOpened()) {
        int err = PlannedFileFault(FileOp::Sync);
        if (!err && fdatasync(m_file.fd()) != 0) err = errno ? errno : EIO;
        errno = 0;
        if (!m_file.Close() && !err) err = errno ? errno : EIO;
        if (err) {
            Fail(err);
            Discard();
            return false;
        }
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

void WholeFileWriter::Replaces(int fd) {
    struct stat st;
    m_earlierDev = m_earlierIno = 0;
    m_earlierKnown = fd < 0 || fstat(fd, &st) == 0;
    if (fd >= 0 && m_earlierKnown) {
        m_earlierDev = st.st_dev;
        m_earlierIno = st.st_ino;
    }
}

void WholeFileWriter::Discard() {
    wxLogNull quiet;
    if (m_file.IsOpened()) m_file.Close();
    if (!m_tempPath.empty()) unlink(m_tempPath.fn_str());
    m_tempPath.clear();
    m_ok = false;
}

namespace {

// The steps of one commit, counted for the test seam that kills the program at one of them; a
// cleaning's (finishing a killed commit) are not.
struct Steps {
    bool finishing = false;
    int done = 0;
    void Next() {
        if (!finishing) KillBeforeStepIfAsked(++done);
    }
};

// Which file a name holds (none: zeros). Only the file is compared, never a size or a time.
struct FileId {
    unsigned long long dev = 0, ino = 0;
    bool Exists() const { return ino != 0 || dev != 0; }
    bool Is(const FileId& o) const { return Exists() && dev == o.dev && ino == o.ino; }
};

FileId IdOf(const wxString& path) {
    FileId id;
    struct stat st;
    if (path.empty() || lstat(path.fn_str(), &st) != 0) return id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
}

// Results of a change of a name besides an errno: the name holds a file the commit does not
// know (another program's, which stays), or the member's new file left its temporary name.
constexpr int kForeign = -3;
constexpr int kLost = -1;
constexpr int kGone = -2;

// How this file system changes names, learnt from the calls themselves: a refusal that means
// "not offered" (whatever errno the file system gives for it) changed nothing and turns that
// way off for the rest of the commit. Decided here alone.
struct Ways {
    bool exchange = true, link = true, noReplace = true;

    static bool NotOffered(int err) {
        return err == EINVAL || err == EPERM || err == ENOSYS || err == EOPNOTSUPP;
    }

    // Moves from to a name that holds no file, never over one (kForeign when it holds one):
    // RENAME_NOREPLACE, else a link and an unlink, else a look just before, under the name's lock.
    int MoveToFree(const wxString& from, const wxString& to) {
        if (noReplace) {
            int err = PlannedFileFault(FileOp::NoReplace);
            if (!err) err = Call(FileOp::Rename, [&] {
                return renameat2(AT_FDCWD, from.fn_str(), AT_FDCWD, to.fn_str(), RENAME_NOREPLACE);
            });
            if (!NotOffered(err)) return err == EEXIST ? kForeign : err;
            noReplace = false;
        }
        if (link) {
            const int err = Link(from, to);
            if (!err) Unlink(from);  // a second name left is the program's own
            if (!NotOffered(err)) return err == EEXIST ? kForeign : err;
            link = false;
        }
        if (IdOf(to).Exists()) return kForeign;
        return PlainRename(from, to);
    }

    int Exchange(const wxString& a, const wxString& b) {
        if (const int planned = PlannedFileFault(FileOp::Exchange)) return planned;
        return Call(FileOp::Rename, [&] {
            return renameat2(AT_FDCWD, a.fn_str(), AT_FDCWD, b.fn_str(), RENAME_EXCHANGE);
        });
    }

    static int Link(const wxString& from, const wxString& to) {
        if (const int planned = PlannedFileFault(FileOp::Link)) return planned;
        return Call(FileOp::Rename, [&] { return ::link(from.fn_str(), to.fn_str()); });
    }

    // The known file `out` leaves the name target for aside (a name of the commit's own); any
    // other file there stays (kForeign).
    int LeaveName(const wxString& target, const FileId& out, const wxString& aside) {
        const FileId at = IdOf(target);
        if (!at.Exists()) return 0;
        if (!at.Is(out)) return kForeign;
        if (const int err = PlainRename(target, aside)) return err;
        if (IdOf(aside).Is(out)) return 0;
        MoveToFree(aside, target);  // another program's file came in between: back it goes
        return kForeign;
    }

    // The file `from` takes the name target from the known file `out` (none: the name had no
    // file, and takes from only while it still holds none); out leaves for from's own name
    // (an exchange) or for aside. Any other file at target stays (kForeign). Each change of a
    // name is a step.
    int TakeName(const wxString& target, const wxString& from, const FileId& out,
                 const wxString& aside, Steps& steps) {
        const FileId at = IdOf(target);
        if (!at.Exists() || !at.Is(out)) {
            if (at.Exists()) return kForeign;
            steps.Next();
            return MoveToFree(from, target);
        }
        steps.Next();
        if (exchange) {
            const int err = Exchange(from, target);
            if (!err && IdOf(from).Is(out)) return 0;
            if (!err) {
                Exchange(from, target);  // another program's file came in between
                return kForeign;
            }
            if (!NotOffered(err)) return err;
            exchange = false;
        }
        if (link) {
            // A link a killed commit made already counts.
            const int err = IdOf(aside).Is(out) ? 0 : Link(target, aside);
            if (!err) {
                if (!IdOf(aside).Is(out) || !IdOf(target).Is(out)) {
                    Unlink(aside);
                    return kForeign;
                }
                steps.Next();
                return PlainRename(from, target);
            }
            if (!NotOffered(err)) return err;
            link = false;
        }
        // Neither (FAT): out moves aside, then from moves in while the name holds none.
        if (const int err = LeaveName(target, out, aside)) return err;
        steps.Next();
        return MoveToFree(from, target);
    }
};

// One name of a set: its new file (none for an earlier file the set no longer has) under its
// temporary name, and the earlier file the set knows at the name (none when it had none).
// fresh and earlier are the one answer to which file may be moved or removed: the commit takes
// them from its writers; a cleaning from the record where its numbers still name the files
// (NumbersTell), otherwise from the program's own names, now (KnownByNames).
struct Member {
    wxString target, temp, aside, token;
    FileId fresh, earlier;

    bool HoldsFresh(const wxString& path) const { return IdOf(path).Is(fresh); }
    bool HoldsEarlier(const wxString& path) const { return IdOf(path).Is(earlier); }
    // Where the earlier file stands in the commit's own names, nullptr when in neither.
    const wxString* Held() const {
        if (HoldsEarlier(temp)) return &temp;
        if (HoldsEarlier(aside)) return &aside;
        return nullptr;
    }
};

// A failed change of a name's reason, naming the file ("PATH: why").
wxString FailureText(const Member& m, int err) {
    if (err == kLost)
        return wxString::Format(wxS("временный файл %s пропал, файл %s не заменён"), m.temp,
                                m.target);
    if (err == kForeign)
        return m.target + wxS(": на этом месте файл другой программы, он оставлен как есть");
    if (err == kGone) return m.target + wxS(": прежний файл пропал");
    return m.target + ": " + Reason(err);
}

// The member's new file takes its name (or its retired file leaves it) from wherever it stands:
// a cleaning finishing a set comes here after any step. 0 or why not.
int Place(const Member& m, Ways& ways, Steps& steps) {
    if (!m.fresh.Exists()) {
        if (!m.HoldsEarlier(m.target)) return IdOf(m.target).Exists() ? kForeign : 0;
        steps.Next();
        return ways.LeaveName(m.target, m.earlier, m.aside);
    }
    if (m.HoldsFresh(m.target)) return 0;
    // Finishing, a new file that is not in the program's folder took its name before the kill
    // (whatever stands there now is the user's to keep).
    if (!m.HoldsFresh(m.temp)) return steps.finishing ? 0 : kLost;
    if (m.HoldsEarlier(m.target)) TakeTargetMode(m.temp, m.target);
    return ways.TakeName(m.target, m.temp, m.earlier, m.aside, steps);
}

// Puts one name back as it was, from wherever it stands: the earlier file back at its name,
// the new one into the commit's own names. 0 or why not.
int PutBack(const Member& m, Ways& ways) {
    Steps uncounted{true};
    const FileId at = IdOf(m.target);
    const wxString* held = m.earlier.Exists() ? m.Held() : nullptr;
    if (m.fresh.Exists() && at.Is(m.fresh)) {
        if (!m.earlier.Exists()) return ways.LeaveName(m.target, m.fresh, m.temp);
        if (!held) return kGone;
        return ways.TakeName(m.target, *held, m.fresh, held == &m.temp ? m.aside : m.temp,
                             uncounted);
    }
    if (!held) return 0;
    if (!at.Exists()) return ways.MoveToFree(*held, m.target);
    // A link of the earlier file made for a rename that did not come goes.
    if (at.Is(m.earlier)) return Unlink(*held);
    return kForeign;  // a third file took its name: the earlier one stays where it is
}

// In reverse, the database last; every name it can. False when any stays, each told in *reason;
// *blocked when a third file took the name of an earlier one.
bool Undo(const std::vector<Member>& set, Ways& ways, wxString* reason, bool* blocked = nullptr) {
    bool whole = true;
    for (auto it = set.rbegin(); it != set.rend(); ++it) {
        const int err = PutBack(*it, ways);
        if (!err) continue;
        whole = false;
        if (blocked && err == kForeign) *blocked = true;
        const wxString why = err == kForeign ? wxString(wxS("его имя занял другой файл"))
                             : err == kGone  ? wxString(wxS("он пропал"))
                                             : Reason(err);
        if (!it->earlier.Exists()) {
            *reason += wxString::Format(wxS("\nНовый файл %s не удалось убрать (%s)"), it->target, why);
            continue;
        }
        *reason += wxString::Format(wxS("\nПрежний файл %s не удалось вернуть на место (%s)"),
                                    it->target, why);
        if (const wxString* held = it->Held())
            *reason += wxString::Format(wxS(", он сохранён под именем %s"), *held);
    }
    return whole;
}

// The final names whose earlier file is kept in the program's folder while a file it does not
// know stands there.
std::vector<wxString> TakenNames(const std::vector<Member>& set) {
    std::vector<wxString> taken;
    for (const Member& m : set) {
        const FileId at = IdOf(m.target);
        if (m.earlier.Exists() && m.Held() && at.Exists() && !at.Is(m.earlier) && !at.Is(m.fresh))
            taken.push_back(m.target);
    }
    return taken;
}

// What a set that can be neither finished nor put back keeps in the program's folder, each
// file by what it is, the final names another file took (taken), and what the user may do: one
// line. "" when no earlier file of the set is there (its new files then go), or, byNames, no
// file of the set's at all. mixed: the final names may hold files of both sets.
wxString LeftText(const std::vector<Member>& set, const wxString& folder,
                  const std::vector<wxString>& taken, bool byNames = false, bool mixed = false) {
    wxString kept, fresh;
    auto add = [](wxString* to, const wxString& part) {
        *to += (to->empty() ? "" : "; ") + part;
    };
    for (const Member& m : set) {
        const bool db = m.token == "db";
        if (const wxString* held = m.earlier.Exists() ? m.Held() : nullptr)
            add(&kept, wxString::Format(db ? wxS("прежняя база данных %s сохранена как %s")
                                           : wxS("прежний файл %s сохранён как %s"),
                                        m.target, *held));
        if (m.fresh.Exists() && m.HoldsFresh(m.temp))
            add(&fresh, wxString::Format(db ? wxS("новая база данных %s сохранена как %s")
                                            : wxS("новый файл %s сохранён как %s"),
                                         m.target, m.temp));
    }
    if (kept.empty() && (!byNames || fresh.empty())) return wxString();
    if (!fresh.empty()) add(&kept, fresh);
    if (mixed) add(&kept, wxS("под именами набора могут быть файлы и прежнего, и нового набора"));
    wxString names;
    for (const wxString& t : taken) names += (names.empty() ? "" : ", ") + t;
    if (!names.empty())
        add(&kept, wxString::Format(wxS("на месте прежнего файла теперь другой файл: %s"), names));
    return kept + wxString::Format(wxS("; заберите файлы из папки %s"), folder) +
           (names.empty() ? wxString()
                          : wxString::Format(wxS(" и перенесите в другое место %s"), names)) +
           wxS(", и чтение данных под этим именем снова будет возможно");
}

// The record: "qel-set 5"; "mount M K", the mount the commit ran on ("-" where the kernel gives
// none a later mount never takes) and K 1 where its file system keeps its files' numbers for
// good (only there does a commit exchange names, which no name shows); a line a member (its
// token, the device and inode of its new file and of its earlier one, zeros for none, and its
// file name in hexadecimal bytes); "end". Written whole under a name of its own, synced, then
// renamed: whole or absent. A record of the version before has no mount line.
constexpr const char* kRecordHead = "qel-set 5";
constexpr const char* kRecordHeadBefore = "qel-set 4";

struct Record {
    wxString mount;
    bool keeps = true;
    std::vector<Member> set;
};

std::string RecordText(const Record& record) {
    std::string text = std::string(kRecordHead) + "\nmount " +
                       (record.mount.empty() ? std::string("-")
                                             : std::string(record.mount.utf8_str())) +
                       (record.keeps ? " 1\n" : " 0\n");
    for (const Member& m : record.set) {
        char part[100];
        std::snprintf(part, sizeof part, " %llu %llu %llu %llu ", m.fresh.dev, m.fresh.ino,
                      m.earlier.dev, m.earlier.ino);
        text += std::string(m.token.utf8_str()) + part;
        for (unsigned char c : std::string(wxFileName(m.target).GetFullName().fn_str())) {
            std::snprintf(part, sizeof part, "%02x", c);
            text += part;
        }
        text += "\n";
    }
    return text + "end\n";
}

// The members of the set at db, each with its own files in folder; false for a record that is
// not whole or names a file that is no member of db's set.
bool ParseRecord(std::istream& in, const wxString& db, const wxString& folder, Record* record) {
    const wxFileName name(db);
    std::string line;
    if (!std::getline(in, line) || (line != kRecordHead && line != kRecordHeadBefore))
        return false;
    if (line == kRecordHead) {
        std::string word, mount;
        int keeps = -1;
        if (!std::getline(in, line)) return false;
        std::istringstream fields(line);
        if (!(fields >> word >> mount >> keeps) || word != "mount" || (keeps != 0 && keeps != 1) ||
            !(fields >> std::ws).eof())
            return false;
        record->mount = mount == "-" ? wxString() : wxString::FromUTF8(mount);
        record->keeps = keeps == 1;
    }
    std::vector<Member>* set = &record->set;
    while (std::getline(in, line) && line != "end") {
        std::istringstream fields(line);
        std::string token, hex, bytes;
        Member m;
        if (!(fields >> token >> m.fresh.dev >> m.fresh.ino >> m.earlier.dev >> m.earlier.ino >>
              hex) ||
            hex.size() % 2)
            return false;
        for (size_t i = 0; i < hex.size(); i += 2)
            bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
        if (bytes.empty() || bytes == "." || bytes == ".." || bytes.find('/') != std::string::npos ||
            bytes.find('\0') != std::string::npos)
            return false;
        m.token = token;
        m.target = wxFileName(name.GetPath(), wxString(bytes.c_str(), *wxConvFileName)).GetFullPath();
        if (SetMemberToken(db, token == "dump" ? m.target : wxString(), m.target) != m.token)
            return false;
        if (m.fresh.Exists())
            m.temp =
                wxFileName(folder, OwnFileName(name.GetFullName(), m.token, "new")).GetFullPath();
        m.aside = wxFileName(folder, OwnFileName(name.GetFullName(), m.token, "old")).GetFullPath();
        set->push_back(m);
    }
    // Whole: its "end" line ended, and nothing after it.
    const bool whole = line == "end" && !in.eof() && in.peek() == std::char_traits<char>::eof();
    return whole && !set->empty() && (*set)[0].token == "db" && (*set)[0].fresh.Exists();
}

// Where the record's numbers still name its files: on the mount it was written on, or where
// the file system keeps its numbers for good, as it did then. Each file of the program's own
// must then be one of its member's two.
bool NumbersTell(const Record& record, const wxString& folder) {
    const bool sameMount = !record.mount.empty() && record.mount == MountOf(folder);
    if (!sameMount && !(record.keeps && FileSystemKeepsNumbers(folder))) return false;
    for (const Member& m : record.set)
        for (const wxString* own : {&m.temp, &m.aside}) {
            const FileId id = IdOf(*own);
            if (id.Exists() && !id.Is(m.fresh) && !id.Is(m.earlier)) return false;
        }
    return true;
}

// In the program's folder its files are known by their names: a member's new file is the one
// under its ".new" name, its earlier file the one under its ".old" name. The identities the
// cleaning then moves and removes by are these, taken now on this mount.
std::vector<Member> KnownByNames(const std::vector<Member>& set) {
    std::vector<Member> now = set;
    for (Member& m : now) {
        m.fresh = m.fresh.Exists() ? IdOf(m.temp) : FileId();
        m.earlier = m.earlier.Exists() ? IdOf(m.aside) : FileId();
    }
    return now;
}

}  // namespace

const std::vector<NameStage>& SetNameStages() {
    using S = NameStage::Seen;
    // The first row that fits. Where every member stands in a row that puts back, no new file
    // is at any final name, and putting back moves an earlier file only to a free name or
    // drops a second name of it; the database goes first and its earlier file is removed
    // first, so a later member's row alone never decides.
    static const std::vector<NameStage> table = {
        // A member with a new file and an earlier one.
        {"its new file linked in", true, true, S::Yes, S::No, S::Fresh, false, true},
        {"before its change", true, true, S::Yes, S::No, S::Any, true, false},
        {"its earlier file linked aside", true, true, S::Yes, S::Yes, S::Aside, true, false},
        {"its earlier file moved aside", true, true, S::Yes, S::Yes, S::None, true, false},
        {"its earlier file aside, its name taken", true, true, S::Yes, S::Yes, S::Any, false,
         false},
        {"its new file taken from its name", true, true, S::No, S::Yes, S::None, true, false},
        {"its new file at its name", true, true, S::No, S::Yes, S::Any, false, true},
        {"its earlier file removed", true, true, S::No, S::No, S::Any, false, true},
        // A new file where the name had none.
        {"its new file linked in", true, false, S::Yes, S::No, S::Fresh, false, true},
        {"before its change", true, false, S::Yes, S::No, S::Any, true, false},
        {"its new file taken from its name", true, false, S::No, S::No, S::None, true, false},
        {"its new file at its name", true, false, S::No, S::No, S::Any, false, true},
        // An earlier file the new set has not.
        {"before its change", false, true, S::No, S::No, S::Any, true, false},
        {"retired, moved aside", false, true, S::No, S::Yes, S::None, true, false},
        {"retired, its name taken", false, true, S::No, S::Yes, S::Any, false, false},
    };
    return table;
}

namespace {

// The row of the table a member's names stand in, nullptr for none.
const NameStage* StageOf(const Member& m) {
    using S = NameStage::Seen;
    const FileId n = IdOf(m.temp), o = IdOf(m.aside), t = IdOf(m.target);
    const S at = !t.Exists() ? S::None : t.Is(o) ? S::Aside : t.Is(n) ? S::Fresh : S::Other;
    auto fits = [](S want, bool is) { return want == S::Any || (want == S::Yes) == is; };
    for (const NameStage& row : SetNameStages())
        if (row.fresh == m.fresh.Exists() && row.earlier == m.earlier.Exists() &&
            fits(row.n, n.Exists()) && fits(row.o, o.Exists()) && (row.t == S::Any || row.t == at))
            return &row;
    return nullptr;
}

// A set a killed commit (or its undo) left. Where the numbers tell, as the database at its
// name tells: the new one there, the set is finished (a member whose name another program's
// file took keeps its new file in the program's folder, told in *told); the earlier one, or no
// file at all, the set is put back; a third file, the set stays while an earlier file of it is
// in the program's folder. Where they do not, by the names of the program's folder: the set is
// put back when every member stands where the table lets it, otherwise it stays. "" when done;
// otherwise what stays and what the user may do. *keep: files of the folder that stay.
wxString Resolve(const Record& record, const wxString& folder, wxString* told,
                 std::vector<wxString>* keep) {
    Ways ways;
    if (!NumbersTell(record, folder)) {
        bool anyOwn = false, back = true, mixed = false;
        std::vector<wxString> taken;
        for (const Member& m : record.set) {
            anyOwn = anyOwn || IdOf(m.temp).Exists() || IdOf(m.aside).Exists();
            const NameStage* stage = StageOf(m);
            back = back && stage && stage->putBack;
            mixed = mixed || !stage || stage->newAtName;
            // Its new file still in the program's folder: what stands at its name is not it.
            if (stage && !stage->putBack && !stage->newAtName && IdOf(m.target).Exists())
                taken.push_back(m.target);
        }
        // Every file of the set's own gone (its end, or the user took them): the record alone.
        if (!anyOwn) return wxString();
        const std::vector<Member> set = KnownByNames(record.set);
        // An exchange leaves no trace in the names: such a commit's set is never decided by them.
        if (!record.keeps && back) {
            wxString reason;
            if (Undo(set, ways, &reason)) return wxString();
        }
        return LeftText(set, folder, taken, true, mixed);
    }
    const std::vector<Member>& set = record.set;
    const Member& db = set[0];
    const FileId at = IdOf(db.target);
    Steps finish{true};
    if (at.Is(db.fresh)) {
        for (const Member& m : set) {
            const int err = Place(m, ways, finish);
            if (err == kForeign && m.fresh.Exists() && m.HoldsFresh(m.temp)) {
                // Kept under a name no cleaning takes for a leftover and no read-out writes.
                wxString kept = m.temp.BeforeLast('.') + ".kept";
                if (ways.MoveToFree(m.temp, kept) != 0) {
                    kept = m.temp;
                    keep->push_back(kept);
                }
                *told += (told->empty() ? "" : "\n") +
                         wxString::Format(wxS("Новый файл %s сохранён как %s: на его месте файл "
                                              "другой программы"),
                                          m.target, kept);
            } else if (err && err != kForeign) {
                return FailureText(m, err);
            }
        }
        return wxString();
    }
    if (at.Is(db.earlier) || !at.Exists()) {
        wxString reason;
        bool blocked = false;
        if (Undo(set, ways, &reason, &blocked)) return wxString();
        return blocked ? LeftText(set, folder, TakenNames(set)) : reason.Mid(1);
    }
    return LeftText(set, folder, TakenNames(set));
}

}  // namespace

// One commit of a set: its writers, the names the set takes or gives up, and, for a read-out's
// set (owner), its record in the program's folder.
struct SetCommit {
    const std::vector<WholeFileWriter*>& writers;
    const std::vector<wxString>& retire;
    const NameLock* owner;
    std::vector<Member> set;
    Ways ways;
    wxString recordPath, reason;

    // A read-out's set exchanges names only where the numbers will tell a cleaning which file
    // is which, however the disk is mounted then: an exchange shows in no name.
    SetCommit(const std::vector<WholeFileWriter*>& w, const std::vector<wxString>& r,
              const NameLock* o)
        : writers(w), retire(r), owner(o) {
        if (owner) ways.exchange = FileSystemKeepsNumbers(owner->Folder());
    }

    bool Refuse(const wxString& text) {
        if (reason.empty()) reason = text;
        return false;
    }

    Member MemberOf(const wxString& target, const wxString& temp) {
        Member m;
        m.target = target;
        m.temp = temp;
        m.aside = owner ? owner->OwnFile(target, "old") : target + ".~old";
        m.token = owner ? SetMemberToken(owner->Path(), owner->Dump(), target) : wxString();
        m.earlier = IdOf(target);
        return m;
    }

    // A read-out's name holds a regular file or nothing (a link too is left as it is), and is a
    // member of its set.
    bool Admit(const Member& m) {
        if (!owner) return true;
        if (m.token.empty())
            return Refuse(NotOfTheSetText(m.target));
        struct stat st;
        if (lstat(m.target.fn_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return Refuse(m.target + wxS(": это не обычный файл, он оставлен как есть"));
        return true;
    }

    // Each new file with its identity (one whose temporary is gone fails the commit), each
    // earlier one with its own: the file a writer was told it replaces, else the one there now.
    bool Prepare() {
        bool ok = true;
        for (WholeFileWriter* w : writers)
            if (!w->Finish()) ok = Refuse(w->Error());
        for (WholeFileWriter* w : writers)
            if (w->m_owner != owner) ok = Refuse(NotOfTheSetText(w->m_path));
        for (auto it = writers.begin(); ok && it != writers.end(); ++it) {
            Member m = MemberOf((*it)->m_path, (*it)->m_tempPath);
            m.fresh = IdOf(m.temp);
            if ((*it)->m_earlierKnown) m.earlier = {(*it)->m_earlierDev, (*it)->m_earlierIno};
            if (!m.fresh.Exists()) ok = Refuse(FailureText(m, kLost));
            ok = ok && Admit(m);
            set.push_back(m);
        }
        for (auto it = retire.begin(); ok && it != retire.end(); ++it) {
            Member m = MemberOf(*it, wxString());  // no new file: no temporary either
            ok = Admit(m);
            if (m.earlier.Exists()) set.push_back(m);
        }
        if (ok && owner && (set.empty() || set[0].target != owner->Path()))
            ok = Refuse(owner->Path() + wxS(": база данных не первая в наборе файлов"));
        return ok;
    }

    bool WriteRecord() {
        recordPath = owner->RecordPath();
        const wxString temp = recordPath + ".new";
        const std::string text = RecordText({MountOf(owner->Folder()), ways.exchange, set});
        errno = 0;
        const int fd =
            open(temp.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        int err = fd < 0 ? (errno ? errno : EIO) : Call(FileOp::Sync, [&] {
            return write(fd, text.data(), text.size()) == ssize_t(text.size()) ? fdatasync(fd) : -1;
        });
        if (fd >= 0 && close(fd) != 0 && !err) err = errno ? errno : EIO;
        // Each failure is told by the file of its call.
        wxString failed = temp;
        if (!err && (err = PlainRename(temp, recordPath))) failed = recordPath;
        if (!err && (err = SyncFolder(owner->Folder()))) failed = owner->Folder();
        if (!err) return true;
        Told(err, &reason, failed);
        Unlink(temp);
        Unlink(recordPath);
        recordPath.clear();
        return false;
    }

    // Every name placed: on the disk, the work folder's and the program's, before anything
    // earlier goes; a folder that cannot be synced fails the commit.
    bool SyncNames() {
        const wxString work = wxFileName(set[0].target).GetPath();
        int err = SyncFolder(work);
        if (err) return Told(err, &reason, work.empty() ? wxString(".") : work);
        if (owner && (err = SyncFolder(owner->Folder()))) return Told(err, &reason, owner->Folder());
        return true;
    }

    // Once the new set stands: the earlier files go (those of a read-out's set wherever they
    // stand in the program's folder, another set's only where it put them). Each that stays
    // is told in *left.
    void DropEarlier(Steps& steps, wxString* left) {
        for (const Member& m : set) {
            for (const wxString* name : {&m.temp, &m.aside}) {
                const FileId id = IdOf(*name);
                if (name->empty() || !(owner ? id.Exists() : id.Is(m.earlier))) continue;
                steps.Next();
                wxString why;
                if (owner)
                    *left += RemoveOwnFile(*name);
                else if (!SeamRemove(*name, &why))
                    *left += NotRemovedText(*name, why, false);
            }
        }
    }

    // A mixed set must not load as one: without its index it loads as none.
    void DropIndex(const WholeFileWriter* index) {
        if (!index || !IdOf(index->m_path).Exists()) return;
        wxString why;
        if (SeamRemove(index->m_path, &why))
            reason += wxString::Format(
                wxS("\nФайл %s удалён, чтобы неполный набор не был прочитан как целый"),
                index->m_path);
        else
            reason += NotRemovedText(index->m_path, why, false);
    }

    void RemoveRecord(Steps& steps, wxString* stays) {
        steps.Next();
        *stays += RemoveOwnFile(recordPath);
    }

    // After a failed step every name is put back. A read-out's set whose undo did not end
    // keeps its record, which the next cleaning obeys; another set's mix loses its index.
    bool Undone(const WholeFileWriter* index, Steps& steps) {
        wxString undo;
        bool blocked = false;
        const bool whole = Undo(set, ways, &undo, &blocked);
        if (whole && !recordPath.empty()) {
            // The new files go first: a kill in between leaves them to the cleaning.
            for (WholeFileWriter* w : writers) w->Discard();
            wxString ignored;
            RemoveRecord(steps, &ignored);
        } else if (!whole && owner && !recordPath.empty()) {
            const Member& db = set[0];
            if (db.HoldsFresh(db.target))
                reason += wxString::Format(wxS("\nНабор файлов базы данных %s будет достроен при "
                                               "следующем чтении данных"),
                                           db.target);
            else if (blocked)
                reason += "\n" + LeftText(set, owner->Folder(), TakenNames(set));
            else
                reason += undo + wxString::Format(wxS("\nПрежний набор файлов базы данных %s будет "
                                                      "возвращён при следующем чтении данных"),
                                                  db.target);
        } else if (!whole) {
            reason += undo;
            DropIndex(index);  // the earlier file keeps its text under the name told
        }
        return whole;
    }

    bool Run(const WholeFileWriter* index, wxString* left) {
        Steps steps;
        bool ok = Prepare();
        if (ok) {
            steps.Next();
            if (owner) ok = WriteRecord();
        }
        for (auto it = set.begin(); ok && it != set.end(); ++it)
            if (const int err = Place(*it, ways, steps)) ok = Refuse(FailureText(*it, err));
        ok = ok && SyncNames();
        bool whole = true;
        wxString stays;
        if (ok) {
            DropEarlier(steps, &stays);
            // A record whose set did not end whole is left for the next cleaning of the name.
            if (!recordPath.empty() && stays.empty()) RemoveRecord(steps, &stays);
            if (left && !stays.empty()) *left += stays.Mid(1);
        } else if (!set.empty()) {
            whole = Undone(index, steps);
        }
        for (size_t i = 0; i < writers.size(); ++i) {
            WholeFileWriter* w = writers[i];
            // A temporary that holds an earlier file an undo could not put back keeps it, as
            // do the new files of a set its record will finish.
            if (ok || (owner && !whole && !recordPath.empty()) ||
                (i < set.size() && !set[i].HoldsFresh(w->m_tempPath)))
                w->m_tempPath.clear();
            w->m_committed = ok;
            if (!ok) w->Discard();
            w->m_ok = false;
        }
        return ok;
    }
};

bool CommitTogether(const std::vector<WholeFileWriter*>& writers, wxString* error,
                    const WholeFileWriter* index) {
    if (writers.empty()) return true;
    wxLogNull quiet;
    const std::vector<wxString> none;
    SetCommit c(writers, none, nullptr);
    const bool ok = c.Run(index, nullptr);
    if (!ok && error) *error = c.reason;
    return ok;
}

bool CommitReadoutSet(const NameLock& name, const std::vector<WholeFileWriter*>& writers,
                      const std::vector<wxString>& retire, wxString* error, wxString* left) {
    wxLogNull quiet;
    SetCommit c(writers, retire, &name);
    const bool ok = c.Run(nullptr, left);
    if (!ok && error) *error = c.reason;
    return ok;
}

wxString RemoveOwnFile(const wxString& path) {
    wxString why;
    return SeamRemove(path, &why) ? wxString() : NotRemovedText(path, why, true);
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
    const int fd = CreateTemp(path, wxString(), &tempPath);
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

std::vector<wxString> CleanLeftovers(const wxString& folder, const NameLock* own, wxString* notes,
                                     wxString* told) {
    wxLogNull quiet;
    std::vector<wxString> removed;
    const wxString mine = ReadoutFolder(folder, false);
    if (mine.empty()) return removed;
    const wxString work = wxFileName::DirName(folder.empty() ? wxString(".") : folder).GetPath();
    // The program's own files (a member's, with SQLite's journals of a database being built,
    // and a record's), by the database's name they belong to, whatever bytes that name holds.
    std::map<wxString, std::vector<wxString>> names;
    if (DIR* d = opendir(mine.fn_str())) {
        while (const dirent* e = readdir(d)) {
            const wxString file(e->d_name, *wxConvFileName);
            const wxString db = OwnFileOwner(file);
            if (!db.empty()) names[db].push_back(wxFileName(mine, file).GetFullPath());
        }
        closedir(d);
    }
    for (const auto& name : names) {
        const wxString db = wxFileName(work, name.first).GetFullPath();
        const bool ours = own && own->IsHeld() && own->Folder() == mine &&
                          wxFileName(own->Path()).GetFullName() == name.first;
        NameLock lock(db);
        if (!ours && lock.TryLock(nullptr) != NameLock::Held) continue;  // a read-out under way
        const wxString record =
            wxFileName(mine, OwnFileName(name.first, "set", "")).GetFullPath();
        wxString why, finished;
        std::vector<wxString> files = name.second, keep;
        std::ifstream in(record.fn_str(), std::ios::binary);
        if (in.is_open()) {
            Record set;
            why = ParseRecord(in, db, mine, &set) ? Resolve(set, mine, &finished, &keep)
                                                  : wxString(wxS("она не прочитана"));
            // A finish sets earlier files aside after the listing: they go as well.
            for (const Member& m : set.set)
                for (const wxString* own : {&m.temp, &m.aside})
                    if (!own->empty()) files.push_back(*own);
        }
        if (!why.empty()) {
            // Told at every read-out in the folder: the name's own refuses with it.
            wxString* to = ours ? notes : told;
            if (to)
                *to += (to->empty() ? wxString() : wxString("\n")) +
                       wxString::Format(wxS("Запись набора файлов %s оставлена на месте: %s"),
                                        record, why);
            continue;
        }
        if (told && !finished.empty()) *told += (told->empty() ? "" : "\n") + finished;
        // The decision made, the record goes first: what follows is only files of the folder.
        if (in.is_open() && unlink(record.fn_str()) == 0) removed.push_back(record);
        for (const wxString& path : files)
            if (path != record && std::find(keep.begin(), keep.end(), path) == keep.end() &&
                unlink(path.fn_str()) == 0)
                removed.push_back(path);
    }
    return removed;
}

std::vector<wxString> SetStagesByNames(const wxString& db) {
    wxLogNull quiet;
    std::vector<wxString> stages;
    const wxFileName name(db);
    const wxString mine = ReadoutFolder(name.GetPath(), false);
    if (mine.empty()) return stages;
    std::ifstream in(wxFileName(mine, OwnFileName(name.GetFullName(), "set", "")).GetFullPath().fn_str(),
                     std::ios::binary);
    Record record;
    if (!in.is_open() || !ParseRecord(in, db, mine, &record)) return stages;
    for (const Member& m : record.set) {
        const NameStage* stage = StageOf(m);
        stages.push_back(stage ? wxString(stage->stage) : wxString());
    }
    return stages;
}
