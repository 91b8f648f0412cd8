// Whole-file saves: every failing step keeps the old file byte for byte and reports a reason.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "device/name_lock.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/held_temp.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace {

using qeltest::ReadFile;
using qeltest::TempDir;

wxString W(const std::string& text) { return wxString::FromUTF8(text); }
std::string U(const wxString& text) { return std::string(text.utf8_str()); }

class WholeFile : public ::testing::Test {
  protected:
    void TearDown() override { ClearFileFaults(); }

    // Files in the folder other than the target: a save must leave no temporary behind.
    static int Leftovers(const TempDir& dir) {
        wxDir d(wxString::FromUTF8(dir.path()));
        wxString name;
        int n = 0;
        for (bool more = d.GetFirst(&name); more; more = d.GetNext(&name))
            if (name != "target.txt") ++n;
        return n;
    }

    // Saves `chunks` lines of text through the streaming writer.
    static bool Save(const std::string& path, int chunks, wxString* error) {
        WholeFileWriter w(wxString::FromUTF8(path));
        for (int i = 0; i < chunks; ++i) w.Write(wxString::Format("chunk %d\n", i));
        const bool ok = w.Commit();
        *error = w.Error();
        return ok;
    }
};

TEST_F(WholeFile, SavesAndReplaces) {
    TempDir dir;
    const std::string path = dir.file("target.txt");
    ASSERT_TRUE(WriteWholeFile(wxString::FromUTF8(path), wxString(wxS("первый\n"))));
    EXPECT_EQ(ReadFile(path), "первый\n");
    wxString error;
    ASSERT_TRUE(Save(path, 3, &error));
    EXPECT_EQ(ReadFile(path), "chunk 0\nchunk 1\nchunk 2\n");
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(Leftovers(dir), 0);
}

TEST_F(WholeFile, KeepsPermissionsOfTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("target.txt");
    qeltest::WriteFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(wxString::FromUTF8(path), wxString("new")));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Fail the k-th write of a four-chunk save, then its open and its rename: the old file stays.
TEST_F(WholeFile, EveryFailingStepKeepsTheOldFile) {
    struct Case {
        FileOp op;
        int n;
        int err;
    };
    const Case cases[] = {{FileOp::Open, 1, EACCES},
                          {FileOp::Write, 1, ENOSPC},
                          {FileOp::Write, 2, ENOSPC},
                          {FileOp::Write, 4, EIO},
                          {FileOp::Rename, 1, EXDEV}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " n " << c.n);
        TempDir dir;
        const std::string path = dir.file("target.txt");
        qeltest::WriteFile(path, "old contents\n");
        FailFileOp(c.op, c.n, c.err);
        wxString error;
        EXPECT_FALSE(Save(path, 4, &error));
        EXPECT_EQ(error, wxSysErrorMsgStr(c.err));
        EXPECT_EQ(ReadFile(path), "old contents\n");
        EXPECT_EQ(Leftovers(dir), 0);
        ClearFileFaults();
    }
}

TEST_F(WholeFile, FaultHitsOnlyTheNthOperation) {
    TempDir dir;
    const std::string path = dir.file("target.txt");
    FailFileOp(FileOp::Rename, 2);
    EXPECT_TRUE(WriteWholeFile(wxString::FromUTF8(path), wxString("one")));
    EXPECT_FALSE(WriteWholeFile(wxString::FromUTF8(path), wxString("two")));
    EXPECT_TRUE(WriteWholeFile(wxString::FromUTF8(path), wxString("three")));
    EXPECT_EQ(ReadFile(path), "three");
    EXPECT_EQ(FileOpCount(FileOp::Rename), 3);
}

TEST_F(WholeFile, RealFailuresAreReported) {
    TempDir dir;
    // The target's folder is a file, and the target is a folder: both fail without faults.
    qeltest::WriteFile(dir.file("plain"), "x");
    wxString error;
    EXPECT_FALSE(
        WriteWholeFile(wxString::FromUTF8(dir.file("plain") + "/t.txt"), wxString("a"), &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(wxMkdir(wxString::FromUTF8(dir.file("target.txt"))));
    error.clear();
    EXPECT_FALSE(WriteWholeFile(wxString::FromUTF8(dir.file("target.txt")), wxString("a"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(wxDirExists(wxString::FromUTF8(dir.file("target.txt"))));
    EXPECT_EQ(Leftovers(dir), 1);  // "plain"
}

TEST_F(WholeFile, LibraryWrittenTempFileIsCommittedOrRemoved) {
    TempDir dir;
    const std::string path = dir.file("target.txt");
    qeltest::WriteFile(path, "old");
    wxString tmp = TempPathBeside(wxString::FromUTF8(path));
    ASSERT_FALSE(tmp.empty());
    qeltest::WriteFile(tmp.ToStdString(), "by library");
    FailFileOp(FileOp::Rename, 1);
    wxString error;
    EXPECT_FALSE(CommitTempFile(tmp, wxString::FromUTF8(path), &error));
    EXPECT_FALSE(wxFileExists(tmp));
    EXPECT_EQ(ReadFile(path), "old");
    tmp = TempPathBeside(wxString::FromUTF8(path));
    qeltest::WriteFile(tmp.ToStdString(), "by library");
    EXPECT_TRUE(CommitTempFile(tmp, wxString::FromUTF8(path)));
    EXPECT_EQ(ReadFile(path), "by library");
    EXPECT_EQ(Leftovers(dir), 0);
}

// a and b exist, c is new: a failure of the n-th change of a name puts every name back; the
// exchanges of a and b and the rename of c make a commit.
TEST_F(WholeFile, ASetOfFilesIsReplacedWholeOrNotAtAll) {
    const char* names[] = {"a", "b", "c"};
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        TempDir dir;
        qeltest::WriteFile(dir.file("a"), "old a");
        qeltest::WriteFile(dir.file("b"), "old b");
        WholeFileWriter a(W(dir.file("a"))), b(W(dir.file("b"))), c(W(dir.file("c")));
        ASSERT_TRUE(a.Write(wxS("new a")) && b.Write(wxS("new b")) && c.Write(wxS("new c")));
        FailFileOp(FileOp::Rename, n, EXDEV);
        wxString error;
        const bool ok = CommitTogether({&a, &b, &c}, &error);
        const bool hit = FileOpCount(FileOp::Rename) >= n;
        ClearFileFaults();
        if (!hit) {
            EXPECT_TRUE(ok) << error;
            for (const char* f : names) EXPECT_EQ(ReadFile(dir.file(f)), std::string("new ") + f);
            EXPECT_EQ(qeltest::FileNames(dir.path()).size(), 3u);
            break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, W(dir.file(names[n - 1])) + ": " + wxSysErrorMsgStr(EXDEV));
        EXPECT_EQ(ReadFile(dir.file("a")), "old a");
        EXPECT_EQ(ReadFile(dir.file("b")), "old b");
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), qeltest::FileNames(dir.path()));
    }
    EXPECT_EQ(n - 1, 3);

    // Putting an earlier file back fails too: it stays under the temporary name, which the
    // reason names; without an index nothing else is removed.
    {
        TempDir dir;
        qeltest::WriteFile(dir.file("a"), "old a");
        qeltest::WriteFile(dir.file("b"), "old b");
        WholeFileWriter a(W(dir.file("a"))), b(W(dir.file("b")));
        ASSERT_TRUE(a.Write(wxS("new a")) && b.Write(wxS("new b")));
        const wxString aside = a.TempPath();
        // a in, b in (fails); a back (fails).
        FailFileOps(FileOp::Rename, {2, 3}, EXDEV);
        wxString error;
        EXPECT_FALSE(CommitTogether({&a, &b}, &error));
        EXPECT_EQ(FileOpCount(FileOp::Rename), 3);
        ClearFileFaults();
        EXPECT_EQ(ReadFile(dir.file("a")), "new a");
        EXPECT_EQ(ReadFile(dir.file("b")), "old b");
        EXPECT_EQ(ReadFile(U(aside)), "old a");
        EXPECT_EQ(error, W(dir.file("b")) + ": " + wxSysErrorMsgStr(EXDEV) +
                             wxS("\nПрежний файл ") + W(dir.file("a")) +
                             wxS(" не удалось вернуть на место (") + wxSysErrorMsgStr(EXDEV) +
                             wxS("), он сохранён под именем ") + aside);
        EXPECT_EQ(qeltest::FileNames(dir.path()).size(), 3u);
    }

    // A placed new file that had no earlier one cannot be put back into its temporary name:
    // the set's index goes, or, when that fails too, the reason says so. The other names are
    // put back all the same. a exists, b is new, c the index exists; c's exchange (the third
    // change) fails, then b's way back.
    for (const bool indexRemoves : {true, false}) {
        SCOPED_TRACE(indexRemoves);
        TempDir dir;
        qeltest::WriteFile(dir.file("a"), "old a");
        qeltest::WriteFile(dir.file("c"), "old c");
        WholeFileWriter a(W(dir.file("a"))), b(W(dir.file("b"))), c(W(dir.file("c")));
        ASSERT_TRUE(a.Write(wxS("new a")) && b.Write(wxS("new b")) && c.Write(wxS("new c")));
        FailFileOps(FileOp::Rename, {3, 4}, EXDEV);
        if (!indexRemoves) FailFileOp(FileOp::Remove, 1, EACCES);
        wxString error;
        EXPECT_FALSE(CommitTogether({&a, &b, &c}, &error, &c));
        EXPECT_EQ(FileOpCount(FileOp::Remove), 1);
        ClearFileFaults();
        EXPECT_EQ(ReadFile(dir.file("a")), "old a");
        EXPECT_EQ(ReadFile(dir.file("b")), "new b");
        const wxString c0 = W(dir.file("c"));
        wxString want = c0 + ": " + wxSysErrorMsgStr(EXDEV) + wxS("\nНовый файл ") +
                        W(dir.file("b")) + wxS(" не удалось убрать (") + wxSysErrorMsgStr(EXDEV) +
                        wxS(")");
        if (indexRemoves) {
            EXPECT_FALSE(qeltest::FileExists(dir.file("c")));
            want += wxS("\nФайл ") + c0 +
                    wxS(" удалён, чтобы неполный набор не был прочитан как целый");
        } else {
            EXPECT_EQ(ReadFile(dir.file("c")), "old c");
            want += wxS("\nФайл ") + c0 + wxS(" не удалось удалить (") + wxSysErrorMsgStr(EACCES) +
                    wxS(")");
        }
        EXPECT_EQ(error, want);
        EXPECT_EQ(indexRemoves ? 2u : 3u, qeltest::FileNames(dir.path()).size());
    }

    // A writer that failed before: nothing is replaced, with that writer's reason.
    TempDir dir;
    qeltest::WriteFile(dir.file("a"), "old a");
    WholeFileWriter a(W(dir.file("a"))), b(W(dir.file("b")));
    a.Write(wxS("new a"));
    FailFileOp(FileOp::Write, 1, ENOSPC);
    EXPECT_FALSE(b.Write(wxS("new b")));
    wxString error;
    EXPECT_FALSE(CommitTogether({&a, &b}, &error));
    EXPECT_EQ(error, wxSysErrorMsgStr(ENOSPC));
    EXPECT_EQ(ReadFile(dir.file("a")), "old a");
    EXPECT_EQ((std::vector<std::string>{"a"}), qeltest::FileNames(dir.path()));
}

using Files = std::map<std::string, std::string>;

// What a folder holds, by name: a file's bytes, a folder's entries, a link's target.
Files Contents(const std::string& folder) {
    Files out;
    for (const std::string& f : qeltest::FileNames(folder)) {
        const std::string path = folder + "/" + f;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            std::string text = "<folder>";
            for (const auto& g : Contents(path)) text += " " + g.first + "=" + g.second;
            out[f] = text;
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            out[f] = "-> " + std::string(target, n > 0 ? size_t(n) : 0);
        } else {
            out[f] = ReadFile(path);
        }
    }
    return out;
}

// The work folder (the program's folder left out).
Files Contents(const TempDir& dir) { return Contents(dir.path()); }

std::string OwnFolder(const TempDir& dir) { return dir.file(kReadoutFolderName); }
std::string OwnPath(const TempDir& dir, const std::string& name) {
    return OwnFolder(dir) + "/" + name;
}

// The work folder and the program's folder in it, the latter's names after "/".
Files Everything(const TempDir& dir) {
    Files out = Contents(dir);
    for (const auto& f : Contents(OwnFolder(dir))) out[std::string("/") + f.first] = f.second;
    return out;
}

// What a set leaves when all went well: its files beside the user's, and the lock file alone
// in the program's folder.
Files Settled(const Files& set, const Files& users) {
    Files out = set;
    out.insert(users.begin(), users.end());
    out[std::string("/") + kReadoutLockName] = "";
    return out;
}

std::string Listed(const Files& files) {
    std::string out;
    for (const auto& f : files) out += f.first + "=" + f.second + " ";
    return out;
}

int Count(const wxString& text, const wxString& what) {
    int n = 0;
    for (size_t at = text.find(what); at != wxString::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// How the file system changes names, by what it offers of exchanges, hard links and renames
// that never replace: all three; links alone (NTFS through ntfs-3g); renames that never replace
// alone; none of them (exFAT and FAT through FUSE).
enum class Fs { Exchanges, LinksOnly, Neither, NoneOfThem };
const Fs kFileSystems[] = {Fs::Exchanges, Fs::LinksOnly, Fs::Neither, Fs::NoneOfThem};

const char* FsName(Fs fs) {
    return fs == Fs::Exchanges   ? "exchanges"
           : fs == Fs::LinksOnly ? "links alone"
           : fs == Fs::Neither   ? "no exchange or links"
                                 : "no exchange, links or RENAME_NOREPLACE";
}

void PlanFileSystem(Fs fs) {
    if (fs != Fs::Exchanges) FailEveryFileOp(FileOp::Exchange, EINVAL);
    if (fs == Fs::LinksOnly || fs == Fs::NoneOfThem) FailEveryFileOp(FileOp::NoReplace, EINVAL);
    if (fs == Fs::Neither || fs == Fs::NoneOfThem) FailEveryFileOp(FileOp::Link, EPERM);
}

// The database of a set: its one name ending in ".db".
std::string DbOf(const Files& set) {
    for (const auto& f : set)
        if (f.first.size() > 3 && f.first.compare(f.first.size() - 3, 3, ".db") == 0)
            return f.first;
    return "dump.db";
}

// The set `fresh` written under lock (its database's, held) and committed over what the folder
// holds, the earlier files that fresh has not retired; the database first, as the build gives
// it, which replaces the database the build found at its name (held open from the start).
// asBuilt: the database written after its Close, as SQLite writes it.
bool CommitSet(const TempDir& dir, const NameLock& lock, const Files& fresh, const Files& earlier,
               bool asBuilt, wxString* error, wxString* left = nullptr,
               const std::function<void()>& atCommit = {}) {
    const std::string db = U(wxFileName(lock.Path()).GetFullName());
    const struct Read {
        int fd;
        ~Read() {
            if (fd >= 0) close(fd);
        }
    } read{open(dir.file(db).c_str(), O_RDONLY | O_CLOEXEC)};
    std::vector<std::unique_ptr<WholeFileWriter>> writers;
    std::vector<WholeFileWriter*> set;
    std::vector<std::string> order = {db};
    for (const auto& f : fresh)
        if (f.first != db) order.push_back(f.first);
    for (const std::string& name : order) {
        writers.push_back(std::make_unique<WholeFileWriter>(W(dir.file(name)), &lock));
        WholeFileWriter& w = *writers.back();
        const std::string& text = fresh.at(name);
        const bool library = asBuilt && name == db;
        if ((!library && !w.Write(W(text))) || !w.Close()) {
            *error = w.Error();
            return false;
        }
        if (library) {
            std::FILE* out = std::fopen(w.TempPath().utf8_str(), "wb");
            const bool written = out && std::fputs(text.c_str(), out) >= 0;
            if (out && std::fclose(out) != 0) return false;
            if (!written) return false;
        }
        if (name == db) w.Replaces(read.fd);
        set.push_back(&w);
    }
    std::vector<wxString> retire;
    for (const auto& f : earlier)
        if (!fresh.count(f.first)) retire.push_back(W(dir.file(f.first)));
    if (atCommit) atCommit();
    return CommitReadoutSet(lock, set, retire, error, left);
}

// In a child: before, then the commit of CommitSet under the child's own lock of the name.
[[noreturn]] void CommitInChild(const TempDir& dir, const Files& fresh, const Files& earlier,
                                bool asBuilt, const std::function<void()>& before = {}) {
    if (before) before();
    NameLock lock(W(dir.file(DbOf(fresh))));
    if (lock.TryLock(nullptr) != NameLock::Held) _exit(3);
    wxString error;
    _exit(CommitSet(dir, lock, fresh, earlier, asBuilt, &error) ? 0 : 1);
}

// A commit in a child on file system fs, killed before its step `killAt` (0: never); the
// child's wait status.
int CommitKilledAt(const TempDir& dir, const Files& fresh, const Files& earlier, bool asBuilt,
                   Fs fs, int killAt, const std::function<void()>& before = {}) {
    const pid_t child = fork();
    if (child == 0)
        CommitInChild(dir, fresh, earlier, asBuilt, [&] {
            if (killAt > 0) setenv("QEL_KILL_AT_COMMIT_STEP", std::to_string(killAt).c_str(), 1);
            PlanFileSystem(fs);
            if (before) before();
        });
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

bool Killed(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The cleaning of the next read-out in the folder, on the same file system: of another name
// (none of its own), or of db's, holding its lock. Its notes.
wxString Clean(const TempDir& dir, bool ownName, Fs fs = Fs::Exchanges,
               const std::string& db = "dump.db") {
    ClearFileFaults();
    PlanFileSystem(fs);
    wxString notes;
    if (ownName) {
        NameLock own(W(dir.file(db)));
        EXPECT_EQ(NameLock::Held, own.TryLock(nullptr));
        CleanLeftovers(W(dir.path()), &own, &notes);
    } else {
        CleanLeftovers(W(dir.path()), nullptr, &notes);
    }
    ClearFileFaults();
    return notes;
}

void WriteAll(const TempDir& dir, const Files& files) {
    for (const auto& f : files) qeltest::WriteFile(dir.file(f.first), f.second);
}

// The longest database name whose files in the program's folder fit the file system's names.
std::string LongestDbName() {
    TempDir probe;
    const long room = pathconf(probe.path().c_str(), _PC_NAME_MAX);
    EXPECT_GT(room, 40);
    return std::string(size_t(room) - std::strlen(kLongestOwnSuffix) - 3, 'n') + ".db";
}

// A set commit killed (SIGKILL) before each of its steps, followed by the cleaning that the next
// read-out in the folder makes (of another name, or of this one): the folder holds the earlier
// set or the new one, whole, beside a user's file named like a waveform file, and nothing of
// the commit is left; a commit of the name then succeeds. Which set is told by the database at
// the name: the earlier one until the new one took its name. Where a file system cannot
// exchange two names, a link and a rename take each exchange's place, and without links a move
// aside and a move in (which takes a name only while it holds no file, by whatever the file
// system offers for that). Names of any bytes, and the longest that fits, are sets alike.
TEST_F(WholeFile, AKilledSetCommitLeavesOneSetWhole) {
    const std::string lf = "a\nb", longDb = LongestDbName();
    const std::string longest = longDb.substr(0, longDb.size() - 3);
    const struct Case {
        const char* name;
        Files earlier, fresh;   // file name -> text
        int steps[4];           // the commit's on each file system: record, names, removals, record
        bool asBuilt;           // the database written after its Close
        bool ownName;           // cleaned by the next read-out of this name, not of another
        bool dumpRead = false;  // the dump read into its temporary, the set keeping none
    } cases[] = {
        {"fewer waveform files than the earlier set",
         {{"dump.db", "earlier db"},
          {"dump_wave_0.csv", "earlier 0"},
          {"dump_wave_1.csv", "earlier 1"},
          {"dump_wave_2.csv", ""}},
         {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}, {"dump_wave_1.csv", "new 1"}},
         {1 + 3 + 1 + 4 + 1, 1 + 6 + 1 + 4 + 1, 1 + 6 + 1 + 4 + 1, 1 + 6 + 1 + 4 + 1},
         false,
         false},
        {"more waveform files than the earlier set",
         {{"dump.db", "earlier db"}, {"dump_wave_0.csv", ""}},
         {{"dump.db", "new db"},
          {"dump_wave_0.csv", "new 0"},
          {"dump_wave_1.csv", "new 1"},
          {"dump_wave_2.csv", "new 2"}},
         {1 + 4 + 2 + 1, 1 + 6 + 2 + 1, 1 + 6 + 2 + 1, 1 + 6 + 2 + 1},
         false,
         true},
        {"a read-out's set with its dump, fewer waveform files than the earlier one",
         {{"dump.db", "earlier db"},
          {"dump.bin", "earlier bin"},
          {"dump_wave_0.csv", "earlier 0"},
          {"dump_wave_1.csv", "earlier 1"}},
         {{"dump.db", "new db"}, {"dump.bin", "new bin"}, {"dump_wave_0.csv", "new 0"}},
         {1 + 3 + 1 + 4 + 1, 1 + 6 + 1 + 4 + 1, 1 + 6 + 1 + 4 + 1, 1 + 6 + 1 + 4 + 1},
         true,
         false},
        {"the first set of its name",
         {},
         {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}},
         {1 + 2 + 1, 1 + 2 + 1, 1 + 2 + 1, 1 + 2 + 1},
         false,
         true},
        {"a name with a line feed",
         {{lf + ".db", "earlier db"},
          {lf + ".bin", "earlier bin"},
          {lf + "_wave_0.csv", "earlier 0"},
          {lf + "_wave_1.csv", "earlier 1"}},
         {{lf + ".db", "new db"}, {lf + ".bin", "new bin"}, {lf + "_wave_0.csv", "new 0"}},
         {1 + 3 + 1 + 4 + 1, 1 + 6 + 1 + 4 + 1, 1 + 6 + 1 + 4 + 1, 1 + 6 + 1 + 4 + 1},
         false,
         true},
        {"the longest name whose files fit",
         {{longDb, "earlier db"}, {longest + "_wave_65534.csv", "earlier 65534"}},
         {{longDb, "new db"},
          {longest + "_wave_0.csv", "new 0"},
          {longest + "_wave_65534.csv", "new 65534"}},
         {1 + 3 + 2 + 1, 1 + 5 + 2 + 1, 1 + 5 + 2 + 1, 1 + 5 + 2 + 1},
         true,
         false},
        // The dump read stays in its temporary beside the earlier dump the set retires: no file
        // of the commit's, which the read-out removes once the set stands.
        {"a read-out that keeps no dump over a set with one",
         {{"dump.db", "earlier db"}, {"dump.bin", "earlier bin"}, {"dump_wave_0.csv", "earlier 0"}},
         {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}},
         {1 + 3 + 3 + 1, 1 + 5 + 3 + 1, 1 + 5 + 3 + 1, 1 + 5 + 3 + 1},
         false,
         false,
         true},
    };
    const Files users = {{"dump_wave_70000.csv", "the user's"}};
    for (const Case& c : cases) {
        const std::string db = DbOf(c.fresh);
        for (const Fs fs : kFileSystems) {
            // Before this step the database at the name is still the earlier one (or none).
            const bool replacesDb = c.earlier.count(db) > 0;
            const int dbTaken = 2 + (replacesDb && fs != Fs::Exchanges ? 2 : 1);
            int step = 1;
            for (;; ++step) {
                SCOPED_TRACE(std::string(c.name) + ", " + FsName(fs) + ", killed before step " +
                             std::to_string(step) +
                             (c.ownName ? ", cleaned for its name" : ", cleaned for another"));
                TempDir dir;
                WriteAll(dir, c.earlier);
                WriteAll(dir, users);
                const auto readDump = [&] {
                    if (!c.dumpRead) return;
                    ASSERT_TRUE(mkdir(OwnFolder(dir).c_str(), 0700) == 0 || errno == EEXIST);
                    qeltest::WriteFile(OwnPath(dir, "dump.db.dump.new"), "the dump read");
                };
                // The set in place, with the dump read where the commit went with one.
                const auto placed = [&](bool read) {
                    Files out = Settled(c.fresh, users);
                    if (read) out["/dump.db.dump.new"] = "the dump read";
                    return out;
                };
                readDump();
                const int status = CommitKilledAt(dir, c.fresh, c.earlier, c.asBuilt, fs, step);
                if (!Killed(status)) {
                    EXPECT_TRUE(Succeeded(status)) << status;
                    EXPECT_EQ(Listed(placed(c.dumpRead)), Listed(Everything(dir)));
                    break;
                }
                const Files left = Everything(dir);
                EXPECT_TRUE(left != Settled(c.earlier, users) && left != Settled(c.fresh, users))
                    << "nothing to clean";
                EXPECT_EQ(wxString(), Clean(dir, c.ownName, fs, db));
                const Files& want = step >= dbTaken ? c.fresh : c.earlier;
                EXPECT_EQ(Listed(Settled(want, users)), Listed(Everything(dir)));

                NameLock lock(W(dir.file(db)));
                ASSERT_EQ(NameLock::Held, lock.TryLock(nullptr));
                readDump();
                wxString error;
                PlanFileSystem(fs);
                EXPECT_TRUE(CommitSet(dir, lock, c.fresh, want, c.asBuilt, &error)) << error;
                ClearFileFaults();
                EXPECT_EQ(Listed(placed(c.dumpRead)), Listed(Everything(dir)));
            }
            EXPECT_EQ(c.steps[static_cast<int>(fs)] + 1, step) << c.name;
        }
    }
}

// Files of the user's beside a read-out's set whose names end as the program's own files did
// or do (these in the work folder, never the program's folder), folders named so, and names
// of waveform files the program never makes: commits of a set of new names and over an
// earlier set, killed before each step or not, and the cleanings after them leave every one
// byte for byte; every commit after a cleaning succeeds, no note is given, and a commit that
// would retire one of them is refused.
TEST_F(WholeFile, AUsersFilesBesideTheSetAreNeverTouched) {
    const std::vector<std::string> names = {
        "x.~new",
        "report.txt.~new",
        "photo.jpg.~new-journal",
        "letter.odt.~new-wal",
        "notes.~set-new",
        "plan.~set",
        "dump.db.~new",
        "dump.bin.~old",
        "dump_wave_1.csv.~old",
        "dump.db.~set",
        "Отчёт за май.docx.~new",
        "dump.db.db.new",
        "dump.db.db.new-journal",
        "dump.db.wave_0.old",
        "dump.db.set",
        "dump.db.set.new",
        "dump_wave_65535.csv",
        "dump_wave_70000.csv",
        "dump_wave_01.csv",
        "dump_wave_x.csv",
    };
    const std::vector<std::string> folders = {"dump.db.dump.new", "dump_wave_0.csv.~new"};
    const std::vector<std::string> waveLike = {"dump_wave_65535.csv", "dump_wave_70000.csv",
                                               "dump_wave_01.csv", "dump_wave_x.csv"};
    const Files earlierSet = {{"dump.db", "earlier db"},
                              {"dump_wave_0.csv", "earlier 0"},
                              {"dump_wave_1.csv", "earlier 1"}};
    const Files fresh = {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}};
    const Files again = {{"dump.db", "db again"},
                         {"dump.bin", "bin again"},
                         {"dump_wave_0.csv", "0 again"},
                         {"dump_wave_1.csv", "1 again"}};
    for (const bool over : {false, true}) {
        const Files& earlier = over ? earlierSet : Files();
        for (int killAt = 0;; ++killAt) {
            SCOPED_TRACE(std::string(over ? "over an earlier set" : "a set of new names") +
                         (killAt ? ", killed before step " + std::to_string(killAt) : ""));
            TempDir dir;
            WriteAll(dir, earlier);
            Files users;
            for (const std::string& n : names) {
                users[n] = "the user's " + n + std::string("\0\xff", 2);
                qeltest::WriteFile(dir.file(n), users[n]);
            }
            for (const std::string& f : folders) {
                ASSERT_EQ(0, mkdir(dir.file(f).c_str(), 0755));
                qeltest::WriteFile(dir.file(f) + "/inside", "the user's");
            }
            for (const auto& f : Contents(dir))
                if (!earlier.count(f.first)) users[f.first] = f.second;
            const int status = CommitKilledAt(dir, fresh, earlier, false, Fs::Exchanges, killAt);
            if (killAt > 0 && !Killed(status)) {
                EXPECT_TRUE(Succeeded(status));
                break;
            }
            EXPECT_TRUE(killAt > 0 || Succeeded(status)) << status;
            EXPECT_EQ(wxString(), Clean(dir, false));
            EXPECT_EQ(wxString(), Clean(dir, true));
            Files now = Contents(dir);
            for (const auto& u : users) {
                EXPECT_EQ(u.second, now[u.first]) << u.first;
                now.erase(u.first);
            }
            ASSERT_TRUE(now == earlier || now == fresh) << Listed(now);

            NameLock lock(W(dir.file("dump.db")));
            ASSERT_EQ(NameLock::Held, lock.TryLock(nullptr));
            wxString error, left;
            EXPECT_TRUE(CommitSet(dir, lock, again, now, false, &error, &left)) << error;
            EXPECT_EQ(wxString(), left);
            for (const std::string& w : waveLike) {
                WholeFileWriter db(W(dir.file("dump.db")), &lock);
                ASSERT_TRUE(db.Write(wxS("never")) && db.Close());
                error.clear();
                EXPECT_FALSE(CommitReadoutSet(lock, {&db}, {W(dir.file(w))}, &error));
                EXPECT_EQ(W(dir.file(w)) + wxS(": не входит в набор файлов чтения данных"), error);
                WholeFileWriter wave(W(dir.file(w)), &lock);
                EXPECT_FALSE(wave.IsOk()) << w;
            }
            wxString notes;
            CleanLeftovers(W(dir.path()), &lock, &notes);
            EXPECT_EQ(wxString(), notes);
            EXPECT_EQ(Listed(Settled(again, users)), Listed(Everything(dir)));
        }
    }
}

// A kill before or after the database took its name, then a change of the user's, on each file
// system: the database at the name alone tells a set to finish from one to undo, and the
// cleaning for another name does it. A waveform file changed does not turn a set to finish
// back; no file at the name (removed, or moved to a name of the user's) is given the earlier
// database back; a third database leaves everything as it is while the earlier one is in the
// program's folder, which the cleaning for the name says once, naming where it is kept.
TEST_F(WholeFile, TheDatabaseAtTheNameTellsWhatACleaningDoes) {
    const Files earlier = {{"dump.db", "earlier db"},
                           {"dump_wave_0.csv", "earlier 0"},
                           {"dump_wave_1.csv", "earlier 1"}};
    const Files fresh = {
        {"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}, {"dump_wave_1.csv", "new 1"}};
    // Killed before the database's change of its name, past it, or past waveform file 0's too.
    enum Kill { BeforeDb, PastDb, PastWave0 };
    enum Change { Rewrite, Replace, Remove, Move };
    enum Outcome { Earlier, Fresh, Stays };
    const struct Case {
        const char* name;
        Kill kill;
        std::string file;
        Change change;
        Outcome outcome;
        bool changeKept;  // the user's change is at the name after the cleaning
    } cases[] = {
        {"before the database's change, a waveform file rewritten", BeforeDb, "dump_wave_0.csv",
         Rewrite, Earlier, true},
        {"before the database's change, a waveform file removed", BeforeDb, "dump_wave_1.csv",
         Remove, Earlier, true},
        {"before the database's change, the database rewritten", BeforeDb, "dump.db", Rewrite,
         Earlier, true},
        // A changed earlier file is the user's, whatever its number: its new file is kept aside.
        {"past the database's change, an earlier waveform file rewritten", PastDb,
         "dump_wave_1.csv", Rewrite, Fresh, true},
        {"past the database's change, a new waveform file rewritten", PastWave0, "dump_wave_0.csv",
         Rewrite, Fresh, true},
        {"past the database's change, an earlier waveform file removed", PastDb, "dump_wave_1.csv",
         Remove, Fresh, false},
        // As an editor saves: another file at the name.
        {"past the database's change, a new waveform file replaced", PastWave0, "dump_wave_0.csv",
         Replace, Fresh, true},
        {"past the database's change, a new waveform file removed", PastWave0, "dump_wave_0.csv",
         Remove, Fresh, true},
        {"past the database's change, the database rewritten", PastDb, "dump.db", Rewrite, Fresh,
         true},
        // Nothing of the user's is in the program's folder: the new files go.
        {"before the database's change, the database replaced", BeforeDb, "dump.db", Replace,
         Earlier, true},
        // The earlier database is in the program's folder, its name taken: all stays, told.
        {"past the database's change, the database replaced", PastDb, "dump.db", Replace, Stays,
         true},
        // Nothing at its name to overwrite: the earlier database comes back.
        {"past the database's change, the database removed", PastWave0, "dump.db", Remove, Earlier,
         false},
        {"past the database's change, the database moved to another name", PastWave0, "dump.db",
         Move, Earlier, true},
    };
    const std::string text = "the user's", movedTo = "kept by the user.db";
    for (const Fs fs : kFileSystems) {
        // Each name takes one step with exchanges, two without.
        const int per = fs == Fs::Exchanges ? 1 : 2;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(FsName(fs)) + ", " + c.name);
            TempDir dir;
            WriteAll(dir, earlier);
            const int killAt = c.kill == BeforeDb ? 2 : c.kill == PastDb ? 2 + per : 2 + 2 * per;
            ASSERT_TRUE(Killed(CommitKilledAt(dir, fresh, earlier, false, fs, killAt)));
            const std::string path = dir.file(c.file);
            if (c.change == Rewrite) qeltest::WriteFile(path, text);  // the same file
            if (c.change == Replace) {
                qeltest::WriteFile(path + ".saved", text);
                ASSERT_EQ(0, rename((path + ".saved").c_str(), path.c_str()));
            }
            if (c.change == Remove) {
                ASSERT_EQ(0, unlink(path.c_str()));
            }
            if (c.change == Move) {
                ASSERT_EQ(0, rename(path.c_str(), dir.file(movedTo).c_str()));
            }
            const Files before = Everything(dir);
            EXPECT_EQ(wxString(), Clean(dir, false, fs));
            if (c.outcome == Stays) {
                EXPECT_EQ(Listed(before), Listed(Everything(dir)));
                const wxString notes = Clean(dir, true, fs);
                EXPECT_EQ(Listed(before), Listed(Everything(dir)));
                const wxString record = W(OwnPath(dir, "dump.db.set"));
                EXPECT_TRUE(notes.StartsWith(wxS("Запись набора файлов ") + record +
                                             wxS(" оставлена на месте: ")))
                    << notes;
                EXPECT_EQ(1, Count(notes, W(dir.file("dump.db")) + " ")) << notes;
                // Exchanged into the new one's name, or set aside under a name of its own.
                const std::string held = per == 1 ? "dump.db.db.new" : "dump.db.db.old";
                EXPECT_EQ(1, Count(notes, W(OwnPath(dir, held)) + ";")) << notes;
                EXPECT_EQ("earlier db", ReadFile(OwnPath(dir, held)));
                EXPECT_EQ(wxNOT_FOUND, notes.Find('\n')) << notes;
                continue;
            }
            Files want = c.outcome == Fresh ? fresh : earlier;
            if (c.change == Move) want[movedTo] = fresh.at(c.file);
            if (c.changeKept && c.change != Remove && c.change != Move) want[c.file] = text;
            if (c.changeKept && c.change == Remove) want.erase(c.file);
            // An earlier file the user changed at its name keeps the new one out of it.
            const bool asideKept = c.kill == PastDb && c.change == Rewrite && c.file != "dump.db";
            if (asideKept) want["/dump.db.wave_1.kept"] = fresh.at(c.file);
            EXPECT_EQ(Listed(Settled(want, {})), Listed(Everything(dir)));
            EXPECT_EQ(wxString(), Clean(dir, true, fs));
            EXPECT_EQ(Listed(Settled(want, {})), Listed(Everything(dir)));
        }
    }
}

// Another program's file at a name of the set while the set is committed, on each file system:
// a database made at a first read-out's name, before the commit or once its record is written;
// a file saved at a waveform name that had none; an editor's save (a file written beside and
// renamed over) at a name whose earlier file the set replaces or retires, or over the database
// the build read; a database made in the instant its name holds none, which only a file system
// without exchanges or links has. The commit fails naming that file, which stays byte for byte;
// the earlier set is put back, or, where a third file took the earlier database's name, the
// earlier database is kept in the program's folder, as the failure and each cleaning for the
// name say; once the user takes it out, the cleaning ends well. After a kill past the
// database's change, the cleaning finishes the set around that file, and a new file whose name
// it took stays in the program's folder, as the cleaning tells. No cleaning removes the other
// file.
TEST_F(WholeFile, AnotherProgramsFileAtANameOfTheSetStays) {
    const std::string db = "dump.db", w0 = "dump_wave_0.csv", w1 = "dump_wave_1.csv";
    const Files earlier2 = {{db, "earlier db"}, {w0, "earlier 0"}};
    const Files earlier3 = {{db, "earlier db"}, {w0, "earlier 0"}, {w1, "earlier 1"}};
    const Files fresh2 = {{db, "new db"}, {w0, "new 0"}};
    const Files fresh3 = {{db, "new db"}, {w0, "new 0"}, {w1, "new 1"}};
    enum How { Create, Save };
    // The commit put back; put back but its earlier database kept in the program's folder;
    // killed at the step, the file made then, the set finished by the cleaning.
    enum Ends { Undone, EarlierKept, Finished };
    const struct Case {
        const char* name;
        Files earlier, fresh;
        std::string file;  // the other program's
        How how;
        // Before which step of the commit it comes on each file system; 0 before the commit
        // begins, -1 never.
        int step[4];
        Ends ends;
        std::string kept;  // the new file a finish keeps in the program's folder
    } cases[] = {
        {"a database made at a first read-out's name before the commit",
         {},
         fresh2,
         db,
         Create,
         {0, 0, 0, 0},
         Undone,
         ""},
        {"a database made at a first read-out's name after its record",
         {},
         fresh2,
         db,
         Create,
         {2, 2, 2, 2},
         Undone,
         ""},
        {"a file saved at a waveform name that had none",
         earlier2,
         fresh3,
         w1,
         Create,
         {4, 6, 6, 6},
         Undone,
         ""},
        {"an editor's save over a waveform file the set replaces",
         earlier3,
         fresh3,
         w0,
         Save,
         {3, 4, 4, 4},
         Undone,
         ""},
        {"an editor's save over a waveform file the set retires",
         earlier3,
         fresh2,
         w1,
         Save,
         {4, 6, 6, 6},
         Undone,
         ""},
        {"an editor's save over the database the build read",
         earlier2,
         fresh2,
         db,
         Save,
         {0, 0, 0, 0},
         Undone,
         ""},
        {"a database made while its name holds none",
         earlier2,
         fresh2,
         db,
         Create,
         {-1, -1, 3, 3},
         EarlierKept,
         ""},
        {"killed, then a file saved at a waveform name that had none",
         earlier2,
         fresh3,
         w1,
         Create,
         {3, 4, 4, 4},
         Finished,
         "dump.db.wave_1.kept"},
        {"killed, then an editor's save over a waveform file the set replaces",
         earlier3,
         fresh3,
         w0,
         Save,
         {3, 4, 4, 4},
         Finished,
         "dump.db.wave_0.kept"},
        {"killed, then an editor's save over a waveform file the set retires",
         earlier3,
         fresh2,
         w1,
         Save,
         {3, 4, 4, 4},
         Finished,
         ""},
    };
    const Files users = {{"dump_wave_70000.csv", "the user's"}};
    const std::string other = "another program's" + std::string("\0\xff", 2);
    for (const Case& c : cases) {
        for (const Fs fs : kFileSystems) {
            const int step = c.step[static_cast<int>(fs)];
            if (step < 0) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + FsName(fs));
            TempDir dir;
            WriteAll(dir, c.earlier);
            WriteAll(dir, users);
            const std::string path = dir.file(c.file);
            auto act = [&] {
                if (c.how == Create) {
                    EXPECT_FALSE(qeltest::FileExists(path)) << "the name holds a file";
                    qeltest::WriteFile(path, other);
                } else {
                    qeltest::WriteFile(path + ".saved", other);
                    EXPECT_EQ(0, rename((path + ".saved").c_str(), path.c_str()));
                }
            };
            Files set = c.ends == Finished ? c.fresh : c.earlier;
            set[c.file] = other;
            // Each file kept by what it is, and the file in the earlier database's place.
            const wxString kept =
                wxS("прежняя база данных ") + W(dir.file(db)) + wxS(" сохранена как ") +
                W(OwnPath(dir, "dump.db.db.old")) + wxS("; новая база данных ") + W(dir.file(db)) +
                wxS(" сохранена как ") + W(OwnPath(dir, "dump.db.db.new")) + wxS("; новый файл ") +
                W(dir.file(w0)) + wxS(" сохранён как ") + W(OwnPath(dir, "dump.db.wave_0.new")) +
                wxS("; на месте прежнего файла теперь другой файл: ") + W(dir.file(db)) +
                wxS("; заберите файлы из папки ") + W(OwnFolder(dir)) +
                wxS(" и перенесите в другое место ") + W(dir.file(db)) +
                wxS(", и чтение данных под этим именем снова будет возможно");
            if (c.ends == Finished) {
                ASSERT_TRUE(Killed(CommitKilledAt(dir, c.fresh, c.earlier, false, fs, step)));
                act();
                PlanFileSystem(fs);
                wxString notes, told;
                CleanLeftovers(W(dir.path()), nullptr, &notes, &told);
                ClearFileFaults();
                EXPECT_EQ(wxString(), notes);
                EXPECT_EQ(c.kept.empty() ? wxString()
                                         : wxS("Новый файл ") + W(path) + wxS(" сохранён как ") +
                                               W(OwnPath(dir, c.kept)) +
                                               wxS(": на его месте файл другой программы"),
                          told);
                Files want = Settled(set, users);
                if (!c.kept.empty()) want["/" + c.kept] = c.fresh.at(c.file);
                EXPECT_EQ(Listed(want), Listed(Everything(dir)));
                EXPECT_EQ(wxString(), Clean(dir, true, fs));
                EXPECT_EQ(other, ReadFile(path));
                // The kept file stays for the user, and takes no name a later read-out writes.
                if (!c.kept.empty()) {
                    EXPECT_EQ(c.fresh.at(c.file), ReadFile(OwnPath(dir, c.kept)));
                    EXPECT_FALSE(qeltest::FileExists(
                        OwnPath(dir, c.kept.substr(0, c.kept.rfind('.')) + ".new")));
                }
                continue;
            }
            NameLock lock(W(dir.file(db)));
            ASSERT_EQ(NameLock::Held, lock.TryLock(nullptr));
            wxString error;
            const bool ok = CommitSet(dir, lock, c.fresh, c.earlier, false, &error, nullptr, [&] {
                PlanFileSystem(fs);
                if (step == 0)
                    act();
                else
                    AtCommitStep(step, act);
            });
            ClearFileFaults();
            EXPECT_FALSE(ok);
            EXPECT_EQ(other, ReadFile(path));
            EXPECT_EQ(W(path) + wxS(": на этом месте файл другой программы, он оставлен как есть") +
                          (c.ends == EarlierKept ? "\n" + kept : wxString()),
                      error);
            if (c.ends == EarlierKept) {
                Files work = set;
                work.insert(users.begin(), users.end());
                EXPECT_EQ(Listed(work), Listed(Contents(dir)));
                EXPECT_EQ("earlier db", ReadFile(OwnPath(dir, "dump.db.db.old")));
            } else {
                EXPECT_EQ(Listed(Settled(set, users)), Listed(Everything(dir)));
            }
            const Files after = Everything(dir);
            lock.Release();
            EXPECT_EQ(wxString(), Clean(dir, false, fs));
            EXPECT_EQ(c.ends == EarlierKept
                          ? wxS("Запись набора файлов ") + W(OwnPath(dir, "dump.db.set")) +
                                wxS(" оставлена на месте: ") + kept
                          : wxString(),
                      Clean(dir, true, fs));
            EXPECT_EQ(Listed(after), Listed(Everything(dir)));
            if (c.ends != EarlierKept) continue;
            // The user takes the earlier database out of the program's folder.
            ASSERT_EQ(0, rename(OwnPath(dir, "dump.db.db.old").c_str(),
                                dir.file("dump-earlier.db").c_str()));
            EXPECT_EQ(wxString(), Clean(dir, true, fs));
            set["dump-earlier.db"] = "earlier db";
            EXPECT_EQ(Listed(Settled(set, users)), Listed(Everything(dir)));
        }
    }
}

// A change of a name fails, and putting the set back is cut short: by a second failure, which
// keeps the record for the next cleaning, or by a kill after the undo, before the record's
// removal. The failure says what the next cleaning does (the new set finished while its
// database stayed at the name, otherwise the earlier one back), and it does that: one set
// whole, nothing of the commit left.
TEST_F(WholeFile, AnUndoCutShortEndsAsItsFailureSays) {
    const Files earlier = {{"dump.db", "earlier db"},
                           {"dump_wave_0.csv", "earlier 0"},
                           {"dump_wave_1.csv", "earlier 1"}};
    const Files fresh = {
        {"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}, {"dump_wave_2.csv", "new 2"}};
    const Files users = {{"dump_wave_70000.csv", "the user's"}};
    // The changes of names, the record's first, each a step of its own, and the first whose
    // failure leaves an undo to make.
    const struct Case {
        Fs fs;
        int changes, undoFrom;
    } cases[] = {
        {Fs::Exchanges, 5, 3}, {Fs::LinksOnly, 7, 4}, {Fs::Neither, 7, 3}, {Fs::NoneOfThem, 7, 3}};
    const wxString reason = wxSysErrorMsgStr(EIO);
    for (const Case& c : cases) {
        for (const bool killed : {false, true}) {
            for (int n = 2; n <= c.changes + (killed ? 0 : 1); ++n) {
                SCOPED_TRACE(std::string(FsName(c.fs)) + ", change " + std::to_string(n) +
                             (killed ? " fails, killed after the undo" : " fails, then the undo"));
                TempDir dir;
                WriteAll(dir, earlier);
                WriteAll(dir, users);
                bool finishes = false;
                if (killed) {
                    // The step after the failing one is the record's removal.
                    const int status = CommitKilledAt(dir, fresh, earlier, false, c.fs, n + 1,
                                                      [&] { FailFileOp(FileOp::Rename, n); });
                    ASSERT_TRUE(Killed(status)) << status;
                    Files now = Contents(dir);
                    for (const auto& u : users) now.erase(u.first);
                    EXPECT_EQ(Listed(earlier), Listed(now)) << "undone before the kill";
                } else {
                    NameLock lock(W(dir.file("dump.db")));
                    ASSERT_EQ(NameLock::Held, lock.TryLock(nullptr));
                    wxString error;
                    const bool ok =
                        CommitSet(dir, lock, fresh, earlier, false, &error, nullptr, [&] {
                            PlanFileSystem(c.fs);
                            FailFileOps(FileOp::Rename, {n, n + 1});
                        });
                    ClearFileFaults();
                    if (n > c.changes) {
                        EXPECT_TRUE(ok) << error;
                        EXPECT_EQ(Listed(Settled(fresh, users)), Listed(Everything(dir)));
                        continue;
                    }
                    EXPECT_FALSE(ok);
                    EXPECT_TRUE(error.StartsWith(W(dir.path()) + "/")) << error;
                    EXPECT_TRUE(error.BeforeFirst('\n').EndsWith(": " + reason)) << error;
                    const int finish =
                        Count(error, wxS("\nНабор файлов базы данных ") + W(dir.file("dump.db")) +
                                         wxS(" будет достроен при следующем чтении данных"));
                    const int back = Count(error, wxS("\nПрежний набор файлов базы данных ") +
                                                      W(dir.file("dump.db")) +
                                                      wxS(" будет возвращён при следующем чтении "
                                                          "данных"));
                    EXPECT_EQ(n >= c.undoFrom ? 1 : 0, finish + back) << error;
                    finishes = finish == 1;
                }
                EXPECT_EQ(wxString(), Clean(dir, true, c.fs));
                const Files& want = finishes ? fresh : earlier;
                EXPECT_EQ(Listed(Settled(want, users)), Listed(Everything(dir)));
            }
        }
    }
}

// The lock of a name that the system refuses to take is a failure told with the lock file's
// path and the system's reason; a lock held elsewhere is only busy.
TEST_F(WholeFile, ALockTheSystemRefusesIsToldByThePathOfItsFile) {
    const struct Case {
        int err;
        NameLock::State state;
    } cases[] = {{EINVAL, NameLock::Failed},
                 {ENOLCK, NameLock::Failed},
                 {EAGAIN, NameLock::Busy},
                 {EACCES, NameLock::Busy}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        NameLock lock(W(dir.file("dump.db")));
        FailEveryFileOp(FileOp::Lock, c.err);
        wxString error;
        EXPECT_EQ(c.state, lock.TryLock(&error));
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_EQ(c.state == NameLock::Failed
                      ? W(OwnPath(dir, kReadoutLockName)) + ": " + wxSysErrorMsgStr(c.err)
                      : wxString(),
                  error);
        ClearFileFaults();
        EXPECT_EQ(NameLock::Held, lock.TryLock(&error));
    }
}

// The program's folder must be a real folder of this user's that nobody else may change more
// freely than the work folder around it (a file system that ignores modes shows both open):
// anything else at its name is refused by its path, and neither the lock nor a cleaning touches
// it or what it holds; a folder that is used keeps its mode, and its name's leftovers go.
TEST_F(WholeFile, AProgramsFolderIsUsedOnlyWhenNoOneElseMayChangeItMoreThanTheWorkFolder) {
    using Make = std::function<void(const TempDir&, const std::string& at)>;
    // A real folder with a file of a set in it, of this mode, and another user's when asked.
    auto folder = [](mode_t mode, bool another) -> Make {
        return [=](const TempDir&, const std::string& at) {
            ASSERT_EQ(0, mkdir(at.c_str(), 0700));
            ASSERT_EQ(0, chmod(at.c_str(), mode));
            qeltest::WriteFile(at + "/dump.db.db.new", "kept");
            if (another) {
                ASSERT_EQ(0, chown(at.c_str(), qeltest::kUnprivilegedId, qeltest::kUnprivilegedId));
            }
        };
    };
    const wchar_t* const others = L"её могут изменять другие пользователи";
    const struct Case {
        const char* name;
        Make make;
        mode_t work;         // the work folder's mode
        bool anotherGroup;   // the work folder another group's
        const wchar_t* why;  // nullptr: used
        bool rootOnly;
    } cases[] = {
        {"a link to a folder of its own",
         [](const TempDir& dir, const std::string& at) {
             ASSERT_EQ(0, mkdir(dir.file("elsewhere").c_str(), 0700));
             qeltest::WriteFile(dir.file("elsewhere/dump.db.db.new"), "kept");
             ASSERT_EQ(0, symlink("elsewhere", at.c_str()));
         },
         0700, false, L"это не папка", false},
        {"a file", [](const TempDir&, const std::string& at) { qeltest::WriteFile(at, "kept"); },
         0700, false, L"это не папка", false},
        {"another user's folder", folder(0700, true), 0700, false,
         L"её владелец — другой пользователь", true},
        {"a folder of its own", folder(0700, false), 0700, false, nullptr, false},
        {"a folder of its own in a sticky work folder anyone may write", folder(0700, false), 01777,
         false, nullptr, false},
        {"a folder its group may write in a work folder of its own", folder(0775, false), 0700,
         false, others, false},
        {"a folder others may write in a work folder of its own", folder(0702, false), 0700, false,
         others, false},
        {"a folder anyone may write in a work folder others may read", folder(0777, false), 0755,
         false, others, false},
        {"a folder anyone may write in a work folder anyone may", folder(0777, false), 0777, false,
         nullptr, false},
        {"a folder anyone may write in a sticky work folder anyone may", folder(0777, false), 01777,
         false, others, false},
        {"a folder its group may write in a work folder its group may", folder(0775, false), 0775,
         false, nullptr, false},
        {"a folder anyone may write in a work folder its group may", folder(0777, false), 0775,
         false, others, false},
        {"a folder its group may write in a work folder another group may", folder(0775, false),
         0775, true, others, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a folder to another user or group\n",
                        c.name);
            continue;
        }
        TempDir dir;
        qeltest::WriteFile(dir.file("dump.db"), "the user's");
        const std::string at = OwnFolder(dir);
        c.make(dir, at);
        ASSERT_EQ(0, chmod(dir.path().c_str(), c.work));
        if (c.anotherGroup) {
            ASSERT_EQ(0, chown(dir.path().c_str(), uid_t(-1), qeltest::kUnprivilegedId));
        }
        struct stat before;
        ASSERT_EQ(0, lstat(at.c_str(), &before));
        const Files files = Contents(dir), inside = Everything(dir);
        NameLock lock(W(dir.file("dump.db")));
        wxString error;
        if (!c.why) {
            EXPECT_EQ(NameLock::Held, lock.TryLock(&error)) << error;
            EXPECT_EQ(W(at), lock.Folder());
            lock.Release();
            EXPECT_EQ(std::vector<wxString>{W(at + "/dump.db.db.new")},
                      CleanLeftovers(W(dir.path())));
            EXPECT_EQ((std::vector<std::string>{kReadoutLockName}), qeltest::FileNames(at));
            EXPECT_EQ("the user's", ReadFile(dir.file("dump.db")));
        } else {
            EXPECT_EQ(NameLock::Failed, lock.TryLock(&error));
            EXPECT_EQ(W(at) + ": " + wxString(c.why), error);
            EXPECT_TRUE(CleanLeftovers(W(dir.path())).empty());
            EXPECT_EQ(Listed(files), Listed(Contents(dir)));
            EXPECT_EQ(Listed(inside), Listed(Everything(dir)));
        }
        struct stat after;
        ASSERT_EQ(0, lstat(at.c_str(), &after));
        EXPECT_EQ(before.st_mode, after.st_mode);
        EXPECT_EQ(before.st_uid, after.st_uid);
    }
}

// The longest database name whose files in the program's folder fit the file system's names
// takes its lock (its sets are committed and cleaned as any, AKilledSetCommitLeavesOneSetWhole);
// a byte more is refused by the lock, before anything but the program's folder is made, saying
// it is too long and by how much.
TEST_F(WholeFile, ANameWhoseOwnFilesWouldNotFitIsRefusedByTheLock) {
    const std::string longest = LongestDbName();
    for (const std::string& name : {longest, "n" + longest}) {
        SCOPED_TRACE(name.size());
        TempDir dir;
        NameLock lock(W(dir.file(name)));
        wxString error;
        const NameLock::State state = lock.TryLock(&error);
        if (name == longest) {
            EXPECT_EQ(NameLock::Held, state) << error;
            continue;
        }
        EXPECT_EQ(NameLock::Failed, state);
        EXPECT_FALSE(lock.IsHeld());
        EXPECT_EQ(
            wxString::Format(wxS("%s: имя слишком длинное, файлы чтения данных с ним не "
                                 "помещаются в папке %s (%s)"),
                             W(dir.file(name)), W(OwnFolder(dir)), wxSysErrorMsgStr(ENAMETOOLONG)),
            error);
        Files made = Everything(dir);
        made.erase(std::string("/") + kReadoutLockName);
        EXPECT_EQ("", Listed(made)) << "more than the program's folder and its lock file";
    }
}

// A call of a commit that fails (EIO, ENOSPC) at each change of a name, exchange, link, rename
// that never replaces, removal, file sync and folder sync: either the commit fails with the earlier
// set whole and a reason that names that call's file and the system's reason once, or, once the set
// is in place, it succeeds and says what was left. The next cleaning leaves one set whole and
// nothing else.
TEST_F(WholeFile, AFailedCallOfACommitIsToldOnceWithItsFile) {
    const Files earlier = {{"dump.db", "earlier db"},
                           {"dump_wave_0.csv", "earlier 0"},
                           {"dump_wave_1.csv", "earlier 1"}};
    // The database and a waveform file exchanged, a new one, an earlier one retired.
    const Files fresh = {
        {"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}, {"dump_wave_2.csv", "new 2"}};
    const Files users = {{"dump_wave_70000.csv", "the user's"}};
    const std::string db = "dump.db", w0 = "dump_wave_0.csv", w1 = "dump_wave_1.csv",
                      w2 = "dump_wave_2.csv";
    // Paths: a name in the work folder, "/NAME" in the program's folder, "" the work folder,
    // "/" the program's folder.
    const struct Case {
        FileOp op;
        Fs fs;
        std::vector<std::string> fails, left;  // the calls in order
    } cases[] = {
        {FileOp::Rename, Fs::Exchanges, {"/dump.db.set", db, w0, w2, w1}, {}},
        {FileOp::Rename, Fs::LinksOnly, {"/dump.db.set", db, db, w0, w0, w2, w1}, {}},
        {FileOp::Rename, Fs::Neither, {"/dump.db.set", db, db, w0, w0, w2, w1}, {}},
        {FileOp::Rename, Fs::NoneOfThem, {"/dump.db.set", db, db, w0, w0, w2, w1}, {}},
        {FileOp::Exchange, Fs::Exchanges, {db, w0}, {}},
        // Each earlier file linked aside, the new name taken by a link.
        {FileOp::Link, Fs::LinksOnly, {db, w0, w2}, {}},
        // Each name that holds no file taken.
        {FileOp::NoReplace, Fs::Exchanges, {w2}, {}},
        {FileOp::NoReplace, Fs::Neither, {db, w0, w2}, {}},
        {FileOp::Sync, Fs::Exchanges, {"/dump.db.set.new"}, {}},
        // A set whose names are not on the disk is not in place: it goes back.
        {FileOp::SyncFolder, Fs::Exchanges, {"/", "", "/"}, {}},
        {FileOp::Remove,
         Fs::Exchanges,
         {},
         {"/dump.db.db.new", "/dump.db.wave_0.new", "/dump.db.wave_1.old", "/dump.db.set"}},
        // A new file linked at a name that had none keeps its own name until the earlier files
        // go ("~": a failure there is made good then, and nothing is left).
        {FileOp::Remove,
         Fs::LinksOnly,
         {},
         {"~/dump.db.wave_2.new", "/dump.db.db.old", "/dump.db.wave_0.old", "/dump.db.wave_1.old",
          "/dump.db.set"}},
    };
    for (const Case& c : cases) {
        for (const int err : {EIO, ENOSPC}) {
            const size_t calls = c.fails.size() + c.left.size();
            for (size_t n = 1; n <= calls + 1; ++n) {
                SCOPED_TRACE(testing::Message() << "op " << int(c.op) << ", " << FsName(c.fs)
                                                << ", call " << n << ", errno " << err);
                TempDir dir;
                WriteAll(dir, earlier);
                WriteAll(dir, users);
                auto path = [&](const std::string& p) {
                    if (p.empty()) return W(dir.path());
                    if (p == "/") return W(OwnFolder(dir));
                    return W(p[0] == '/' ? OwnPath(dir, p.substr(1)) : dir.file(p));
                };
                NameLock lock(W(dir.file("dump.db")));
                ASSERT_EQ(NameLock::Held, lock.TryLock(nullptr));
                wxString error, left;
                // The new files written and synced: the calls of the commit alone are counted.
                const bool ok = CommitSet(dir, lock, fresh, earlier, false, &error, &left, [&] {
                    PlanFileSystem(c.fs);
                    FailFileOp(c.op, int(n), err);
                });
                const int seen = FileOpCount(c.op);
                ClearFileFaults();
                const wxString reason = wxSysErrorMsgStr(err);
                if (n <= c.fails.size()) {
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(path(c.fails[n - 1]) + ": " + reason, error);
                    EXPECT_EQ(wxString(), left);
                    EXPECT_EQ(Listed(Settled(earlier, users)), Listed(Everything(dir)));
                } else if (n <= calls && c.left[n - c.fails.size() - 1][0] == '~') {
                    EXPECT_TRUE(ok) << error;
                    EXPECT_EQ(wxString(), error);
                    EXPECT_EQ(wxString(), left);
                } else if (n <= calls) {
                    EXPECT_TRUE(ok) << error;
                    EXPECT_EQ(wxString(), error);
                    EXPECT_EQ(1, Count(left, path(c.left[n - c.fails.size() - 1]) + " ")) << left;
                    EXPECT_EQ(1, Count(left, reason)) << left;
                } else {
                    EXPECT_TRUE(ok) << error;
                    EXPECT_EQ(wxString(), left);
                    EXPECT_EQ(int(calls), seen) << "a call the table lacks";
                }
                EXPECT_EQ(Listed(ok ? fresh : earlier), Listed([&] {
                              Files now = Contents(dir);
                              for (const auto& u : users) now.erase(u.first);
                              return now;
                          }()));
                error.clear();
                PlanFileSystem(c.fs);
                CleanLeftovers(W(dir.path()), &lock, &error);
                ClearFileFaults();
                EXPECT_EQ(wxString(), error);
                EXPECT_EQ(Listed(Settled(ok ? fresh : earlier, users)), Listed(Everything(dir)));
            }
        }
    }
}

// What the cleaning cannot read stays: a record not whole, or one naming a file that is no
// member of its name's set (a file of the user's beside it, a file of another folder, a
// waveform file the set never has), each by the device and inode it has, as an earlier file
// that a finish would move away. Every file of its name stays, the user's too, and the
// cleaning for that name says so once; the temporary of a name whose lock a live process holds
// stays until that process is gone.
TEST_F(WholeFile, TheCleaningLeavesWhatItCannotTellAsOurs) {
    const Files earlier = {{"dump.db", "earlier db"}, {"dump_wave_0.csv", "earlier 0"}};
    const Files fresh = {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}};
    TempDir beside;
    qeltest::WriteFile(beside.file("dump_wave_0.csv"), "beside");
    const std::string besideName =
        "../" + beside.path().substr(beside.path().rfind('/') + 1) + "/dump_wave_0.csv";
    using Cut = std::function<std::string(const std::string& record, const TempDir& dir)>;
    // One more member before "end": token, the file at name (in the work folder's terms) as
    // its earlier file.
    auto planted = [](const std::string& token, const std::string& name) -> Cut {
        return [=](const std::string& r, const TempDir& dir) {
            struct stat st;
            EXPECT_EQ(0, stat(dir.file(name).c_str(), &st)) << name;
            std::string line =
                token + " 0 0 " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " ";
            for (unsigned char ch : name) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", ch);
                line += hex;
            }
            EXPECT_EQ("end\n", r.substr(r.size() - 4));
            return r.substr(0, r.size() - 4) + line + "\nend\n";
        };
    };
    const struct Case {
        const char* name;
        Cut cut;
    } cases[] = {
        {"empty", [](const std::string&, const TempDir&) { return std::string(); }},
        {"its first byte", [](const std::string& r, const TempDir&) { return r.substr(0, 1); }},
        {"half of it",
         [](const std::string& r, const TempDir&) { return r.substr(0, r.size() / 2); }},
        {"all but its last byte",
         [](const std::string& r, const TempDir&) { return r.substr(0, r.size() - 1); }},
        {"with a line more",
         [](const std::string& r, const TempDir&) { return r + "db 1 2 3 4\n"; }},
        {"a dump that is no dump of its database", planted("dump", "notes.txt")},
        {"a database that is another one", planted("db", "other.db")},
        {"a waveform file of a folder inside", planted("wave_0", "sub/dump_wave_0.csv")},
        {"a waveform file of the folder beside", planted("wave_0", besideName)},
        {"waveform file 65535", planted("wave_65535", "dump_wave_65535.csv")},
        {"a waveform index with leading zeros", planted("wave_007", "dump_wave_007.csv")},
        {"a waveform file with leading zeros by its index", planted("wave_7", "dump_wave_007.csv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
        for (const char* f : {"notes.txt", "other.db", "sub/dump_wave_0.csv", "dump_wave_65535.csv",
                              "dump_wave_007.csv"})
            qeltest::WriteFile(dir.file(f), std::string("the user's ") + f);
        const Files users = Contents(dir);
        WriteAll(dir, earlier);
        // Killed with its database in place: finishing or undoing would both show.
        ASSERT_TRUE(Killed(CommitKilledAt(dir, fresh, earlier, false, Fs::Exchanges, 3)));
        const std::string record = OwnPath(dir, "dump.db.set");
        const std::string whole = ReadFile(record);
        ASSERT_FALSE(whole.empty());
        qeltest::WriteFile(record, c.cut(whole, dir));
        qeltest::HeldTempChild live(dir.file("live.db"), {"-journal"});
        ASSERT_FALSE(live.path().empty());
        const Files before = Everything(dir), outside = Contents(beside.path());
        EXPECT_EQ(wxString(), Clean(dir, false));
        // Every file of the name is named, the exchanged earlier database among those that may
        // hold it, and what to do.
        const wxString notes = Clean(dir, true);
        EXPECT_TRUE(notes.StartsWith(wxS("Запись набора файлов ") + W(record) +
                                     wxS(" оставлена на месте: она не прочитана; прежняя база "
                                         "данных может быть под своим именем ") +
                                     W(dir.file("dump.db")) + wxS(" или ") +
                                     W(OwnPath(dir, "dump.db.db.new")) + ";"))
            << notes;
        for (const std::string& f : qeltest::FileNames(OwnPath(dir, ""))) {
            if (f.rfind("dump.db.", 0) == 0) {
                EXPECT_NE(wxNOT_FOUND, notes.Find(W(OwnPath(dir, f)))) << f;
            }
        }
        EXPECT_NE(wxNOT_FOUND, notes.Find(wxS("в другое место"))) << notes;
        EXPECT_EQ(Listed(before), Listed(Everything(dir)));
        EXPECT_EQ(Listed(outside), Listed(Contents(beside.path())));
        live.Kill();
        if (&c == &cases[0]) {
            // As the message says: the files named moved elsewhere. The earlier database is
            // there, and nothing of the name is left to keep the read-out from it.
            TempDir taken;
            for (const std::string& f : qeltest::FileNames(OwnPath(dir, ""))) {
                if (f.rfind("dump.db.", 0) == 0) {
                    ASSERT_EQ(0, rename(OwnPath(dir, f).c_str(), taken.file(f).c_str())) << f;
                }
            }
            EXPECT_EQ(wxString(), Clean(dir, true));
            EXPECT_EQ("earlier db", ReadFile(taken.file("dump.db.db.new")));
            EXPECT_EQ("new db", ReadFile(dir.file("dump.db")));
            continue;
        }
        qeltest::WriteFile(record, whole);
        EXPECT_EQ(wxString(), Clean(dir, false));
        EXPECT_EQ(Listed(Settled(fresh, users)), Listed(Everything(dir)));
    }
}

// A set killed with its database in place, then found by a cleaning through a record of the
// earlier version (its files by number alone) or in a copy of the folder on another file system
// (every file another number): what each file holds tells it, and the set is finished. Also
// where a waveform file's new bytes are its earlier ones, killed as the earlier files go.
TEST_F(WholeFile, AKilledSetIsFinishedFromAnEarlierRecordAndInACopyOfItsFolder) {
    const Files earlier = {{"dump.db", "earlier db"}, {"dump_wave_0.csv", "earlier 0"}};
    const struct Case {
        const char* name;
        bool copied;
        Files fresh;
        int killAt;  // 3: the waveform file's change; 5: its earlier file's removal
    } cases[] = {
        {"an earlier version's record",
         false,
         {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}},
         3},
        {"a copy of the folder", true, {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}}, 3},
        {"a copy, a waveform file unchanged",
         true,
         {{"dump.db", "new db"}, {"dump_wave_0.csv", "earlier 0"}},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool copied = c.copied;
        const Files& fresh = c.fresh;
        TempDir dir;
        WriteAll(dir, earlier);
        ASSERT_TRUE(Killed(CommitKilledAt(dir, fresh, earlier, false, Fs::Exchanges, c.killAt)));
        ASSERT_EQ(c.killAt == 5, !qeltest::FileExists(OwnPath(dir, "dump.db.db.new")));
        std::string folder = dir.path();
        if (copied) {
            // tmpfs, where the copy can be had: a file system of its own.
            char where[] = "/dev/shm/qeltest-copy-XXXXXX";
            if (!mkdtemp(where)) GTEST_SKIP() << "no /dev/shm: " << strerror(errno);
            folder = std::string(where) + "/work";
            const std::string cp = "cp -a '" + dir.path() + "' '" + folder + "'";
            ASSERT_EQ(0, std::system(cp.c_str()));
        } else {
            // "INO:GEN" was "INO", under the earlier head.
            std::string record = ReadFile(OwnPath(dir, "dump.db.set"));
            ASSERT_EQ(0u, record.rfind("qel-set 7\n", 0)) << record;
            record[8] = '6';
            record = std::regex_replace(record, std::regex(" ([0-9]+):[-0-9a-f]+ "), " $1 ");
            qeltest::WriteFile(OwnPath(dir, "dump.db.set"), record);
        }
        wxString notes, told;
        CleanLeftovers(W(folder), nullptr, &notes, &told);
        EXPECT_EQ(wxString(), notes + told);
        Files got = Contents(folder);
        for (const auto& f : Contents(folder + "/" + kReadoutFolderName))
            got[std::string("/") + f.first] = f.second;
        EXPECT_EQ(Listed(Settled(fresh, {})), Listed(got));
        if (copied) {
            const std::string rm = "rm -rf '" + folder.substr(0, folder.rfind('/')) + "'";
            EXPECT_EQ(0, std::system(rm.c_str()));
        }
    }
}

// A commit under way in another process (stopped between its steps, its name held) is not
// touched by a cleaning in its folder. Once that process is killed, the next cleaning leaves
// one set whole.
TEST_F(WholeFile, ACommitUnderWayIsLeftAlone) {
    TempDir dir;
    Files earlier, fresh;
    for (const char* n : {"dump.db", "dump_wave_0.csv", "dump_wave_1.csv"}) {
        earlier[n] = std::string("earlier ") + n;
        fresh[n] = std::string("new ") + n;
    }
    WriteAll(dir, earlier);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Before its 3rd step: the database in, the waveform files not yet.
    if (child == 0)
        CommitInChild(dir, fresh, earlier, false,
                      [] { setenv("QEL_STOP_AT_COMMIT_STEP", "3", 1); });
    const bool stopped = qeltest::WaitUntil([&] {
        int status = 0;
        return waitpid(child, &status, WNOHANG | WUNTRACED) == child && WIFSTOPPED(status);
    });
    const Files during = Everything(dir);
    CleanLeftovers(W(dir.path()));
    const Files after = Everything(dir);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(stopped) << "the commit never got there";
    EXPECT_EQ("new dump.db", ReadFile(dir.file("dump.db")));
    EXPECT_EQ(Listed(during), Listed(after)) << "a commit under way was changed";
    EXPECT_EQ(wxString(), Clean(dir, false));
    EXPECT_EQ(Listed(Settled(fresh, {})), Listed(Everything(dir)));
}

// A cleaning looks into the program's folder alone: the same record and files of a killed
// commit in the work folder, in a program's folder that is refused, or behind a link at its
// name move no file; back in a folder of its own, they finish the set.
TEST_F(WholeFile, NothingOutsideTheProgramsFolderIsLookedAt) {
    const Files earlier = {{"dump.db", "earlier db"},
                           {"dump_wave_0.csv", "earlier 0"},
                           {"dump_wave_1.csv", "earlier 1"}};
    const Files fresh = {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}};
    const struct Case {
        const char* name;
        // Moves the program's files away from it (own: the folder, dir: the work folder);
        // the second puts them back.
        std::function<void(const std::string&, const std::string&)> away, back;
    } cases[] = {
        {"in the work folder",
         [](const std::string& own, const std::string& dir) {
             for (const std::string& f : qeltest::FileNames(own))
                 if (f != kReadoutLockName) {
                     ASSERT_EQ(0, rename((own + "/" + f).c_str(), (dir + "/" + f).c_str()));
                 }
             ASSERT_EQ(0, unlink((own + "/" + kReadoutLockName).c_str()));
             ASSERT_EQ(0, rmdir(own.c_str()));
         },
         [](const std::string& own, const std::string& dir) {
             ASSERT_EQ(0, mkdir(own.c_str(), 0700));
             for (const std::string& f : qeltest::FileNames(dir))
                 if (f.rfind("dump.db.", 0) == 0) {
                     ASSERT_EQ(0, rename((dir + "/" + f).c_str(), (own + "/" + f).c_str()));
                 }
         }},
        {"in a folder its group may write",
         [](const std::string& own, const std::string&) { ASSERT_EQ(0, chmod(own.c_str(), 0770)); },
         [](const std::string& own, const std::string&) {
             ASSERT_EQ(0, chmod(own.c_str(), 0700));
         }},
        {"behind a link",
         [](const std::string& own, const std::string& dir) {
             ASSERT_EQ(0, rename(own.c_str(), (dir + "/elsewhere").c_str()));
             ASSERT_EQ(0, symlink("elsewhere", own.c_str()));
         },
         [](const std::string& own, const std::string& dir) {
             ASSERT_EQ(0, unlink(own.c_str()));
             ASSERT_EQ(0, rename((dir + "/elsewhere").c_str(), own.c_str()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteAll(dir, earlier);
        // The database in, the waveform files not yet, one to retire.
        ASSERT_TRUE(Killed(CommitKilledAt(dir, fresh, earlier, false, Fs::Exchanges, 3)));
        c.away(OwnFolder(dir), dir.path());
        const Files before = Everything(dir);
        EXPECT_TRUE(CleanLeftovers(W(dir.path())).empty());
        EXPECT_EQ(Listed(before), Listed(Everything(dir)));
        c.back(OwnFolder(dir), dir.path());
        EXPECT_EQ(wxString(), Clean(dir, false));
        EXPECT_EQ(Listed(Settled(fresh, {})), Listed(Everything(dir)));
    }
}

// A set of 301 files (a database and 300 waveform files) written by another process and
// waiting for its commit while a cleaning of another read-out runs in the same folder: every
// temporary stays, held by the name's one lock, and once it goes on the whole new set is there.
TEST_F(WholeFile, ManyWaveformFilesOfASetStayBesideAnotherCleaning) {
    TempDir dir;
    constexpr int kWaves = 300;
    Files fresh, earlier;
    fresh["dump.db"] = "new dump.db";
    for (int k = 0; k < kWaves; ++k) {
        const std::string n = "dump_wave_" + std::to_string(k) + ".csv";
        fresh[n] = "new " + n;
        if (k < 2) earlier[n] = "earlier";
    }
    WriteAll(dir, earlier);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Waits with its files written, before its first step.
    if (child == 0)
        CommitInChild(dir, fresh, earlier, false,
                      [&] { setenv("QEL_STOP_AT_COMMIT_STEP", "1", 1); });
    const bool stopped = qeltest::WaitUntil([&] {
        int status = 0;
        return waitpid(child, &status, WNOHANG | WUNTRACED) == child && WIFSTOPPED(status);
    });
    const Files waiting = Everything(dir);
    CleanLeftovers(W(dir.path()));
    const Files after = Everything(dir);
    kill(child, SIGCONT);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(fresh.size() + earlier.size() + 1, waiting.size())
        << "the temporaries, the earlier files and the lock file";
    EXPECT_EQ(1u, waiting.count("/dump.db.wave_299.new"));
    EXPECT_TRUE(waiting == after) << "a cleaning beside the set removed some of it";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(Listed(Settled(fresh, {})), Listed(Everything(dir)));
}

// A new file whose temporary is gone when the set is committed: the commit fails naming it and
// puts the earlier set back whole; nothing of the new set stays.
TEST_F(WholeFile, ATemporaryGoneAtTheCommitFailsIt) {
    const std::vector<std::string> names = {"dump.db", "dump_wave_0.csv", "dump_wave_1.csv"};
    for (size_t gone = 0; gone < names.size(); ++gone) {
        SCOPED_TRACE(names[gone]);
        TempDir dir;
        Files earlier;
        for (const std::string& n : names) earlier[n] = "earlier " + n;
        WriteAll(dir, earlier);
        {
            NameLock lock(W(dir.file(names[0])));
            ASSERT_EQ(NameLock::Held, lock.TryLock(nullptr));
            std::vector<std::unique_ptr<WholeFileWriter>> writers;
            std::vector<WholeFileWriter*> set;
            for (const std::string& n : names) {
                writers.push_back(std::make_unique<WholeFileWriter>(W(dir.file(n)), &lock));
                ASSERT_TRUE(writers.back()->Write(W("new " + n)));
                ASSERT_TRUE(writers.back()->Close());
                set.push_back(writers.back().get());
            }
            const wxString temp = writers[gone]->TempPath();
            EXPECT_TRUE(temp.StartsWith(W(OwnFolder(dir)) + "/")) << temp;
            ASSERT_TRUE(wxRemoveFile(temp));
            wxString error;
            EXPECT_FALSE(CommitReadoutSet(lock, set, {}, &error));
            EXPECT_EQ(wxS("временный файл ") + temp + wxS(" пропал, файл ") +
                          W(dir.file(names[gone])) + wxS(" не заменён"),
                      error);
        }
        EXPECT_EQ(Listed(Settled(earlier, {})), Listed(Everything(dir)));
    }
}

// The lock of a name is one byte of the folder's lock file, which stays: two holders of one
// name exclude each other, two names do not, and a lock file that cannot be opened (a FIFO, a
// folder, a link) is told with its own path.
TEST_F(WholeFile, TheLockOfANameIsTheFoldersAndToldByItsPath) {
    TempDir dir;
    const wxString a = W(dir.file("a.db")), b = W(dir.file("b.db"));
    {
        NameLock first(a), second(a), other(b);
        EXPECT_EQ(NameLock::Held, first.TryLock(nullptr));
        EXPECT_EQ(NameLock::Busy, second.TryLock(nullptr));
        EXPECT_EQ(NameLock::Held, other.TryLock(nullptr));
        first.Release();
        EXPECT_EQ(NameLock::Held, second.TryLock(nullptr));
    }
    const std::string file = OwnPath(dir, kReadoutLockName);
    EXPECT_TRUE(qeltest::FileExists(file)) << "the lock file stays";
    struct stat st;
    ASSERT_EQ(0, stat(OwnFolder(dir).c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 07777) << "the program's folder is its own";
    const struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(0, mkfifo(file.c_str(), 0600)); }},
        {"a folder", [&] { ASSERT_EQ(0, mkdir(file.c_str(), 0700)); }},
        {"a link", [&] { ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), file.c_str())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(file.c_str());
        rmdir(file.c_str());
        c.make();
        NameLock lock(a);
        wxString error;
        EXPECT_EQ(NameLock::Failed, lock.TryLock(&error));
        EXPECT_TRUE(error.StartsWith(W(file) + ": ")) << error;
        EXPECT_FALSE(qeltest::FileExists(dir.file("elsewhere")));
    }
}

}  // namespace
