// Whole-file saves through a temporary file beside the target, sets of files replaced together
// with their record, the cleaning of what a killed read-out left, and the fault seam.
//
// A read-out's set (its database first, then its other new files, then the earlier files the
// new set has not) keeps every file of its own in the program's folder (name_lock.h): a new file
// as DB.TOKEN.new, an earlier one set aside as DB.TOKEN.old, the record as DB.set. The new
// database's connection holds SQLite's exclusive lock through the commit. At a final name only
// a file known to be the set's is moved or removed: the member's new file, or the earlier file
// the record names (the database's: the file the build held); anything else there is another
// program's and stays. The commit knows its files by inode; the record by what they contain,
// which a cleaning after a kill finds again on any disk, however mounted, and by inode too where
// the file system keeps its numbers for good (KnownByContent).
// The steps: 1 the record, written whole and synced; 2 each new file takes its name, as the
// file system offers (Ways), a retired file moves aside; 3 the names synced, then the earlier
// files go; 4 the record goes. A failed step undoes 2 in reverse, the database last. What a kill
// before each step leaves, the cleaning finishes or puts back (Resolve); what it cannot stays
// in the program's folder with the record, and every read-out in the folder says where. Where
// the disk goes away in the middle, nothing looked up counts, and the record stays for the next
// read-out with the disk back.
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

// The digest compiled in: every program that saves files has it, nothing to link.
#define XXH_INLINE_ALL
#include <xxhash.h>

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
            open(tempPath->fn_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

// The generation of the inode at dirfd/path (AT_EMPTY_PATH: dirfd's own) of number ino, from
// the kernel's handle of it where that is number and generation (ext2/3/4; no file is opened,
// so no lock a library holds on it is dropped); kNoGeneration elsewhere.
unsigned long long GenerationOf(int dirfd, const char* path, int flags, unsigned long long ino) {
    constexpr int kNumberAndGeneration = 1;  // FILEID_INO32_GEN
    alignas(file_handle) unsigned char buf[sizeof(file_handle) + 8];
    file_handle* fh = reinterpret_cast<file_handle*>(buf);
    fh->handle_bytes = 8;
    int mount = 0;
    uint32_t words[2];
    if (name_to_handle_at(dirfd, path, fh, &mount, flags) != 0 ||
        fh->handle_type != kNumberAndGeneration || fh->handle_bytes != sizeof words)
        return FileId::kNoGeneration;
    std::memcpy(words, fh->f_handle, sizeof words);
    return words[0] == ino ? words[1] : FileId::kNoGeneration;
}

FileId IdOfOpen(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return FileId();
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            GenerationOf(fd, "", AT_EMPTY_PATH, st.st_ino)};
}

// What the file open as fd holds, read from its start through that descriptor; unknown (errno
// set) when it is no regular file or a read fails.
FileContent ContentOf(int fd) {
    FileContent c;
    struct stat st;
    if (fstat(fd, &st) != 0) return c;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return c;
    }
    std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state(XXH3_createState(),
                                                                          XXH3_freeState);
    if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) {
        errno = ENOMEM;
        return c;
    }
    // One buffer a thread: a set may have thousands of small files.
    thread_local std::vector<char> buf(1 << 18);
    unsigned long long at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf.data(), buf.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return c;
        if (n == 0) break;
        XXH3_128bits_update(state.get(), buf.data(), static_cast<size_t>(n));
        at += static_cast<unsigned long long>(n);
    }
    const XXH128_hash_t h = XXH3_128bits_digest(state.get());
    c.known = true;
    c.size = at;
    c.lo = h.low64;
    c.hi = h.high64;
    return c;
}

}  // namespace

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
    if (m_held >= 0) close(m_held);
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
        if (!err && m_keepOpen)
            m_held = m_file.Detach();
        else if (!m_file.Close() && !err)
            err = errno ? errno : EIO;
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
    m_earlier = fd < 0 ? FileId() : IdOfOpen(fd);
    m_earlierKnown = fd < 0 || m_earlier.Exists();
    m_earlierContent = FileContent();
    m_earlierErr = 0;
    if (fd >= 0 && m_earlierKnown) {
        m_earlierContent = ContentOf(fd);
        m_earlierErr = m_earlierContent.known ? 0 : (errno ? errno : EIO);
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

// A file the record has but no name holds now: it exists, and is no file found.
constexpr FileId kNowhere = {~0ull, ~0ull, ~0ull};

// st: the name's own attributes, where it holds a file.
FileId IdOf(const wxString& path, struct stat* st = nullptr) {
    struct stat own;
    if (!st) st = &own;
    if (path.empty() || lstat(path.fn_str(), st) != 0) return FileId();
    return {static_cast<unsigned long long>(st->st_dev),
            static_cast<unsigned long long>(st->st_ino),
            GenerationOf(AT_FDCWD, path.fn_str(), 0, st->st_ino)};
}

// What the regular file at path holds, and (id) which file that is; unknown (errno set) where
// no regular file is there or, want given, the file there is another one.
FileContent ContentAt(const wxString& path, FileId* id = nullptr, const FileId* want = nullptr) {
    struct stat st;
    if (lstat(path.fn_str(), &st) != 0) return FileContent();
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return FileContent();
    }
    const int fd = open(path.fn_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileContent();
    FileContent c;
    if (const FileId there = IdOfOpen(fd); there.Exists()) {
        if (id) *id = there;
        if (want && !there.Is(*want))
            errno = ENOENT;
        else
            c = ContentOf(fd);
    }
    const int err = errno;
    close(fd);
    errno = err;
    return c;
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
            if (!err)
                err = Call(FileOp::Rename, [&] {
                    return renameat2(AT_FDCWD, from.fn_str(), AT_FDCWD, to.fn_str(),
                                     RENAME_NOREPLACE);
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
// them from its writers; a cleaning from the files that hold what the record says they
// contain, found now (KnownByContent). The contents are a read-out's set's alone.
struct Member {
    wxString target, temp, aside, token;
    FileId fresh, earlier;
    FileContent freshContent, earlierContent;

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
                             : err == kGone ? wxString(wxS("он пропал"))
                                            : Reason(err);
        if (!it->earlier.Exists()) {
            *reason +=
                wxString::Format(wxS("\nНовый файл %s не удалось убрать (%s)"), it->target, why);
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
// line. "" when no earlier file of the set is there (its new files then go).
wxString LeftText(const std::vector<Member>& set, const wxString& folder,
                  const std::vector<wxString>& taken) {
    wxString kept, fresh;
    auto add = [](wxString* to, const wxString& part) { *to += (to->empty() ? "" : "; ") + part; };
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
    if (kept.empty()) return wxString();
    if (!fresh.empty()) add(&kept, fresh);
    wxString names;
    for (const wxString& t : taken) names += (names.empty() ? "" : ", ") + t;
    if (!names.empty())
        add(&kept, wxString::Format(wxS("на месте прежнего файла теперь другой файл: %s"), names));
    return kept + wxString::Format(wxS("; заберите файлы из папки %s"), folder) +
           (names.empty() ? wxString()
                          : wxString::Format(wxS(" и перенесите в другое место %s"), names)) +
           wxS(", и чтение данных под этим именем снова будет возможно");
}

// The disk went away under a read-out (inPlace: once its new set stood, synced): nothing
// looked up there since tells what stands where, so nothing counts as undone or absent, and the
// record stays for the next read-out with the disk back.
wxString LostText(const wxString& db, const wxString& folder, bool inPlace) {
    return wxString::Format(
        inPlace
            ? wxS("Диск потерян во время чтения данных: новый набор файлов базы данных %s на "
                  "месте, файлы программы в папке %s будут удалены при следующем чтении данных, "
                  "когда диск снова будет подключён")
            : wxS("Диск потерян во время чтения данных: прежние файлы набора базы данных %s "
                  "могут быть под своими именами или в папке %s, набор будет достроен или "
                  "прежний возвращён при следующем чтении данных, когда диск снова будет "
                  "подключён"),
        db, folder);
}

// The program's folder moved away under a read-out (inPlace: once its new set stood, synced):
// its files are no longer where the read-out looks, and the next read-out in the folder where it
// now is ends the set by its record.
wxString MovedText(const wxString& db, const wxString& folder, bool inPlace) {
    return wxString::Format(
        inPlace ? wxS("Папка %s перемещена во время чтения данных: новый набор файлов базы "
                      "данных %s на месте, файлы программы будут удалены при следующем чтении "
                      "данных в перемещённой папке")
                : wxS("Папка %s перемещена во время чтения данных: набор файлов базы данных %s "
                      "будет достроен или прежний возвращён при следующем чтении данных в "
                      "перемещённой папке"),
        folder, db);
}

// A record the program cannot read (another version's, or damaged): the name's files in the
// program's folder (own), which of them may hold the earlier database, and what the user may do.
wxString UnreadText(const wxString& db, const wxString& folder, const std::vector<wxString>& own) {
    const wxString name = wxFileName(db).GetFullName();
    wxString files, dbs;
    std::vector<wxString> sorted = own;
    std::sort(sorted.begin(), sorted.end());
    for (const wxString& path : sorted) {
        files += (files.empty() ? "" : ", ") + path;
        const wxString file = wxFileName(path).GetFullName();
        if (file == OwnFileName(name, "db", "new") || file == OwnFileName(name, "db", "old"))
            dbs += wxS(" или ") + path;
    }
    return wxString::Format(wxS("она не прочитана; прежняя база данных может быть под своим "
                                "именем %s%s; перенесите файлы %s из папки %s в другое место, и "
                                "чтение данных под этим именем снова будет возможно"),
                            db, dbs, files, folder);
}

// The file system of folder where its files keep their numbers for good, across mounts and
// devices (ext2/3/4), known by what stays with it: its fsid, which ext4 derives from its UUID.
// "" elsewhere: a FUSE driver numbers files anew at each mount (exfat-fuse even within one),
// and the kernel cannot tell one driver from another.
std::string LastingNumbers(const wxString& folder) {
    struct statfs st;
    if (statfs((folder.empty() ? wxString(".") : folder).fn_str(), &st) != 0 || st.f_type != 0xEF53)
        return std::string();
    unsigned v[2];
    static_assert(sizeof v == sizeof st.f_fsid, "two halves");
    std::memcpy(v, &st.f_fsid, sizeof v);
    char text[20];
    std::snprintf(text, sizeof text, "%08x%08x", v[0], v[1]);
    return text;
}

// The record: "qel-set 7"; "numbers F", the file system whose numbers last (LastingNumbers,
// "-" for none); a line a member: its token, what its new file contains ("SIZE:LO:HI", the
// digest's halves in hexadecimal; "-" for none) and its inode number with its generation
// ("INO:GEN", GEN in hexadecimal, "-" unknown), the same of its earlier file, and its file name
// in hexadecimal bytes; "end". Written whole under a name of its own, synced, then renamed:
// whole or absent.
constexpr const char* kRecordHead = "qel-set 7";
constexpr const char* kNumbersOnlyHead = "qel-set 6";  // "INO" alone for each number

struct Record {
    std::string numbers;  // where the inode numbers still name the files, "" for nowhere
    std::vector<Member> set;
};

std::string NumberText(const FileId& id) {
    char text[48];
    if (id.gen == FileId::kNoGeneration)
        std::snprintf(text, sizeof text, "%llu:-", id.ino);
    else
        std::snprintf(text, sizeof text, "%llu:%llx", id.ino, id.gen);
    return text;
}

// A file the record has, as kNowhere but for its number and generation.
bool ParseNumber(const std::string& text, FileId* id) {
    const size_t colon = text.find(':');
    const std::string ino = text.substr(0, colon),
                      gen = colon == std::string::npos ? "-" : text.substr(colon + 1);
    if (ino.empty() || ino.size() > 20 || gen.empty() || gen.size() > 8 ||
        ino.find_first_not_of("0123456789") != std::string::npos ||
        (gen != "-" && gen.find_first_not_of("0123456789abcdef") != std::string::npos))
        return false;
    *id = kNowhere;
    id->ino = std::strtoull(ino.c_str(), nullptr, 10);
    id->gen = gen == "-" ? FileId::kNoGeneration : std::strtoull(gen.c_str(), nullptr, 16);
    return true;
}

std::string ContentText(const FileContent& c) {
    if (!c.known) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%llu:%016llx:%016llx", c.size, c.lo, c.hi);
    return text;
}

bool ParseContent(const std::string& text, FileContent* c) {
    *c = FileContent();
    if (text == "-") return true;
    char size[21], lo[17], hi[17], end;
    if (text.find_first_not_of("0123456789abcdef:") != std::string::npos) return false;
    if (std::sscanf(text.c_str(), "%20[0-9]:%16[0-9a-f]:%16[0-9a-f]%c", size, lo, hi, &end) != 3 ||
        std::strlen(lo) != 16 || std::strlen(hi) != 16)
        return false;
    c->known = true;
    c->size = std::strtoull(size, nullptr, 10);
    c->lo = std::strtoull(lo, nullptr, 16);
    c->hi = std::strtoull(hi, nullptr, 16);
    return std::string(size) == std::to_string(c->size);
}

std::string RecordText(const std::string& numbers, const std::vector<Member>& set) {
    std::string text =
        std::string(kRecordHead) + "\nnumbers " + (numbers.empty() ? "-" : numbers) + "\n";
    for (const Member& m : set) {
        text += std::string(m.token.utf8_str()) + " " + ContentText(m.freshContent) + " " +
                NumberText(m.fresh) + " " + ContentText(m.earlierContent) + " " +
                NumberText(m.earlier) + " ";
        for (unsigned char c : std::string(wxFileName(m.target).GetFullName().fn_str())) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", c);
            text += hex;
        }
        text += "\n";
    }
    return text + "end\n";
}

// The members of the set at db, each with its own files in folder; false for a record that is
// not whole or names a file that is no member of db's set. Each file the record has is
// kNowhere but for its inode number until KnownByContent finds it.
bool ParseRecord(std::istream& in, const wxString& db, const wxString& folder, Record* record) {
    const wxFileName name(db);
    std::string line, word;
    // An earlier version's record names its files by number alone: their bytes tell.
    if (!std::getline(in, line) || (line != kRecordHead && line != kNumbersOnlyHead) ||
        !std::getline(in, line))
        return false;
    std::istringstream head(line);
    if (!(head >> word >> record->numbers) || word != "numbers" || !(head >> std::ws).eof())
        return false;
    if (record->numbers == "-") record->numbers.clear();
    std::vector<Member>* set = &record->set;
    while (std::getline(in, line) && line != "end") {
        std::istringstream fields(line);
        std::string token, fresh, freshNumber, earlier, earlierNumber, hex, bytes;
        Member m;
        FileId freshId, earlierId;
        if (!(fields >> token >> fresh >> freshNumber >> earlier >> earlierNumber >> hex) ||
            !(fields >> std::ws).eof() || hex.size() % 2 ||
            hex.find_first_not_of("0123456789abcdef") != std::string::npos ||
            !ParseContent(fresh, &m.freshContent) || !ParseContent(earlier, &m.earlierContent) ||
            !ParseNumber(freshNumber, &freshId) || !ParseNumber(earlierNumber, &earlierId))
            return false;
        for (size_t i = 0; i < hex.size(); i += 2)
            bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
        if (bytes.empty() || bytes == "." || bytes == ".." ||
            bytes.find('/') != std::string::npos || bytes.find('\0') != std::string::npos)
            return false;
        m.token = token;
        m.target =
            wxFileName(name.GetPath(), wxString(bytes.c_str(), *wxConvFileName)).GetFullPath();
        if (SetMemberToken(db, token == "dump" ? m.target : wxString(), m.target) != m.token)
            return false;
        if (m.freshContent.known) {
            m.fresh = freshId;
            m.temp =
                wxFileName(folder, OwnFileName(name.GetFullName(), m.token, "new")).GetFullPath();
        }
        if (m.earlierContent.known) m.earlier = earlierId;
        m.aside = wxFileName(folder, OwnFileName(name.GetFullName(), m.token, "old")).GetFullPath();
        set->push_back(m);
    }
    // Whole: its "end" line ended, and nothing after it.
    const bool whole = line == "end" && !in.eof() && in.peek() == std::char_traits<char>::eof();
    return whole && !set->empty() && (*set)[0].token == "db" && (*set)[0].fresh.Exists();
}

// Which files are each member's new file and earlier one, taken now on this mount. Where the
// record's numbers still name files (the same file system, one that keeps them for good) a file
// is the record's only with its number and generation, which no other file at a name since can
// have: the new file so, changed or not (another program may have written into the database
// since), the earlier one so and holding its recorded bytes. Elsewhere the recorded bytes alone
// tell. The new file is sought at its final name and under its ".new" name (where it and the
// earlier one hold the same bytes, at the name first: the removal below relies on it), the earlier
// one under its ".old" name, at its final name and (exchanged) under its ".new" name; never one
// file for both. A changed earlier file is the user's.
// Once the earlier database is gone from the program's folder with the new one at its name, the
// earlier files' removal had begun (the database's goes first): every name had changed, and no
// file at a final name is an earlier one, whatever bytes it holds (one put back from a copy).
std::vector<Member> KnownByContent(const Record& record, const wxString& folder) {
    const bool numbers = !record.numbers.empty() && record.numbers == LastingNumbers(folder);
    std::vector<Member> now = record.set;
    bool removing = false;
    for (Member& m : now) {
        std::map<wxString, std::pair<FileId, FileContent>> seen;  // each name read once
        auto find = [&](const FileContent& want, const FileId& recorded, bool changed,
                        std::initializer_list<const wxString*> names, const FileId& taken) {
            const bool numbered = numbers && recorded.gen != FileId::kNoGeneration;
            for (const wxString* name : names) {
                struct stat st;
                const FileId id = IdOf(*name, &st);
                if (!id.Exists() || id.Is(taken)) continue;
                if (numbered && (id.ino != recorded.ino || id.gen != recorded.gen)) continue;
                if (numbered && changed) return id;
                // A file of another size holds other bytes: it is not read.
                if (static_cast<unsigned long long>(st.st_size) != want.size) continue;
                auto it = seen.find(*name);
                if (it == seen.end()) {
                    FileId read;
                    const FileContent c = ContentAt(*name, &read, &id);
                    it = seen.emplace(*name, std::make_pair(read, c)).first;
                }
                if (it->second.second.Is(want)) return it->second.first;
            }
            return kNowhere;
        };
        if (m.fresh.Exists())
            m.fresh = find(m.freshContent, m.fresh, true, {&m.target, &m.temp}, FileId());
        if (m.earlierContent.known) {
            const wxString* target = removing ? &m.temp : &m.target;
            m.earlier =
                find(m.earlierContent, m.earlier, false, {&m.aside, target, &m.temp}, m.fresh);
        }
        if (&m == &now[0])
            removing =
                m.earlierContent.known && m.earlier.dev == kNowhere.dev && m.HoldsFresh(m.target);
    }
    return now;
}

// A set a killed commit (or its undo) left, as the database at its name tells by what it
// contains: the new one there, the set is finished (a member whose name another program's file
// took keeps its new file in the program's folder, told in *told); the earlier one, or no file
// at all, the set is put back; a third file, the set stays while an earlier file of it is in the
// program's folder. "" when done; otherwise what stays and what the user may do. *keep: files
// of the folder that stay.
wxString Resolve(const Record& record, const wxString& folder, wxString* told,
                 std::vector<wxString>* keep) {
    Ways ways;
    const std::vector<Member> set = KnownByContent(record, folder);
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

    SetCommit(const std::vector<WholeFileWriter*>& w, const std::vector<wxString>& r,
              const NameLock* o)
        : writers(w), retire(r), owner(o) {}

    // A read-out's disk went away, or its folder moved: nothing looked up by path there tells
    // what stands where.
    bool Lost() const { return owner && !owner->Reachable(); }
    bool Moved() const { return owner && owner->Moved(); }
    // Why a set whose names cannot be looked up stays as it is, "" while they can.
    wxString Unreachable(bool inPlace) const {
        if (Lost()) return LostText(set[0].target, owner->Folder(), inPlace);
        if (Moved()) return MovedText(set[0].target, owner->Folder(), inPlace);
        return wxString();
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
        if (m.token.empty()) return Refuse(NotOfTheSetText(m.target));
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
            if ((*it)->m_earlierKnown) {
                m.earlier = (*it)->m_earlier;
                m.earlierContent = (*it)->m_earlierContent;
            }
            if (!m.fresh.Exists()) ok = Refuse(FailureText(m, kLost));
            ok = ok && Admit(m) &&
                 Contents(m, (*it)->m_held, (*it)->m_earlierKnown ? (*it)->m_earlierErr : -1);
            set.push_back(m);
        }
        for (auto it = retire.begin(); ok && it != retire.end(); ++it) {
            Member m = MemberOf(*it, wxString());  // no new file: no temporary either
            ok = Admit(m) && Contents(m, -1, -1);
            if (m.earlier.Exists()) set.push_back(m);
        }
        if (ok && owner && (set.empty() || set[0].target != owner->Path()))
            ok = Refuse(owner->Path() + wxS(": база данных не первая в наборе файлов"));
        return ok;
    }

    // What a read-out's member's files contain, for its record: the new file read through the
    // writer's descriptor where it kept one, the earlier one through the build's where it told
    // it (Replaces): a descriptor of a library's file opened and closed here would drop the
    // library's locks on it.
    // earlierErr: the errno of the build's read of its earlier file, -1 where it told none.
    // The new file's bytes too where its number names it: they name it in a copy of the folder.
    bool Contents(Member& m, int held, int earlierErr) {
        if (!owner) return true;
        errno = 0;
        if (m.fresh.Exists())
            m.freshContent = held >= 0 ? ContentOf(held) : ContentAt(m.temp, nullptr, &m.fresh);
        if (m.fresh.Exists() && !m.freshContent.known)
            return Told(errno ? errno : EIO, &reason, m.temp);
        errno = earlierErr > 0 ? earlierErr : 0;
        if (m.earlier.Exists() && earlierErr < 0)
            m.earlierContent = ContentAt(m.target, nullptr, &m.earlier);
        if (m.earlier.Exists() && !m.earlierContent.known)
            return Told(errno ? errno : EIO, &reason, m.target);
        return true;
    }

    bool WriteRecord() {
        recordPath = owner->RecordPath();
        const wxString temp = recordPath + ".new";
        const std::string text = RecordText(LastingNumbers(owner->Folder()), set);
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
        if (owner && (err = SyncFolder(owner->Folder())))
            return Told(err, &reason, owner->Folder());
        return true;
    }

    // Once the new set stands: the earlier files go (those of a read-out's set wherever they
    // stand in the program's folder, another set's only where it put them). Each that stays
    // is told in *left; a file of the program's own already gone is gone, where its disk is.
    void DropEarlier(Steps& steps, wxString* left) {
        for (const Member& m : set) {
            for (const wxString* name : {&m.temp, &m.aside}) {
                const FileId id = IdOf(*name);
                if (name->empty() || !(owner ? id.Exists() : id.Is(m.earlier))) continue;
                steps.Next();
                const int err = Unlink(*name);
                if (err && !(owner && err == ENOENT && Unreachable(true).empty()))
                    *left += NotRemovedText(*name, Reason(err), owner != nullptr);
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
            const wxString unreachable = stays.empty() ? wxString() : Unreachable(true);
            if (!unreachable.empty()) stays = "\n" + unreachable;
            if (left && !stays.empty()) *left += stays.Mid(1);
        } else if (!set.empty()) {
            const wxString failure = reason;
            wxString unreachable = Unreachable(false);
            whole = unreachable.empty() && Undone(index, steps);
            if (unreachable.empty()) unreachable = Unreachable(false);  // gone during the undo
            if (!unreachable.empty()) {
                whole = false;
                reason = failure + "\n" + unreachable;
            }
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

wxString LostDiskText(const NameLock& name) { return LostText(name.Path(), name.Folder(), false); }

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
    // A disk gone before the listing answers look-ups with "no file": nothing is decided there.
    if (own && own->IsHeld() && !own->Reachable()) {
        if (notes) *notes += (notes->empty() ? "" : "\n") + LostDiskText(*own);
        return removed;
    }
    const wxString mine = ReadoutFolder(folder, false);
    if (mine.empty()) return removed;
    const wxString work = wxFileName::DirName(folder.empty() ? wxString(".") : folder).GetPath();
    // The program's own files (a member's, with SQLite's journals of a database being built,
    // and a record's), by the database's name they belong to, whatever bytes that name holds.
    std::map<wxString, std::vector<wxString>> names;
    std::vector<wxString> hidden;
    if (DIR* d = opendir(mine.fn_str())) {
        while (const dirent* e = readdir(d)) {
            const wxString file(e->d_name, *wxConvFileName);
            const wxString db = OwnFileOwner(file);
            if (!db.empty()) names[db].push_back(wxFileName(mine, file).GetFullPath());
            // A FUSE disk keeps a file removed while open under such a name until it is closed;
            // its driver gone first (a stick pulled), the name stays. Only the program's files
            // are here: a file still open is hidden again by its driver.
            if (file.StartsWith(".fuse_hidden"))
                hidden.push_back(wxFileName(mine, file).GetFullPath());
        }
        closedir(d);
    }
    for (const wxString& path : hidden)
        if (unlink(path.fn_str()) == 0) removed.push_back(path);
    for (const auto& name : names) {
        const wxString db = wxFileName(work, name.first).GetFullPath();
        const bool ours = own && own->IsHeld() && own->Folder() == mine &&
                          wxFileName(own->Path()).GetFullName() == name.first;
        NameLock lock(db);
        if (!ours && lock.TryLock(nullptr) != NameLock::Held) continue;  // a read-out under way
        const NameLock& held = ours ? *own : lock;
        const wxString record = wxFileName(mine, OwnFileName(name.first, "set", "")).GetFullPath();
        wxString why, finished;
        std::vector<wxString> files = name.second, keep;
        std::ifstream in(record.fn_str(), std::ios::binary);
        if (in.is_open()) {
            Record set;
            why = ParseRecord(in, db, mine, &set) ? Resolve(set, mine, &finished, &keep)
                                                  : UnreadText(db, mine, name.second);
            // A finish sets earlier files aside after the listing: they go as well.
            for (const Member& m : set.set)
                for (const wxString* own : {&m.temp, &m.aside})
                    if (!own->empty()) files.push_back(*own);
        }
        // A disk gone under the cleaning answers every look-up with "no file": nothing it
        // decided counts, and nothing of the name goes.
        if (!held.Reachable()) why = LostText(db, mine, false);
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
        // The record goes last: a folder without one holds no earlier file of the set.
        for (const wxString& path : files)
            if (path != record && std::find(keep.begin(), keep.end(), path) == keep.end() &&
                unlink(path.fn_str()) == 0)
                removed.push_back(path);
        if (in.is_open() && unlink(record.fn_str()) == 0) removed.push_back(record);
    }
    return removed;
}
