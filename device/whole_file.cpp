// Whole-file saves through a temporary file beside the target, and their fault seam.
#include "device/whole_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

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

// The temporary files this process holds now: a leftover of our own process id is one that
// no save of ours still uses.
std::mutex g_liveMutex;
std::set<wxString> g_liveTemps;

// One spelling per file for the set: absolute, without "." or "..".
wxString TempKey(const wxString& path) {
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return name.GetFullPath();
}

void HoldTemp(const wxString& path) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_liveTemps.insert(TempKey(path));
}

bool IsHeldTemp(const wxString& path) {
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return g_liveTemps.count(TempKey(path)) != 0;
}

bool AllDigits(const wxString& text) {
    if (text.empty() || text.length() > 10) return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// True unless the process is known to be gone (a process of another user counts as running).
bool ProcessRuns(unsigned long pid) {
    if (pid == 0 || pid > 0x7FFFFFFFul) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// A new file being written, and an old one set aside while a set of new ones takes the names.
// Only the first kind is a leftover to remove: an old file set aside is the user's last copy.
constexpr const char* kTempEnding = ".tmp";
constexpr const char* kAsideEnding = ".old";

// The seam for tests that kill a program in the middle of a save: with QEL_STOP_AT_TEMP set,
// the save that creates a temporary file whose path holds that text stops there for good.
void StopHereIfAsked(const wxString& tempPath) {
    static const char* stopAt = std::getenv("QEL_STOP_AT_TEMP");
    if (!stopAt || !*stopAt || !tempPath.Contains(wxString::FromUTF8(stopAt))) return;
    for (;;) pause();
}

// A name in the target's folder that nobody else holds; the file is created (empty, O_EXCL) so
// the name stays ours. The target's permissions carry over, but the owner may write until the
// commit (a library opens the file again to write it); a new file gets the umask's.
bool CreateTempBeside(const wxString& path, wxFile& file, wxString& tempPath, int& err,
                      const char* ending = kTempEnding) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = wxString::Format("%s.~%lu.%u%s", path, wxGetProcessId(), counter++, ending);
        if (wxFileExists(tempPath)) continue;
        errno = 0;
        if (file.Create(tempPath, false, wxS_DEFAULT)) {
            HoldTemp(tempPath);
            wxStructStat st;
            if (wxStat(path, &st) == 0)
                chmod(tempPath.fn_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
            StopHereIfAsked(tempPath);
            return true;
        }
        err = errno ? errno : EIO;
        if (err != EEXIST) return false;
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

}  // namespace

void ReleaseTempPath(const wxString& tempPath) {
    if (tempPath.empty()) return;
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_liveTemps.erase(TempKey(tempPath));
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

// Removes the leftovers in folder whose NAME passes ofTarget (every one when it is empty).
std::vector<wxString> RemoveStaleIn(const wxString& folder, const wxString& pattern,
                                    const std::function<bool(const wxString&)>& ofTarget) {
    wxLogNull quiet;
    std::vector<wxString> removed;
    wxDir dir(folder.empty() ? wxString(".") : folder);
    if (!dir.IsOpened()) return removed;
    std::vector<wxString> names;
    wxString name;
    for (bool more = dir.GetFirst(&name, pattern, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name))
        names.push_back(name);
    const unsigned long self = wxGetProcessId();
    for (const wxString& n : names) {
        wxString temp, base;
        unsigned long pid = 0;
        // An old file set aside by a save that was killed before it put the new one in: back
        // under its name, which is otherwise missing. Beside a file of that name it stays.
        if (ParseTempName(n, &temp, &base, &pid, kAsideEnding) && temp == n &&
            (!ofTarget || ofTarget(base)) && !(pid == self || ProcessRuns(pid))) {
            const wxString target = wxFileName(folder, base).GetFullPath();
            if (!wxFileExists(target)) wxRenameFile(wxFileName(folder, n).GetFullPath(), target);
            continue;
        }
        if (!ParseTempName(n, &temp, &base, &pid) || (ofTarget && !ofTarget(base))) continue;
        const wxString full = wxFileName(folder, n).GetFullPath();
        const wxString tempFull = wxFileName(folder, temp).GetFullPath();
        if (pid == self ? IsHeldTemp(tempFull) : ProcessRuns(pid)) continue;
        if (wxRemoveFile(full)) removed.push_back(full);
    }
    return removed;
}

}  // namespace

std::vector<wxString> RemoveStaleTempFiles(const wxString& path) {
    const wxFileName target(path);
    const wxString name = target.GetFullName();
    // The pattern may match more when the name holds a wildcard: the name decides.
    return RemoveStaleIn(target.GetPath(), name + ".~*",
                         [&](const wxString& base) { return base == name; });
}

std::vector<wxString> RemoveStaleTempFilesIn(const wxString& folder) {
    return RemoveStaleIn(folder, "*.~*", {});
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
                    const WholeFileWriter* index) {
    wxLogNull quiet;
    wxString reason;
    bool ok = true;
    for (WholeFileWriter* w : writers)
        if (!w->Finish()) {
            if (reason.empty()) reason = w->Error();
            ok = false;
        }
    struct Step {
        WholeFileWriter* writer;
        wxString aside;  // the old target's name while the new one goes in; "" when none
        bool replaced = false;
    };
    std::vector<Step> done;
    for (auto it = writers.begin(); ok && it != writers.end(); ++it) {
        WholeFileWriter* w = *it;
        done.push_back({w, wxString()});
        Step& step = done.back();
        if (wxFileExists(w->m_path)) {
            wxFile reserved;
            int err = 0;
            if (!CreateTempBeside(w->m_path, reserved, step.aside, err, kAsideEnding)) {
                reason = Reason(err);
                step.aside.clear();
                ok = false;
                break;
            }
            reserved.Close();
            if (!SeamRename(w->m_path, step.aside, &reason)) {
                wxRemoveFile(step.aside);
                ReleaseTempPath(step.aside);
                step.aside.clear();
                ok = false;
                break;
            }
        }
        if (!step.aside.empty()) TakeTargetMode(w->m_tempPath, step.aside);
        if (!SeamRename(w->m_tempPath, w->m_path, &reason)) {
            ok = false;
            break;
        }
        step.replaced = true;
    }
    // Back to the old set, newest first; a target that cannot be put back keeps its old text
    // under the name set aside.
    bool whole = true;
    for (auto it = done.rbegin(); !ok && it != done.rend(); ++it) {
        const wxString& path = it->writer->m_path;
        wxString why;
        if (!it->aside.empty()) {
            if (!SeamRename(it->aside, path, &why)) {
                whole = false;
                reason += wxString::Format(
                    wxS("\nПрежний файл %s не удалось вернуть на место (%s), он сохранён под "
                        "именем %s"),
                    path, why, it->aside);
            }
        } else if (it->replaced) {
            if (!SeamRemove(path, &why)) {
                whole = false;
                reason +=
                    wxString::Format(wxS("\nНовый файл %s не удалось удалить (%s)"), path, why);
            }
        }
    }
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
    // An old file that could not be put back keeps its name set aside: it stays held.
    for (const Step& step : done)
        if (ok && !step.aside.empty()) {
            wxRemoveFile(step.aside);
            ReleaseTempPath(step.aside);
        }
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
    wxString reason;
    ReleaseTempPath(tempPath);
    TakeTargetMode(tempPath, path);
    if (SeamRename(tempPath, path, &reason)) return true;
    if (error) *error = reason;
    wxRemoveFile(tempPath);
    return false;
}
