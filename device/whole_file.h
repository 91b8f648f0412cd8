// Whole-file saves: the data goes to a temporary file beside the target, which takes the
// target's name only when every step succeeded, so a failed save leaves the old file as it was;
// and sets of files replaced together (a read-out's dump, database and waveform files).
// A test build can make the N-th open, write, rename, exchange, remove, lock or sync fail, also
// as root, and obeys QEL_STOP_AT_TEMP (the save whose temporary's path holds that text stops
// for good), QEL_KILL_AT_COMMIT_STEP=K (SIGKILL before the K-th step of a set commit: 1 the
// record's write, then each change of a name, then each removal, last the record's removal)
// and QEL_STOP_AT_COMMIT_STEP=K (SIGSTOP there instead).
#pragma once

#include <cstddef>
#include <vector>

#include <wx/file.h>
#include <wx/string.h>

class NameLock;

// What a file holds: its size and a 128-bit digest of its bytes. It names the file on every
// disk, however mounted and numbered.
struct FileContent {
    bool known = false;
    unsigned long long size = 0, lo = 0, hi = 0;
    bool Is(const FileContent& o) const {
        return known && o.known && size == o.size && lo == o.lo && hi == o.hi;
    }
};

// Which file a name holds (none: zeros), in this process: its device and number and, where the
// file system tells it (ext2/3/4), the inode's generation, which a later file given the same
// freed number does not have. Only the file is compared, never a size or a time.
struct FileId {
    static constexpr unsigned long long kNoGeneration = ~0ull;
    unsigned long long dev = 0, ino = 0, gen = kNoGeneration;
    bool Exists() const { return ino != 0 || dev != 0; }
    bool Is(const FileId& o) const {
        return Exists() && dev == o.dev && ino == o.ino && gen == o.gen;
    }
};

// The operations of a save that a test build can make fail: Rename is every change of a name
// (a rename, an exchange of two names, a link), Exchange the exchange alone (EINVAL: a file
// system that cannot exchange names), Link a hard link alone (EPERM: one without them),
// NoReplace a rename that never replaces alone (EINVAL: one without RENAME_NOREPLACE), Lock
// the lock of a read-out's name, Sync a file's and SyncFolder a folder's fdatasync.
enum class FileOp {
    Open,
    Write,
    Rename,
    Remove,
    Exchange,
    Link,
    NoReplace,
    Lock,
    Sync,
    SyncFolder,
    Count
};

// errno for a planned failure of this operation, 0 when it may go ahead: always 0 in the
// shipped programs, a test build plans failures (tests/support/file_faults.h).
int PlannedFileFault(FileOp op);

// Streams data into a temporary file beside `path`; Commit renames it over `path`. Destroyed
// without a successful Commit, it removes the temporary file. With the lock of a name (owner,
// held) the temporary is the set member's own in the program's folder, which only the holder
// makes or removes; without, it has a fresh name of its own beside path.
class WholeFileWriter {
  public:
    explicit WholeFileWriter(const wxString& path, const NameLock* owner = nullptr);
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
    // Ends the writing and closes the file (a set of many files holds no descriptor while it
    // waits for CommitTogether); false (and the file removed) when a step failed. A library may
    // then write the temporary file itself before the commit.
    [[nodiscard]] bool Close();
    [[nodiscard]] bool Commit();
    void Discard();
    // The file a set commit replaces at the name is the one open as fd (-1: the name held
    // none when the caller looked); otherwise whatever stands there when the commit begins.
    void Replaces(int fd);
    // Close leaves the temporary open (a library then writes it by name): the commit reads it
    // through this descriptor, closed only when the writer goes. Closing another descriptor of
    // a file drops the locks a library's connection holds on it.
    void KeepOpen() { m_keepOpen = true; }

    // The system's reason for the first failure ("" while all went well).
    const wxString& Error() const { return m_error; }
    const wxString& Path() const { return m_path; }
    const wxString& TempPath() const { return m_tempPath; }

  private:
    friend struct SetCommit;
    bool Finish();
    void Fail(int err);

    wxString m_path;
    const NameLock* m_owner = nullptr;
    wxString m_tempPath;
    wxFile m_file;
    bool m_ok = false;
    bool m_committed = false;
    bool m_earlierKnown = false, m_keepOpen = false;
    FileId m_earlier;
    FileContent m_earlierContent;
    int m_earlierErr = 0;  // why it could not be read
    int m_held = -1;       // the temporary kept open (KeepOpen)
    wxString m_error;
};

// Replaces several files as one (a set that is only whole together): each new file takes its
// name from the earlier one (an exchange where the file system has one, so a file stands at
// every name throughout), and the commit moves or removes no file at a name but the ones it
// knows by inode: its own new files and the earlier ones. When any step fails, a new file whose
// temporary is gone or another program's file at a name included, every name is put back as it
// was and false comes with the first failure's reason ("PATH: why"). When putting back fails too,
// the mix is not left to load as a set: the file `index` (the one that names the others, if
// given) is removed, and the reason goes on to say, in Russian, which earlier file is kept under
// which name and what became of the index.
[[nodiscard]] bool CommitTogether(const std::vector<WholeFileWriter*>& writers,
                                  wxString* error = nullptr,
                                  const WholeFileWriter* index = nullptr);

// The same for a read-out's set, every writer made with the lock `name` (held), the database
// first; `retire` names earlier files of the set that the new one has not, which leave their
// names. A record of the set (what each of its files contains) is written first into the
// program's folder, so that a cleaning after a kill finishes the set or puts the earlier one
// back (CleanLeftovers); an earlier file goes only once the new database stands at its name. A
// set whose undo did not end keeps its record, and the reason says what the next read-out does
// or where the earlier files are kept; where the disk went away, that it did and that the next
// read-out with the disk back ends the set. When the set is in place but an earlier file or the
// record could not be removed, the commit succeeds and *left (when given) says so.
[[nodiscard]] bool CommitReadoutSet(const NameLock& name,
                                    const std::vector<WholeFileWriter*>& writers,
                                    const std::vector<wxString>& retire = {},
                                    wxString* error = nullptr, wxString* left = nullptr);

// The disk of the name's program folder went away (NameLock::Reachable false): that it did and
// where the earlier files of the set may be, for the read-out's first failure there.
wxString LostDiskText(const NameLock& name);

// Removes a file of the program's own through the seam: "" when it is gone, else the line that
// tells it stays ("\nФайл … не удалось удалить (…), он будет удалён при следующем чтении данных").
wxString RemoveOwnFile(const wxString& path);

// One call for a file held in memory.
[[nodiscard]] bool WriteWholeFile(const wxString& path, const void* data, size_t size,
                                  wxString* error = nullptr);
[[nodiscard]] bool WriteWholeFile(const wxString& path, const wxString& text,
                                  wxString* error = nullptr);

// For files that a library writes itself (an archive, a workbook): a fresh name in the target's
// folder to let it write to, then CommitTempFile renames it over the target through the seam,
// or removes it when that fails. The commit gives it the mode of the file it replaces (a new
// one keeps the umask's). "" when no such file can be made (the system's reason then in *error).
wxString TempPathBeside(const wxString& path, wxString* error = nullptr);
[[nodiscard]] bool CommitTempFile(const wxString& tempPath, const wxString& path,
                                  wxString* error = nullptr);

// What killed read-outs left in the program's folder of folder (nothing else is looked at), for
// every name whose lock it can take at once (own: a name this process holds already, cleaned
// too): a set's record finishes its set or puts the earlier one back, as the database at its
// name tells (no file there: the earlier one comes back), then the name's files there go. When
// the set can be neither, all of that name stays, and for own *notes (when given) says so and
// where its earlier files are. *told (when given): what a finish left in the program's folder
// (a new file whose name another program's file took), said once. The paths removed.
std::vector<wxString> CleanLeftovers(const wxString& folder, const NameLock* own = nullptr,
                                     wxString* notes = nullptr, wxString* told = nullptr);
