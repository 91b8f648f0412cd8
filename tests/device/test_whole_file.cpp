// Whole-file saves: every failing step keeps the old file byte for byte and reports a reason.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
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

// A record's text with its checksum line, as a commit writes it.
std::string Sealed(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(h));
    return text + end;
}

// Names in dir holding ".~": what a save, a set or a cleaning may leave.
std::vector<std::string> Marked(const TempDir& dir) {
    std::vector<std::string> out;
    for (const std::string& f : qeltest::FileNames(dir.path()))
        if (f.find(".~") != std::string::npos) out.push_back(f);
    return out;
}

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

    // Saves `chunks` pieces of text through the streaming writer.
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
        WholeFileWriter a(wxString::FromUTF8(dir.file("a"))), b(wxString::FromUTF8(dir.file("b"))),
            c(wxString::FromUTF8(dir.file("c")));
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
        EXPECT_EQ(error, wxSysErrorMsgStr(EXDEV));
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
        WholeFileWriter a(wxString::FromUTF8(dir.file("a"))), b(wxString::FromUTF8(dir.file("b")));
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
        EXPECT_EQ(ReadFile(std::string(aside.utf8_str())), "old a");
        EXPECT_EQ(error, wxSysErrorMsgStr(EXDEV) + wxS("\nПрежний файл ") +
                             wxString::FromUTF8(dir.file("a")) +
                             wxS(" не удалось вернуть на место (") + wxSysErrorMsgStr(EXDEV) +
                             wxS("), он сохранён под именем ") + aside);
        EXPECT_EQ(qeltest::FileNames(dir.path()).size(), 3u);
    }

    // Removing a new file fails: the set's index goes, or, when that fails too, the reason
    // says so. a exists, b is new, c the index exists; c's exchange (the third change) fails.
    for (const bool indexRemoves : {true, false}) {
        SCOPED_TRACE(indexRemoves);
        TempDir dir;
        qeltest::WriteFile(dir.file("a"), "old a");
        qeltest::WriteFile(dir.file("c"), "old c");
        WholeFileWriter a(wxString::FromUTF8(dir.file("a"))), b(wxString::FromUTF8(dir.file("b"))),
            c(wxString::FromUTF8(dir.file("c")));
        ASSERT_TRUE(a.Write(wxS("new a")) && b.Write(wxS("new b")) && c.Write(wxS("new c")));
        FailFileOp(FileOp::Rename, 3, EXDEV);
        if (indexRemoves)
            FailFileOp(FileOp::Remove, 1, EACCES);
        else
            FailFileOps(FileOp::Remove, {1, 2}, EACCES);
        wxString error;
        EXPECT_FALSE(CommitTogether({&a, &b, &c}, &error, &c));
        EXPECT_EQ(FileOpCount(FileOp::Remove), 2);
        ClearFileFaults();
        EXPECT_EQ(ReadFile(dir.file("a")), "old a");
        EXPECT_EQ(ReadFile(dir.file("b")), "new b");
        const wxString c0 = wxString::FromUTF8(dir.file("c"));
        wxString want = wxSysErrorMsgStr(EXDEV) + wxS("\nНовый файл ") +
                        wxString::FromUTF8(dir.file("b")) + wxS(" не удалось удалить (") +
                        wxSysErrorMsgStr(EACCES) + wxS(")");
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
    }

    // A writer that failed before: nothing is replaced, with that writer's reason.
    TempDir dir;
    qeltest::WriteFile(dir.file("a"), "old a");
    WholeFileWriter a(wxString::FromUTF8(dir.file("a"))), b(wxString::FromUTF8(dir.file("b")));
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

Files Contents(const TempDir& dir) {
    Files out;
    for (const std::string& f : qeltest::FileNames(dir.path())) out[f] = ReadFile(dir.file(f));
    return out;
}

// In a child: the set `fresh` written under the lock of dump.db's name and committed over what
// the folder holds, the earlier files that fresh has not retired. before runs first.
[[noreturn]] void CommitInChild(const TempDir& dir, const Files& fresh, const Files& earlier,
                                bool asBuilt, const std::function<void()>& before = {}) {
    if (before) before();
    NameLock lock(wxString::FromUTF8(dir.file("dump.db")));
    if (lock.TryLock(nullptr) != NameLock::Held) _exit(3);
    std::vector<std::unique_ptr<WholeFileWriter>> writers;
    std::vector<WholeFileWriter*> set;
    for (const auto& f : fresh) {
        writers.push_back(
            std::make_unique<WholeFileWriter>(wxString::FromUTF8(dir.file(f.first)), &lock));
        WholeFileWriter& w = *writers.back();
        const bool library = asBuilt && f.first == "dump.db";
        if (!library && !w.Write(wxString::FromUTF8(f.second))) _exit(2);
        if (!w.Close()) _exit(2);
        if (library) {
            // As SQLite does: the file opened again under its temporary name.
            std::FILE* out = std::fopen(w.TempPath().utf8_str(), "wb");
            if (!out || std::fputs(f.second.c_str(), out) < 0) _exit(2);
            if (std::fclose(out) != 0) _exit(2);
        }
        set.push_back(&w);
    }
    std::vector<wxString> retire;
    for (const auto& f : earlier)
        if (!fresh.count(f.first)) retire.push_back(wxString::FromUTF8(dir.file(f.first)));
    // The database first, as the build gives it.
    std::swap(set[0], set[std::distance(fresh.begin(), fresh.find("dump.db"))]);
    _exit(CommitTogether(set, nullptr, nullptr, retire) ? 0 : 1);
}

// A set commit killed (SIGKILL) before each of its steps, followed by the cleaning that the next
// read-out in the folder makes: the folder holds the earlier set or the new one, whole, and
// nothing of the commit. Where a file system cannot exchange two names, a link and a rename
// take each exchange's place. After the kill: a new file under its temporary name lost (the
// earlier set comes back), or the database standing at the name changed by another program
// (the change stays, with the set it belongs to).
TEST_F(WholeFile, AKilledSetCommitLeavesOneSetWhole) {
    const struct Case {
        const char* name;
        Files earlier, fresh;      // file name -> text
        int steps, fallbackSteps;  // the commit's: record, changes of names, record
        bool asBuilt;              // closed before the commit, the database written after its Close
    } cases[] = {
        {"fewer waveform files than the earlier set",
         {{"dump.db", "earlier db"},
          {"dump_wave_0.csv", "earlier 0"},
          {"dump_wave_1.csv", "earlier 1"},
          {"dump_wave_2.csv", ""}},
         {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}, {"dump_wave_1.csv", "new 1"}},
         1 + 3 + 1 + 4 + 1,
         1 + 6 + 1 + 4 + 1,
         false},
        {"more waveform files than the earlier set",
         {{"dump.db", "earlier db"}, {"dump_wave_0.csv", ""}},
         {{"dump.db", "new db"},
          {"dump_wave_0.csv", "new 0"},
          {"dump_wave_1.csv", "new 1"},
          {"dump_wave_2.csv", "new 2"}},
         1 + 4 + 2 + 1,
         1 + 6 + 2 + 1,
         false},
        {"a read-out's set with its dump, fewer waveform files than the earlier one",
         {{"dump.db", "earlier db"},
          {"dump.bin", "earlier bin"},
          {"dump_wave_0.csv", "earlier 0"},
          {"dump_wave_1.csv", "earlier 1"}},
         {{"dump.db", "new db"}, {"dump.bin", "new bin"}, {"dump_wave_0.csv", "new 0"}},
         1 + 3 + 1 + 4 + 1,
         1 + 6 + 1 + 4 + 1,
         true},
    };
    enum After { Nothing, LoseATemporary, ChangeTheDatabase };
    for (const Case& c : cases) {
        for (const bool fallback : {false, true}) {
            for (const After after : {Nothing, LoseATemporary, ChangeTheDatabase}) {
                if (fallback && after != Nothing) continue;  // the same undo and finish
                int step = 1;
                for (;; ++step) {
                    SCOPED_TRACE(std::string(c.name) + ", killed before step " +
                                 std::to_string(step) + (fallback ? ", no exchange" : "") +
                                 (after == LoseATemporary      ? ", a new file lost"
                                  : after == ChangeTheDatabase ? ", the database changed"
                                                               : ""));
                    TempDir dir;
                    for (const auto& f : c.earlier) qeltest::WriteFile(dir.file(f.first), f.second);
                    const pid_t child = fork();
                    ASSERT_GE(child, 0);
                    if (child == 0)
                        CommitInChild(dir, c.fresh, c.earlier, c.asBuilt, [&] {
                            setenv("QEL_KILL_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
                            if (fallback) FailEveryFileOp(FileOp::Exchange, EINVAL);
                        });
                    int status = 0;
                    ASSERT_EQ(child, waitpid(child, &status, 0));
                    if (WIFEXITED(status)) {
                        EXPECT_EQ(0, WEXITSTATUS(status));
                        EXPECT_TRUE(c.fresh == Contents(dir));
                        break;
                    }
                    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
                    Files left = Contents(dir);
                    EXPECT_TRUE(left != c.earlier && left != c.fresh) << "nothing to clean";
                    bool lost = false;
                    for (const auto& f : left)
                        if (after == LoseATemporary && !lost && f.first.size() > 5 &&
                            f.first.compare(f.first.size() - 5, 5, ".~new") == 0 &&
                            f.second.rfind("new", 0) == 0)
                            lost = wxRemoveFile(wxString::FromUTF8(dir.file(f.first)));
                    const std::string change = " and a change";
                    std::string changed;
                    if (after == ChangeTheDatabase) {
                        changed = left["dump.db"] + change;
                        qeltest::WriteFile(dir.file("dump.db"), changed);
                    }
                    // The next read-out of another name in this folder.
                    CleanLeftovers(wxString::FromUTF8(dir.path()));
                    Files now = Contents(dir);
                    auto names = [&] {
                        std::string out;
                        for (const auto& f : now) out += f.first + "=" + f.second + " ";
                        return out;
                    };
                    if (after == ChangeTheDatabase) {
                        EXPECT_EQ(changed, now["dump.db"]) << names();
                        now["dump.db"] = changed.substr(0, changed.size() - change.size());
                    }
                    EXPECT_TRUE(now == c.earlier || now == c.fresh) << names();
                    if (step == 1 || lost) {
                        EXPECT_TRUE(now == c.earlier) << names();
                    }
                }
                EXPECT_EQ((fallback ? c.fallbackSteps : c.steps) + 1, step) << c.name;
            }
        }
    }
}

// What the cleaning cannot tell as ours stays: a record that is not whole (and every file of its
// name), an earlier file set aside that no record names; the temporary of a name whose lock a
// live process holds stays until that process is gone.
TEST_F(WholeFile, TheCleaningLeavesWhatItCannotTellAsOurs) {
    TempDir dir;
    const wxString folder = wxString::FromUTF8(dir.path());
    qeltest::HeldTempChild live(dir.file("live.db"));
    ASSERT_FALSE(live.path().empty());
    const std::string broken = dir.file("x.db.~set");
    qeltest::WriteFile(broken, "qel-set 3\ndb 1 2 3 4 0 0 0 0\nend 0");
    const std::string temp = dir.file("x.db.~new");
    qeltest::WriteFile(temp, "new");
    const std::string userCopy = dir.file("y.db.~old");
    qeltest::WriteFile(userCopy, "a copy");
    wxString notes;
    CleanLeftovers(folder, nullptr, &notes);
    EXPECT_TRUE(qeltest::FileExists(broken));
    EXPECT_TRUE(qeltest::FileExists(temp));
    EXPECT_EQ("a copy", ReadFile(userCopy));
    EXPECT_TRUE(qeltest::FileExists(live.path()));
    EXPECT_EQ(wxS("Запись набора файлов ") + wxString::FromUTF8(broken) +
                  wxS(" оставлена на месте: она повреждена или записана не этой программой"),
              notes);
    wxRemoveFile(wxString::FromUTF8(broken));
    live.Kill();
    CleanLeftovers(folder);
    EXPECT_FALSE(qeltest::FileExists(temp));
    EXPECT_FALSE(qeltest::FileExists(live.path()));
    EXPECT_EQ("a copy", ReadFile(userCopy));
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
    for (const auto& f : earlier) qeltest::WriteFile(dir.file(f.first), f.second);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Before its 3rd step: the database in, the waveform files not yet.
    if (child == 0)
        CommitInChild(dir, fresh, earlier, false,
                      [] { setenv("QEL_STOP_AT_COMMIT_STEP", "3", 1); });
    const bool stopped =
        qeltest::WaitUntil([&] { return ReadFile(dir.file("dump.db")) == "new dump.db"; });
    const Files during = Contents(dir);
    CleanLeftovers(wxString::FromUTF8(dir.path()));
    const Files after = Contents(dir);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(stopped) << "the commit never got there";
    EXPECT_TRUE(during == after) << "a commit under way was changed";
    CleanLeftovers(wxString::FromUTF8(dir.path()));
    const Files now = Contents(dir);
    EXPECT_TRUE(now == fresh || now == earlier);
}

// Records the program did not write, planted beside a user's files: none is obeyed, whatever
// its checksum says; no file of the user's is moved or removed, and the cleaning says which
// record it left and why.
TEST_F(WholeFile, APlantedRecordMovesNoFileOfTheUsers) {
    TempDir dir;
    const std::map<std::string, std::string> mine = {
        {"mine.docx", "my report"}, {"keep.txt", "my other file"}, {"mine.db", "my database"}};
    for (const auto& f : mine) qeltest::WriteFile(dir.file(f.first), f.second);
    // As a placed new file with no earlier one, each would be removed by an undo.
    auto placed = [&](const std::string& token, const std::string& name) {
        struct stat st;
        stat(dir.file(name).c_str(), &st);
        return token + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
               std::to_string(st.st_size) + " 1 0 0 0 0\n";
    };
    // A lost new file: the set cannot be finished.
    const std::string lost = "w7 1 7 1 1 0 0 0 0\n";
    const std::string own = "qel-set 3\n" + placed("db", "mine.db") + lost;
    std::string big = own;
    while (big.size() < (20u << 20)) big += "w1 1 1 1 1 0 0 0 0\n";
    std::string outside;  // a dump named "/../keep.txt" beside the name
    for (unsigned char ch : std::string("/../keep.txt")) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", ch);
        outside += hex;
    }
    const struct Case {
        const char* name;
        std::string text;
        mode_t mode;
        bool otherUser;
    } cases[] = {
        {"an earlier program's record", "qel-set 1\nnew mine.db.~9.2.tmp mine.db 1 1 - 0\n", 0600,
         false},
        {"a file of another folder", Sealed("qel-set 3\nb" + outside + " 1 1 1 1 0 0 0 0\n" + lost),
         0600, false},
        {"20 MB of short entries", Sealed(big), 0600, false},
        {"one others may write", Sealed(own), 0660, false},
        {"another user's", Sealed(own), 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a file to another user\n", c.name);
            continue;
        }
        const std::string record = dir.file("mine.db.~set");
        qeltest::WriteFile(record, c.text);
        ASSERT_EQ(0, chmod(record.c_str(), c.mode));
        if (c.otherUser) {
            ASSERT_EQ(0, chown(record.c_str(), qeltest::kUnprivilegedId, -1));
        }
        wxString left;
        const std::vector<wxString> removed =
            CleanLeftovers(wxString::FromUTF8(dir.path()), nullptr, &left);
        EXPECT_TRUE(removed.empty()) << removed[0];
        for (const auto& f : mine) EXPECT_EQ(f.second, ReadFile(dir.file(f.first)));
        EXPECT_TRUE(qeltest::FileExists(record)) << "a record that is not ours stays";
        EXPECT_TRUE(left.StartsWith(wxS("Запись набора файлов ") + wxString::FromUTF8(record) +
                                    wxS(" оставлена на месте: ")))
            << left;
        EXPECT_EQ(wxNOT_FOUND, left.Find('\n')) << "said once: " << left;
        wxRemoveFile(wxString::FromUTF8(record));
    }
    EXPECT_EQ(mine.size(), qeltest::FileNames(dir.path()).size());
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
    for (const auto& f : earlier) qeltest::WriteFile(dir.file(f.first), f.second);
    int ready[2], go[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(go));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        CommitInChild(dir, fresh, earlier, false, [&] {
            // Waits with its files written: the test's setenv seam stops it after its writes.
            setenv("QEL_STOP_AT_COMMIT_STEP", "1", 1);
        });
    const bool stopped =
        qeltest::WaitUntil([&] { return qeltest::FileExists(dir.file("dump_wave_299.csv.~new")); });
    // Written: the child stops at its first step.
    qeltest::WaitUntil([&] {
        int status = 0;
        return waitpid(child, &status, WNOHANG | WUNTRACED) == child && WIFSTOPPED(status);
    });
    const Files waiting = Contents(dir);
    CleanLeftovers(wxString::FromUTF8(dir.path()));
    const Files after = Contents(dir);
    kill(child, SIGCONT);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(fresh.size() + earlier.size(), waiting.size()) << "the temporaries and the earlier";
    EXPECT_TRUE(waiting == after) << "a cleaning beside the set removed some of it";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_TRUE(fresh == Contents(dir));
}

// A new file whose temporary is gone when the set is committed: the commit fails naming it and
// puts the earlier set back whole; nothing of the new set stays.
TEST_F(WholeFile, ATemporaryGoneAtTheCommitFailsIt) {
    const std::vector<std::string> names = {"dump.db", "dump_wave_0.csv", "dump_wave_1.csv"};
    for (size_t gone = 0; gone < names.size(); ++gone) {
        SCOPED_TRACE(names[gone]);
        TempDir dir;
        for (const std::string& n : names) qeltest::WriteFile(dir.file(n), "earlier " + n);
        {
            NameLock lock(wxString::FromUTF8(dir.file(names[0])));
            ASSERT_EQ(NameLock::Held, lock.TryLock(nullptr));
            std::vector<std::unique_ptr<WholeFileWriter>> writers;
            std::vector<WholeFileWriter*> set;
            for (const std::string& n : names) {
                writers.push_back(
                    std::make_unique<WholeFileWriter>(wxString::FromUTF8(dir.file(n)), &lock));
                ASSERT_TRUE(writers.back()->Write(wxString::FromUTF8("new " + n)));
                ASSERT_TRUE(writers.back()->Close());
                set.push_back(writers.back().get());
            }
            const wxString temp = writers[gone]->TempPath();
            ASSERT_TRUE(wxRemoveFile(temp));
            wxString error;
            EXPECT_FALSE(CommitTogether(set, &error));
            EXPECT_EQ(wxS("временный файл ") + temp + wxS(" пропал, файл ") +
                          wxString::FromUTF8(dir.file(names[gone])) + wxS(" не заменён"),
                      error);
        }
        for (const std::string& n : names) EXPECT_EQ("earlier " + n, ReadFile(dir.file(n)));
        EXPECT_TRUE(Marked(dir).empty()) << Marked(dir)[0];
    }
}

// The lock of a name is one byte of the folder's lock file, which stays: two holders of one
// name exclude each other, two names do not, and a lock file that cannot be opened (a FIFO, a
// folder, a link) is told with its own path.
TEST_F(WholeFile, TheLockOfANameIsTheFoldersAndToldByItsPath) {
    TempDir dir;
    const wxString a = wxString::FromUTF8(dir.file("a.db")),
                   b = wxString::FromUTF8(dir.file("b.db"));
    {
        NameLock first(a), second(a), other(b);
        EXPECT_EQ(NameLock::Held, first.TryLock(nullptr));
        EXPECT_EQ(NameLock::Busy, second.TryLock(nullptr));
        EXPECT_EQ(NameLock::Held, other.TryLock(nullptr));
        first.Release();
        EXPECT_EQ(NameLock::Held, second.TryLock(nullptr));
    }
    const std::string file = dir.file(kFolderLockName);
    EXPECT_TRUE(qeltest::FileExists(file)) << "the lock file stays";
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
        EXPECT_TRUE(error.StartsWith(wxString::FromUTF8(file) + ": ")) << error;
        EXPECT_FALSE(qeltest::FileExists(dir.file("elsewhere")));
    }
}

}  // namespace
