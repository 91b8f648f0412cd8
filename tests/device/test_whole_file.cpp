// Whole-file saves: every failing step keeps the old file byte for byte and reports a reason.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/log.h>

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

std::string Ino(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_ino) : std::string("0");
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

TEST_F(WholeFile, ASetOfFilesIsReplacedWholeOrNotAtAll) {
    // a and b exist, c is new; the n-th rename fails until n passes the last one (an old
    // file is set aside and the new one put in its place: five renames).
    const char* names[] = {"a", "b", "c"};
    auto count = [](const TempDir& dir) {
        wxArrayString files;
        return wxDir::GetAllFiles(wxString::FromUTF8(dir.path()), &files);
    };
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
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
            EXPECT_EQ(count(dir), 3u);
            break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, wxSysErrorMsgStr(EXDEV));
        EXPECT_EQ(ReadFile(dir.file("a")), "old a");
        EXPECT_EQ(ReadFile(dir.file("b")), "old b");
        EXPECT_FALSE(qeltest::FileExists(dir.file("c")));
        EXPECT_EQ(count(dir), 2u);  // nothing new, set aside or temporary left
    }
    EXPECT_EQ(n - 1, 5);

    // Putting an old file back fails too: it stays under the name it was set aside as, which
    // the reason names; without an index nothing else is removed.
    {
        TempDir dir;
        qeltest::WriteFile(dir.file("a"), "old a");
        qeltest::WriteFile(dir.file("b"), "old b");
        WholeFileWriter a(wxString::FromUTF8(dir.file("a"))), b(wxString::FromUTF8(dir.file("b")));
        ASSERT_TRUE(a.Write(wxS("new a")) && b.Write(wxS("new b")));
        // a aside, a in, b aside, b in (fails); b back, a back (fails).
        FailFileOps(FileOp::Rename, {4, 6}, EXDEV);
        wxString error;
        EXPECT_FALSE(CommitTogether({&a, &b}, &error));
        EXPECT_EQ(FileOpCount(FileOp::Rename), 6);
        ClearFileFaults();
        EXPECT_EQ(ReadFile(dir.file("a")), "new a");
        EXPECT_EQ(ReadFile(dir.file("b")), "old b");
        wxArrayString kept;
        wxDir::GetAllFiles(wxString::FromUTF8(dir.path()), &kept, wxS("a.*"));
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadFile(std::string(kept[0].utf8_str())), "old a");
        EXPECT_EQ(error, wxSysErrorMsgStr(EXDEV) + wxS("\nПрежний файл ") +
                             wxString::FromUTF8(dir.file("a")) +
                             wxS(" не удалось вернуть на место (") + wxSysErrorMsgStr(EXDEV) +
                             wxS("), он сохранён под именем ") + kept[0]);
        EXPECT_EQ(count(dir), 3u);
    }

    // Removing a new file fails: the set's index goes, or, when that fails too, the reason
    // says so. a exists, b is new, c the index exists; c's setting aside fails.
    for (const bool indexRemoves : {true, false}) {
        SCOPED_TRACE(indexRemoves);
        TempDir dir;
        qeltest::WriteFile(dir.file("a"), "old a");
        qeltest::WriteFile(dir.file("c"), "old c");
        WholeFileWriter a(wxString::FromUTF8(dir.file("a"))), b(wxString::FromUTF8(dir.file("b"))),
            c(wxString::FromUTF8(dir.file("c")));
        ASSERT_TRUE(a.Write(wxS("new a")) && b.Write(wxS("new b")) && c.Write(wxS("new c")));
        FailFileOp(FileOp::Rename, 4, EXDEV);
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
            EXPECT_EQ(count(dir), 2u);
        } else {
            EXPECT_EQ(ReadFile(dir.file("c")), "old c");
            want += wxS("\nФайл ") + c0 + wxS(" не удалось удалить (") + wxSysErrorMsgStr(EACCES) +
                    wxS(")");
            EXPECT_EQ(count(dir), 3u);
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
    EXPECT_EQ(count(dir), 1u);
}

// A set commit killed (SIGKILL) before each of its steps, followed by the cleaning that the next
// read-out in the folder makes: the folder holds the earlier set or the new one, whole, and no
// temporary, old file set aside, reserved name or record of the set. The last case is the set as
// a read-out's build makes it: each file closed before the commit, the database written by its
// library after that, and every earlier file holding data.
TEST_F(WholeFile, AKilledSetCommitLeavesOneSetWhole) {
    using Files = std::map<std::string, std::string>;
    const struct Case {
        const char* name;
        Files earlier, fresh;  // file name -> text
        int steps;             // the commit's: record, renames, removals of old files, record
        bool asBuilt;          // closed before the commit, the database written after its Close
    } cases[] = {
        {"fewer waveform files than the earlier set",
         {{"dump.db", "earlier db"},
          {"dump_wave_0.csv", "earlier 0"},
          {"dump_wave_1.csv", "earlier 1"},
          {"dump_wave_2.csv", ""}},
         {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}, {"dump_wave_1.csv", "new 1"}},
         1 + 7 + 4 + 1,
         false},
        {"more waveform files than the earlier set",
         {{"dump.db", "earlier db"}, {"dump_wave_0.csv", ""}},
         {{"dump.db", "new db"},
          {"dump_wave_0.csv", "new 0"},
          {"dump_wave_1.csv", "new 1"},
          {"dump_wave_2.csv", "new 2"}},
         1 + 6 + 2 + 1,
         false},
        {"a read-out's set, fewer waveform files than the earlier one",
         {{"dump.db", "earlier db"},
          {"dump_wave_0.csv", "earlier 0"},
          {"dump_wave_1.csv", "earlier 1"},
          {"dump_wave_2.csv", "earlier 2"}},
         {{"dump.db", "new db"}, {"dump_wave_0.csv", "new 0"}, {"dump_wave_1.csv", "new 1"}},
         1 + 7 + 4 + 1,
         true},
    };
    auto contents = [](const TempDir& dir) {
        Files out;
        for (const std::string& f : qeltest::FileNames(dir.path())) out[f] = ReadFile(dir.file(f));
        return out;
    };
    // lose: a new file still under its temporary name is gone before the cleaning (a user
    // removed it): the earlier set goes back.
    for (const Case& c : cases) {
        for (const bool lose : {false, true}) {
            int step = 1;
            for (;; ++step) {
                SCOPED_TRACE(std::string(c.name) + ", killed before step " + std::to_string(step) +
                             (lose ? ", a new file lost" : ""));
                TempDir dir;
                for (const auto& f : c.earlier) qeltest::WriteFile(dir.file(f.first), f.second);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    setenv("QEL_KILL_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
                    TempSet mark(wxString::FromUTF8(dir.file("dump.db")));
                    std::vector<std::unique_ptr<WholeFileWriter>> writers;
                    std::vector<WholeFileWriter*> set;
                    for (const auto& f : c.fresh) {
                        writers.push_back(std::make_unique<WholeFileWriter>(
                            wxString::FromUTF8(dir.file(f.first)), &mark));
                        WholeFileWriter& w = *writers.back();
                        const bool library = c.asBuilt && f.first == "dump.db";
                        if (!library && !w.Write(wxString::FromUTF8(f.second))) _exit(2);
                        if (c.asBuilt && !w.Close()) _exit(2);
                        if (library) {
                            // As SQLite does: the file opened again under its temporary name.
                            std::FILE* out = std::fopen(w.TempPath().utf8_str(), "wb");
                            if (!out || std::fputs(f.second.c_str(), out) < 0) _exit(2);
                            if (std::fclose(out) != 0) _exit(2);
                        }
                        set.push_back(&w);
                    }
                    std::vector<wxString> retire;
                    for (const auto& f : c.earlier)
                        if (!c.fresh.count(f.first))
                            retire.push_back(wxString::FromUTF8(dir.file(f.first)));
                    // The database first, as the build gives it.
                    std::swap(set[0], set[std::distance(c.fresh.begin(), c.fresh.find("dump.db"))]);
                    _exit(CommitTogether(set, nullptr, nullptr, retire) ? 0 : 1);
                }
                int status = 0;
                ASSERT_EQ(child, waitpid(child, &status, 0));
                if (WIFEXITED(status)) {
                    EXPECT_EQ(0, WEXITSTATUS(status));
                    EXPECT_TRUE(c.fresh == contents(dir));
                    break;
                }
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
                const Files left = contents(dir);
                EXPECT_TRUE(left != c.earlier && left != c.fresh) << "nothing to clean";
                bool lost = false;
                for (const auto& f : left)
                    if (lose && !lost && f.first.size() > 4 &&
                        f.first.compare(f.first.size() - 4, 4, ".tmp") == 0)
                        lost = wxRemoveFile(wxString::FromUTF8(dir.file(f.first)));
                // The next read-out of another name in this folder.
                RemoveStaleTempFilesIn(wxString::FromUTF8(dir.path()));
                const Files now = contents(dir);
                EXPECT_TRUE(now == c.earlier || now == c.fresh) << [&] {
                    std::string names;
                    for (const auto& f : now) names += f.first + "=" + f.second + " ";
                    return names;
                }();
                if (step == 1 || lost) {
                    EXPECT_TRUE(now == c.earlier) << "no record yet, or a new file lost";
                }
            }
            EXPECT_EQ(c.steps + 1, step) << c.name;
        }
    }
}

// What the cleaning cannot tell as ours stays: a record that is not whole (and every old file
// set aside under its mark), a non-empty old file no record names; a temporary held by a live
// process stays until that process is gone.
TEST_F(WholeFile, TheCleaningLeavesWhatItCannotTellAsOurs) {
    TempDir dir;
    const wxString folder = wxString::FromUTF8(dir.path());
    qeltest::HeldTempChild live(dir.file("live.db"));
    ASSERT_FALSE(live.path().empty());
    const std::string broken = dir.file("x.db.~999999999.1.set");
    qeltest::WriteFile(broken, "qel-set 1\nnew x.db.~999999999.2.tmp x.db 1 1 x.db.~9");
    const std::string reserved = dir.file("x.db.~999999999.1.old");
    qeltest::WriteFile(reserved, "");
    const std::string userCopy = dir.file("y.db.~999999999.4.old");
    qeltest::WriteFile(userCopy, "a copy");
    RemoveStaleTempFilesIn(folder);
    EXPECT_TRUE(qeltest::FileExists(broken));
    EXPECT_TRUE(qeltest::FileExists(reserved));
    EXPECT_EQ("a copy", ReadFile(userCopy));
    EXPECT_TRUE(qeltest::FileExists(live.path()));
    wxRemoveFile(wxString::FromUTF8(broken));
    live.Kill();
    RemoveStaleTempFilesIn(folder);
    EXPECT_FALSE(qeltest::FileExists(reserved));
    EXPECT_FALSE(qeltest::FileExists(live.path()));
    EXPECT_EQ("a copy", ReadFile(userCopy));
}

// A record of a set names files of its own folder only. One that names a file elsewhere (an
// absolute path, a way up) is not followed, whole as it is: a record whose other file is gone
// would otherwise have its "new file" removed, a user's file of another folder.
TEST_F(WholeFile, ARecordMovesNothingOutsideItsFolder) {
    TempDir dir;
    const std::string folder = dir.file("out");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0777));
    const std::string keep = dir.file("keep.txt");
    qeltest::WriteFile(keep, "mine");
    struct stat st;
    ASSERT_EQ(0, stat(keep.c_str(), &st));
    // The record's own checksum, as a commit writes it.
    auto sealed = [](std::string text) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
        char end[32];
        std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(h));
        return text + end;
    };
    for (const std::string& name : {keep, std::string("../keep.txt")}) {
        SCOPED_TRACE(name);
        const std::string record = folder + "/x.db.~999999999.1.set";
        qeltest::WriteFile(record, sealed("qel-set 1\nnew " + name + ".~999999999.2.tmp " + name +
                                          " " + std::to_string(st.st_ino) + " 4 - 0\n" +
                                          "new x.db.~999999999.3.tmp x.db 7 0 - 0\n"));
        RemoveStaleTempFilesIn(wxString::FromUTF8(folder));
        EXPECT_EQ("mine", ReadFile(keep));
        EXPECT_TRUE(qeltest::FileExists(record)) << "a record it cannot follow stays";
        wxRemoveFile(wxString::FromUTF8(record));
    }
}

// A commit under way in another process (stopped between its renames, its record held) is not
// touched by a cleaning in its folder: nothing is put back or removed in the middle of it. Once
// that process is killed, the next cleaning leaves one set whole.
TEST_F(WholeFile, ACommitUnderWayIsLeftAlone) {
    TempDir dir;
    const std::vector<std::string> names = {"dump.db", "dump_wave_0.csv", "dump_wave_1.csv"};
    for (const std::string& n : names) qeltest::WriteFile(dir.file(n), "earlier " + n);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Before its 5th step: the database in, the first waveform file set aside.
        setenv("QEL_STOP_AT_COMMIT_STEP", "5", 1);
        TempSet mark(wxString::FromUTF8(dir.file(names[0])));
        std::vector<std::unique_ptr<WholeFileWriter>> writers;
        std::vector<WholeFileWriter*> set;
        for (const std::string& n : names) {
            writers.push_back(
                std::make_unique<WholeFileWriter>(wxString::FromUTF8(dir.file(n)), &mark));
            writers.back()->Write(wxString::FromUTF8("new " + n));
            set.push_back(writers.back().get());
        }
        _exit(CommitTogether(set) ? 0 : 1);
    }
    auto files = [&] {
        std::map<std::string, std::string> out;
        for (const std::string& f : qeltest::FileNames(dir.path())) out[f] = ReadFile(dir.file(f));
        return out;
    };
    const bool stopped = qeltest::WaitUntil([&] {
        return !qeltest::FileExists(dir.file("dump_wave_0.csv")) &&
               ReadFile(dir.file("dump.db")) == "new dump.db";
    });
    const auto during = files();
    RemoveStaleTempFilesIn(wxString::FromUTF8(dir.path()));
    RemoveStaleTempFiles(wxString::FromUTF8(dir.file("dump_wave_0.csv")));
    const auto after = files();
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(stopped) << "the commit never got there";
    EXPECT_TRUE(during == after) << "a commit under way was changed";
    RemoveStaleTempFilesIn(wxString::FromUTF8(dir.path()));
    std::map<std::string, std::string> fresh, earlier;
    for (const std::string& n : names) {
        fresh[n] = "new " + n;
        earlier[n] = "earlier " + n;
    }
    const auto now = files();
    EXPECT_TRUE(now == fresh || now == earlier);
}

// Records the program did not write, planted beside a user's files: none is obeyed, whatever
// its checksum says; no file of the user's is moved or removed, and the cleaning says which
// record it left and why.
TEST_F(WholeFile, APlantedRecordMovesNoFileOfTheUsers) {
    TempDir dir;
    const std::map<std::string, std::string> mine = {
        {"report.docx", "my report"}, {"other.txt", "my other file"}, {"mine.db", "my database"}};
    for (const auto& f : mine) qeltest::WriteFile(dir.file(f.first), f.second);
    const std::string report = dir.file("report.docx"), db = dir.file("mine.db");
    const std::string size = std::to_string(mine.at("report.docx").size());
    // A set whose other new file is lost: an obeyed record would put the "earlier" set back.
    const std::string v1 =
        "qel-set 1\nnew report.docx.~999999999.2.tmp report.docx " + Ino(report) + " " + size + " ";
    const std::string lost = "new x.db.~999999999.3.tmp x.db 7 0 - 0\n";
    const std::string own = "qel-set 2\n- " + Ino(db) + " " +
                            std::to_string(mine.at("mine.db").size()) + " 0\n0 7 1 0\n";
    std::string big = own;
    while (big.size() < (60u << 20)) big += "0 1 1 0\n";
    const struct Case {
        const char* name;
        std::string record, text;
        mode_t mode;
        bool otherUser;
    } cases[] = {
        {"a user's file named as a new file", "x.db.~999999999.1.set", Sealed(v1 + "- 0\n" + lost),
         0600, false},
        {"an aside naming another file of the user's", "x.db.~999999999.1.set",
         Sealed(v1 + "other.txt 0\n" + lost), 0600, false},
        {"60 MB of short entries", "mine.db.~999999999.1.set", Sealed(big), 0600, false},
        {"one others may write", "mine.db.~999999999.1.set", Sealed(own), 0660, false},
        {"another user's", "mine.db.~999999999.1.set", Sealed(own), 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a file to another user\n", c.name);
            continue;
        }
        const std::string record = dir.file(c.record);
        qeltest::WriteFile(record, c.text);
        ASSERT_EQ(0, chmod(record.c_str(), c.mode));
        if (c.otherUser) {
            ASSERT_EQ(0, chown(record.c_str(), qeltest::kUnprivilegedId, -1));
        }
        wxString left;
        const std::vector<wxString> removed =
            RemoveStaleTempFilesIn(wxString::FromUTF8(dir.path()), &left);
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
// temporary stays, held by the set's one lock, and once it goes on the whole new set is there.
TEST_F(WholeFile, ManyWaveformFilesOfASetStayBesideAnotherCleaning) {
    TempDir dir;
    constexpr int kWaves = 300;
    std::vector<std::string> names = {"dump.db"};
    for (int k = 0; k < kWaves; ++k) names.push_back("dump_wave_" + std::to_string(k) + ".csv");
    for (int k = 0; k < 3; ++k) qeltest::WriteFile(dir.file(names[k]), "earlier");
    int ready[2], go[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(go));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TempSet mark(wxString::FromUTF8(dir.file(names[0])));
        std::vector<std::unique_ptr<WholeFileWriter>> writers;
        std::vector<WholeFileWriter*> set;
        for (const std::string& n : names) {
            writers.push_back(
                std::make_unique<WholeFileWriter>(wxString::FromUTF8(dir.file(n)), &mark));
            if (!writers.back()->Write(wxString::FromUTF8("new " + n)) || !writers.back()->Close())
                _exit(2);
            set.push_back(writers.back().get());
        }
        char c = 1;
        if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
        _exit(CommitTogether(set) ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(1, read(ready[0], &c, 1));
    const size_t waiting = Marked(dir).size();
    RemoveStaleTempFilesIn(wxString::FromUTF8(dir.path()));
    const size_t after = Marked(dir).size();
    ASSERT_EQ(1, write(go[1], &c, 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ(names.size() + 1, waiting) << "the temporaries and the set's lock file";
    EXPECT_EQ(waiting, after) << "a cleaning beside the set removed some of it";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    for (const std::string& n : names) EXPECT_EQ("new " + n, ReadFile(dir.file(n))) << n;
    EXPECT_TRUE(Marked(dir).empty()) << Marked(dir)[0];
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
            TempSet mark(wxString::FromUTF8(dir.file(names[0])));
            std::vector<std::unique_ptr<WholeFileWriter>> writers;
            std::vector<WholeFileWriter*> set;
            for (const std::string& n : names) {
                writers.push_back(
                    std::make_unique<WholeFileWriter>(wxString::FromUTF8(dir.file(n)), &mark));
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

}  // namespace
