// The database build of a read-out into a name that already holds a database of another
// program, in every state such a file is found in; and the files of one read-out taken whole or
// not at all when the disk fills during the waveform files.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wxsqlite3.h>
// After the wrapper, which declares names the library defines as macros.
#include <sqlite3.h>

#include "device/defensive_db.h"
#include "device/device_link.h"
#include "device/log_database.h"
#include "device/name_lock.h"
#include "device/readout_job.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/hostile_dbs.h"
#include "support/other_program.h"
#include "support/readout_fixtures.h"
#include "support/sim_record.h"
#include "support/size_limit.h"
#include "support/small_disk.h"
#include "support/unprivileged.h"

namespace {

class QuietSink : public ReadoutSink {
  public:
    void Report(int code, const wxString& text) override {
        if (onReport) onReport(code, text);
    }
    bool StopRequested() override { return false; }
    std::function<void(int, const wxString&)> onReport;
};

class ReadoutBuildTest : public qeltest::SimRecordFixture {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        if (!m_simProfile.empty()) o.profile = m_simProfile;
        o.timeScale = 0.0;      // no record comes during the test
        if (m_hourOfHistory) {  // with a day's events in it
            o.historyMs = 3600000;
            o.eventsPerDay = 6 * 24;
        }
    }
    void SetUp() override {
        qeltest::SimRecordFixture::SetUp();
        ASSERT_EQ(0, m_link.Connect(MakeRecord()));
        m_bin = m_dir.file("dump.bin");
        m_db = m_dir.file("dump.db");
        ReadoutJob job(&m_link, wxString::FromUTF8(m_bin), nullptr);
        ASSERT_EQ(0, job.ReadDeviceData()) << job.m_resultText;
        m_profile = job.m_profile;
        // The simulator's records of each log, up to the first run of 16 empty ones (taken
        // here: a forked check must not wait for the simulator's locks).
        for (int n = 0; n < 8; ++n) m_want[n] = qeltest::RecordIdsOfLog(sim(), n);
    }
    std::unique_ptr<ReadoutJob> Job() {
        auto job = std::make_unique<ReadoutJob>(&m_link, wxString::FromUTF8(m_bin), &m_sink);
        job->m_profile = m_profile;  // as the transfer read it
        job->m_lockWaitMs = 300;
        return job;
    }
    // The log tables hold the simulator's records.
    void ExpectSimulatorLogs(const std::string& db) {
        for (int n = 0; n < 8; ++n) {
            SCOPED_TRACE("log " + std::to_string(n));
            const auto got = qeltest::SqlRows(
                db, "SELECT DISTINCT Rec_id FROM QelLog" + std::to_string(n) + " ORDER BY 1");
            EXPECT_EQ(m_want[n], std::set<std::string>(got.begin(), got.end()));
        }
    }
    // The program's folder holds its lock file alone, and no journal of the database is left.
    void ExpectNoLeftovers() {
        EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles());
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            for (const char* suffix : {"-wal", "-shm", "-journal"})
                EXPECT_NE("dump.db" + std::string(suffix), f);
    }
    std::string OwnFolder() const { return m_dir.file(kReadoutFolderName); }
    std::vector<std::string> OwnFiles() const { return qeltest::FileNames(OwnFolder()); }

    std::string m_simProfile;
    bool m_hourOfHistory = false;
    qeltest::TempDir m_dir;
    DeviceLink m_link;
    QuietSink m_sink;
    std::string m_bin, m_db;
    std::set<std::string> m_want[8];
    DeviceProfile m_profile;
};

const char kOtherTable[] =
    "CREATE TABLE Other (id INTEGER PRIMARY KEY, note TEXT);"
    "INSERT INTO Other (note) VALUES ('a'), ('b');";

std::map<std::string, std::string> Companions(const std::string& db) {
    std::map<std::string, std::string> out;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (qeltest::FileExists(db + suffix)) out[suffix] = qeltest::ReadFile(db + suffix);
    return out;
}

// A text as the test prints it.
std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// How often part stands in text.
int Occurrences(const wxString& text, const wxString& part) {
    int n = 0;
    for (size_t at = text.find(part); !part.empty() && at != wxString::npos;
         at = text.find(part, at + part.length()))
        ++n;
    return n;
}

// Whether a text holds one of SQLite's own messages more than once.
bool SaysALibraryMessageTwice(const wxString& text) {
    for (int code = 1; code <= SQLITE_DONE; ++code)
        if (Occurrences(text, wxString::FromUTF8(sqlite3_errstr(code))) > 1) return true;
    return false;
}

// Each earlier file, followed by a build of the same name: the new database opens whole with
// the simulator's logs and what the other program kept, or the build refuses with a message
// and leaves the earlier file with its companions byte for byte.
TEST_F(ReadoutBuildTest, EveryEarlierDatabaseIsCarriedWholeOrRefused) {
    struct Case {
        const char* name;
        std::function<void(const std::string& db, std::unique_ptr<qeltest::OtherProgram>& other)>
            make;
        const char* refusal;  // part of the message of a refused build; null: the build ends 0
        std::function<void(const std::string& db, const wxString& text)> check;
        bool unprivileged = false;
    };
    const auto otherRows = [](const std::string& db, std::vector<std::string> want) {
        EXPECT_EQ(want, qeltest::SqlRows(db, "SELECT note FROM Other ORDER BY id"));
    };
    const Case cases[] = {
        {"WAL with companions left by a killed writer",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>& other) {
             qeltest::SqlExec(db, std::string("PRAGMA journal_mode = WAL;") + kOtherTable);
             other = std::make_unique<qeltest::OtherProgram>(
                 db, "PRAGMA wal_autocheckpoint = 0; INSERT INTO Other (note) VALUES ('c');", true);
             ASSERT_TRUE(qeltest::FileExists(db + "-wal"));
         },
         nullptr,
         [&](const std::string& db, const wxString&) {
             otherRows(db, {"a", "b", "c"});
         }},
        {"WAL closed cleanly",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(db, std::string("PRAGMA journal_mode = WAL;") + kOtherTable);
             ASSERT_FALSE(qeltest::FileExists(db + "-wal"));
         },
         nullptr,
         [&](const std::string& db, const wxString&) {
             otherRows(db, {"a", "b"});
             // The new file is in the rollback mode of a new database.
             const std::string file = qeltest::ReadFile(db);
             ASSERT_GT(file.size(), 20u);
             EXPECT_EQ(1, file[18]);
             EXPECT_EQ(1, file[19]);
         }},
        {"WAL held open by another program",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>& other) {
             qeltest::SqlExec(db, std::string("PRAGMA journal_mode = WAL;") + kOtherTable);
             other = std::make_unique<qeltest::OtherProgram>(
                 db, "PRAGMA wal_autocheckpoint = 0; INSERT INTO Other (note) VALUES ('c');",
                 false);
         },
         "открыта другой программой", nullptr},
        {"a writer of another program inside its transaction",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>& other) {
             qeltest::SqlExec(db, kOtherTable);
             other = std::make_unique<qeltest::OtherProgram>(
                 db, "BEGIN IMMEDIATE; INSERT INTO Other (note) VALUES ('c');", false);
         },
         "открыта другой программой", nullptr},
        {"hot journal of a writer killed mid-transaction",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>& other) {
             qeltest::SqlExec(db, kOtherTable);
             // A small cache spills the transaction into the file before the kill.
             other = std::make_unique<qeltest::OtherProgram>(
                 db,
                 "PRAGMA cache_size = 2; BEGIN; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL "
                 "SELECT i + 1 FROM c WHERE i < 2000) INSERT INTO Other (note) SELECT "
                 "hex(randomblob(200)) FROM c; UPDATE Other SET note = 'changed';",
                 true);
             ASSERT_TRUE(qeltest::FileExists(db + "-journal"));
         },
         nullptr,
         [&](const std::string& db, const wxString&) {
             otherRows(db, {"a", "b"});
         }},
        {"a persisted journal of a writer that has ended",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(db, std::string("PRAGMA journal_mode = PERSIST;") + kOtherTable +
                                      "INSERT INTO Other (note) VALUES ('c');");
             const std::string journal = qeltest::ReadFile(db + "-journal");
             ASSERT_FALSE(journal.empty());
             ASSERT_EQ('\0', journal[0]);  // its header zeroed: not hot
         },
         nullptr,
         [&](const std::string& db, const wxString&) {
             otherRows(db, {"a", "b", "c"});
         }},
        {"an empty journal of a truncating writer that has ended",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(db, std::string("PRAGMA journal_mode = TRUNCATE;") + kOtherTable);
             ASSERT_TRUE(qeltest::FileExists(db + "-journal"));
             ASSERT_EQ("", qeltest::ReadFile(db + "-journal"));
         },
         nullptr,
         [&](const std::string& db, const wxString&) {
             otherRows(db, {"a", "b"});
         }},
        {"a persisted journal of a program that has begun to write",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>& other) {
             qeltest::SqlExec(db, std::string("PRAGMA journal_mode = PERSIST;") + kOtherTable);
             other = std::make_unique<qeltest::OtherProgram>(
                 db, "PRAGMA journal_mode = PERSIST; BEGIN IMMEDIATE;", false);
         },
         "открыта другой программой", nullptr},
        {"a damaged file",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::WriteFile(db, std::string(8192, 'x'));
         },
         "повреждена", nullptr},
        {"UTF-16 file",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(db, std::string("PRAGMA encoding = 'UTF-16le';") + kOtherTable +
                                      "INSERT INTO Other (note) VALUES ('Привет');");
         },
         nullptr,
         [&](const std::string& db, const wxString&) {
             otherRows(db, {"a", "b", "Привет"});
             EXPECT_EQ(std::vector<std::string>{"UTF-16le"},
                       qeltest::SqlRows(db, "PRAGMA encoding"));
         }},
        {"only log tables, a view and the header numbers",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(db, LogTableCreateSql(0).ToStdString() +
                                      "; CREATE VIEW Rows0 AS SELECT count(*) AS n FROM QelLog0;"
                                      "PRAGMA user_version = 7; PRAGMA application_id = 99;");
         },
         nullptr,
         [](const std::string& db, const wxString&) {
             EXPECT_EQ(qeltest::SqlRows(db, "SELECT count(*) FROM QelLog0"),
                       qeltest::SqlRows(db, "SELECT n FROM Rows0"));
             EXPECT_EQ(std::vector<std::string>{"7"}, qeltest::SqlRows(db, "PRAGMA user_version"));
             EXPECT_EQ(std::vector<std::string>{"99"},
                       qeltest::SqlRows(db, "PRAGMA application_id"));
         }},
        {"a view named like a log table",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(db, std::string(kOtherTable) + "CREATE VIEW QelLog5 AS SELECT 1;");
         },
         nullptr,
         [&](const std::string& db, const wxString& text) {
             EXPECT_TRUE(text.Contains(wxS("не перенесено: view QelLog5"))) << text;
             EXPECT_EQ(std::vector<std::string>{"table"},
                       qeltest::SqlRows(db, "SELECT type FROM sqlite_master WHERE name='QelLog5'"));
             otherRows(db, {"a", "b"});
         }},
        {"an index named like a date index",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(
                 db, std::string(kOtherTable) + "CREATE INDEX QelDateIndex2 ON Other(note);");
         },
         nullptr,
         [&](const std::string& db, const wxString& text) {
             EXPECT_TRUE(text.Contains(wxS("не перенесено: index QelDateIndex2"))) << text;
             EXPECT_EQ(std::vector<std::string>{"QelLog2"},
                       qeltest::SqlRows(
                           db, "SELECT tbl_name FROM sqlite_master WHERE name='QelDateIndex2'"));
             otherRows(db, {"a", "b"});
         }},
        {"an FTS5 table",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(db,
                              "CREATE VIRTUAL TABLE Notes USING fts5(body);"
                              "INSERT INTO Notes VALUES ('phase loss at noon'), ('all well');");
         },
         nullptr,
         [](const std::string& db, const wxString&) {
             EXPECT_EQ(std::vector<std::string>{"phase loss at noon"},
                       qeltest::SqlRows(db, "SELECT body FROM Notes WHERE Notes MATCH 'loss'"));
             // Its index is whole: the other program can check and rebuild it.
             qeltest::SqlExec(db,
                              "INSERT INTO Notes (Notes) VALUES ('integrity-check');"
                              "INSERT INTO Notes (Notes) VALUES ('rebuild');");
             EXPECT_EQ(std::vector<std::string>{"virtual"},
                       qeltest::SqlRows(db,
                                        "SELECT type FROM pragma_table_list WHERE "
                                        "name = 'Notes'"));
         }},
        {"views, triggers, indexes and an FTS4 table of an ordinary schema",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(
                 db,
                 "CREATE TABLE Other (id INTEGER PRIMARY KEY, note TEXT CHECK (length(note) < "
                 "100), at TEXT DEFAULT (datetime('now')));"
                 "CREATE TABLE Changes (id INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT);"
                 "CREATE INDEX OtherUpper ON Other (upper(note));"
                 "CREATE TRIGGER Added AFTER INSERT ON Other BEGIN INSERT INTO Changes (what) "
                 "VALUES ('added ' || lower(new.note)); END;"
                 "CREATE TRIGGER Renamed AFTER UPDATE OF note ON Other BEGIN INSERT INTO Changes "
                 "(what) VALUES (printf('%s>%s', old.note, new.note)); END;"
                 "INSERT INTO Other (note) VALUES ('A'), ('B');"
                 "CREATE VIEW Upper AS SELECT upper(note) AS n, coalesce(at, '') <> '' AS dated "
                 "FROM Other;"
                 "CREATE VIEW Counted AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                 "FROM c WHERE i < 3) SELECT count(*) AS n FROM c;"
                 "CREATE VIRTUAL TABLE Texts USING fts4(body);"
                 "INSERT INTO Texts VALUES ('phase loss at noon'), ('all well');");
         },
         nullptr,
         [](const std::string& db, const wxString& text) {
             EXPECT_FALSE(text.Contains(wxS("не перенесено"))) << text;
             EXPECT_EQ((std::vector<std::string>{"A|1", "B|1"}),
                       qeltest::SqlRows(db, "SELECT n || '|' || dated FROM Upper ORDER BY n"));
             EXPECT_EQ(std::vector<std::string>{"3"},
                       qeltest::SqlRows(db, "SELECT n FROM Counted"));
             EXPECT_EQ(std::vector<std::string>{"phase loss at noon"},
                       qeltest::SqlRows(db, "SELECT body FROM Texts WHERE Texts MATCH 'loss'"));
             // The triggers came over and work.
             qeltest::SqlExec(db,
                              "INSERT INTO Other (note) VALUES ('C');"
                              "UPDATE Other SET note = 'D' WHERE note = 'A';");
             EXPECT_EQ((std::vector<std::string>{"added a", "added b", "added c", "A>D"}),
                       qeltest::SqlRows(db, "SELECT what FROM Changes ORDER BY id"));
             EXPECT_EQ(std::vector<std::string>{"OtherUpper"},
                       qeltest::SqlRows(db,
                                        "SELECT name FROM sqlite_master WHERE type = 'index' "
                                        "AND tbl_name = 'Other'"));
         }},
        {"a read-only (0444) file",
         [](const std::string& db, std::unique_ptr<qeltest::OtherProgram>&) {
             qeltest::SqlExec(db, kOtherTable);
             ASSERT_EQ(0, chmod(db.c_str(), 0444));
         },
         nullptr,
         [&](const std::string& db, const wxString&) {
             otherRows(db, {"a", "b"});
             struct stat st;
             ASSERT_EQ(0, stat(db.c_str(), &st));
             EXPECT_EQ(0444u, st.st_mode & 07777);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
        std::unique_ptr<qeltest::OtherProgram> other;
        c.make(m_db, other);
        const auto before = Companions(m_db);
        auto job = Job();
        auto build = [&] {
            const int rc = job->BuildLogDatabase();
            if (!c.refusal) {
                ASSERT_EQ(0, rc) << job->m_resultText;
                EXPECT_EQ(kReadoutOk, job->m_resultCode);
                EXPECT_TRUE(
                    job->m_resultText.StartsWith(wxS("Построение базы данных успешно завершено!")))
                    << job->m_resultText;
                EXPECT_EQ(std::vector<std::string>{"ok"},
                          qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
                ExpectSimulatorLogs(m_db);
                if (c.check) c.check(m_db, job->m_resultText);
            }
        };
        if (c.unprivileged)
            qeltest::RunUnprivileged(build, {m_dir.path()});
        else
            build();
        if (c.refusal) {
            EXPECT_EQ(kReadoutDatabaseFailed, job->m_resultCode);
            EXPECT_TRUE(job->m_resultText.Contains(wxString::FromUTF8(c.refusal)))
                << job->m_resultText;
            EXPECT_TRUE(job->m_resultText.Contains(wxString::FromUTF8(m_db))) << job->m_resultText;
            EXPECT_FALSE(SaysALibraryMessageTwice(job->m_resultText)) << job->m_resultText;
            EXPECT_TRUE(before == Companions(m_db)) << "the earlier files changed";
            EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles());
        } else {
            ExpectNoLeftovers();
        }
    }
}

// Another program that writes into a database when told: a child process, forked before this
// process opens the file, that opens its own connection (with busyMs of patience for a lock) on
// the first word, then runs one statement of its script on each next word; every step answers
// with SQLite's result.
class LateWriter {
  public:
    LateWriter(const std::string& db, int busyMs, std::vector<std::string> script) {
        if (pipe(m_ask) != 0 || pipe(m_answer) != 0) {
            ADD_FAILURE() << std::strerror(errno);
            return;
        }
        m_pid = fork();
        if (m_pid != 0) {
            close(m_ask[0]);
            close(m_answer[1]);
            return;
        }
        close(m_ask[1]);
        close(m_answer[0]);
        sqlite3* h = nullptr;
        char c;
        if (read(m_ask[0], &c, 1) != 1) _exit(1);
        int rc = sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(h, busyMs);
        (void)!write(m_answer[1], &rc, sizeof rc);
        for (const std::string& sql : script) {
            if (read(m_ask[0], &c, 1) != 1) _exit(1);
            if (rc == SQLITE_OK) rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr);
            (void)!write(m_answer[1], &rc, sizeof rc);
        }
        _exit(0);
    }
    ~LateWriter() {
        close(m_ask[1]);
        close(m_answer[0]);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    LateWriter(const LateWriter&) = delete;
    LateWriter& operator=(const LateWriter&) = delete;

    // The connection is open once this returns.
    void Open() {
        Next();
        EXPECT_EQ(SQLITE_OK, Answer()) << "the other program cannot open the database";
    }
    void Next() { (void)!write(m_ask[1], "n", 1); }
    // SQLite's result of the step (waits for it).
    int Answer() {
        int rc = -1;
        EXPECT_EQ(static_cast<ssize_t>(sizeof rc), read(m_answer[0], &rc, sizeof rc));
        return rc;
    }

  private:
    pid_t m_pid = -1;
    int m_ask[2] = {-1, -1};
    int m_answer[2] = {-1, -1};
};

// Another program writes into the earlier database while the build runs after taking its
// tables: the row ends in the database of that name (the new one, or the earlier one kept by a
// refused build), or that program's write is refused to it; the build never ends well with the
// row gone. The writer's answer comes inside the build, or past its end.
TEST_F(ReadoutBuildTest, AnotherProgramsWriteDuringTheBuildIsKeptOrRefused) {
    const char* insert = "INSERT INTO Other (note) VALUES ('late');";
    const struct Case {
        const char* name;
        int busyMs;
        std::vector<std::string> script;
        size_t inside;  // steps of the script answered inside the build
        bool readOnly;  // the earlier file 0444, the build run by a user who cannot write it
        bool refused;   // the build refuses (19)
    } cases[] = {
        {"a writer that gives up soon", 100, {insert}, 1, false, false},
        {"a writer that waits for the lock", 60000, {insert}, 0, false, false},
        // The build holds only a read lock on a file it cannot write; a writer that may
        // (root) is inside its transaction when the new set would take the names.
        {"a writer inside its transaction on a read-only file",
         60000,
         {std::string("BEGIN IMMEDIATE;") + insert, "COMMIT;"},
         1,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnly && geteuid() != 0) continue;  // only root writes a file of mode 0444
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
        qeltest::SqlExec(m_db, kOtherTable);
        if (c.readOnly) {
            ASSERT_EQ(0, chmod(m_db.c_str(), 0444));
        }
        LateWriter writer(m_db, c.busyMs, c.script);
        // The answer of the script's last step: the fate of the row.
        int rc = SQLITE_OK;
        auto answer = [&](size_t step) {
            const int a = writer.Answer();
            if (step + 1 < c.script.size())
                EXPECT_EQ(SQLITE_OK, a) << "step " << step;
            else
                rc = a;
        };
        auto build = [&] {
            bool asked = false;
            m_sink.onReport = [&](int code, const wxString& text) {
                if (asked || code != kProgressText1 || text != wxS("Идет обработка Журнала №1"))
                    return;
                asked = true;
                writer.Open();
                for (size_t i = 0; i < c.inside; ++i) {
                    writer.Next();
                    answer(i);
                }
                if (c.inside < c.script.size()) writer.Next();  // answered past the build
            };
            auto job = Job();
            const int built = job->BuildLogDatabase();
            m_sink.onReport = nullptr;
            EXPECT_TRUE(asked);
            if (c.refused) {
                EXPECT_EQ(1, built);
                EXPECT_EQ(kReadoutDatabaseFailed, job->m_resultCode);
                EXPECT_TRUE(job->m_resultText.Contains(wxS("открыта другой программой")))
                    << job->m_resultText;
            } else {
                EXPECT_EQ(0, built) << job->m_resultText;
                ExpectSimulatorLogs(m_db);
            }
        };
        if (c.readOnly)
            qeltest::RunUnprivileged(build, {m_dir.path()});
        else
            build();
        for (size_t i = c.inside; i < c.script.size(); ++i) {
            if (i > c.inside) writer.Next();
            answer(i);
        }
        const auto notes = qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id");
        if (rc == SQLITE_OK)
            EXPECT_EQ((std::vector<std::string>{"a", "b", "late"}), notes)
                << "the other program's row is lost";
        else
            EXPECT_EQ((std::vector<std::string>{"a", "b"}), notes) << "refused with " << rc;
        EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles());
        EXPECT_FALSE(qeltest::FileExists(m_db + "-journal"));
    }
}

// The regular files of a folder and of the program's folder in it, with their bytes (nothing
// else is opened).
std::map<std::string, std::string> RegularFiles(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const std::string& in : {std::string(), std::string(kReadoutFolderName) + "/"}) {
        for (const std::string& f : qeltest::FileNames(dir + "/" + in)) {
            struct stat st;
            const std::string path = dir + "/" + in + f;
            if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                out[in + f] = qeltest::ReadFile(path);
        }
    }
    return out;
}

// While it lives, every rename to a name ending in `ending` fails with err, as on a disk that
// fails it: the program's own rename calls come here first (the test program defines the
// function, so the C library's is taken only through it).
class FailRenameTo {
  public:
    FailRenameTo(const char* ending, int err) {
        s_ending = ending;
        s_err = err;
        s_count = 0;
    }
    ~FailRenameTo() { s_ending = nullptr; }
    FailRenameTo(const FailRenameTo&) = delete;
    FailRenameTo& operator=(const FailRenameTo&) = delete;
    int count() const { return s_count; }

    // True (errno set) when the rename to `to` is to fail.
    static bool Fails(const char* to) {
        const char* ending = s_ending;
        if (!ending || !to) return false;
        const size_t n = std::strlen(to), e = std::strlen(ending);
        if (n < e || std::strcmp(to + n - e, ending) != 0) return false;
        ++s_count;
        errno = s_err;
        return true;
    }

  private:
    static inline std::atomic<const char*> s_ending{nullptr};
    static inline std::atomic<int> s_err{0}, s_count{0};
};

// A call of the system's on a file that a test makes fail.
enum class Call { Open, Unlink, Sync };

// While it lives, the listed calls of one kind (1: the first one from its making on) on a file
// whose name ends in `ending` fail with err, as on a disk that fails them: every such call of
// this program, SQLite's too, comes here first (see FailRenameTo). Lock-free: a forked child
// opens files too.
class FailCallsOf {
  public:
    FailCallsOf(Call call, const char* ending, int err, const std::vector<int>& which) {
        size_t i = 0;
        for (int n : which)
            if (i < kMax) s_which[i++] = n;
        for (; i < kMax; ++i) s_which[i] = 0;
        s_call = call;
        s_err = err;
        s_count = 0;
        s_ending = ending;
    }
    ~FailCallsOf() { s_ending = nullptr; }
    FailCallsOf(const FailCallsOf&) = delete;
    FailCallsOf& operator=(const FailCallsOf&) = delete;
    // Calls on that file seen so far.
    int count() const { return s_count; }

    // True when calls of that kind are watched now.
    static bool Watches(Call call) { return s_ending && s_call == call; }
    // True (errno set) when this call on `path` is to fail.
    static bool Fails(Call call, const char* path) {
        const char* ending = s_ending;
        if (!ending || !path || s_call != call) return false;
        const size_t n = std::strlen(path), e = std::strlen(ending);
        if (n < e || std::strcmp(path + n - e, ending) != 0) return false;
        const int seen = ++s_count;
        for (const auto& w : s_which)
            if (w == seen) {
                errno = s_err;
                return true;
            }
        return false;
    }
    // The same for a call on an open file.
    static bool Fails(Call call, int fd) {
        if (!Watches(call)) return false;
        const int err = errno;
        char path[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
        errno = err;
        if (n <= 0) return false;
        path[n] = '\0';
        return Fails(call, path);
    }

  private:
    static constexpr size_t kMax = 4;
    static inline std::atomic<const char*> s_ending{nullptr};
    static inline std::atomic<Call> s_call{Call::Open};
    static inline std::atomic<int> s_err{0}, s_count{0};
    static inline std::atomic<int> s_which[kMax];
};

}  // namespace

// Every rename of this program comes here (see FailRenameTo).
extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (FailRenameTo::Fails(to)) return -1;
    return real(from, to);
}

// Every open of this program, SQLite's included, comes here (see FailCallsOf).
extern "C" int open64(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (FailCallsOf::Fails(Call::Open, path)) return -1;
    return real(path, flags, mode);
}

// Every removal of a file and every sync of one come here too (see FailCallsOf).
extern "C" int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    static const Unlink real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    if (FailCallsOf::Fails(Call::Unlink, path)) return -1;
    return real(path);
}

extern "C" int fdatasync(int fd) {
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    if (FailCallsOf::Fails(Call::Sync, fd)) return -1;
    return real(fd);
}

extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    if (FailCallsOf::Fails(Call::Sync, fd)) return -1;
    return real(fd);
}

namespace {

// What a build in a child process ended with: its exit status (a crash shows there) and the
// job's result.
struct ChildBuild {
    int status = -1;
    int rc = -1;
    int code = -1;
    wxString text;

    // As the child sends it to its parent: "rc\ncode\ntext".
    std::string Message() const {
        return std::to_string(rc) + "\n" + std::to_string(code) + "\n" +
               std::string(text.utf8_str());
    }
    void Take(const std::string& got) {
        const size_t a = got.find('\n'), b = a == std::string::npos ? a : got.find('\n', a + 1);
        if (b == std::string::npos) return;
        rc = std::stoi(got.substr(0, a));
        code = std::stoi(got.substr(a + 1, b - a - 1));
        text = wxString::FromUTF8(got.substr(b + 1).c_str());
    }
};

// A job's run in a forked child, so that a file that crashes it fails this test instead of
// ending the test program; run does the work in the child and tells its result there.
class ChildRun {
  public:
    explicit ChildRun(const std::function<void(ChildBuild&)>& run) {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid != 0) {
            close(fds[1]);
            m_fd = fds[0];
            if (m_pid < 0) close(m_fd);
            return;
        }
        close(fds[0]);
        ChildBuild got;
        run(got);
        qeltest::WriteAllTo(fds[1], got.Message());
        _exit(0);
    }
    ~ChildRun() { Finish(0); }
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    // How it ended; a child still running after a generous deadline is killed.
    ChildBuild Finish(int deadlineMs = 120000) {
        ChildBuild out;
        if (m_pid <= 0) return out;
        std::string got;
        const wxLongLong until = wxGetLocalTimeMillis() + deadlineMs;
        for (;;) {
            struct pollfd p = {m_fd, POLLIN, 0};
            if (poll(&p, 1, 200) > 0) {
                char buf[4096];
                const ssize_t n = read(m_fd, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            } else if (wxGetLocalTimeMillis() >= until) {
                kill(m_pid, SIGKILL);
                break;
            }
        }
        close(m_fd);
        while (waitpid(m_pid, &out.status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        out.Take(got);
        return out;
    }

  private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

// The job's result as a child tells it.
void Told(const ReadoutJob& job, int rc, ChildBuild& out) {
    out.rc = rc;
    out.code = job.m_resultCode;
    out.text = job.m_resultText;
}

// The build in a forked child (ChildRun); before runs in the child first.
ChildBuild BuildInChild(ReadoutJob& job, int deadlineMs = 120000,
                        const std::function<void()>& before = {}) {
    return ChildRun([&](ChildBuild& out) {
               if (before) before();
               Told(job, job.BuildLogDatabase(), out);
           })
        .Finish(deadlineMs);
}

// The schema rows of what another program keeps in a database (all but the build's own names),
// with their root pages: equal rows are the same objects on the same pages.
std::vector<std::string> UserSchema(const std::string& db) {
    return qeltest::SqlRows(
        db,
        "SELECT type, name, tbl_name, rootpage, coalesce(sql, '') FROM "
        "sqlite_schema WHERE name NOT LIKE 'QelLog%' AND name NOT LIKE "
        "'QelDateIndex%' AND name <> 'QelParams' AND name NOT LIKE "
        "'sqlite_autoindex_QelLog%' AND name <> 'sqlite_sequence' ORDER BY name");
}

// Every row of every table of another program (virtual tables' shadow tables included), each
// value quoted.
std::vector<std::string> UserRows(const std::string& db) {
    std::vector<std::string> out;
    for (const std::string& t :
         qeltest::SqlRows(db,
                          "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type IN "
                          "('table', 'shadow') "
                          "AND name NOT LIKE 'QelLog%' AND name <> 'QelParams' AND name NOT LIKE "
                          "'sqlite_%' ORDER BY name")) {
        std::string row;
        for (const std::string& c :
             qeltest::SqlRows(db, "SELECT name FROM pragma_table_xinfo('" + t + "')"))
            row += (row.empty() ? "quote(\"" : " || ',' || quote(\"") + c + "\")";
        for (const std::string& r :
             qeltest::SqlRows(db, "SELECT " + row + " FROM \"" + t + "\" ORDER BY 1"))
            out.push_back(t + ": " + r);
    }
    return out;
}

// An earlier database whose schema attacks the program that runs it (a CHECK that hands the
// full-text module an address, a trigger that attaches another file, a trigger or view that
// loads a library): the build, run in a child, ends by itself and calls nothing. It carries
// the file's pages, so the other program's objects stay as they were beside the new logs; a
// schema SQLite cannot read (a trigger no CREATE takes) is refused as damaged, the earlier file
// left byte for byte.
TEST_F(ReadoutBuildTest, AHostileEarlierDatabaseIsCarriedWithoutRunningIt) {
    for (const qeltest::HostileDb& c : qeltest::HostileDbs()) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
        ASSERT_NO_THROW(qeltest::WriteHostileDb(c, m_db));
        const bool readable = c.rawTrigger.empty();
        const auto before = Companions(m_db);
        const auto schema = readable ? UserSchema(m_db) : std::vector<std::string>();
        auto job = Job();
        const ChildBuild got = BuildInChild(*job);
        const bool ended = WIFEXITED(got.status) && WEXITSTATUS(got.status) == 0;
        EXPECT_TRUE(ended) << "the build ended with status " << got.status
                           << (WIFSIGNALED(got.status)
                                   ? " (signal " + std::to_string(WTERMSIG(got.status)) + ")"
                                   : std::string());
        if (!ended) continue;
        EXPECT_FALSE(qeltest::FileExists(qeltest::HostileTrace(m_dir.path())));
        EXPECT_EQ((std::vector<std::string>{"dump.bin", "dump.db"}),
                  qeltest::FileNames(m_dir.path()));
        if (readable) {
            EXPECT_EQ(0, got.rc) << got.text;
            EXPECT_EQ(kReadoutOk, got.code) << got.text;
            // The view QelParams and the full-text table QelLog0 give way to the build's own.
            EXPECT_TRUE(got.text.Contains(wxS("не перенесено: table QelLog0, view QelParams")))
                << got.text;
            EXPECT_EQ(schema, UserSchema(m_db));
            EXPECT_EQ(std::vector<std::string>{"a"},
                      qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
            ExpectSimulatorLogs(m_db);
        } else {
            EXPECT_EQ(1, got.rc) << got.text;
            EXPECT_EQ(kReadoutDatabaseFailed, got.code) << got.text;
            EXPECT_TRUE(got.text.Contains(wxString::FromUTF8(m_db))) << got.text;
            EXPECT_TRUE(got.text.Contains(wxS("повреждена, новая база данных не построена")))
                << got.text;
            EXPECT_TRUE(before == Companions(m_db)) << "the earlier files changed";
        }
    }
}

// A schema whose CHECK or index would take 900 MB per row were it run (written into the file
// with writable_schema, as no CREATE would be run over rows): the build copies its pages, so it
// ends by itself with the table whole and its schema row as it was.
TEST_F(ReadoutBuildTest, AHeavySchemaIsCarriedWithoutRunningIt) {
    const std::string rows =
        "CREATE TABLE Heavy (id INTEGER PRIMARY KEY, b TEXT CHECK (length(b) > 0));"
        "CREATE INDEX HeavyIndex ON Heavy (length(b));"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300) "
        "INSERT INTO Heavy (b) SELECT printf('row %d', i) FROM c;";
    const struct Case {
        const char* name;
        const char* object;
        const char* sql;
    } cases[] = {
        {"a CHECK that asks for 900 MB of random bytes", "Heavy",
         "CREATE TABLE Heavy (id INTEGER PRIMARY KEY, b TEXT CHECK "
         "(length(randomblob(900000000)) > 0))"},
        {"an index that prints 900 MB per row", "HeavyIndex",
         "CREATE INDEX HeavyIndex ON Heavy (length(printf('%.*c', 900000000, b)))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
        std::string literal = c.sql;
        for (size_t at = 0; (at = literal.find('\'', at)) != std::string::npos; at += 2)
            literal.insert(at, 1, '\'');
        qeltest::SqlExec(
            m_db, rows + "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = '" + literal +
                      "' WHERE name = '" + c.object + "'; PRAGMA writable_schema = OFF;");
        const auto schema = UserSchema(m_db);
        ASSERT_EQ(2u, schema.size());
        const auto heavy = qeltest::SqlRows(m_db, "SELECT id, b FROM Heavy ORDER BY id");
        ASSERT_EQ(300u, heavy.size());
        auto job = Job();
        // Well inside the deadline when the schema is not run; a run of it takes minutes.
        const ChildBuild got = BuildInChild(*job, 60000);
        ASSERT_TRUE(WIFEXITED(got.status) && WEXITSTATUS(got.status) == 0)
            << "the build did not end by itself: status " << got.status;
        EXPECT_EQ(0, got.rc) << got.text;
        EXPECT_EQ(kReadoutOk, got.code) << got.text;
        EXPECT_EQ(schema, UserSchema(m_db));
        EXPECT_EQ(heavy, qeltest::SqlRows(m_db, "SELECT id, b FROM Heavy ORDER BY id"));
        ExpectSimulatorLogs(m_db);
        ExpectNoLeftovers();
    }
}

// An earlier database in WAL mode, closed cleanly, and a build that fails under a file-size
// limit: the build ends with 19, and the earlier file is byte for byte as it was (still in WAL
// mode), with no journal file left beside it.
TEST_F(ReadoutBuildTest, AFailedBuildLeavesAnEarlierWalDatabaseAsItWas) {
    qeltest::SqlExec(m_db, std::string("PRAGMA journal_mode = WAL;") + kOtherTable);
    const auto before = Companions(m_db);
    ASSERT_EQ(1u, before.size()) << "the WAL was not checkpointed at close";
    const std::string& file = before.at("");
    ASSERT_GT(file.size(), 20u);
    ASSERT_EQ(2, file[18]);
    ASSERT_EQ(2, file[19]);
    // Room for the copy and the WAL index of the earlier file, not for the new logs.
    const rlim_t limit = static_cast<rlim_t>(file.size() + 40 * 1024);
    auto job = Job();
    const ChildBuild got = BuildInChild(*job, 60000, [limit] {
        static qeltest::ScopedFileSizeLimit small(limit);
        if (!small.ok()) _exit(2);
    });
    ASSERT_TRUE(WIFEXITED(got.status) && WEXITSTATUS(got.status) == 0) << got.status;
    EXPECT_EQ(1, got.rc) << got.text;
    EXPECT_EQ(kReadoutDatabaseFailed, got.code) << got.text;
    EXPECT_TRUE(got.text.Contains(wxString::FromUTF8(m_db))) << got.text;
    EXPECT_TRUE(before == Companions(m_db)) << "the earlier files changed";
    EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles());
}

// Tests of many builds that look at the commit, not at the logs: an hour of history will do.
class ReadoutCommitTest : public ReadoutBuildTest {
  protected:
    ReadoutCommitTest() { m_hourOfHistory = true; }
};

// A build killed (SIGKILL) before each step of its commit over an earlier database in WAL mode,
// its WAL holding committed frames (its writer was killed before a checkpoint) or closed
// cleanly, and another program's row then written into whatever database stands at the name:
// the next build of that name ends with 0, the database is whole with all of the other
// program's rows, and no WAL, index or file of the killed set is left.
TEST_F(ReadoutCommitTest, AKillInTheCommitOverAWalDatabaseLeavesOneWholeDatabase) {
    for (const bool frames : {true, false}) {
        int step = 1;
        for (;; ++step) {
            SCOPED_TRACE(std::string(frames ? "frames in the WAL" : "closed cleanly") +
                         ", killed before step " + std::to_string(step));
            for (const std::string& f : qeltest::FileNames(m_dir.path()))
                if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
            qeltest::SqlExec(m_db, std::string("PRAGMA journal_mode = WAL;") + kOtherTable);
            std::vector<std::string> rows = {"a", "b"};
            if (frames) {
                qeltest::OtherProgram writer(
                    m_db, "PRAGMA wal_autocheckpoint = 0; INSERT INTO Other (note) VALUES ('c');",
                    true);
                rows.push_back("c");
                ASSERT_TRUE(qeltest::FileExists(m_db + "-wal"));
            }
            auto job = Job();
            const ChildBuild killed = BuildInChild(*job, 120000, [step] {
                setenv("QEL_KILL_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
            });
            if (WIFEXITED(killed.status)) {  // past the last step
                EXPECT_EQ(0, killed.rc) << killed.text;
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL)
                << killed.status << " " << killed.text;
            qeltest::SqlExec(m_db, "INSERT INTO Other (note) VALUES ('after the kill');");
            rows.push_back("after the kill");
            auto next = Job();
            ASSERT_EQ(0, next->BuildLogDatabase()) << next->m_resultText;
            EXPECT_EQ(std::vector<std::string>{"ok"},
                      qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
            EXPECT_EQ(rows, qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
            ExpectSimulatorLogs(m_db);
            ExpectNoLeftovers();
        }
        // The record, the database exchanged with the earlier one (its WAL checkpointed into
        // it before), the earlier one's removal and the record's.
        EXPECT_EQ(1 + 1 + 1 + 1 + 1, step);
    }
}

// Runs run in a forked child that stops itself (SIGSTOP) before the given step of its commit;
// true once it has stopped there, false when it ended first (*status then tells how).
bool StoppedBeforeCommitStep(int step, const std::function<int()>& run, pid_t* child, int* status) {
    *child = fork();
    if (*child == 0) {
        setenv("QEL_STOP_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
        _exit(run());
    }
    return *child > 0 && waitpid(*child, status, WUNTRACED) == *child && WIFSTOPPED(*status);
}

// Another program (a writer and a reader of its own) opens the earlier database in the middle of
// each step of a build's commit, in either journal mode: the earlier file is locked to it until
// the new one has the name, so it makes no journal beside either. The database at the name then
// passes its check and holds every row the writer saw committed, and the next build of the
// name ends well.
TEST_F(ReadoutCommitTest, AnotherProgramAtTheDatabaseDuringTheCommitLosesNothing) {
    for (const char* mode : {"WAL", "DELETE"}) {
        int step = 1;
        for (;; ++step) {
            SCOPED_TRACE(std::string(mode) + ", stopped before step " + std::to_string(step));
            for (const std::string& f : qeltest::FileNames(m_dir.path()))
                if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
            qeltest::SqlExec(m_db,
                             std::string("PRAGMA journal_mode = ") + mode + ";" + kOtherTable);
            auto job = Job();
            pid_t child = 0;
            int status = 0;
            const bool stopped = StoppedBeforeCommitStep(
                step, [&] { return job->BuildLogDatabase(); }, &child, &status);
            ASSERT_GT(child, 0);
            std::vector<std::string> rows = {"a", "b"};
            if (stopped) {
                // A reader and a writer, each its own process, as another program would be.
                const std::string note = "step " + std::to_string(step);
                for (const bool write : {false, true}) {
                    int done[2];
                    ASSERT_EQ(0, pipe(done));
                    const pid_t other = fork();
                    ASSERT_GE(other, 0);
                    if (other == 0) {
                        sqlite3* h = nullptr;
                        int rc = sqlite3_open(m_db.c_str(), &h);
                        const std::string sql =
                            write ? "INSERT INTO Other (note) VALUES ('" + note + "');"
                                  : "SELECT count(*) FROM Other;";
                        if (rc == SQLITE_OK)
                            rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr);
                        sqlite3_close(h);
                        const char answer = rc == SQLITE_OK ? 'y' : 'n';
                        (void)!::write(done[1], &answer, 1);
                        _exit(0);
                    }
                    close(done[1]);
                    char answer = 0;
                    EXPECT_EQ(1, read(done[0], &answer, 1));
                    close(done[0]);
                    waitpid(other, nullptr, 0);
                    if (write && answer == 'y') rows.push_back(note);
                }
                kill(child, SIGCONT);
                ASSERT_EQ(child, waitpid(child, &status, 0));
            }
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(0, WEXITSTATUS(status));
            EXPECT_EQ(std::vector<std::string>{"ok"},
                      qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
            EXPECT_EQ(rows, qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
            ExpectNoLeftovers();
            auto next = Job();
            EXPECT_EQ(0, next->BuildLogDatabase()) << next->m_resultText;
            EXPECT_EQ(rows, qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
            if (!stopped) break;
        }
        // The record, the exchange, the earlier file's removal and the record's.
        EXPECT_EQ(5, step);
    }
}

// Another program that writes into the database of the name every few milliseconds, in a
// process of its own, from Go() until it is stopped; it tells the notes of the rows it saw
// committed. Forked before this process opens the database: a child must not inherit SQLite's
// view of this process's locks.
class BusyWriter {
  public:
    explicit BusyWriter(const std::string& db) {
        if (pipe(m_out) != 0 || pipe(m_stop) != 0 || pipe(m_go) != 0) return;
        m_pid = fork();
        if (m_pid != 0) {
            close(m_out[1]);
            close(m_stop[0]);
            close(m_go[0]);
            return;
        }
        close(m_out[0]);
        close(m_stop[1]);
        close(m_go[1]);
        char go;
        (void)!read(m_go[0], &go, 1);
        fcntl(m_stop[0], F_SETFL, O_NONBLOCK);
        for (int n = 0;; ++n) {
            char c;
            if (read(m_stop[0], &c, 1) == 0) _exit(0);
            sqlite3* h = nullptr;
            const std::string note = "w" + std::to_string(n);
            const std::string sql = "INSERT INTO Other (note) VALUES ('" + note + "');";
            if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
                (void)!write(m_out[1], (note + "\n").data(), note.size() + 1);
            sqlite3_close(h);
            usleep(2000);
        }
    }
    void Go() {
        if (m_go[1] >= 0) (void)!write(m_go[1], "g", 1);
    }
    // Stops it; the notes it saw committed, in order.
    std::vector<std::string> Stop() {
        std::vector<std::string> notes;
        if (m_pid <= 0) return notes;
        close(m_stop[1]);
        close(m_go[1]);
        m_go[1] = -1;
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = read(m_out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
        close(m_out[0]);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        for (size_t at = 0, eol; (eol = text.find('\n', at)) != std::string::npos; at = eol + 1)
            notes.push_back(text.substr(at, eol - at));
        return notes;
    }
    ~BusyWriter() { Stop(); }

  private:
    pid_t m_pid = -1;
    int m_out[2] = {-1, -1}, m_stop[2] = {-1, -1}, m_go[2] = {-1, -1};
};

// Two whole read-outs of one name: the first stopped as it makes its dump, before its commit,
// and between the exchanges of its database and its dump, while the second runs. The second
// waits for the name, gives up and says why, and changes nothing, its dump included; the first,
// let go (or killed in its transfer and followed by a third), leaves one whole set: its dump,
// database and nothing else. (The build's own commit steps are OneReadOutOfANameAtATime's.)
TEST_F(ReadoutCommitTest, TwoReadOutsOfANameTouchOnlyTheirOwnSet) {
    const std::string earlierDump = qeltest::ReadFile(m_bin);
    for (const int step : {0, 1, 3}) {
        SCOPED_TRACE(step ? "stopped before step " + std::to_string(step) : "stopped in its dump");
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
        qeltest::WriteFile(m_bin, "an earlier dump");
        qeltest::SqlExec(m_db, kOtherTable);
        auto first = std::make_unique<ReadoutJob>(&m_link, wxString::FromUTF8(m_bin), &m_sink);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (step)
                setenv("QEL_STOP_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
            else
                setenv("QEL_STOP_AT_TEMP", "dump.db.dump.new", 1);
            _exit(first->ReadOut());
        }
        int status = 0;
        const bool stopped =
            step ? waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status)
                 : qeltest::WaitUntil(
                       [&] { return qeltest::FileExists(OwnFolder() + "/dump.db.dump.new"); });
        if (!stopped) kill(child, SIGKILL);
        ASSERT_TRUE(stopped) << status;
        const auto during = RegularFiles(m_dir.path());
        ReadoutJob second(&m_link, wxString::FromUTF8(m_bin), &m_sink);
        second.m_lockWaitMs = 100;
        const int rc = second.ReadOut();
        const auto after = RegularFiles(m_dir.path());
        EXPECT_EQ(1, rc);
        EXPECT_EQ(kReadoutDatabaseFailed, second.m_resultCode);
        EXPECT_TRUE(second.m_resultText.StartsWith(wxS("Базу данных ") + wxString::FromUTF8(m_db) +
                                                   wxS(" строит другое чтение данных")))
            << second.m_resultText;
        EXPECT_TRUE(during == after) << "the second read-out changed the folder";
        if (step) {
            kill(child, SIGCONT);
            ASSERT_EQ(child, waitpid(child, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ReadoutJob third(&m_link, wxString::FromUTF8(m_bin), &m_sink);
            ASSERT_EQ(0, third.ReadOut()) << third.m_resultText;
        }
        EXPECT_TRUE(earlierDump == qeltest::ReadFile(m_bin)) << "not the read-out's own dump";
        EXPECT_EQ((std::vector<std::string>{"dump.bin", "dump.db"}),
                  qeltest::FileNames(m_dir.path()));
        EXPECT_EQ(std::vector<std::string>{"ok"}, qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
        EXPECT_EQ((std::vector<std::string>{"a", "b"}),
                  qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
        ExpectSimulatorLogs(m_db);
    }
}

class ReadoutBuildDemoTest : public ReadoutBuildTest {
  protected:
    void SetUp() override {
        m_simProfile = "demo";  // with two waveform records
        ReadoutBuildTest::SetUp();
    }
};

// The disk fills (a file-size limit is reached) while the log tables or the waveform files are
// written: the database and the waveform files of the earlier read-out stay as they were,
// nothing of the new one is left, and the message names the file and the cause, each message
// once.
TEST_F(ReadoutBuildDemoTest, AFullDiskKeepsTheEarlierSet) {
    {
        auto first = Job();
        ASSERT_EQ(0, first->BuildLogDatabase()) << first->m_resultText;
    }
    const std::vector<std::string> set = {"dump.db", "dump_wave_0.csv", "dump_wave_1.csv"};
    // The earlier set is told apart from what the new build would write.
    qeltest::SqlExec(m_db, "DELETE FROM QelLog0;");
    qeltest::WriteFile(m_dir.file("dump_wave_1.csv"), "earlier");
    std::map<std::string, std::string> before;
    for (const std::string& f : set) before[f] = qeltest::ReadFile(m_dir.file(f));

    const struct Case {
        const char* stage;  // the status text at which the limit comes
        int code;
        wxString text;
    } cases[] = {
        {"Идет обработка Журнала №2", kReadoutDatabaseFailed,
         wxS("Файл базы данных ") + wxString::FromUTF8(m_db) + wxS(" слишком велик (")},
        {"Идет обработка Журнала Волна", kReadoutFileFailed,
         wxS("Ошибка записи файла с данными: ") +
             wxString::FromUTF8(m_dir.file("dump_wave_0.csv")) + " (" + wxSysErrorMsgStr(EFBIG) +
             ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        auto job = Job();
        std::unique_ptr<qeltest::ScopedFileSizeLimit> limit;
        m_sink.onReport = [&](int code, const wxString& text) {
            if (code == kProgressText1 && text == wxString::FromUTF8(c.stage))
                limit = std::make_unique<qeltest::ScopedFileSizeLimit>(4096);
        };
        const int rc = job->BuildLogDatabase();
        const bool limited = limit && limit->ok();
        limit.reset();
        m_sink.onReport = nullptr;
        ASSERT_TRUE(limited) << "no size limit could be set";
        EXPECT_EQ(1, rc);
        EXPECT_EQ(c.code, job->m_resultCode);
        EXPECT_TRUE(job->m_resultText.StartsWith(c.text)) << job->m_resultText;
        EXPECT_FALSE(SaysALibraryMessageTwice(job->m_resultText)) << job->m_resultText;
        EXPECT_EQ(1, Occurrences(job->m_resultText, wxSysErrorMsgStr(EFBIG))) << job->m_resultText;
        for (const std::string& f : set)
            EXPECT_TRUE(before[f] == qeltest::ReadFile(m_dir.file(f))) << f << " changed";
        std::vector<std::string> want = set;
        want.push_back("dump.bin");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, qeltest::FileNames(m_dir.path()));
    }
}

class ReadoutCommitDemoTest : public ReadoutBuildDemoTest {
  protected:
    ReadoutCommitDemoTest() { m_hourOfHistory = true; }
    std::string Wave(int k) const { return m_dir.file("dump_wave_" + std::to_string(k) + ".csv"); }
    // An earlier set that is not a build's: a database of another program's alone and three
    // waveform files, of which a build has two.
    void MakeEarlierSet() {
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
        qeltest::SqlExec(m_db, kOtherTable);
        for (int k = 0; k < 3; ++k) qeltest::WriteFile(Wave(k), "earlier " + std::to_string(k));
    }
    // The earlier set as it was.
    void ExpectTheEarlierSet() {
        EXPECT_TRUE(qeltest::SqlRows(m_db,
                                     "SELECT name FROM sqlite_master WHERE name = "
                                     "'QelParams'")
                        .empty());
        EXPECT_EQ((std::vector<std::string>{"a", "b"}),
                  qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ("earlier " + std::to_string(k), qeltest::ReadFile(Wave(k)));
    }
    // A build's set over it, whole: its database with the other program's rows, its two
    // waveform files and not the third.
    void ExpectTheNewSet() {
        EXPECT_EQ(std::vector<std::string>{"ok"}, qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
        EXPECT_EQ(std::vector<std::string>{"1"},
                  qeltest::SqlRows(m_db, "SELECT count(*) FROM QelParams"));
        EXPECT_EQ((std::vector<std::string>{"a", "b"}),
                  qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
        ExpectSimulatorLogs(m_db);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(0u, qeltest::ReadFile(Wave(k)).rfind("U1;I1;U2;I2;U3;I3;", 0)) << k;
        EXPECT_FALSE(qeltest::FileExists(Wave(2)));
        EXPECT_EQ(
            (std::vector<std::string>{"dump.bin", "dump.db", "dump_wave_0.csv", "dump_wave_1.csv"}),
            qeltest::FileNames(m_dir.path()));
        ExpectNoLeftovers();
    }
    // The next build, stopped before its commit: which set its cleaning left at the names
    // ("earlier", "new", or what stands where), then let go to its end with 0. before runs in
    // its process first.
    std::string SetLeftForTheNext(ino_t earlierDb, const std::function<void()>& before = {}) {
        auto next = Job();
        pid_t child = 0;
        int status = 0;
        const bool stopped = StoppedBeforeCommitStep(
            1,
            [&] {
                if (before) before();
                return next->BuildLogDatabase();
            },
            &child, &status);
        if (!stopped) {
            ADD_FAILURE() << "the next build ended first: " << status;
            return "none";
        }
        struct stat st;
        const bool db = stat(m_db.c_str(), &st) == 0;
        bool earlier = db && st.st_ino == earlierDb;
        bool fresh = db && st.st_ino != earlierDb && !qeltest::FileExists(Wave(2));
        std::string mixed = db ? (st.st_ino == earlierDb ? "db earlier" : "db new") : "no db";
        for (int k = 0; k < 3; ++k) {
            const std::string w = qeltest::FileExists(Wave(k)) ? qeltest::ReadFile(Wave(k)) : "";
            const bool was = w == "earlier " + std::to_string(k);
            const bool made = w.rfind("U1;I1;U2;I2;U3;I3;", 0) == 0;
            earlier = earlier && was;
            fresh = fresh && (k == 2 || made);
            mixed += ", wave " + std::to_string(k) + (was ? " earlier" : made ? " new" : " none");
        }
        // Nothing of the killed set is left in the program's folder: only the next build's own.
        for (const std::string& f : OwnFiles())
            if (f != kReadoutLockName && f.size() > 4 && f.compare(f.size() - 4, 4, ".new") != 0)
                mixed += ", " + f + " left";
        const bool clean = mixed.find(" left") == std::string::npos;
        kill(child, SIGCONT);
        EXPECT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return clean && earlier ? "earlier" : clean && fresh ? "new" : mixed;
    }
};

// Two read-outs of one name: the first stopped (SIGSTOP) before each step of its commit while
// the second runs, once with more waveform files than the earlier set and once with fewer. The
// second waits for the name, gives up and says why, and changes nothing; the first, let go,
// leaves one whole set: its database and exactly its own waveform files.
TEST_F(ReadoutCommitDemoTest, OneReadOutOfANameAtATime) {
    const struct Case {
        const char* name;
        uint32_t earlierWaves, firstWaves;
    } cases[] = {{"more waveform files", 1, 2}, {"fewer waveform files", 2, 1}};
    auto waves = [&] {
        std::vector<std::string> out;
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            if (f.rfind("dump_wave_", 0) == 0) out.push_back(f);
        return out;
    };
    for (const Case& c : cases) {
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
        {
            auto earlier = Job();
            earlier->m_profile.logs[kWaveLog].rec_n = c.earlierWaves;
            ASSERT_EQ(0, earlier->BuildLogDatabase()) << earlier->m_resultText;
            ASSERT_EQ(c.earlierWaves, waves().size());
        }
        const auto earlierSet = RegularFiles(m_dir.path());
        int step = 1;
        for (;; ++step) {
            SCOPED_TRACE(std::string(c.name) + ", stopped before step " + std::to_string(step));
            for (const std::string& f : qeltest::FileNames(m_dir.path()))
                wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
            for (const auto& f : earlierSet)
                if (f.first.find('/') == std::string::npos)
                    qeltest::WriteFile(m_dir.file(f.first), f.second);
            auto first = Job();
            first->m_profile.logs[kWaveLog].rec_n = c.firstWaves;
            pid_t child = 0;
            int status = 0;
            const bool stopped = StoppedBeforeCommitStep(
                step, [&] { return first->BuildLogDatabase(); }, &child, &status);
            ASSERT_GT(child, 0);
            if (!stopped) {  // past the last step
                EXPECT_EQ(0, WEXITSTATUS(status));
                break;
            }
            const auto during = RegularFiles(m_dir.path());
            auto second = Job();
            second->m_profile.logs[kWaveLog].rec_n = c.earlierWaves;
            second->m_lockWaitMs = 100;
            const int rc = second->BuildLogDatabase();
            const auto after = RegularFiles(m_dir.path());
            kill(child, SIGCONT);
            ASSERT_EQ(child, waitpid(child, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(1, rc);
            EXPECT_EQ(kReadoutDatabaseFailed, second->m_resultCode);
            EXPECT_TRUE(second->m_resultText.StartsWith(wxS("Базу данных ") +
                                                        wxString::FromUTF8(m_db) +
                                                        wxS(" строит другое чтение данных")))
                << second->m_resultText;
            EXPECT_TRUE(during == after) << "the second read-out changed the folder";
            EXPECT_EQ(c.firstWaves, waves().size());
            for (uint32_t k = 0; k < c.firstWaves; ++k)
                EXPECT_EQ(0u,
                          qeltest::ReadFile(m_dir.file("dump_wave_" + std::to_string(k) + ".csv"))
                              .rfind("U1;I1;U2;I2;U3;I3;", 0));
            EXPECT_EQ(std::vector<std::string>{"ok"},
                      qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
            ExpectSimulatorLogs(m_db);
            ExpectNoLeftovers();
        }
        EXPECT_GT(step, 5) << "the commit had fewer steps than a set of three names";
    }
}

// A disk that fails one call of the commit (EIO at each change of a name and each removal)
// while another program writes into a table of its own in the database every few milliseconds
// from the build's first log on (once the earlier database is held: one open at the build's
// start refuses it), also with each step of the commit slowed, so that the writer meets every
// state of it: the build ends with 19 and the earlier database, or with 0 and the new one (an
// earlier file or the record it could not remove told, and removed by the next build); the
// database at the name passes its check and holds every row the writer saw committed.
TEST_F(ReadoutCommitDemoTest, AFailedCallOfTheCommitBesideAWriterLosesNothing) {
    const struct Case {
        const char* name;
        FileOp op;
        const char* slowMs;  // each step's wait, or null
    } cases[] = {
        {"a change of a name", FileOp::Rename, nullptr},
        {"a removal", FileOp::Remove, nullptr},
        {"a change of a name, each step slowed", FileOp::Rename, "30"},
    };
    for (const Case& c : cases) {
        qeltest::ScopedEnv slow("QEL_SLOW_COMMIT_STEP_MS", c.slowMs);
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << c.name << ", call " << n);
            for (const std::string& f : qeltest::FileNames(m_dir.path()))
                if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
            qeltest::SqlExec(m_db, std::string("PRAGMA journal_mode = WAL;") + kOtherTable);
            for (int k = 0; k < 3; ++k) qeltest::WriteFile(Wave(k), "earlier");
            BusyWriter writer(m_db);
            m_sink.onReport = [&](int code, const wxString& text) {
                if (code == kProgressText1 && text == wxS("Идет обработка Журнала №1")) writer.Go();
            };
            auto job = Job();
            FailFileOp(c.op, n, EIO);
            const int rc = job->BuildLogDatabase();
            const bool hit = FileOpCount(c.op) >= n;
            ClearFileFaults();
            m_sink.onReport = nullptr;
            std::vector<std::string> rows = {"a", "b"};
            for (const std::string& note : writer.Stop()) rows.push_back(note);
            EXPECT_EQ(std::vector<std::string>{"ok"},
                      qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
            EXPECT_EQ(rows, qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
            if (!hit) {
                EXPECT_EQ(0, rc) << job->m_resultText;
                EXPECT_EQ(wxS("Построение базы данных успешно завершено!"), job->m_resultText);
                ExpectNoLeftovers();
                break;
            }
            if (rc == 0) {
                EXPECT_TRUE(job->m_resultText.Contains(wxS(" не удалось удалить (") +
                                                       wxSysErrorMsgStr(EIO)))
                    << job->m_resultText;
                ExpectSimulatorLogs(m_db);
            } else {
                EXPECT_EQ(kReadoutDatabaseFailed, job->m_resultCode);
                EXPECT_TRUE(job->m_resultText.Contains(wxSysErrorMsgStr(EIO))) << job->m_resultText;
                EXPECT_TRUE(qeltest::SqlRows(m_db,
                                             "SELECT name FROM sqlite_master WHERE name = "
                                             "'QelParams'")
                                .empty());
                for (int k = 0; k < 3; ++k) EXPECT_EQ("earlier", qeltest::ReadFile(Wave(k)));
            }
            auto next = Job();
            EXPECT_EQ(0, next->BuildLogDatabase()) << next->m_resultText;
            EXPECT_EQ(rows, qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
            ExpectNoLeftovers();
        }
    }
}

// The rename of the set's record to its name fails (a disk that fails one rename): the
// build ends with 19 naming the record and the system's reason for that rename, and nothing of
// the set is left.
TEST_F(ReadoutBuildDemoTest, AFailedRenameOfTheRecordTellsItsOwnReason) {
    {
        auto earlier = Job();
        ASSERT_EQ(0, earlier->BuildLogDatabase()) << earlier->m_resultText;
    }
    const auto before = RegularFiles(m_dir.path());
    auto job = Job();
    int rc = 0;
    {
        FailRenameTo fail("/dump.db.set", EIO);
        rc = job->BuildLogDatabase();
        EXPECT_EQ(1, fail.count());
    }
    EXPECT_EQ(1, rc);
    EXPECT_EQ(kReadoutDatabaseFailed, job->m_resultCode);
    EXPECT_TRUE(job->m_resultText.EndsWith(" (" + wxString::FromUTF8(OwnFolder()) +
                                           "/dump.db.set: " + wxSysErrorMsgStr(EIO) + ")"))
        << job->m_resultText;
    EXPECT_TRUE(before == RegularFiles(m_dir.path())) << "the earlier set changed";
    ExpectNoLeftovers();
}

// The new read-out has fewer waveform records than the earlier one of its name: the earlier
// device's waveform files beyond them go with the commit; files the build never writes stay.
TEST_F(ReadoutBuildDemoTest, ANewSetReplacesTheEarlierSetWhole) {
    qeltest::SqlExec(m_db, kOtherTable);
    for (int k = 0; k < 4; ++k)
        qeltest::WriteFile(m_dir.file("dump_wave_" + std::to_string(k) + ".csv"), "earlier");
    const std::vector<std::string> others = {"dump_wave_02.csv", "dump_wave_x.csv",
                                             "dump_wave_2.csv.bak", "other_wave_3.csv"};
    for (const std::string& f : others) qeltest::WriteFile(m_dir.file(f), "other");
    auto job = Job();
    ASSERT_EQ(0, job->BuildLogDatabase()) << job->m_resultText;
    ExpectSimulatorLogs(m_db);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}),
              qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(0u, qeltest::ReadFile(m_dir.file("dump_wave_" + std::to_string(k) + ".csv"))
                          .rfind("U1;I1;U2;I2;U3;I3;", 0));
    for (const std::string& f : others) EXPECT_EQ("other", qeltest::ReadFile(m_dir.file(f))) << f;
    std::vector<std::string> want = {"dump.bin", "dump.db", "dump_wave_0.csv", "dump_wave_1.csv"};
    want.insert(want.end(), others.begin(), others.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, qeltest::FileNames(m_dir.path()));
}

}  // namespace

// A FIFO, a folder or a symbolic link at a name the build would open or write (the earlier
// database, its journal or WAL, a waveform file, the dump): the build ends by itself, refuses
// with the code of that file and a message naming it, leaves the thing where it is, and every
// file byte for byte (a link's target too).
TEST_F(ReadoutBuildDemoTest, ANameThatIsNotARegularFileIsLeftWhereItIs) {
    enum Kind { kFifo, kFolder, kLink };
    const struct Case {
        const char* name;
        Kind kind;     // a link points at a regular file beside it, linked.NAME
        bool earlier;  // a sound earlier database beside it
        int code;
    } cases[] = {
        {"dump.db-journal", kFifo, true, kReadoutDatabaseFailed},
        {"dump.db-wal", kFifo, true, kReadoutDatabaseFailed},
        {"dump.db", kFifo, false, kReadoutDatabaseFailed},
        {"dump_wave_1.csv", kFolder, true, kReadoutDatabaseFailed},
        {"dump.bin", kFifo, true, kReadoutFileFailed},
        {"dump.db", kLink, false, kReadoutDatabaseFailed},
        {"dump.db-journal", kLink, true, kReadoutDatabaseFailed},
        {"dump.bin", kLink, true, kReadoutFileFailed},
    };
    const std::string bin = qeltest::ReadFile(m_bin);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
        for (const std::string& f : qeltest::FileNames(m_dir.path())) {
            const std::string path = m_dir.file(f);
            if (f != "dump.bin" && unlink(path.c_str()) != 0) rmdir(path.c_str());
        }
        if (c.earlier) qeltest::SqlExec(m_db, kOtherTable);
        const std::string odd = m_dir.file(c.name);
        const std::string target = m_dir.file(std::string("linked.") + c.name);
        if (odd == m_bin) unlink(m_bin.c_str());
        if (c.kind == kLink && odd == m_bin) qeltest::WriteFile(target, bin);
        if (c.kind == kLink && odd == m_db) qeltest::SqlExec(target, kOtherTable);
        if (c.kind == kLink && odd != m_bin && odd != m_db) qeltest::WriteFile(target, "");
        const int made = c.kind == kFolder ? mkdir(odd.c_str(), 0755)
                         : c.kind == kFifo ? mkfifo(odd.c_str(), 0644)
                                           : symlink(target.c_str(), odd.c_str());
        ASSERT_EQ(0, made) << std::strerror(errno);
        const auto before = RegularFiles(m_dir.path());
        auto job = Job();
        const ChildBuild got = BuildInChild(*job, 60000);
        ASSERT_TRUE(WIFEXITED(got.status) && WEXITSTATUS(got.status) == 0)
            << "the build did not end by itself: status " << got.status;
        EXPECT_EQ(1, got.rc) << got.text;
        EXPECT_EQ(c.code, got.code) << got.text;
        EXPECT_TRUE(got.text.Contains(wxString::FromUTF8(odd))) << got.text;
        EXPECT_TRUE(got.text.Contains(wxS("не обычный файл"))) << got.text;
        struct stat st;
        ASSERT_EQ(0, lstat(odd.c_str(), &st));
        EXPECT_TRUE(c.kind == kFolder ? S_ISDIR(st.st_mode)
                    : c.kind == kFifo ? S_ISFIFO(st.st_mode)
                                      : S_ISLNK(st.st_mode));
        EXPECT_TRUE(before == RegularFiles(m_dir.path())) << "a file changed";
        if (odd == m_bin) {
            unlink(m_bin.c_str());
            qeltest::WriteFile(m_bin, bin);
        }
    }
}

// A log database that the report and another program have added to: its marker tables with
// their index and counter, a view, a trigger, an FTS5 table, a STRICT and a WITHOUT ROWID table.
// The next build makes the logs and the parameter row anew and keeps all of the others as they
// were: the same schema rows on the same pages, the same rows, the same counters.
TEST_F(ReadoutBuildDemoTest, WhatAnotherProgramAddedStaysAsItWas) {
    ASSERT_EQ(0, Job()->BuildLogDatabase());
    qeltest::SqlExec(m_db, std::string(kOtherTable) +
                               "CREATE TABLE QelMarker10M (Base_id INTEGER PRIMARY KEY "
                               "AUTOINCREMENT, Date_QEL DATETIME);"
                               "CREATE INDEX QelMarker10MIndex ON QelMarker10M(Date_QEL);"
                               "INSERT INTO QelMarker10M (Date_QEL) VALUES ('2024-03-06 00:10:00'),"
                               " ('2024-03-06 00:20:00');"
                               "CREATE VIEW Rows0 AS SELECT count(*) AS n FROM QelLog0;"
                               "CREATE TABLE Changes (what TEXT);"
                               "CREATE TRIGGER Added AFTER INSERT ON Other BEGIN INSERT INTO "
                               "Changes VALUES (new.note); END;"
                               "INSERT INTO Other (note) VALUES ('c');"
                               "CREATE VIRTUAL TABLE Notes USING fts5(body);"
                               "INSERT INTO Notes VALUES ('phase loss at noon'), ('all well');"
                               "CREATE TABLE Strict (id INTEGER PRIMARY KEY, v REAL) STRICT;"
                               "INSERT INTO Strict VALUES (1, 2.5);"
                               "CREATE TABLE Keyed (k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID;"
                               "INSERT INTO Keyed VALUES ('a', x'00ff');");
    const auto schema = UserSchema(m_db);
    const auto rows = UserRows(m_db);
    const char* counters =
        "SELECT name, seq FROM sqlite_sequence WHERE name NOT LIKE 'QelLog%' "
        "AND name <> 'QelParams' ORDER BY name";
    const auto seq = qeltest::SqlRows(m_db, counters);
    ASSERT_GT(rows.size(), 10u);
    qeltest::SqlExec(m_db, "DELETE FROM QelLog0; DELETE FROM QelParams;");

    auto job = Job();
    ASSERT_EQ(0, job->BuildLogDatabase()) << job->m_resultText;
    EXPECT_EQ(wxS("Построение базы данных успешно завершено!"), job->m_resultText);
    EXPECT_EQ(schema, UserSchema(m_db));
    EXPECT_EQ(rows, UserRows(m_db));
    EXPECT_EQ(seq, qeltest::SqlRows(m_db, counters));
    ExpectSimulatorLogs(m_db);
    EXPECT_EQ(std::vector<std::string>{"1"},
              qeltest::SqlRows(m_db, "SELECT count(*) FROM QelParams"));
    EXPECT_EQ(std::vector<std::string>{"ok"}, qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
    EXPECT_EQ(std::vector<std::string>{"phase loss at noon"},
              qeltest::SqlRows(m_db, "SELECT body FROM Notes WHERE Notes MATCH 'loss'"));
    EXPECT_EQ(std::vector<std::string>{"delete"}, qeltest::SqlRows(m_db, "PRAGMA journal_mode"));
    ExpectNoLeftovers();
}

// A file system that refuses the lock of a name for another reason than another holder
// (EINVAL: no such locks there; ENOLCK: the system's lock table full): two whole read-outs of
// one name, each in a process of its own and started a second apart, are both refused before
// they touch a file of the name, each naming the lock file and the system's reason once; the
// earlier set stays as it was.
TEST_F(ReadoutCommitTest, ALockThatCannotBeTakenRefusesEveryReadOutOfTheName) {
    qeltest::SqlExec(m_db, kOtherTable);
    const auto before = RegularFiles(m_dir.path());
    const DeviceRecord record = MakeRecord();
    const wxString lock = wxString::FromUTF8(OwnFolder() + "/" + kReadoutLockName);
    for (const int err : {EINVAL, ENOLCK}) {
        SCOPED_TRACE(testing::Message() << "errno " << err);
        // Each on a connection of its own.
        const auto readOut = [&](ChildBuild& out) {
            FailEveryFileOp(FileOp::Lock, err);
            if (m_link.Connect(record) != 0) return;
            ReadoutJob job(&m_link, wxString::FromUTF8(m_bin), nullptr);
            Told(job, job.ReadOut(), out);
        };
        ChildRun first(readOut);
        sleep(1);
        ChildRun second(readOut);
        for (ChildRun* run : {&first, &second}) {
            const ChildBuild got = run->Finish();
            ASSERT_TRUE(WIFEXITED(got.status) && WEXITSTATUS(got.status) == 0) << got.status;
            EXPECT_EQ(1, got.rc) << got.text;
            EXPECT_EQ(kReadoutFileFailed, got.code) << got.text;
            EXPECT_EQ(1, Occurrences(got.text, lock + ": " + wxSysErrorMsgStr(err))) << got.text;
            EXPECT_EQ(1, Occurrences(got.text, wxSysErrorMsgStr(err))) << got.text;
        }
        EXPECT_TRUE(before == RegularFiles(m_dir.path())) << "the earlier set changed";
    }
    EXPECT_EQ(std::vector<std::string>{"ok"}, qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}),
              qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
}

// A symbolic link at the database's or the dump's name (to a regular file beside it), there
// before the read-out or put there during its build, the dump kept or not: the read-out is
// refused with the code of its stage and a message naming the link, which stays as it was, and
// every file is byte for byte as it was (the link's target too).
TEST_F(ReadoutCommitTest, ASymbolicLinkAtANameOfTheSetIsRefusedAndLeft) {
    const wxString notRegular = wxS("не обычный файл");
    // The earlier database the build holds, replaced: that is what is told.
    const wxString replaced = wxS("заменена другой программой");
    const struct Case {
        const char* name;
        bool during;
        bool keepDump;
        int code;
        const wxString& why;
    } cases[] = {
        {"dump.db", false, true, kReadoutDatabaseFailed, notRegular},
        {"dump.db", false, false, kReadoutDatabaseFailed, notRegular},
        {"dump.bin", false, true, kReadoutFileFailed, notRegular},
        {"dump.bin", false, false, kReadoutFileFailed, notRegular},
        {"dump.db", true, true, kReadoutDatabaseFailed, replaced},
        {"dump.db", true, false, kReadoutDatabaseFailed, replaced},
        {"dump.bin", true, true, kReadoutDatabaseFailed, notRegular},
        {"dump.bin", true, false, kReadoutDatabaseFailed, notRegular},
    };
    // The work folder's regular files (the program's own are in flux during the build).
    const auto workFiles = [&] {
        auto files = RegularFiles(m_dir.path());
        for (auto it = files.begin(); it != files.end();)
            it = it->first.find('/') == std::string::npos ? std::next(it) : files.erase(it);
        return files;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) +
                     (c.during ? ", put there in the build" : ", there before") +
                     (c.keepDump ? "" : ", the dump not kept"));
        for (const std::string& f : qeltest::FileNames(m_dir.path())) unlink(m_dir.file(f).c_str());
        qeltest::SqlExec(m_db, kOtherTable);
        qeltest::WriteFile(m_bin, "an earlier dump");
        const std::string odd = m_dir.file(c.name);
        const std::string target = m_dir.file(std::string("linked.") + c.name);
        if (odd == m_db)
            qeltest::SqlExec(target, kOtherTable);
        else
            qeltest::WriteFile(target, "a linked dump");
        const auto link = [&] {
            return unlink(odd.c_str()) == 0 && symlink(target.c_str(), odd.c_str()) == 0;
        };
        std::map<std::string, std::string> before;
        bool linked = false;
        if (!c.during) {
            ASSERT_TRUE(link()) << std::strerror(errno);
            before = workFiles();
        }
        m_sink.onReport = [&](int code, const wxString& text) {
            if (!c.during || linked || code != kProgressText1 ||
                text != wxS("Идет обработка Журнала №1"))
                return;
            linked = link();
            before = workFiles();
        };
        ReadoutJob job(&m_link, wxString::FromUTF8(m_bin), &m_sink);
        const int rc = job.ReadOut(c.keepDump);
        m_sink.onReport = nullptr;
        if (c.during) {
            ASSERT_TRUE(linked) << "no link was put there: " << job.m_resultText;
        }
        EXPECT_EQ(1, rc) << job.m_resultText;
        EXPECT_EQ(c.code, job.m_resultCode) << job.m_resultText;
        EXPECT_TRUE(job.m_resultText.Contains(wxString::FromUTF8(odd))) << job.m_resultText;
        EXPECT_TRUE(job.m_resultText.Contains(c.why)) << job.m_resultText;
        char to[4096];
        const ssize_t n = readlink(odd.c_str(), to, sizeof to);
        EXPECT_EQ(target, std::string(to, n > 0 ? size_t(n) : 0));
        EXPECT_TRUE(before == workFiles()) << "a file changed";
        EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles());
    }
}

namespace {

// A write transaction too large for its cache, so that its pages go into the file before it
// ends: a writer killed inside it leaves a hot journal.
std::string SpillingTransaction(const std::string& table) {
    return "PRAGMA cache_size = 2; BEGIN; CREATE TABLE " + table +
           " (x); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000) "
           "INSERT INTO " +
           table +
           " SELECT hex(randomblob(200)) FROM c; INSERT INTO Other (note) VALUES ('killed'); "
           "UPDATE Other SET note = 'changed';";
}

// Another program that runs sql on a connection of its own to db and is killed (SIGKILL) right
// after, inside its transaction: what SQLite told it ("" when every statement ran).
std::string KilledInTransaction(const std::string& db, const std::string& sql) {
    int out[2];
    if (pipe(out) != 0) return std::strerror(errno);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        sqlite3* h = nullptr;
        char* err = nullptr;
        std::string said;
        if (sqlite3_open(db.c_str(), &h) != SQLITE_OK ||
            sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
            said = err ? err : sqlite3_errmsg(h);
        said += '\n';
        (void)!write(out[1], said.data(), said.size());
        raise(SIGKILL);
    }
    close(out[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; pid > 0 && (n = read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, size_t(n));
    close(out[0]);
    if (pid < 0) return std::strerror(errno);
    waitpid(pid, nullptr, 0);
    if (said.empty()) return "no answer";
    said.pop_back();
    return said;
}

}  // namespace

// An earlier database with a hot journal (its writer killed inside a transaction that went
// into the file), and a build stopped (SIGSTOP) before each step of its commit while another
// program begins a large write transaction on the database at the name and is killed inside
// it: that program finds the file locked, and once the build has ended the database at the
// name passes its check, holds nothing of either transaction and holds the build's tables.
TEST_F(ReadoutCommitDemoTest, NeitherKilledWriterLeavesATraceInTheDatabase) {
    for (int step = 1;; ++step) {
        SCOPED_TRACE("stopped before step " + std::to_string(step));
        MakeEarlierSet();
        ASSERT_EQ("", KilledInTransaction(m_db, SpillingTransaction("FirstKilled")));
        ASSERT_TRUE(qeltest::FileExists(m_db + "-journal"));
        auto job = Job();
        pid_t child = 0;
        int status = 0;
        const bool stopped = StoppedBeforeCommitStep(
            step, [&] { return job->BuildLogDatabase(); }, &child, &status);
        ASSERT_GT(child, 0);
        if (stopped) {
            // The hot journal was played back and went before the file was held: no journal
            // stands at the name for whichever database takes it.
            const bool journal = qeltest::FileExists(m_db + "-journal");
            const std::string said = KilledInTransaction(m_db, SpillingTransaction("SecondKilled"));
            kill(child, SIGCONT);
            ASSERT_EQ(child, waitpid(child, &status, 0));
            EXPECT_NE(std::string::npos, said.find("database is locked")) << said;
            EXPECT_FALSE(journal);
        }
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(0, WEXITSTATUS(status));
        ExpectTheNewSet();
        EXPECT_TRUE(
            qeltest::SqlRows(m_db, "SELECT name FROM sqlite_master WHERE name LIKE '%Killed'")
                .empty());
        if (!stopped) {
            EXPECT_GT(step, 5) << "the commit had fewer steps than a set of three names";
            break;
        }
    }
}

// A build killed (SIGKILL) before each step after its database's exchange; then the user
// changes a waveform file in place and another program is killed inside a write transaction
// on the database at the name (a hot journal). The next build's cleaning finishes the killed
// set (its database is the file at the name), and that build ends with its own set whole,
// nothing of the killed transaction in its database. A waveform file changed before it was
// replaced is the user's, whatever its number: it stays at its name for the next build to
// replace, the killed set's new one kept aside in the program's folder.
TEST_F(ReadoutCommitDemoTest, AKillAfterTheDatabasesExchangeIsFinishedWhateverCameAfter) {
    for (int step = 3;; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        MakeEarlierSet();
        struct stat earlier;
        ASSERT_EQ(0, stat(m_db.c_str(), &earlier));
        auto job = Job();
        const ChildBuild killed = BuildInChild(*job, 120000, [step] {
            setenv("QEL_KILL_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
        });
        if (WIFEXITED(killed.status)) {  // past the last step
            EXPECT_EQ(0, killed.rc) << killed.text;
            EXPECT_GT(step, 5) << "the commit had fewer steps than a set of three names";
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL)
            << killed.status << " " << killed.text;
        {
            std::FILE* f = std::fopen(Wave(0).c_str(), "a");
            ASSERT_NE(nullptr, f);
            std::fputs("a user's note\n", f);
            std::fclose(f);
        }
        ASSERT_EQ("", KilledInTransaction(m_db, SpillingTransaction("Killed")));
        ASSERT_TRUE(qeltest::FileExists(m_db + "-journal"));
        // Before step 3 waveform file 0 is the earlier one.
        EXPECT_EQ(step == 3
                      ? "db new, wave 0 none, wave 1 new, wave 2 none, dump.db.wave_0.kept left"
                      : "new",
                  SetLeftForTheNext(earlier.st_ino));
        if (step == 3) unlink((m_dir.file(kReadoutFolderName) + "/dump.db.wave_0.kept").c_str());
        ExpectTheNewSet();
        EXPECT_TRUE(
            qeltest::SqlRows(m_db, "SELECT name FROM sqlite_master WHERE name = 'Killed'").empty());
    }
}

// A file system that knows neither exchanges nor links nor RENAME_NOREPLACE (FAT and exFAT
// through FUSE): a build over an earlier set ends with 0 and its set whole; killed (SIGKILL)
// before each step of its commit (also in the instant a name holds no file), it leaves one
// whole set to the next build, which ends with 0 and its own set whole.
TEST_F(ReadoutCommitDemoTest, WithoutExchangesOrLinksOneSetIsWholeAfterAKill) {
    const auto refuse = [] {
        FailEveryFileOp(FileOp::Exchange, EINVAL);
        FailEveryFileOp(FileOp::Link, EPERM);
        FailEveryFileOp(FileOp::NoReplace, EINVAL);
    };
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        MakeEarlierSet();
        struct stat earlier;
        ASSERT_EQ(0, stat(m_db.c_str(), &earlier));
        auto job = Job();
        const ChildBuild killed = BuildInChild(*job, 120000, [&] {
            refuse();
            setenv("QEL_KILL_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
        });
        if (WIFEXITED(killed.status)) {  // past the last step
            EXPECT_EQ(0, killed.rc) << killed.text;
            ExpectTheNewSet();
            // Each replaced name moved aside and then in: more steps than with exchanges.
            EXPECT_GT(step, 8);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL)
            << killed.status << " " << killed.text;
        const std::string left = SetLeftForTheNext(earlier.st_ino, refuse);
        EXPECT_TRUE(left == "earlier" || left == "new") << left;
        ExpectTheNewSet();
    }
}

// A call of the commit that fails (EIO, ENOSPC) at each change of a name, exchange, link,
// removal, file's sync and folder's sync: the result text names the file of that call and the
// system's reason once; the build ends with 0 and its set, or with 19 and the earlier set, and
// the next build ends with its set whole.
TEST_F(ReadoutCommitDemoTest, EachFailedCallOfTheCommitNamesItsFileAndItsReasonOnce) {
    const struct Case {
        const char* name;
        FileOp op;
        bool noExchanges;  // links are made only where exchanges are refused
    } cases[] = {
        {"a change of a name", FileOp::Rename, false},
        {"an exchange", FileOp::Exchange, false},
        {"a link", FileOp::Link, true},
        {"a removal", FileOp::Remove, false},
        {"a file's sync", FileOp::Sync, false},
        {"a folder's sync", FileOp::SyncFolder, false},
    };
    // Every file a call of the build is on.
    std::vector<wxString> files = {wxString::FromUTF8(m_db), wxString::FromUTF8(m_dir.path()),
                                   wxString::FromUTF8(OwnFolder())};
    for (int k = 0; k < 3; ++k) files.push_back(wxString::FromUTF8(Wave(k)));
    for (const char* own : {"db.new", "db.old", "wave_0.new", "wave_0.old", "wave_1.new",
                            "wave_1.old", "wave_2.old", "set", "set.new"})
        files.push_back(wxString::FromUTF8(OwnFolder() + "/dump.db." + own));
    for (const Case& c : cases) {
        for (const int err : {EIO, ENOSPC}) {
            for (int n = 1;; ++n) {
                SCOPED_TRACE(testing::Message() << c.name << ", errno " << err << ", call " << n);
                MakeEarlierSet();
                auto job = Job();
                if (c.noExchanges) FailEveryFileOp(FileOp::Exchange, EINVAL);
                FailFileOp(c.op, n, err);
                const int rc = job->BuildLogDatabase();
                const bool hit = FileOpCount(c.op) >= n;
                ClearFileFaults();
                const wxString& text = job->m_resultText;
                if (!hit) {
                    EXPECT_EQ(0, rc) << text;
                    ExpectTheNewSet();
                    EXPECT_GT(n, 1) << "no such call";
                    break;
                }
                const wxString reason = wxSysErrorMsgStr(err);
                EXPECT_EQ(1, Occurrences(text, reason)) << text;
                // The reason follows its file's name, on the line that tells it: inside the
                // commit's message the file of the call, before the commit (a file's last
                // write) the final name.
                wxString line;
                for (const wxString& l : wxSplit(text, '\n'))
                    if (l.Contains(reason)) line = l.Left(l.Find(reason));
                const bool inCommit = text.StartsWith(wxS("Ошибка записи файла базы данных: "));
                bool named = false;
                for (const wxString& f : files)
                    for (const wxString& between :
                         {wxString(": "), wxString(wxS(" не удалось удалить (")),
                          wxString(wxS(" не удалось записать на диск (")),
                          wxString(inCommit ? ": " : " (")})
                        named = named || line.EndsWith(f + between);
                EXPECT_TRUE(named) << text;
                EXPECT_FALSE(SaysALibraryMessageTwice(text)) << text;
                if (rc == 0) {
                    EXPECT_EQ(std::vector<std::string>{"ok"},
                              qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
                    EXPECT_FALSE(qeltest::FileExists(Wave(2)));
                } else {
                    ExpectTheEarlierSet();
                    EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles());
                }
                auto next = Job();
                EXPECT_EQ(0, next->BuildLogDatabase()) << next->m_resultText;
                ExpectTheNewSet();
            }
        }
    }
}

// How a file system changes names: each refusal as the real ones give it (NTFS through its
// FUSE driver: no exchange; exFAT and FAT through FUSE: none of the three).
struct NameWays {
    const char* name;
    bool exchange, link, noReplace;
    void Plan() const {
        if (!exchange) FailEveryFileOp(FileOp::Exchange, EINVAL);
        if (!link) FailEveryFileOp(FileOp::Link, EPERM);
        if (!noReplace) FailEveryFileOp(FileOp::NoReplace, EINVAL);
    }
};
const NameWays kNameWays[] = {{"exchanges", true, true, true},
                              {"links, no exchange", false, true, true},
                              {"neither exchange nor link", false, false, true},
                              {"neither, nor RENAME_NOREPLACE", false, false, false}};

// A build in a child, stopped before its commit's step `step` (ways planned there first); at the
// stop atStop runs here and the build goes on. Its result, and whether it stopped.
ChildBuild BuildStoppedAt(ReadoutJob& job, const NameWays& ways, int step,
                          const std::function<void()>& atStop, bool* stopped) {
    int fds[2];
    ChildBuild out;
    *stopped = false;
    if (pipe(fds) != 0) return out;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        ways.Plan();
        setenv("QEL_STOP_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
        const int rc = job.BuildLogDatabase();
        ChildBuild told;
        Told(job, rc, told);
        qeltest::WriteAllTo(fds[1], told.Message());
        _exit(0);
    }
    close(fds[1]);
    int status = 0;
    bool reaped = false;
    if (child > 0 && waitpid(child, &status, WUNTRACED) == child) {
        *stopped = WIFSTOPPED(status);
        reaped = !*stopped;
    }
    if (*stopped) {
        atStop();
        kill(child, SIGCONT);
    }
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(fds[0]);
    if (!reaped) waitpid(child, &status, 0);
    out.status = status;
    out.Take(got);
    return out;
}

// Another program makes a database of its own (SQLite's open creates the file).
void AnotherProgramsDatabase(const std::string& path) {
    qeltest::SqlExec(path, "CREATE TABLE Theirs (x); INSERT INTO Theirs VALUES ('theirs');");
}

// An editor's save: a new file written beside, then renamed over the name.
void EditorSaves(const std::string& path, const std::string& text) {
    qeltest::WriteFile(path + ".saving", text);
    ASSERT_EQ(0, rename((path + ".saving").c_str(), path.c_str()));
}

// Another program's file comes to a name of the set while the read-out commits, on each way a
// file system changes names: a database made at the name of a first read-out after the record,
// a waveform file saved at a name that had none, one saved at a name the read-out retires. The
// read-out fails and says which file, that file stays as it was, every other name is as before
// the read-out, and the next read-out of the name ends with 0.
TEST_F(ReadoutCommitDemoTest, AnotherProgramsFileAtANameOfTheSetIsKept) {
    const struct Case {
        const char* name;
        bool earlierSet;
        int stopAt;  // on a first read-out: 2 the database's move in, 3 the first waveform file's
        std::function<void()> act;
        std::string file;  // the other program's
    } cases[] = {
        {"a database made at a first read-out's name", false, 2,
         [this] { AnotherProgramsDatabase(m_db); }, "dump.db"},
        {"a waveform file saved at a name that had none", false, 3,
         [this] { EditorSaves(Wave(0), "the user's"); }, "dump_wave_0.csv"},
        {"a file saved at a waveform name the read-out retires", true, 2,
         [this] { EditorSaves(Wave(2), "the user's"); }, "dump_wave_2.csv"},
    };
    for (const Case& c : cases) {
        for (const NameWays& ways : kNameWays) {
            SCOPED_TRACE(std::string(c.name) + ", " + ways.name);
            for (const std::string& f : qeltest::FileNames(m_dir.path()))
                if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
            if (c.earlierSet) MakeEarlierSet();
            auto job = Job();
            bool stopped = false;
            const ChildBuild got = BuildStoppedAt(*job, ways, c.stopAt, c.act, &stopped);
            ASSERT_TRUE(stopped);
            EXPECT_EQ(1, got.rc) << got.text;
            EXPECT_EQ(kReadoutDatabaseFailed, got.code);
            EXPECT_EQ(1, Occurrences(got.text, wxString::FromUTF8(m_dir.file(c.file)) +
                                                   wxS(": на этом месте файл другой программы")))
                << got.text;
            if (c.file == "dump.db") {
                EXPECT_EQ(std::vector<std::string>{"theirs"},
                          qeltest::SqlRows(m_db, "SELECT x FROM Theirs"));
            } else {
                EXPECT_EQ("the user's", qeltest::ReadFile(m_dir.file(c.file)));
            }
            if (c.earlierSet) {
                EXPECT_EQ((std::vector<std::string>{"a", "b"}),
                          qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
                for (int k = 0; k < 2; ++k)
                    EXPECT_EQ("earlier " + std::to_string(k), qeltest::ReadFile(Wave(k)));
            } else {
                std::vector<std::string> want = {"dump.bin", c.file};
                std::sort(want.begin(), want.end());
                EXPECT_EQ(want, qeltest::FileNames(m_dir.path()));
            }
            EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles());
            auto next = Job();
            EXPECT_EQ(0, next->BuildLogDatabase()) << next->m_resultText;
            EXPECT_EQ(std::vector<std::string>{"ok"},
                      qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
        }
    }
}

// Without exchanges and links, the database's name holds no file between the earlier one's
// move aside and the new one's move in. Another program that opens it then makes a file there:
// the read-out fails, naming where the earlier database is kept; every later read-out, of
// this name or another, keeps it there and says so, the read-out of the name in one line that
// also names the file in its place; once the user has taken the files out of the program's
// folder and moved that file, the next read-out ends with 0.
TEST_F(ReadoutCommitDemoTest, AFileMadeInTheInstantWithoutADatabaseKeepsTheEarlierInSight) {
    // Another program's database, which a read-out carries, and a file that is none, which
    // stands in the way of any read-out of the name until the user moves it.
    const struct Theirs {
        const char* name;
        bool database;
    } kinds[] = {{"another program's database", true}, {"another program's file", false}};
    for (const NameWays& ways : kNameWays) {
        if (ways.exchange || ways.link) continue;
        for (const Theirs& theirs : kinds) {
            SCOPED_TRACE(std::string(ways.name) + ", " + theirs.name);
            MakeEarlierSet();
            const std::string held = OwnFolder() + "/dump.db.db.old";
            auto job = Job();
            bool stopped = false;
            // 1 the record, 2 the earlier database aside, 3 the new one in.
            const ChildBuild got = BuildStoppedAt(
                *job, ways, 3,
                [&] {
                    if (theirs.database)
                        AnotherProgramsDatabase(m_db);
                    else
                        qeltest::WriteFile(m_db, "their notes");
                },
                &stopped);
            ASSERT_TRUE(stopped);
            EXPECT_EQ(1, got.rc) << got.text;
            EXPECT_EQ(1, Occurrences(got.text, wxString::FromUTF8(held))) << got.text;
            if (theirs.database)
                EXPECT_EQ(std::vector<std::string>{"theirs"},
                          qeltest::SqlRows(m_db, "SELECT x FROM Theirs"));
            else
                EXPECT_EQ("their notes", qeltest::ReadFile(m_db));
            EXPECT_EQ((std::vector<std::string>{"a", "b"}),
                      qeltest::SqlRows(held, "SELECT note FROM Other ORDER BY id"));
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ("earlier " + std::to_string(k), qeltest::ReadFile(Wave(k)));

            // A read-out of another name leaves it and tells it; one of this name refuses,
            // naming the earlier database kept and the file in its place.
            const std::string otherBin = m_dir.file("other.bin");
            qeltest::WriteFile(otherBin, qeltest::ReadFile(m_bin));
            {
                ReadoutJob other(&m_link, wxString::FromUTF8(otherBin), &m_sink);
                other.m_profile = m_profile;
                EXPECT_EQ(0, other.BuildLogDatabase()) << other.m_resultText;
                EXPECT_EQ(1, Occurrences(other.m_resultText, wxString::FromUTF8(held)))
                    << other.m_resultText;
            }
            EXPECT_TRUE(qeltest::FileExists(held));
            auto refused = Job();
            EXPECT_EQ(1, refused->BuildLogDatabase());
            const wxString text = refused->m_resultText;
            EXPECT_EQ(wxNOT_FOUND, text.Find('\n')) << text;
            EXPECT_EQ(1, Occurrences(text, wxS("прежняя база данных ") + wxString::FromUTF8(m_db) +
                                               wxS(" сохранена как ") + wxString::FromUTF8(held)))
                << text;
            EXPECT_EQ(1, Occurrences(text, wxS("заберите файлы из папки ") +
                                               wxString::FromUTF8(OwnFolder()) +
                                               wxS(" и перенесите в другое место ") +
                                               wxString::FromUTF8(m_db) + ","))
                << text;
            EXPECT_TRUE(qeltest::FileExists(held));

            // The user does so: the name reads out again.
            const std::string rescued = m_dir.file("rescued.db"), moved = m_dir.file("moved");
            ASSERT_EQ(0, rename(held.c_str(), rescued.c_str()));
            ASSERT_EQ(0, rename(m_db.c_str(), moved.c_str()));
            auto again = Job();
            EXPECT_EQ(0, again->BuildLogDatabase()) << again->m_resultText;
            EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, OwnFiles());
            EXPECT_EQ((std::vector<std::string>{"a", "b"}),
                      qeltest::SqlRows(rescued, "SELECT note FROM Other ORDER BY id"));
            for (const std::string& f : qeltest::FileNames(m_dir.path()))
                if (f.rfind("other", 0) == 0 || f == "rescued.db" || f == "moved")
                    wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
        }
    }
}

// A kill past the database's exchange, then the user moves the new database away: a read-out of
// another name gives the name its earlier database back, with the earlier set, and a read-out of
// the name ends with 0 and its set whole.
TEST_F(ReadoutCommitDemoTest, ADatabaseMovedAwayAfterAKillGetsTheEarlierOneBack) {
    for (const NameWays& ways : kNameWays) {
        SCOPED_TRACE(ways.name);
        MakeEarlierSet();
        // Past the database's change of name: with exchanges step 3, else step 4.
        const int step = ways.exchange ? 3 : 4;
        auto job = Job();
        const ChildBuild killed = BuildInChild(*job, 120000, [&] {
            ways.Plan();
            setenv("QEL_KILL_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
        });
        ASSERT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL)
            << killed.status << " " << killed.text;
        ASSERT_EQ(std::vector<std::string>{"1"},
                  qeltest::SqlRows(m_db, "SELECT count(*) FROM QelParams"));
        const std::string away = m_dir.file("moved away.db");
        ASSERT_EQ(0, rename(m_db.c_str(), away.c_str()));

        const std::string otherBin = m_dir.file("other.bin");
        qeltest::WriteFile(otherBin, qeltest::ReadFile(m_bin));
        {
            ReadoutJob other(&m_link, wxString::FromUTF8(otherBin), &m_sink);
            other.m_profile = m_profile;
            EXPECT_EQ(0, other.BuildLogDatabase()) << other.m_resultText;
        }
        ExpectTheEarlierSet();
        auto next = Job();
        EXPECT_EQ(0, next->BuildLogDatabase()) << next->m_resultText;
        for (const std::string& f : qeltest::FileNames(m_dir.path()))
            if (f.rfind("other", 0) == 0 || f == "moved away.db")
                wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
        ExpectTheNewSet();
    }
}

// A failure inside SQLite at each step of a build that opens or writes a database: the earlier
// database's open (the build's own look, SQLite's) and hold, the build's connection (opened not
// at all or only read-only, its journal, the copy of the earlier database), an insert (its
// journal, its writes), the new database's hold and the earlier database's checkpoint; a disk
// that fails the open of a file (EIO), the removal or the sync of the build's journal (EIO, or
// ENOSPC: a full disk), or one that really fills (a small file system of the test's own). The build
// ends with 19 and one message: the database by the name the user knows, SQLite's text and the
// system's reason in its brackets, each once; the earlier database keeps its rows, and nothing of
// the build is left.
TEST_F(ReadoutCommitTest, EachDatabaseFailureOfTheBuildTellsTheSystemsReason) {
    enum class Earlier { Plain, Wal, WalWithFrames };
    const struct Case {
        const char* name;
        Earlier earlier;
        const char* stage;       // the status text from which the fault comes; null: the start
        const char* ending;      // the file whose calls fail; null: the disk fills
        std::vector<int> which;  // which of its calls, from the stage on
        int code;                // SQLite's in the message; 0: the failed call is the build's own
        int err;
        Call call = Call::Open;
    } cases[] = {
        {"the build's look at the earlier database",
         Earlier::Plain,
         nullptr,
         "/dump.db",
         {1},
         0,
         EIO},
        {"SQLite's open of the earlier database",
         Earlier::Plain,
         nullptr,
         "/dump.db",
         {2, 3},
         SQLITE_CANTOPEN,
         EIO},
        // Without its WAL SQLite takes the file as read-only.
        {"the WAL of the earlier database",
         Earlier::Wal,
         nullptr,
         "/dump.db-wal",
         {1},
         SQLITE_READONLY,
         EIO},
        {"the build's connection",
         Earlier::Plain,
         nullptr,
         "/dump.db.db.new",
         {2, 3},
         SQLITE_CANTOPEN,
         EIO},
        {"the build's connection, opened read-only",
         Earlier::Plain,
         nullptr,
         "/dump.db.db.new",
         {2},
         SQLITE_READONLY,
         EIO},
        {"the build's journal",
         Earlier::Plain,
         nullptr,
         "/dump.db.db.new-journal",
         {1},
         SQLITE_CANTOPEN,
         EIO},
        {"the copy of the earlier database",
         Earlier::Plain,
         "Перенос таблиц из прежней базы данных...",
         nullptr,
         {},
         SQLITE_FULL,
         ENOSPC},
        {"an insert's journal",
         Earlier::Plain,
         "Идет обработка Журнала №1",
         "/dump.db.db.new-journal",
         {1},
         SQLITE_CANTOPEN,
         EIO},
        {"an insert",
         Earlier::Plain,
         "Идет обработка Журнала №1",
         nullptr,
         {},
         SQLITE_FULL,
         ENOSPC},
        {"the new database's hold",
         Earlier::Plain,
         "Идет обработка Журнала Волна",
         "/dump.db.db.new",
         {1, 2},
         SQLITE_CANTOPEN,
         EIO},
        {"the checkpoint of the earlier database",
         Earlier::WalWithFrames,
         "Идет обработка Журнала Волна",
         nullptr,
         {},
         SQLITE_FULL,
         ENOSPC},
        {"the removal of an insert's journal",
         Earlier::Plain,
         "Идет обработка Журнала №1",
         "/dump.db.db.new-journal",
         {1},
         SQLITE_IOERR,
         EIO,
         Call::Unlink},
        {"the sync of the build's journal",
         Earlier::Plain,
         nullptr,
         "/dump.db.db.new-journal",
         {1},
         SQLITE_IOERR,
         EIO,
         Call::Sync},
        {"the sync of an insert's journal on a full disk",
         Earlier::Plain,
         "Идет обработка Журнала №1",
         "/dump.db.db.new-journal",
         {1},
         SQLITE_IOERR,
         ENOSPC,
         Call::Sync},
    };
    // The read-out's folder on a disk that can fill; without one, beside the others.
    qeltest::SmallDisk disk(m_dir.file("disk"), 32 << 20);
    const std::string work = disk.ok() ? disk.path() + "/work" : m_dir.file("work");
    ASSERT_EQ(0, mkdir(work.c_str(), 0700)) << std::strerror(errno);
    qeltest::WriteFile(work + "/dump.bin", qeltest::ReadFile(m_bin));
    m_bin = work + "/dump.bin";
    m_db = work + "/dump.db";
    const std::string own = work + "/" + kReadoutFolderName;
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.ending && !disk.ok()) {
            skipped.push_back(c.name);
            continue;
        }
        for (const std::string& f : qeltest::FileNames(work))
            if (f != "dump.bin") wxRemoveFile(wxString::FromUTF8(work + "/" + f));
        const std::string wal = std::string("PRAGMA journal_mode = WAL;") + kOtherTable;
        qeltest::SqlExec(m_db, c.earlier == Earlier::Plain ? kOtherTable : wal);
        if (c.earlier == Earlier::WalWithFrames) {
            // Its writer killed before a checkpoint: the file grows when the WAL goes into it.
            qeltest::OtherProgram writer(
                m_db,
                "PRAGMA wal_autocheckpoint = 0; WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT "
                "i + 1 FROM c WHERE i < 300) INSERT INTO Other (note) SELECT hex(randomblob(1000)) "
                "FROM c;",
                true);
        }
        const auto rows = qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id");
        std::unique_ptr<FailCallsOf> fault;
        bool met = false;
        const auto strike = [&] {
            met = true;
            if (c.ending)
                fault = std::make_unique<FailCallsOf>(c.call, c.ending, c.err, c.which);
            else
                EXPECT_TRUE(disk.Fill()) << "the disk did not fill";
        };
        m_sink.onReport = [&](int code, const wxString& text) {
            if (!met && c.stage && code == kProgressText1 && text == wxString::FromUTF8(c.stage))
                strike();
        };
        if (!c.stage) strike();
        auto job = Job();
        const int rc = job->BuildLogDatabase();
        const int seen = fault ? fault->count() : 0;
        fault.reset();
        disk.Unfill();
        m_sink.onReport = nullptr;
        ASSERT_TRUE(met) << "the stage never came: " << job->m_resultText;
        if (c.ending) {
            EXPECT_GE(seen, *std::max_element(c.which.begin(), c.which.end()))
                << "the call came fewer times";
        }
        const wxString library = c.code ? wxString::Format("%d:", c.code) +
                                              wxString::FromUTF8(sqlite3_errstr(c.code)) + ": "
                                        : wxString();
        const wxString sentence = c.err == ENOSPC ? wxS("Нет места на диске для базы данных ")
                                                  : wxS("Ошибка базы данных ");
        EXPECT_EQ(1, rc);
        EXPECT_EQ(kReadoutDatabaseFailed, job->m_resultCode);
        EXPECT_EQ(Utf8(sentence + wxString::FromUTF8(m_db) + " (" + library +
                       wxSysErrorMsgStr(c.err) + ")"),
                  Utf8(job->m_resultText));
        EXPECT_EQ(std::vector<std::string>{"ok"}, qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
        EXPECT_EQ(rows, qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
        EXPECT_TRUE(
            qeltest::SqlRows(m_db, "SELECT name FROM sqlite_master WHERE name = 'QelParams'")
                .empty());
        EXPECT_EQ(std::vector<std::string>{kReadoutLockName}, qeltest::FileNames(own));
    }
    if (!skipped.empty()) {
        std::string names;
        for (const std::string& s : skipped) names += (names.empty() ? "" : ", ") + s;
        GTEST_SKIP() << "no disk that fills (" << disk.why() << "): not run: " << names;
    }
}

// A connection whose statement failed on a refused call (its journal's open, EBUSY) and that
// goes on: each later failure is told with a reason of its own statement, never that refusal:
// the database renamed away (SQLite's look at it, which no call of the layer's sees: ENOENT),
// SQL that does not compile and a constraint after a statement that ran (no system reason).
TEST(DefensiveDatabase, EachFailureIsToldWithTheReasonOfItsOwnStatement) {
    const struct Case {
        const char* name;
        bool moveAway;      // the database renamed away before the failing statement
        const char* setUp;  // a statement that runs before it
        const char* sql;    // the failing statement
        int code;           // SQLite's
        int err;            // the system's reason told
    } cases[] = {
        {"the database renamed away", true, nullptr, "CREATE TABLE t (x);", SQLITE_IOERR_FSTAT,
         ENOENT},
        {"SQL that does not compile", false, nullptr, "INSERT INTO missing VALUES (1);",
         SQLITE_ERROR, 0},
        {"a constraint", false, "CREATE TABLE c (x CHECK (x > 0));", "INSERT INTO c VALUES (0);",
         SQLITE_CONSTRAINT_CHECK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qeltest::TempDir dir;
        const std::string path = dir.file("x.db");
        wxSQLite3Database db;
        OpenDefensive(db, wxString::FromUTF8(path), WXSQLITE_OPEN_READWRITE | WXSQLITE_OPEN_CREATE);
        try {
            FailCallsOf refused(Call::Open, "/x.db-journal", EBUSY, {1});
            db.ExecuteUpdate("CREATE TABLE t (x);");
            ADD_FAILURE() << "the journal opened";
        } catch (const wxSQLite3Exception& e) {
            EXPECT_EQ(SQLITE_CANTOPEN, e.GetErrorCode());
            EXPECT_EQ(EBUSY, LastSystemError(db));
        }
        if (c.setUp) db.ExecuteUpdate(c.setUp);
        if (c.moveAway) {
            ASSERT_EQ(0, rename(path.c_str(), dir.file("moved.db").c_str()));
        }
        try {
            db.ExecuteUpdate(c.sql);
            ADD_FAILURE() << "the statement ran";
        } catch (const wxSQLite3Exception& e) {
            EXPECT_EQ(c.code, e.GetExtendedErrorCode()) << e.GetMessage();
            const int err = LastSystemError(db);
            EXPECT_EQ(c.err, err) << std::strerror(err);
        }
        db.Close();
    }
}

// A read-out that keeps no dump (-r), over no earlier set and over one with a dump, a disk
// failing each of its removals (EIO), the dump's temporary included: the read-out ends with 0
// and its set in place, and its result says which file of the program's own stays and why, once;
// the next read-out removes it and ends with nothing to tell.
TEST_F(ReadoutCommitTest, EachFailedRemovalOfAReadOutWithoutDumpIsToldOnce) {
    const wxString built = wxS("Построение базы данных успешно завершено!");
    const wxString temp = wxString::FromUTF8(OwnFolder() + "/dump.db.dump.new");
    const auto readOut = [&](wxString* text) {
        ReadoutJob job(&m_link, wxString::FromUTF8(m_bin), &m_sink);
        const int rc = job.ReadOut(false);
        *text = job.m_resultText;
        return rc;
    };
    for (const bool earlier : {false, true}) {
        bool tempTold = false;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message()
                         << (earlier ? "an earlier set" : "no earlier set") << ", removal " << n);
            for (const std::string& f : qeltest::FileNames(m_dir.path()))
                wxRemoveFile(wxString::FromUTF8(m_dir.file(f)));
            if (earlier) {
                qeltest::SqlExec(m_db, kOtherTable);
                qeltest::WriteFile(m_bin, "an earlier dump");
            }
            FailFileOp(FileOp::Remove, n, EIO);
            wxString text;
            const int rc = readOut(&text);
            const bool hit = FileOpCount(FileOp::Remove) >= n;
            ClearFileFaults();
            EXPECT_EQ(0, rc) << text;
            EXPECT_EQ((std::vector<std::string>{"dump.db"}), qeltest::FileNames(m_dir.path()));
            EXPECT_EQ(std::vector<std::string>{"ok"},
                      qeltest::SqlRows(m_db, "PRAGMA integrity_check"));
            if (earlier) {
                EXPECT_EQ((std::vector<std::string>{"a", "b"}),
                          qeltest::SqlRows(m_db, "SELECT note FROM Other ORDER BY id"));
            }
            ExpectSimulatorLogs(m_db);
            if (!hit) {
                EXPECT_EQ(Utf8(built), Utf8(text));
                ExpectNoLeftovers();
                EXPECT_GT(n, 1) << "no removal";
                break;
            }
            // The file the line names, in the program's folder.
            const wxString head = built + wxS("\nФайл ") + wxString::FromUTF8(OwnFolder()) + "/";
            const wxString tail = wxS(" не удалось удалить (") + wxSysErrorMsgStr(EIO) +
                                  wxS("), он будет удалён при следующем чтении данных");
            EXPECT_TRUE(text.StartsWith(head) && text.EndsWith(tail) &&
                        !text.Mid(head.length(), text.length() - head.length() - tail.length())
                             .Contains("/"))
                << Utf8(text);
            tempTold = tempTold || text == built + wxS("\nФайл ") + temp + tail;
            ASSERT_EQ(0, readOut(&text)) << text;
            EXPECT_EQ(Utf8(built), Utf8(text));
            ExpectNoLeftovers();
        }
        EXPECT_TRUE(tempTold) << "no failed removal of the dump's temporary was met";
    }
}
