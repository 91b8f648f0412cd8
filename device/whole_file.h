// Whole-file saves: the data goes to a temporary file beside the target, renamed over it only
// when every step succeeded, so a failed save leaves the old file as it was.
// A test build can make the N-th open, write, rename or remove fail, also as root. For tests
// that kill a program in the middle of a save, a test build (only) obeys
// QEL_STOP_AT_TEMP, which stops for good the save whose temporary file's path holds its text, and
// QEL_KILL_AT_COMMIT_STEP=K kills the program (SIGKILL) before the K-th step of a set commit
// (1: writing its record, counted also for a set that has none; then each rename, each removal
// of an old file, the record's removal);
// QEL_STOP_AT_COMMIT_STEP=K stops it there (SIGSTOP) instead.
// Every temporary carries a mark (NAME.~PID.N.tmp) whose lock (an open-file-description lock
// on one byte that SQLite never locks) is held from its creation until its save ends: a single
// save locks its temporary, the files of a set share one mark and its lock file. A cleaner
// removes only what it can take the lock of.
#pragma once

#include <cstddef>
#include <vector>

#include <wx/file.h>
#include <wx/string.h>

// The operations of a save that a test build can make fail (Remove: the removals that undo a
// failed CommitTogether).
enum class FileOp { Open, Write, Rename, Remove };

// errno for a planned failure of this operation, 0 when it may go ahead: always 0 in the
// shipped programs, a test build plans failures (tests/support/file_faults.h).
int PlannedFileFault(FileOp op);

// The mark (~PID.N) shared by the temporaries of one set of files (a database and its waveform
// files) and the one lock that holds them all, whatever their number: a lock file beside the
// first file (FIRST.~PID.N.lock), which becomes the set's record when it is committed.
// Destroyed, it lets go of the mark and removes its lock file.
class TempSet {
  public:
    explicit TempSet(const wxString& firstPath);
    ~TempSet();
    TempSet(const TempSet&) = delete;
    TempSet& operator=(const TempSet&) = delete;

    bool IsOk() const { return m_fd >= 0; }
    const wxString& Error() const { return m_error; }

  private:
    friend class WholeFileWriter;
    friend struct SetCommit;
    wxString m_first, m_mark;
    wxString m_file;  // the lock file's name now (the record's once written; "" once removed)
    int m_fd = -1;
    wxString m_error;
};

// Streams data into a temporary file beside `path`; Commit renames it over `path`.
// Destroyed without a successful Commit, it removes the temporary file. With a set, the
// temporary carries the set's mark and is held by the set's lock.
class WholeFileWriter {
  public:
    explicit WholeFileWriter(const wxString& path, TempSet* set = nullptr);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    bool IsOk() const { return m_ok; }
    // A failed write is kept: every later step and Commit fail too, so a streaming caller may
    // leave the writes unchecked and check Commit alone.
    bool Write(const void* data, size_t size);
    bool Write(const wxString& text);  // as UTF-8
    // Writes at an offset of the temporary file (a file filled out of order); counts as a write.
    bool WriteAt(wxFileOffset at, const void* data, size_t size);
    // Ends the writing and closes the file, so that a set of many files holds one descriptor
    // (its lock's) while it waits for CommitTogether; false (and the file removed) when a step
    // failed. A library may then write the temporary file
    // itself before the commit.
    [[nodiscard]] bool Close();
    [[nodiscard]] bool Commit();
    void Discard();

    // The system's reason for the first failure ("" while all went well).
    const wxString& Error() const { return m_error; }
    const wxString& Path() const { return m_path; }
    const wxString& TempPath() const { return m_tempPath; }

  private:
    friend struct SetCommit;
    bool Finish();
    void Fail(int err);

    wxString m_path;
    TempSet* m_set = nullptr;
    wxString m_tempPath;
    wxFile m_file;
    bool m_ok = false;
    bool m_committed = false;
    wxString m_error;
};

// Replaces several files as one (a set that is only whole together): the old targets are set
// aside, the temporary files renamed over them; `retire` names old files that the new set no
// longer has, set aside first and removed with the others. Before the first rename a record of
// the set (which temporary becomes which name, which old file is set aside under which name) is
// written whole beside the first file, so that a cleaning after a kill finishes the set or puts
// the old one back (RemoveStaleTempFiles); only a set whose writers share one TempSet, made for
// a file whose other files are its journals (NAME.EXT-wal, -shm, -journal) and its waveform
// files (NAME_wave_K.csv beside NAME.EXT), has one.
// When any step fails, a new file whose temporary is gone included, every target is put back
// as it was (one that did not exist is removed) and false comes with the first failure's reason.
// When putting back fails too, the set is mixed: the file `index` (the one that names the
// others, if given) is removed so the mix never loads as a set, and the reason goes on to say,
// in Russian, which old file is kept under which name and what became of the index.
[[nodiscard]] bool CommitTogether(const std::vector<WholeFileWriter*>& writers,
                                  wxString* error = nullptr, const WholeFileWriter* index = nullptr,
                                  const std::vector<wxString>& retire = {});

// One call for a file held in memory.
[[nodiscard]] bool WriteWholeFile(const wxString& path, const void* data, size_t size,
                                  wxString* error = nullptr);
[[nodiscard]] bool WriteWholeFile(const wxString& path, const wxString& text,
                                  wxString* error = nullptr);

// For files that a library writes itself (an archive, a workbook): a fresh name in the target's
// folder to let it write to, then CommitTempFile renames it over the target through the seam,
// or removes it when that fails.
// A temporary file stays writable by its owner until it is complete; the commit gives it the
// mode of the file it replaces (a new one keeps the umask's).
// "" when no such file can be made (the system's reason then in *error).
wxString TempPathBeside(const wxString& path, wxString* error = nullptr);
[[nodiscard]] bool CommitTempFile(const wxString& tempPath, const wxString& path,
                                  wxString* error = nullptr);
// For a caller of TempPathBeside that removes the file itself: the name is no longer in use.
void ReleaseTempPath(const wxString& tempPath);

// Removes the temporary files of `path` (path.~PID.N.tmp, with its -journal, -wal and -shm)
// that a killed or failed save left behind: those whose mark's lock nobody holds (where the
// file system keeps no locks: those of a process that no longer runs), and those of this
// process that none of its saves still uses. A set's files go with its mark: a record of a
// set commit that was killed (FIRST.~PID.N.set) first finishes its set, or puts the old one
// back when a new file is missing, and goes: the folder then holds one set whole. A record is
// obeyed only when it is provably ours: a regular file of this user that nobody else may
// write, no larger than a set of 65535 waveform files needs, whole; otherwise it stays with
// every file of its mark, and *left (when given) gets a line saying which record stays and why.
// An old file set aside (path.~PID.N.old) goes only as its record says, or when it is empty
// (the name a commit killed before writing its record had reserved); the lock file of the
// name (path.~lock) only when nobody holds it. The paths removed.
std::vector<wxString> RemoveStaleTempFiles(const wxString& path, wxString* left = nullptr);
// The same for every temporary file of this pattern in folder, whatever its target's name
// (another read-out's, a time-stamped one, a waveform file). A user's file that merely
// resembles it ("first.db.1234", "mydata.db.tmp") is never touched.
std::vector<wxString> RemoveStaleTempFilesIn(const wxString& folder, wxString* left = nullptr);
