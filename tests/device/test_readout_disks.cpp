// Read-outs with the work folder on real disks of the file systems users share (NTFS through
// ntfs-3g, exFAT through exfat-fuse, FAT through fusefat), against the simulator: a new name,
// over its own set and without the dump, and a kill before each step of the commit followed by
// the next read-out, also with the disk mounted again in between. Each disk is mounted for its
// test; without root, FUSE, a loop device, the tools or a driver that keeps what it is given,
// the tests skip and say why.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/utils.h>

#include "device/device_link.h"
#include "device/name_lock.h"
#include "device/readout_job.h"
#include "support/readout_fixtures.h"
#include "support/real_disk.h"
#include "support/sim_record.h"

namespace {

using qeltest::DiskKind;

class QuietSink : public ReadoutSink {
  public:
    void Report(int, const wxString&) override {}
    bool StopRequested() override { return false; }
};

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// How a read-out ended, for a failure's message.
std::string Ended(int rc, const ReadoutJob& job) {
    return "ended " + std::to_string(rc) + ", code " + std::to_string(job.m_resultCode) + ": " +
           Utf8(job.m_resultText);
}

// How a read-out in a child ended: its exit status, and the job's result as it told it.
struct ChildEnd {
    int status = -1;
    int rc = -1;
    std::string text;
};

// The whole read-out (the dump kept) in a forked child that kills itself before the commit's
// step (QEL_KILL_AT_COMMIT_STEP); a child still running after a generous deadline is killed.
ChildEnd ReadOutKilledAt(ReadoutJob& job, int step) {
    ChildEnd end;
    int fds[2];
    if (pipe(fds) != 0) return end;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("QEL_KILL_AT_COMMIT_STEP", std::to_string(step).c_str(), 1);
        const int rc = job.ReadOut(true);
        const std::string told = std::to_string(rc) + "\n" + Ended(rc, job);
        qeltest::WriteAllTo(fds[1], told);
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return end;
    }
    std::string got;
    const wxLongLong until = wxGetLocalTimeMillis() + 120000;
    for (;;) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buf[4096];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        } else if (wxGetLocalTimeMillis() >= until) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    while (waitpid(pid, &end.status, 0) < 0 && errno == EINTR) {
    }
    const size_t eol = got.find('\n');
    if (eol != std::string::npos) {
        end.rc = std::atoi(got.substr(0, eol).c_str());
        end.text = got.substr(eol + 1);
    }
    return end;
}

class ReadoutDiskTest : public qeltest::SimRecordFixture,
                        public testing::WithParamInterface<DiskKind> {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        o.profile = "demo";  // two waveform records
        o.timeScale = 0.0;   // no record comes during the test
        o.historyMs = 3600000;
        o.eventsPerDay = 6 * 24;
    }
    void SetUp() override {
        qeltest::SimRecordFixture::SetUp();
        if (HasFatalFailure()) return;
        m_disk = std::make_unique<qeltest::RealDisk>(GetParam());
        if (!m_disk->mounted())
            GTEST_SKIP() << qeltest::DiskKindName(GetParam()) << ": " << m_disk->why();
        m_work = m_disk->file("QelData");
        ASSERT_EQ(0, mkdir(m_work.c_str(), 0755)) << m_disk->how();
        ASSERT_EQ(0, m_link.Connect(MakeRecord()));
        // The simulator's records of each log, up to the first run of 16 empty ones.
        for (int n = 0; n < 8; ++n) m_want[n] = qeltest::RecordIdsOfLog(sim(), n);
    }
    void TearDown() override {
        m_link.Disconnect();
        m_disk.reset();
        qeltest::SimRecordFixture::TearDown();
    }

    std::string Work(const std::string& name) const { return m_work + "/" + name; }
    std::string Wave(const std::string& base, int k) const {
        return Work(base + "_wave_" + std::to_string(k) + ".csv");
    }
    std::unique_ptr<ReadoutJob> Job(const std::string& base) {
        auto job =
            std::make_unique<ReadoutJob>(&m_link, wxString::FromUTF8(Work(base + ".bin")), &m_sink);
        // The first request goes out once the wait for an answer before it has ended.
        job->m_blockTimeoutMs = 100;
        return job;
    }

    // The user's files and a folder beside the sets, named like the program's own files and
    // like members of no set (every name one that FAT takes).
    void PutUsersFiles() {
        for (const char* f :
             {"first.db.~new", "first.bin.~new", "first.db.db.new", "first.db.set",
              "first.db.wave_0.old", "first_wave_65535.csv", "first_wave_01.csv",
              "first_wave_x.csv", "second.db.set.new", "lock", "x.~lock", "report.docx"})
            m_users[f] = std::string("the user's ") + f;
        ASSERT_EQ(0, mkdir(Work("folder.db.~new").c_str(), 0755));
        m_users["folder.db.~new/inside.txt"] = "inside";
        for (const auto& [name, text] : m_users) qeltest::WriteFile(Work(name), text);
    }
    void ExpectUsersFiles() {
        for (const auto& [name, text] : m_users)
            EXPECT_EQ(text, qeltest::ReadFile(Work(name))) << name;
    }
    // The work folder's names: the user's, those of the sets, and the program's folder's: its
    // lock alone.
    void ExpectOnly(std::vector<std::string> sets) {
        for (const auto& [name, text] : m_users)
            if (name.find('/') == std::string::npos) sets.push_back(name);
        sets.push_back("folder.db.~new");
        std::sort(sets.begin(), sets.end());
        EXPECT_EQ(sets, qeltest::FileNames(m_work));
        EXPECT_EQ(std::vector<std::string>{kReadoutLockName},
                  qeltest::FileNames(Work(kReadoutFolderName)));
    }
    static std::vector<std::string> NewSetNames(const std::string& base, bool dump) {
        std::vector<std::string> names = {base + ".db", base + "_wave_0.csv", base + "_wave_1.csv"};
        if (dump) names.push_back(base + ".bin");
        return names;
    }

    // A read-out's set of that name, whole: its database readable with the simulator's logs,
    // its two waveform files and no third, its dump as the device's memory or none.
    void ExpectNewSet(const std::string& base, bool dump) {
        const std::string db = Work(base + ".db");
        EXPECT_EQ(std::vector<std::string>{"ok"}, qeltest::SqlRows(db, "PRAGMA integrity_check"));
        EXPECT_EQ(std::vector<std::string>{"1"},
                  qeltest::SqlRows(db, "SELECT count(*) FROM QelParams"));
        for (int n = 0; n < 8; ++n) {
            const auto got = qeltest::SqlRows(
                db, "SELECT DISTINCT Rec_id FROM QelLog" + std::to_string(n) + " ORDER BY 1");
            EXPECT_EQ(m_want[n], std::set<std::string>(got.begin(), got.end())) << "log " << n;
        }
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(0u, qeltest::ReadFile(Wave(base, k)).rfind("U1;I1;U2;I2;U3;I3;", 0)) << k;
        EXPECT_FALSE(qeltest::FileExists(Wave(base, 2)));
        const std::vector<unsigned char> bin = qeltest::ReadBytes(Work(base + ".bin"));
        if (!dump) {
            EXPECT_FALSE(qeltest::FileExists(Work(base + ".bin")));
            return;
        }
        EXPECT_TRUE(bin.size() >= 1024 && bin.size() % 1024 == 0) << bin.size();
        EXPECT_TRUE(sim().Memory(bin.size()) == bin) << "the dump is not the device's memory";
    }

    // An earlier set of that name that no read-out made: a database of another program's
    // alone, a dump and three waveform files, of which a read-out makes two.
    void PutEarlierSet(const std::string& base) {
        for (const std::string& f : qeltest::FileNames(m_work))
            if (f.rfind(base + ".", 0) == 0 || f.rfind(base + "_wave_", 0) == 0)
                if (!m_users.count(f)) wxRemoveFile(wxString::FromUTF8(Work(f)));
        qeltest::SqlExec(Work(base + ".db"),
                         "CREATE TABLE Other (note TEXT); INSERT INTO Other VALUES ('earlier');");
        qeltest::WriteFile(Work(base + ".bin"), "an earlier dump");
        for (int k = 0; k < 3; ++k)
            qeltest::WriteFile(Wave(base, k), "earlier " + std::to_string(k));
    }
    // Which set stands at the names of base: "earlier", "new" (the other program's table
    // carried), or what stands where.
    std::string SetAt(const std::string& base) {
        const std::string db = Work(base + ".db");
        const bool hasDb = qeltest::FileExists(db);
        const bool newDb =
            hasDb &&
            qeltest::SqlRows(db, "PRAGMA integrity_check") == std::vector<std::string>{"ok"} &&
            qeltest::SqlRows(db, "SELECT count(*) FROM sqlite_master WHERE name = 'QelParams'") ==
                std::vector<std::string>{"1"} &&
            qeltest::SqlRows(db, "SELECT count(*) FROM QelParams") == std::vector<std::string>{"1"};
        const bool other = hasDb && qeltest::SqlRows(db, "SELECT note FROM Other") ==
                                        std::vector<std::string>{"earlier"};
        const bool earlierDb =
            hasDb && other &&
            qeltest::SqlRows(db, "SELECT count(*) FROM sqlite_master WHERE name = 'QelParams'") ==
                std::vector<std::string>{"0"};
        bool earlier = earlierDb, fresh = newDb && other;
        std::string what = !hasDb      ? "no db"
                           : earlierDb ? "db earlier"
                           : fresh     ? "db new"
                                       : "db other";
        const std::string bin = qeltest::ReadFile(Work(base + ".bin"));
        const bool binEarlier = bin == "an earlier dump";
        const bool binNew = !bin.empty() && sim().Memory(bin.size()) ==
                                                std::vector<uint8_t>(bin.begin(), bin.end());
        earlier = earlier && binEarlier;
        fresh = fresh && binNew;
        what += binEarlier ? ", dump earlier" : binNew ? ", dump new" : ", dump other";
        for (int k = 0; k < 3; ++k) {
            const bool there = qeltest::FileExists(Wave(base, k));
            const std::string w = qeltest::ReadFile(Wave(base, k));
            const bool was = w == "earlier " + std::to_string(k);
            const bool made = w.rfind("U1;I1;U2;I2;U3;I3;", 0) == 0;
            earlier = earlier && was;
            fresh = fresh && (k == 2 ? !there : made);
            what += ", wave " + std::to_string(k) +
                    (!there ? " none"
                     : was  ? " earlier"
                     : made ? " new"
                            : " other");
        }
        return earlier ? "earlier" : fresh ? "new" : what;
    }

    // A read-out of "first" over its earlier set killed before the commit's step, the disk then
    // mounted again when remount, and a read-out of "second" into the same folder: false when
    // the killed one went through instead (its set then checked), true after the checks of
    // what the next one left.
    bool KilledThenNext(int step, bool remount) {
        SCOPED_TRACE("killed before step " + std::to_string(step) + (remount ? ", remounted" : ""));
        PutEarlierSet("first");
        auto job = Job("first");
        const ChildEnd killed = ReadOutKilledAt(*job, step);
        if (WIFEXITED(killed.status)) {  // past the last step
            EXPECT_EQ(0, killed.rc) << killed.text << " (" << m_disk->how() << ")";
            if (killed.rc != 0) return false;
            ExpectNewSet("first", true);
            ExpectUsersFiles();
            std::vector<std::string> names = NewSetNames("first", true);
            if (qeltest::FileExists(Work("second.db"))) {
                const auto second = NewSetNames("second", true);
                names.insert(names.end(), second.begin(), second.end());
            }
            ExpectOnly(names);
            return false;
        }
        EXPECT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGKILL)
            << killed.status << " " << killed.text;
        bool renumbered = false;
        if (remount) {
            struct stat before, after;
            const std::string dump = Work("first.bin");
            EXPECT_EQ(0, stat(dump.c_str(), &before));
            EXPECT_TRUE(m_disk->Remount()) << m_disk->why();
            EXPECT_EQ(0, stat(dump.c_str(), &after));
            renumbered = before.st_ino != after.st_ino || before.st_dev != after.st_dev;
        }
        if (HasFailure()) return true;
        const std::map<std::string, std::string> killedFiles = FilesOf("first");
        auto next = Job("second");
        const int rc = next->ReadOut();
        EXPECT_EQ(0, rc) << Ended(rc, *next) << " (" << m_disk->how() << ")";
        if (rc != 0) return true;
        ExpectNewSet("second", true);
        if (renumbered) {
            ExpectRenumberedSetKept(killedFiles);
            return true;
        }
        const std::string left = SetAt("first");
        EXPECT_TRUE(left == "earlier" || left == "new") << left;
        ExpectUsersFiles();
        std::vector<std::string> names = NewSetNames("second", true);
        const auto first = NewSetNames("first", true);
        names.insert(names.end(), first.begin(), first.end());
        if (left == "earlier") names.push_back("first_wave_2.csv");
        ExpectOnly(names);
        if (remount) {
            // And the user reads the killed name again.
            auto again = Job("first");
            const int rc = again->ReadOut();
            EXPECT_EQ(0, rc) << Ended(rc, *again);
            if (rc == 0) ExpectNewSet("first", true);
        }
        return true;
    }

    // Every file of the name base, in the work folder and in the program's folder ("/" before
    // the latter's names), with its bytes.
    std::map<std::string, std::string> FilesOf(const std::string& base) {
        std::map<std::string, std::string> out;
        for (const std::string& f : qeltest::FileNames(m_work))
            if ((f.rfind(base + ".", 0) == 0 || f.rfind(base + "_wave_", 0) == 0) &&
                !m_users.count(f))
                out[f] = qeltest::ReadFile(Work(f));
        const std::string own = Work(kReadoutFolderName);
        for (const std::string& f : qeltest::FileNames(own))
            if (f.rfind(base + ".", 0) == 0) out["/" + f] = qeltest::ReadFile(own + "/" + f);
        return out;
    }

    // A disk that numbered its files anew after the kill: the record no longer tells which file
    // is which, so nothing of the killed name is moved or removed, and a read-out of it ends
    // with 19 and one line that names the program's folder and what the user may do. The
    // earlier database is among the files kept. Once the user has taken the name's files out
    // of the program's folder, the name reads out again with 0.
    void ExpectRenumberedSetKept(const std::map<std::string, std::string>& killed) {
        EXPECT_EQ(killed, FilesOf("first")) << "a file of the killed name moved";
        bool earlierDb = false;
        for (const auto& [name, bytes] : killed) {
            const std::string path =
                name[0] == '/' ? Work(kReadoutFolderName) + name : Work(name);
            earlierDb = earlierDb || (bytes.rfind("SQLite format 3", 0) == 0 &&
                                      qeltest::SqlRows(path, "SELECT count(*) FROM sqlite_master "
                                                             "WHERE name = 'Other'") ==
                                          std::vector<std::string>{"1"});
        }
        EXPECT_TRUE(earlierDb) << "the earlier database is not among the files kept";
        ExpectUsersFiles();
        auto refused = Job("first");
        EXPECT_EQ(1, refused->ReadOut());
        const wxString text = refused->m_resultText;
        EXPECT_EQ(wxNOT_FOUND, text.Find('\n')) << text;
        EXPECT_NE(wxNOT_FOUND,
                  text.Find(wxS("заберите файлы из папки ") +
                            wxString::FromUTF8(Work(kReadoutFolderName))))
            << text;
        EXPECT_EQ(killed, FilesOf("first"));
        const std::string rescued = Work("rescued");
        mkdir(rescued.c_str(), 0755);
        for (const auto& [name, bytes] : killed) {
            if (name[0] == '/') {
                EXPECT_EQ(0, rename((Work(kReadoutFolderName) + name).c_str(),
                                    (rescued + name).c_str()));
            }
        }
        auto again = Job("first");
        const int rc = again->ReadOut();
        EXPECT_EQ(0, rc) << Ended(rc, *again);
        if (rc == 0) ExpectNewSet("first", true);
        EXPECT_EQ(std::vector<std::string>{kReadoutLockName},
                  qeltest::FileNames(Work(kReadoutFolderName)));
        for (const std::string& f : qeltest::FileNames(rescued))
            unlink((rescued + "/" + f).c_str());
        rmdir(rescued.c_str());
    }

    std::unique_ptr<qeltest::RealDisk> m_disk;
    std::string m_work;
    DeviceLink m_link;
    QuietSink m_sink;
    std::set<std::string> m_want[8];
    std::map<std::string, std::string> m_users;
};

}  // namespace

// A read-out into a new name, one over its set, and one that keeps no dump (-r): each ends with
// 0 and leaves the device's whole set, the user's files as they were and the program's folder
// holding its lock alone.
TEST_P(ReadoutDiskTest, ANewNameOverItsSetAndWithoutTheDumpEachLeaveTheWholeSet) {
    PutUsersFiles();
    const struct Run {
        const char* name;
        bool keepDump;
    } runs[] = {{"a new name", true},
                {"over its own set", true},
                {"over its own set, the dump not kept", false}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        auto job = Job("dump");
        const int rc = job->ReadOut(r.keepDump);
        ASSERT_EQ(0, rc) << Ended(rc, *job) << " (" << m_disk->how() << ")";
        ExpectNewSet("dump", r.keepDump);
        ExpectUsersFiles();
        ExpectOnly(NewSetNames("dump", r.keepDump));
    }
}

// A read-out over an earlier set killed (SIGKILL) before each step of its commit until one goes
// through, each followed by a read-out of another name into the same folder, whose cleaning
// resolves the killed set: that one ends with 0 and its set whole, the killed name holds one
// whole set, the earlier or the new, the program's folder its lock alone, and every file of the
// user's stays.
TEST_P(ReadoutDiskTest, AKillBeforeEachCommitStepLeavesOneWholeSet) {
    PutUsersFiles();
    int step = 1;
    for (; step < 60 && KilledThenNext(step, false); ++step) {
        if (HasFailure()) return;
    }
    // The record, four names that change and a retired one, the earlier files' removals and
    // the record's.
    EXPECT_GT(step, 10) << "the commit had fewer steps than its set";
    EXPECT_LT(step, 60) << "the commit never went through";
}

// The same kills with the disk unmounted and mounted again before the next read-out, as a stick
// pulled out after a crash and put back: before the first name changes, in the middle of the
// database's change (on a disk without links its name holds no file then) and once the
// database has its name. Where the disk keeps its files' numbers (NTFS), the killed set ends as
// one whole set and the next read-out of its name ends with 0; where it numbers them anew
// (exFAT through FUSE), nothing of the killed name is moved or lost, the read-out of the name
// says where its files are, and once the user has taken them out it ends with 0.
TEST_P(ReadoutDiskTest, AKillThenTheDiskPulledAndPutBackLosesNothing) {
    PutUsersFiles();
    for (const int step : {2, 3, 4}) {
        ASSERT_TRUE(KilledThenNext(step, true)) << "the commit went through before step " << step;
        if (HasFailure()) return;
    }
}

// These disks count a name's length in characters, not bytes: a name of 200 Cyrillic letters
// (400 bytes) reads out whole. One whose final names fit but whose program's own files would
// not is refused before anything is read, saying so, and nothing is made at its names.
TEST_P(ReadoutDiskTest, ANameIsMeasuredAsTheDiskMeasuresIt) {
    PutUsersFiles();
    std::string cyrillic;
    for (int i = 0; i < 200; ++i) cyrillic += "ж";
    auto job = Job(cyrillic);
    const int rc = job->ReadOut();
    ASSERT_EQ(0, rc) << Ended(rc, *job) << " (" << m_disk->how() << ")";
    ExpectNewSet(cyrillic, true);
    ExpectOnly(NewSetNames(cyrillic, true));

    // NAME_wave_1.csv has 11 characters after the name, the program's longest own file 18.
    const std::string tooLong(240, 'n');
    ASSERT_LE(tooLong.size() + 11, 255u);
    auto refused = Job(tooLong);
    EXPECT_EQ(1, refused->ReadOut());
    EXPECT_NE(wxNOT_FOUND, refused->m_resultText.Find(wxS("имя слишком длинное")))
        << refused->m_resultText;
    ExpectOnly(NewSetNames(cyrillic, true));
}

INSTANTIATE_TEST_SUITE_P(OnRealDisks, ReadoutDiskTest,
                         testing::Values(DiskKind::Ntfs, DiskKind::ExfatDesktop,
                                         DiskKind::ExfatUmask000, DiskKind::Fat),
                         [](const testing::TestParamInfo<DiskKind>& info) {
                             return std::string(qeltest::DiskKindName(info.param));
                         });
