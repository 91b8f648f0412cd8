// Read-outs with the work folder on real disks of the file systems users share (NTFS through
// ntfs-3g, exFAT through exfat-fuse, FAT through fusefat), against the simulator: a new name,
// over its own set and without the dump, and a kill before each step of the commit followed by
// the next read-out, also with the disk mounted again in between, at another device, or pulled
// out from under a read-out. Each disk is mounted for its test; without root, FUSE, a loop
// device, the tools or a driver that keeps what it is given, the tests skip and say why. This
// program's statx answers as the kernel of the users' distribution (Linux 6.1) does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/utils.h>

#include "device/device_link.h"
#include "device/whole_file.h"
#include "device/name_lock.h"
#include "device/readout_job.h"
#include "support/readout_fixtures.h"
#include "support/real_disk.h"
#include "support/file_faults.h"
#include "support/sim_record.h"

// Linux 6.1 knows no unique mount id (STATX_MNT_ID_UNIQUE came with 6.8): it neither gives one
// nor says it did, whatever the caller asks.
constexpr unsigned kUniqueMountId = 0x4000;
extern "C" int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* buf) {
    const long rc = syscall(SYS_statx, dirfd, path, flags, mask & ~kUniqueMountId, buf);
    if (rc == 0) buf->stx_mask &= ~kUniqueMountId;
    return static_cast<int>(rc);
}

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
// step (QEL_KILL_AT_COMMIT_STEP), or, with stopped given, stops there (QEL_STOP_AT_COMMIT_STEP)
// while stopped runs and then goes on; a child still running after a generous deadline is killed.
ChildEnd ReadOutKilledAt(ReadoutJob& job, int step, const std::function<void()>& stopped = {}) {
    ChildEnd end;
    int fds[2];
    if (pipe(fds) != 0) return end;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv(stopped ? "QEL_STOP_AT_COMMIT_STEP" : "QEL_KILL_AT_COMMIT_STEP",
               std::to_string(step).c_str(), 1);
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
    if (stopped && waitpid(pid, &end.status, WUNTRACED) == pid && WIFSTOPPED(end.status)) {
        stopped();
        kill(pid, SIGCONT);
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

    // How the disk is between a kill and the next read-out: as it was; unmounted and mounted
    // again; and so, its files then looked up in an order that gives the files of each member
    // each other's former numbers; mounted again at another device.
    enum class Mount { Same, Again, AgainSwapped, Elsewhere };

    // A read-out of "first" over its earlier set killed before the commit's step, the disk then
    // as `how` says, a read-out of "second" into the same folder, and (mounted again) one of
    // "first": false when the killed one went through instead (its set then checked), true
    // after the checks of what the next ones left.
    bool KilledThenNext(int step, Mount how) {
        SCOPED_TRACE("killed before step " + std::to_string(step) +
                     (how == Mount::Same        ? ""
                      : how == Mount::Again     ? ", mounted again"
                      : how == Mount::Elsewhere ? ", mounted again at another device"
                                                : ", mounted again, numbers swapped"));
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
        if (how != Mount::Same) {
            const std::map<std::string, Numbered> before = SetNumbers("first");
            const dev_t was = m_disk->device();
            EXPECT_TRUE(how == Mount::Elsewhere ? m_disk->RemountElsewhere() : m_disk->Remount())
                << m_disk->why();
            if (how == Mount::Elsewhere) {
                EXPECT_NE(was, m_disk->device()) << "the disk came back at the same device";
            }
            if (how == Mount::AgainSwapped && !HasFailure()) {
                const std::string why = LookUpSwapped(before, step);
                EXPECT_EQ("", why) << m_disk->how();
            }
        }
        if (HasFailure()) return true;

        auto next = Job("second");
        const int rc = next->ReadOut();
        EXPECT_EQ(0, rc) << Ended(rc, *next) << " (" << m_disk->how() << ")";
        if (rc != 0) return true;
        ExpectNewSet("second", true);
        ExpectUsersFiles();
        const std::string at = SetAt("first");
        // What the record says each file contains tells which is which, however the disk came
        // back: the set ends by itself, one whole set at its names.
        EXPECT_FALSE(OwnFilesOf("first")) << Utf8(next->m_resultText);
        EXPECT_TRUE(at == "earlier" || at == "new") << at;
        std::vector<std::string> names = NewSetNames("second", true);
        const auto first = NewSetNames("first", true);
        names.insert(names.end(), first.begin(), first.end());
        if (at == "earlier") names.push_back("first_wave_2.csv");
        ExpectOnly(names);
        if (how == Mount::Same) return true;
        auto again = Job("first");
        const int rcAgain = again->ReadOut();
        EXPECT_EQ(0, rcAgain) << Ended(rcAgain, *again);
        if (rcAgain == 0) ExpectNewSet("first", true);
        EXPECT_EQ(std::vector<std::string>{kReadoutLockName},
                  qeltest::FileNames(Work(kReadoutFolderName)));
        return true;
    }

    static int Occurrences(const wxString& text, const wxString& what) {
        int n = 0;
        for (size_t at = text.find(what); at != wxString::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    bool OwnFilesOf(const std::string& base) {
        for (const std::string& f : qeltest::FileNames(Work(kReadoutFolderName)))
            if (f.rfind(base + ".", 0) == 0) return true;
        return false;
    }

    // The earlier database of "first" (the other program's alone, no read-out's) at its name or
    // in the program's folder.
    bool EarlierDatabaseKept() {
        std::vector<std::string> paths = {Work("first.db")};
        for (const std::string& f : qeltest::FileNames(Work(kReadoutFolderName)))
            paths.push_back(Work(kReadoutFolderName) + "/" + f);
        for (const std::string& path : paths)
            if (qeltest::ReadFile(path).rfind("SQLite format 3", 0) == 0 &&
                qeltest::SqlRows(path, "SELECT count(*) FROM sqlite_master WHERE name = 'Other'") ==
                    std::vector<std::string>{"1"} &&
                qeltest::SqlRows(path, "SELECT note FROM Other") ==
                    std::vector<std::string>{"earlier"} &&
                qeltest::SqlRows(path,
                                 "SELECT count(*) FROM sqlite_master WHERE name = "
                                 "'QelParams'") == std::vector<std::string>{"0"})
                return true;
        return false;
    }

    // The numbers of the files of the name base (its set's and the program's own), by path, each
    // with the member it belongs to ("db", "dump", "wave_K"; the record its own).
    struct Numbered {
        std::string member;
        ino_t number;
    };
    std::map<std::string, Numbered> SetNumbers(const std::string& base) {
        std::map<std::string, Numbered> numbers;
        auto add = [&](const std::string& path, const std::string& member) {
            struct stat st;
            if (stat(path.c_str(), &st) == 0) numbers[path] = {member, st.st_ino};
        };
        for (const std::string& f : qeltest::FileNames(m_work)) {
            if (m_users.count(f)) continue;
            if (f == base + ".db") add(Work(f), "db");
            if (f == base + ".bin") add(Work(f), "dump");
            const std::string wave = base + "_wave_";
            if (f.rfind(wave, 0) == 0 && f.size() > wave.size() + 4)
                add(Work(f), "wave_" + f.substr(wave.size(), f.size() - wave.size() - 4));
        }
        const std::string own = Work(kReadoutFolderName), prefix = base + ".db.";
        for (const std::string& f : qeltest::FileNames(own))
            if (f.rfind(prefix, 0) == 0) {
                const std::string rest = f.substr(prefix.size());
                add(own + "/" + f, rest.substr(0, rest.find('.')));
            }
        return numbers;
    }

    // Just after a mount: the files of a member looked up so that each takes the number another
    // file of that member had before (before: SetNumbers), where the disk numbers files as they
    // are looked up: a new file the earlier one's, the earlier one the new one's. The numbers in
    // between go to files made for it outside the work folder. "" when done, else why not.
    std::string LookUpSwapped(const std::map<std::string, Numbered>& before, int round) {
        std::map<std::string, std::vector<std::pair<ino_t, std::string>>> members;
        for (const auto& [path, n] : before) members[n.member].push_back({n.number, path});
        std::vector<std::pair<ino_t, std::string>> want;
        for (auto& [member, files] : members) {
            if (files.size() < 2) continue;
            std::sort(files.begin(), files.end());
            for (size_t i = 0; i < files.size(); ++i)
                want.push_back({files[(i + 1) % files.size()].first, files[i].second});
        }
        std::sort(want.begin(), want.end());
        const std::string fill = m_disk->file("fill");
        if (mkdir(fill.c_str(), 0755) != 0 && errno != EEXIST) return fill + ": " + strerror(errno);
        struct stat st;
        const std::string own = Work(kReadoutFolderName);
        if (stat(own.c_str(), &st) != 0) return own + ": " + strerror(errno);
        ino_t next = 0;  // the number the next file looked up takes, 0 while unknown
        int made = 0;
        for (const auto& [number, path] : want) {
            while (next == 0 || next < number) {
                const std::string f =
                    fill + "/" + std::to_string(round) + "_" + std::to_string(made++);
                const int fd = open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0 || fstat(fd, &st) != 0) return f + ": " + strerror(errno);
                close(fd);
                next = st.st_ino + 1;
            }
            if (next > number)
                return path + " cannot take " + std::to_string(number) + ": the disk is at " +
                       std::to_string(next);
            if (stat(path.c_str(), &st) != 0) return path + ": " + strerror(errno);
            if (st.st_ino != number)
                return path + " took " + std::to_string(st.st_ino) + ", not " +
                       std::to_string(number) + ": the disk numbers files otherwise";
            next = number + 1;
        }
        return "";
    }

    // Kills before the steps from `from` on, up to `to` or the one past the last, each followed
    // by the next read-outs (KilledThenNext).
    void KillEach(Mount how, int from, int to) {
        if (how == Mount::AgainSwapped && GetParam() != DiskKind::ExfatDesktop)
            GTEST_SKIP() << "numbers are swapped only where the disk numbers files as they are "
                            "looked up (exfat-fuse)";
        PutUsersFiles();
        int step = from;
        for (; step < to && KilledThenNext(step, how); ++step) {
            if (HasFailure()) return;
        }
        EXPECT_GE(step, to == kPastTheLast ? from + 1 : to) << "the commit went through early";
        if (to == kPastTheLast) {
            // The record, four names that change and a retired one, the earlier files' removals
            // and the record's.
            EXPECT_GT(step, 10) << "the commit had fewer steps than its set";
            EXPECT_LT(step, to) << "the commit never went through";
        }
    }
    static constexpr int kPastTheLast = 60;
    static constexpr int kFirst = 8;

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
// user's stays. The first eight steps (the record and the names that change first) and the
// rest are two tests, each within its time on a slow machine.
TEST_P(ReadoutDiskTest, AKillBeforeEachCommitStepLeavesOneWholeSet) {
    KillEach(Mount::Same, 1, kFirst + 1);
}

TEST_P(ReadoutDiskTest, AKillBeforeEachLaterCommitStepLeavesOneWholeSet) {
    KillEach(Mount::Same, kFirst + 1, kPastTheLast);
}

// The same kills with the disk unmounted and mounted again before the next read-out, as a stick
// pulled out after a crash and put back; on a disk that numbers its files as they are looked up
// (exFAT through FUSE), also with its files then looked up so that the files of each member of
// the set (at its name and in the program's folder) take each other's former numbers. A number
// from another mount proves nothing: what each file contains decides. Every killed set ends by
// itself as on the same mount, and the read-out of its name then ends with 0.
// The remount tests, on the disks whose ways of numbering and naming differ.
class ReadoutRemountTest : public ReadoutDiskTest {};

// A remount makes each step dearer: the steps come in tests of four.
constexpr int kMiddle = 5, kLate = 13;

TEST_P(ReadoutRemountTest, AKillThenTheDiskPulledAndPutBackLosesNothing) {
    KillEach(Mount::Again, 1, kMiddle);
}

TEST_P(ReadoutRemountTest, AKillInTheMiddleThenTheDiskPulledAndPutBackLosesNothing) {
    KillEach(Mount::Again, kMiddle, kFirst + 1);
}

// Past the first names every disk's set stands alike: one disk is enough.
TEST_P(ReadoutRemountTest, AKillLaterThenTheDiskPulledAndPutBackLosesNothing) {
    if (GetParam() != DiskKind::ExfatDesktop) GTEST_SKIP() << "the later steps on exfat-fuse alone";
    KillEach(Mount::Again, kFirst + 1, kLate);
}

TEST_P(ReadoutRemountTest, AKillLastThenTheDiskPulledAndPutBackLosesNothing) {
    if (GetParam() != DiskKind::ExfatDesktop) GTEST_SKIP() << "the later steps on exfat-fuse alone";
    KillEach(Mount::Again, kLate, kPastTheLast);
}

// Swapped numbers mislead where a set's first names have changed and the others not yet.
TEST_P(ReadoutRemountTest, AKillThenTheDiskPutBackAndBrowsedLosesNothing) {
    KillEach(Mount::AgainSwapped, 1, kMiddle);
}

TEST_P(ReadoutRemountTest, AKillInTheMiddleThenTheDiskPutBackAndBrowsedLosesNothing) {
    KillEach(Mount::AgainSwapped, kMiddle, kFirst + 1);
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

// ext4 keeps its files' numbers, but a stick that comes back as another device has another
// device number: the kills before each change of a name, the disk then mounted from another
// loop device, end as at the same one.
class ReadoutElsewhereTest : public ReadoutDiskTest {};

TEST_P(ReadoutElsewhereTest, AKillThenTheDiskBackAtAnotherDeviceEndsAsAtTheSame) {
    KillEach(Mount::Elsewhere, 1, 7);
}

// Where another program's file took the database's name after such a kill, the set stays, and
// every read-out in the folder names each kept file for what it holds: the earlier database is
// the one the exchange put under the new one's name.
TEST_P(ReadoutElsewhereTest, AKeptFileIsNamedForWhatItHolds) {
    PutUsersFiles();
    PutEarlierSet("first");
    auto job = Job("first");
    const ChildEnd killed = ReadOutKilledAt(*job, 3);  // the database exchanged, the rest not
    ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.status << " " << killed.text;
    ASSERT_TRUE(m_disk->RemountElsewhere()) << m_disk->why();
    qeltest::WriteFile(Work("saved.db"), "another program's");
    ASSERT_EQ(0, rename(Work("saved.db").c_str(), Work("first.db").c_str()));
    auto next = Job("second");
    const int rc = next->ReadOut();
    ASSERT_EQ(0, rc) << Ended(rc, *next);
    const wxString text = next->m_resultText, own = wxString::FromUTF8(Work(kReadoutFolderName));
    EXPECT_EQ(1,
              Occurrences(text, wxS("прежняя база данных ") + wxString::FromUTF8(Work("first.db")) +
                                    wxS(" сохранена как ") + own + "/first.db.db.new;"))
        << text;
    EXPECT_EQ(wxNOT_FOUND, text.Find(wxS("новая база данных"))) << text;
    EXPECT_TRUE(EarlierDatabaseKept());
    EXPECT_EQ("another program's", qeltest::ReadFile(Work("first.db")));
    ExpectUsersFiles();
}

// A stick pulled out from under a read-out (its driver killed, the mount dropped lazily) at a
// call of the cleaning, before the dump's creation or in the commit: the read-out says the disk
// was lost and where the earlier files may be, nothing is lost, and the next read-out with the
// disk back ends it.
class ReadoutPulledTest : public ReadoutDiskTest {};

TEST_P(ReadoutPulledTest, ADiskGoneInTheMiddleIsToldAsThatAndEndedWhenBack) {
    PutUsersFiles();
    // Before a step of the commit, or (after a kill with the earlier database aside) before the
    // cleaning's first change of a name, or before it lists the program's folder; or before the
    // dump's creation.
    constexpr int kCleaningsRename = 0, kCleaningsStart = -1, kDumpsCreation = -2;
    const struct Cell {
        const char* name;
        int step;
        int rc;
    } cells[] = {
        {"the cleaning about to move the earlier database back", kCleaningsRename, 1},
        {"the cleaning before its first call", kCleaningsStart, 1},
        {"the read-out about to create its dump", kDumpsCreation, 1},
        {"the commit before the database's change", 2, 1},
        {"the commit with the database at its name and the rest not", 4, 1},
        {"the commit while the earlier files are removed", 12, 0},
    };
    const wxString own = wxString::FromUTF8(Work(kReadoutFolderName));
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        PutEarlierSet("first");
        bool pulled = false;
        auto pull = [&] { pulled = m_disk->Pull(); };
        if (c.step == kCleaningsRename || c.step == kCleaningsStart) {
            // Killed with the earlier database aside and no file at its name, the disk back.
            auto killedJob = Job("first");
            const ChildEnd killed = ReadOutKilledAt(*killedJob, 3);
            ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.status << " " << killed.text;
            ASSERT_TRUE(m_disk->Remount()) << m_disk->why();
            ASSERT_FALSE(qeltest::FileExists(Work("first.db")));
            // The name's lock is its last call before the cleaning.
            AtFileOp(c.step == kCleaningsRename ? FileOp::Rename : FileOp::Lock, 1, pull);
        } else if (c.step == kDumpsCreation) {
            AtFileOp(FileOp::Open, 1, pull);
        } else {
            AtCommitStep(c.step, pull);
        }
        auto job = Job("first");
        const int rc = job->ReadOut();
        ClearFileFaults();
        ASSERT_TRUE(pulled) << m_disk->why();
        EXPECT_EQ(c.rc, rc) << Ended(rc, *job);
        const wxString text = job->m_resultText;
        EXPECT_NE(wxNOT_FOUND, text.Find(wxS("Диск потерян во время чтения данных"))) << text;
        EXPECT_NE(wxNOT_FOUND, text.Find(own)) << text;
        job.reset();
        ASSERT_TRUE(m_disk->PutBack()) << m_disk->why();
        const std::string at = SetAt("first");
        EXPECT_TRUE(at == "new" || EarlierDatabaseKept()) << at;
        auto again = Job("first");
        const int rcAgain = again->ReadOut();
        EXPECT_EQ(0, rcAgain) << Ended(rcAgain, *again);
        if (rcAgain == 0) ExpectNewSet("first", true);
        ExpectUsersFiles();
        EXPECT_EQ(std::vector<std::string>{kReadoutLockName},
                  qeltest::FileNames(Work(kReadoutFolderName)));
        if (HasFailure()) return;
    }
}

// After a kill, the user's file at a name of the killed set: one made where the set's earlier
// file was removed (ext4 gives it the freed number), the same at a name the set retires, a copy
// over an earlier file (its number kept), and the retired earlier file put back from a copy
// (its very bytes). None is the set's own, whatever its number or bytes: the read-out of
// another name ends 0 and the user's file stays; where the set's new file had yet to take that
// name, it is kept aside and told.
class ReadoutUsersFileTest : public ReadoutDiskTest {};

TEST_P(ReadoutUsersFileTest, AUsersFileAtAKilledSetsNameIsKept) {
    const bool numbers = GetParam() == DiskKind::Ext4;
    // The waveform files wait for the database's name: one step with exchanges, two without.
    const int beforeWaves = numbers ? 3 : 4;
    enum Change { FreedNumber, CopiedOver, PutBack };
    const struct Row {
        const char* name;
        int wave;   // the waveform file the user's file is at: 0 replaced, 2 retired
        bool last;  // killed before the record's removal, else before the waveform files
        Change change;
    } rows[] = {
        {"a file at a replaced name with the freed number", 0, false, FreedNumber},
        {"a file at a retired name with the freed number", 2, true, FreedNumber},
        {"a copy over an earlier file", 0, false, CopiedOver},
        {"the retired file put back from a copy", 2, true, PutBack},
    };
    int last = 0;  // the record's removal: the commit's last step
    for (const Row& r : rows) {
        if (r.change == FreedNumber && !numbers) continue;  // a number proves nothing there
        SCOPED_TRACE(r.name);
        if (r.last && last == 0) {
            PutEarlierSet("first");
            ClearFileFaults();
            ASSERT_EQ(0, Job("first")->ReadOut());
            last = LastCommitStep();
        }
        PutEarlierSet("first");
        const std::string wave = Wave("first", r.wave);
        struct stat was;
        ASSERT_EQ(0, stat(wave.c_str(), &was));
        auto job = Job("first");
        const ChildEnd killed = ReadOutKilledAt(*job, r.last ? last : beforeWaves);
        ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.status << " " << killed.text;
        ASSERT_EQ(r.last, !qeltest::FileExists(wave));
        std::string users = "the user's " + std::to_string(r.wave);
        if (r.change == FreedNumber) {
            unlink(wave.c_str());
            // Files made until one takes the number; the others set aside.
            struct stat st = {};
            for (int n = 0; n < 100; ++n) {
                qeltest::WriteFile(wave, users);
                ASSERT_EQ(0, stat(wave.c_str(), &st));
                if (st.st_ino == was.st_ino) break;
                ASSERT_EQ(0, rename(wave.c_str(), Work("filler " + std::to_string(n)).c_str()));
            }
            ASSERT_EQ(was.st_ino, st.st_ino) << "the freed number was not given again";
        } else if (r.change == CopiedOver) {
            qeltest::WriteFile(wave, users);
            struct stat st;
            ASSERT_EQ(0, stat(wave.c_str(), &st));
            ASSERT_EQ(was.st_ino, st.st_ino);
        } else {
            users = "earlier " + std::to_string(r.wave);
            qeltest::WriteFile(wave, users);
        }
        auto next = Job("second");
        const int rc = next->ReadOut();
        EXPECT_EQ(0, rc) << Ended(rc, *next);
        EXPECT_EQ(users, qeltest::ReadFile(wave));
        EXPECT_EQ(std::vector<std::string>{"1"},
                  qeltest::SqlRows(Work("first.db"), "SELECT count(*) FROM QelParams"));
        const wxString told = wxS("Новый файл ") + wxString::FromUTF8(wave) + wxS(" сохранён как");
        EXPECT_EQ(r.last ? 0 : 1, Occurrences(next->m_resultText, told))
            << Utf8(next->m_resultText);
        if (HasFailure()) return;
    }
}

// The work folder renamed while a read-out is stopped inside its commit: the disk is there, so
// the read-out does not say it was lost but that the folder moved, and the next read-out in the
// moved folder ends the set.
TEST_P(ReadoutUsersFileTest, AFolderMovedInTheCommitIsToldAsMoved) {
    PutEarlierSet("first");
    auto job = Job("first");
    const std::string moved = m_work + " moved";
    const ChildEnd ended = ReadOutKilledAt(
        *job, 3, [&] { EXPECT_EQ(0, rename(m_work.c_str(), moved.c_str())) << strerror(errno); });
    ASSERT_TRUE(WIFEXITED(ended.status)) << ended.status << " " << ended.text;
    EXPECT_EQ(1, ended.rc) << ended.text;
    EXPECT_NE(std::string::npos, ended.text.find("перемещена во время чтения данных"))
        << ended.text;
    EXPECT_EQ(std::string::npos, ended.text.find("Диск потерян")) << ended.text;
    m_work = moved;
    auto next = Job("second");
    const int rc = next->ReadOut();
    EXPECT_EQ(0, rc) << Ended(rc, *next);
    const std::string at = SetAt("first");
    EXPECT_TRUE(at == "earlier" || at == "new") << at;
    EXPECT_FALSE(OwnFilesOf("first"));
}

std::string KindName(const testing::TestParamInfo<DiskKind>& info) {
    return qeltest::DiskKindName(info.param);
}
INSTANTIATE_TEST_SUITE_P(OnRealDisks, ReadoutDiskTest,
                         testing::Values(DiskKind::Ntfs, DiskKind::ExfatDesktop,
                                         DiskKind::ExfatUmask000, DiskKind::Fat),
                         KindName);
// exFAT's mode is no matter to how its files are numbered.
INSTANTIATE_TEST_SUITE_P(OnRealDisks, ReadoutRemountTest,
                         testing::Values(DiskKind::Ntfs, DiskKind::ExfatDesktop, DiskKind::Fat),
                         KindName);
INSTANTIATE_TEST_SUITE_P(OnRealDisks, ReadoutElsewhereTest, testing::Values(DiskKind::Ext4),
                         KindName);
INSTANTIATE_TEST_SUITE_P(OnRealDisks, ReadoutPulledTest, testing::Values(DiskKind::ExfatDesktop),
                         KindName);
INSTANTIATE_TEST_SUITE_P(OnRealDisks, ReadoutUsersFileTest,
                         testing::Values(DiskKind::Ext4, DiskKind::ExfatDesktop), KindName);
