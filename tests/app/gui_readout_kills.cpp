// The qelcenter program's command-line read-out killed (SIGKILL) during the transfer, the
// database build, the waveform files and the commit of the set: the next read-out of another
// name into the same folder leaves no file of the killed one in the program's folder there, and
// the user's files stay whatever their names. The killed program is the test build
// (qelcenter_seams), which stops or kills itself at a step of a save; the shipped one obeys no
// such variable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "device/device_record.h"
#include "device/name_lock.h"
#include "support/readout_fixtures.h"
#include "support/sim_dev_list.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

// The files of read-outs in the program's folder of dir: all but its lock file.
std::vector<std::string> TempNames(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& f : qeltest::FileNames(dir + "/" + kReadoutFolderName))
        if (f != kReadoutLockName) out.push_back(f);
    return out;
}

bool HasTemp(const std::string& dir, const std::string& part) {
    for (const std::string& f : TempNames(dir))
        if (f.find(part) != std::string::npos) return true;
    return false;
}

class ReadoutKillTest : public testing::Test {
  protected:
    void SetUp() override {
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(m_home.file("qelcenter2/QelData")), 0777,
                                      wxPATH_MKDIR_FULL));
    }
    void TearDown() override { m_homeEnv.reset(); }

    void WriteList(const ExternalSim& sim) {
        qeltest::WriteSimDevList(m_home.file("qelcenter2/devlist.xml"), sim.tcpPort(),
                                 sim.udpPort(), m_dev.path());
    }
    // The shipped program's read-out, or with seams that of the test build.
    std::vector<std::string> Args(const std::string& name, bool stamped, bool seams = false) {
        const char* program = seams ? "qelcenter_seams" : "qelcenter";
        std::vector<std::string> a = {qeltest::BinPath(program), "-c", "0", "-d",
                                      m_out.file(name),          "-q", "-p"};
        if (stamped) a.push_back("-t");
        return a;
    }
    // The progress marks of the read-out in the device folder.
    std::string Marks() {
        for (const std::string& f : qeltest::FileNames(m_dev.path()))
            if (f.size() > 4 && f.substr(f.size() - 4) == ".pgs")
                return qeltest::ReadFile(m_dev.file(f));
        return std::string();
    }

    qeltest::TempDir m_home, m_dev, m_out;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
};

}  // namespace

TEST_F(ReadoutKillTest, NoTemporaryFileOfAKilledReadOutStays) {
    const struct Case {
        const char* name;
        std::vector<std::string> simArgs;
        const char* stopAt;  // where the killed program's save stops (QEL_STOP_AT_TEMP), or null
        std::vector<const char*> left;  // parts of the temporary names it leaves
    } cases[] = {
        // The device stops answering after 300 blocks: the transfer cannot end by itself.
        {"during the transfer", {"--fault", "udp-stop:after=300"}, nullptr, {".db.dump.new"}},
        {"during the database build", {}, ".db.db.new", {".db.db.new"}},
        {"during the waveform files",
         {"--profile", "demo"},
         ".db.wave_1.new",
         {".db.db.new", ".db.wave_1.new"}},
    };
    const std::vector<std::string> users = {"first.db.1234",  "mydata.db.tmp",  "first.db.~new",
                                            "first.bin.~new", "second.db.~set", "x.db.db.new"};
    for (const std::string& f : users) qeltest::WriteFile(m_out.file(f), "a user's file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ExternalSim sim(c.simArgs);
            ASSERT_TRUE(sim.ready()) << sim.readyLine();
            WriteList(sim);
            std::optional<qeltest::ScopedEnv> stop;
            if (c.stopAt) stop.emplace("QEL_STOP_AT_TEMP", c.stopAt);
            const pid_t pid = qeltest::StartProgram(Args("first", true, true));
            ASSERT_GT(pid, 0);
            stop.reset();
            const bool reached = qeltest::WaitUntil(
                [&] {
                    for (const char* part : c.left)
                        if (!HasTemp(m_out.path(), part)) return false;
                    // In the transfer: the profile's stage ended and the gauge moved on.
                    const std::string marks = Marks();
                    return c.stopAt || marks.find("#*") != std::string::npos;
                },
                std::chrono::seconds(60));
            kill(pid, SIGKILL);
            EXPECT_EQ(128 + SIGKILL, qeltest::WaitProgram(pid, 10000));
            ASSERT_TRUE(reached) << "the killed read-out got no further";
        }
        ASSERT_FALSE(TempNames(m_out.path()).empty());

        ExternalSim sim;
        ASSERT_TRUE(sim.ready()) << sim.readyLine();
        WriteList(sim);
        std::string output;
        EXPECT_EQ(0, qeltest::RunProgram(Args("second", false), &output, 120000)) << output;
        EXPECT_TRUE(TempNames(m_out.path()).empty()) << TempNames(m_out.path())[0];
        for (const std::string& f : users)
            EXPECT_EQ("a user's file", qeltest::ReadFile(m_out.file(f))) << f;
        EXPECT_TRUE(qeltest::FileExists(m_out.file("second.db")));
        for (const std::string& f : qeltest::FileNames(m_out.path()))
            if (std::find(users.begin(), users.end(), f) == users.end())
                wxRemoveFile(wxString::FromUTF8(m_out.file(f)));
    }
}

// The read-out killed (SIGKILL) in the middle of its set commit (the database and three waveform
// files, of which the new read-out has two), then a read-out of another name into the same
// folder: the folder holds the earlier set or the new one, whole, and the program's folder
// nothing of the commit (no temporary, earlier file set aside or record). A kill before each
// step of the commit is the whole-file writer's own test.
TEST_F(ReadoutKillTest, AKillInTheMiddleOfTheCommitLeavesOneSetWhole) {
    ExternalSim sim({"--profile", "demo"});  // two waveform records
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    WriteList(sim);
    const std::vector<std::string> waves = {"first_wave_0.csv", "first_wave_1.csv",
                                            "first_wave_2.csv"};
    qeltest::SqlExec(m_out.file("first.db"),
                     "CREATE TABLE Other (note TEXT); INSERT INTO Other VALUES ('earlier');");
    const std::string earlierDb = qeltest::ReadFile(m_out.file("first.db"));
    for (const std::string& w : waves) qeltest::WriteFile(m_out.file(w), "earlier " + w);
    int rc = 0;
    {
        // Its record written, the database and the new waveform files in place, the third
        // one not yet retired.
        qeltest::ScopedEnv kill("QEL_KILL_AT_COMMIT_STEP", "5");
        rc = qeltest::RunProgram(Args("first", false, true), nullptr, 120000);
    }
    ASSERT_EQ(128 + SIGKILL, rc);
    EXPECT_FALSE(TempNames(m_out.path()).empty()) << "the kill left nothing to clean";

    std::string output;
    ASSERT_EQ(0, qeltest::RunProgram(Args("second", false), &output, 120000)) << output;
    EXPECT_TRUE(qeltest::FileExists(m_out.file("second.db")));
    bool earlier = qeltest::ReadFile(m_out.file("first.db")) == earlierDb;
    for (const std::string& w : waves)
        earlier = earlier && qeltest::ReadFile(m_out.file(w)) == "earlier " + w;
    bool fresh = !qeltest::FileExists(m_out.file(waves[2])) &&
                 qeltest::SqlRows(m_out.file("first.db"), "SELECT count(*) FROM QelParams") ==
                     std::vector<std::string>{"1"} &&
                 qeltest::SqlRows(m_out.file("first.db"), "SELECT note FROM Other") ==
                     std::vector<std::string>{"earlier"};
    for (int k = 0; k < 2; ++k)
        fresh =
            fresh && qeltest::ReadFile(m_out.file(waves[k])).rfind("U1;I1;U2;I2;U3;I3;", 0) == 0;
    EXPECT_TRUE(earlier || fresh);
    EXPECT_TRUE(TempNames(m_out.path()).empty()) << TempNames(m_out.path())[0];
}

// A read-out of a name that another read-out is committing (the test build, stopped before the
// first step of its commit): it waits, says so on standard error, and after its wait ends with
// 19 and a line saying that another read-out holds the name; the first, let go, ends with 0 and
// leaves its set whole.
TEST_F(ReadoutKillTest, ASecondReadOutOfANameWaitsAndSaysWhy) {
    ExternalSim sim({"--profile", "demo"});  // two waveform records
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    WriteList(sim);
    pid_t first = -1;
    {
        qeltest::ScopedEnv stop("QEL_STOP_AT_COMMIT_STEP", "1");
        first = qeltest::StartProgram(Args("first", false, true));
    }
    ASSERT_GT(first, 0);
    // Stopped (SIGSTOP) by its seam: the state after the command's name in /proc.
    const bool stopped = qeltest::WaitUntil(
        [&] {
            const std::string stat = qeltest::ReadFile("/proc/" + std::to_string(first) + "/stat");
            const size_t end = stat.rfind(')');
            return end != std::string::npos && stat.compare(end, 3, ") T") == 0;
        },
        std::chrono::seconds(60));
    std::string output;
    const int rc = stopped ? qeltest::RunProgram(Args("first", false), &output, 120000) : -1;
    kill(first, SIGCONT);
    EXPECT_EQ(0, qeltest::WaitProgram(first, 60000));
    ASSERT_TRUE(stopped) << "the first read-out never reached its commit";
    EXPECT_EQ(19, rc) << output;
    const std::string db = m_out.file("first.db");
    EXPECT_NE(std::string::npos,
              output.find("База данных " + db + " строится другим чтением данных, ожидание..."))
        << output;
    EXPECT_NE(std::string::npos,
              output.find("Базу данных " + db +
                          " строит другое чтение данных, новая база данных не построена"))
        << output;
    EXPECT_EQ(qeltest::SqlRows(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    for (const char* w : {"first_wave_0.csv", "first_wave_1.csv"})
        EXPECT_EQ(0u, qeltest::ReadFile(m_out.file(w)).rfind("U1;I1;U2;I2;U3;I3;", 0)) << w;
    EXPECT_TRUE(TempNames(m_out.path()).empty()) << TempNames(m_out.path())[0];
}

// The shipped program reads no variable of the tests' seams: with each of them set, as a stray
// one in a scheduler's environment would be, the read-out neither stops nor dies on its way,
// ends with 0 and leaves its set whole. A program that waits for ever is killed at the
// deadline, which fails the test with 137.
TEST_F(ReadoutKillTest, TheShippedProgramObeysNoSeamOfTheTests) {
    ExternalSim sim({"--profile", "demo"});  // two waveform records
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    WriteList(sim);
    const struct Seam {
        const char* name;
        const char* value;
    } seams[] = {
        {"QEL_KILL_AT_COMMIT_STEP", "3"},
        {"QEL_STOP_AT_TEMP", ".new"},
        {"QEL_STOP_AT_COMMIT_STEP", "1"},
        // Obeyed, a step a minute would outlast the deadline.
        {"QEL_SLOW_COMMIT_STEP_MS", "60000"},
    };
    for (const Seam& seam : seams) {
        SCOPED_TRACE(std::string(seam.name) + "=" + seam.value);
        for (const std::string& f : qeltest::FileNames(m_out.path()))
            wxRemoveFile(wxString::FromUTF8(m_out.file(f)));
        std::string output;
        int rc = 0;
        {
            qeltest::ScopedEnv env(seam.name, seam.value);
            rc = qeltest::RunProgram(Args("first", false), &output, 120000);
        }
        ASSERT_EQ(0, rc) << output;
        EXPECT_EQ(qeltest::SqlRows(m_out.file("first.db"), "PRAGMA integrity_check"),
                  std::vector<std::string>{"ok"});
        EXPECT_EQ(qeltest::SqlRows(m_out.file("first.db"), "SELECT count(*) FROM QelParams"),
                  std::vector<std::string>{"1"});
        for (const char* w : {"first_wave_0.csv", "first_wave_1.csv"})
            EXPECT_EQ(0u, qeltest::ReadFile(m_out.file(w)).rfind("U1;I1;U2;I2;U3;I3;", 0)) << w;
        EXPECT_TRUE(TempNames(m_out.path()).empty()) << TempNames(m_out.path())[0];
    }
}

// Nor do the shipped programs hold the seams' names at all.
TEST_F(ReadoutKillTest, NoShippedProgramNamesASeamOfTheTests) {
    const std::string tools = std::string(QEL_BIN_DIR) + "/../tools/";
    for (const std::string& program :
         {qeltest::BinPath("qelcenter"), qeltest::BinPath("qel_viewer"),
          qeltest::BinPath("qelupdate"), tools + "qel_make_templates"}) {
        SCOPED_TRACE(program);
        const std::string bytes = qeltest::ReadFile(program);
        ASSERT_FALSE(bytes.empty());
        for (const char* seam : {"QEL_STOP_AT_TEMP", "QEL_KILL_AT_COMMIT_STEP",
                                 "QEL_STOP_AT_COMMIT_STEP", "QEL_SLOW_COMMIT_STEP_MS"})
            EXPECT_EQ(std::string::npos, bytes.find(seam)) << seam;
    }
    // The test build does: what the other tests here kill is the program with its seams.
    EXPECT_NE(std::string::npos,
              qeltest::ReadFile(qeltest::BinPath("qelcenter_seams")).find("QEL_STOP_AT_TEMP"));
}

// A set record the program did not write, planted in the program's folder: one of another
// version, or one whose database is neither the file at the name nor an earlier one. For
// another name the read-out ends with 0 and leaves it as it is; for its own name the read-out is
// refused before its dump (19). Either says once on standard error which record it left and
// why. No file of the user's is moved or changed but the set a read-out that ends 0 replaces.
TEST_F(ReadoutKillTest, APlantedRecordIsLeftAndTold) {
    ExternalSim sim;
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    WriteList(sim);
    const struct Case {
        const char* name;
        const char* db;  // the name of the record's set
        const char* text;
        int rc;
    } cases[] = {
        {"another version, another name", "x.db", "qel-set 1\nnew x.db.~1.tmp x.db 7 0 - 0\nend\n",
         0},
        {"another version, its own name", "second.db",
         "qel-set 1\nnew second.db.~1.tmp second.db 7 0 - 0\nend\n", 19},
        {"a database that is neither, its own name", "second.db",
         "qel-set 4\ndump 7365636f6e642e62696e\ndb 7 9 7 10\nend\n", 19},
    };
    const std::string own = m_out.file(kReadoutFolderName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : qeltest::FileNames(m_out.path()))
            wxRemoveFile(wxString::FromUTF8(m_out.file(f)));
        qeltest::WriteFile(m_out.file("report.docx"), "my report");
        qeltest::SqlExec(m_out.file("second.db"), "CREATE TABLE Other (note TEXT);");
        qeltest::WriteFile(m_out.file("second.bin"), "my dump");
        qeltest::WriteFile(m_out.file("second_wave_0.csv"), "my waveform");
        std::map<std::string, std::string> before;
        for (const std::string& f : qeltest::FileNames(m_out.path()))
            before[f] = qeltest::ReadFile(m_out.file(f));
        mkdir(own.c_str(), 0700);
        const std::string record = own + "/" + c.db + ".set";
        qeltest::WriteFile(record, c.text);
        ASSERT_EQ(0, chmod(record.c_str(), 0600));
        std::string output;
        EXPECT_EQ(c.rc, qeltest::RunProgram(Args("second", false), &output, 120000)) << output;
        EXPECT_EQ(c.text, qeltest::ReadFile(record));
        EXPECT_EQ("my report", qeltest::ReadFile(m_out.file("report.docx")));
        const std::string left = "Запись набора файлов " + record + " оставлена на месте: ";
        const size_t told = output.find(left);
        EXPECT_EQ(std::string::npos, output.find(left, told + 1)) << output;
        if (c.rc == 0) {
            EXPECT_NE(std::string::npos, told) << output;
            EXPECT_EQ(std::vector<std::string>{"1"},
                      qeltest::SqlRows(m_out.file("second.db"), "SELECT count(*) FROM QelParams"));
            continue;
        }
        EXPECT_NE(std::string::npos, told) << output;
        std::map<std::string, std::string> after;
        for (const std::string& f : qeltest::FileNames(m_out.path()))
            after[f] = qeltest::ReadFile(m_out.file(f));
        EXPECT_TRUE(before == after) << "a file of the user's changed";
        ASSERT_EQ(0, unlink(record.c_str()));
    }
}

// The shipped program's read-out of a new name and then over its own set, beside the user's
// files named like a read-out's temporaries, earlier files and records of every layout (of that
// name, of another, of none) and like waveform files it never writes: each ends with 0, every
// such file and folder stays byte for byte, and standard error names none.
TEST_F(ReadoutKillTest, TheUsersFilesStayWhateverTheirName) {
    ExternalSim sim({"--profile", "demo"});  // two waveform records
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    WriteList(sim);
    const std::vector<std::string> users = {"first.db.~new",
                                            "first.db.~new-journal",
                                            "first.bin.~new",
                                            "first.bin.~old",
                                            "first_wave_1.csv.~old",
                                            "first.db.~set",
                                            "first.db.db.new",
                                            "first.db.set",
                                            "first.db.wave_0.old",
                                            "other.bin.~new",
                                            "x.db.~set",
                                            "x.~new",
                                            "report.txt.~new",
                                            "photo.jpg.~new-journal",
                                            "letter.odt.~new-wal",
                                            "notes.~set-new",
                                            "plan.~set",
                                            "Отчёт за май.docx.~new",
                                            ".qel-names.lock",
                                            "first_wave_65535.csv",
                                            "first_wave_70000.csv",
                                            "first_wave_01.csv",
                                            "first_wave_x.csv"};
    for (const std::string& f : users) qeltest::WriteFile(m_out.file(f), "the user's " + f);
    ASSERT_EQ(0, mkdir(m_out.file("folder.db.~new").c_str(), 0755));
    qeltest::WriteFile(m_out.file("folder.db.~new/inside.txt"), "inside");
    for (const char* run : {"a new name", "over its own set"}) {
        SCOPED_TRACE(run);
        std::string output;
        ASSERT_EQ(0, qeltest::RunProgram(Args("first", false), &output, 120000)) << output;
        for (const std::string& f : users) {
            EXPECT_EQ("the user's " + f, qeltest::ReadFile(m_out.file(f))) << f;
            EXPECT_EQ(std::string::npos, output.find(m_out.file(f))) << output;
        }
        EXPECT_EQ("inside", qeltest::ReadFile(m_out.file("folder.db.~new/inside.txt")));
        EXPECT_EQ(std::string::npos, output.find(m_out.file("folder.db.~new"))) << output;
        EXPECT_EQ(qeltest::SqlRows(m_out.file("first.db"), "PRAGMA integrity_check"),
                  std::vector<std::string>{"ok"});
        EXPECT_EQ(users.size() + 5, qeltest::FileNames(m_out.path()).size())
            << "the user's files, the folder, the dump, the database, two waveform files";
        EXPECT_TRUE(TempNames(m_out.path()).empty()) << TempNames(m_out.path())[0];
    }
}
