// The registration thread over a real file: records per tick, continuing record numbers,
// refused databases with the thread still answering, and the bounded waits for replies.
#include <gtest/gtest.h>

#include <wx/regex.h>
#include <wx/wxsqlite3.h>

#include <memory>
#include <mutex>

#include "device/db_thread.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "device/registration_db.h"
#include "support/sim_record.h"
#include "support/snapshot_writer.h"
#include "support/test_support.h"

namespace {

// These are indices into the register table, as the registration list holds them. A head row
// stands for its whole family: one entry gives one database row per record, with Len 3, 3 and 50
// for these three.
constexpr int kUrms = 1;      // URMS head row
constexpr int kIrms = 24;     // IRMS head row
constexpr int kUharmL1 = 59;  // UHARMSUBGROUP_L1 head row (50 members)

// A 32-bit value takes two registers, high word first: 70000 goes in as 1 and 4464. reg is the
// device's register address, so the block's first register is taken off to get the index. There is
// no range check, so reg and reg + 1 must both lie in the block.
void PutU32(LiveSnapshot& s, int block, int reg, uint32_t v) {
    LiveBlock& b = s.blocks[block];
    b.data[reg - b.first] = static_cast<uint16_t>(v >> 16);
    b.data[reg - b.first + 1] = static_cast<uint16_t>(v & 0xffff);
}

// Runs a DBThread over a link that talks to no device: the fixture sets the connected flag and
// fills the published snapshot by hand. Tests steer the thread through the link's command queue
// and read back its messages and the database file. m_regParams is shared with the thread by
// pointer and has no lock, so tests fill it before Start or follow the change with Sync.
class DbThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterTable::Build();
        m_link.m_device.path = m_dir.path();
        m_link.m_dbFileName = "qel0123.db";
        // The layout has to be in place before SetValues, because PutU32 works from each block's
        // first register.
        LayOutLiveSnapshot(&m_link.m_published);
        SetConnected(true);
        // With these scales a raw voltage of 22050 is stored as 220.5 and a raw current of 5000 as
        // 5.0; the expected values in the tests divide by the same 100 and 1000.
        qeltest::UseTestScales(m_link.m_settings);
        SetValues(22050, 0);
        SetClock(0, 30, 14, 25, 12, 2023);
    }
    // Stop does nothing when the test has already stopped the thread. After an assertion that left
    // the test early, it joins the thread before the link and the list it points to are destroyed.
    void TearDown() override { Stop(); }

    void SetConnected(bool on) {
        wxCriticalSectionLocker lock(m_link.m_ioLock);
        m_link.m_connected = on;
    }
    // Each change stands for a new poll cycle's publish.
    void SetValues(uint32_t urmsBase, uint32_t step) {
        // The count and the values change under one lock, so a reader holding it can't see a new
        // count with half-written values.
        wxCriticalSectionLocker lock(m_link.m_snapshotLock);
        ++m_link.m_publishCount;
        // The members of a family lie two registers apart. With a base of 22050 and step 0 the
        // voltages are 22050, 22060 and 22070, different enough for a swapped member to show.
        for (int k = 0; k < 3; ++k)
            PutU32(m_link.m_published, 5, 1000 + 2 * k, urmsBase + k * 10 + step);
        for (int k = 0; k < 3; ++k) PutU32(m_link.m_published, 7, 1100 + 2 * k, 5000 + k + step);
        // The harmonics run from 1000 to 50000 over registers 2000 to 2099, so a shifted or
        // shortened family shows up in Val0, Val1 or Val49.
        for (int k = 0; k < 50; ++k)
            PutU32(m_link.m_published, 10, 2000 + 2 * k, 1000 * (k + 1) + step);
    }
    // The clock block holds second, minute, hour, day, month and year in words 0 to 5. A change of
    // clock also raises the publish count, so it makes a fresh cycle by itself. Six zeros make no
    // date, which is how a test gets an invalid device clock.
    void SetClock(int s, int mi, int h, int d, int mo, int y) {
        wxCriticalSectionLocker lock(m_link.m_snapshotLock);
        ++m_link.m_publishCount;
        uint16_t* w = m_link.m_published.blocks[2].data;
        w[0] = s, w[1] = mi, w[2] = h, w[3] = d, w[4] = mo, w[5] = y;
    }

    void Start() {
        m_thread = new DBThread(&m_link, &m_regParams, [this](const wxArrayString& texts) {
            // The callback and Messages() share this mutex, because the test may read the list
            // while the registration thread reports.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const wxString& t : texts) m_messages.push_back(t);
        });
        ASSERT_EQ(m_thread->Run(), wxTHREAD_NO_ERROR);
    }
    // The stop command queues behind the commands already posted, so those are worked off first.
    // The thread must be joined before it is deleted, and the cleared pointer makes a second call
    // harmless.
    void Stop() {
        if (!m_thread) return;
        m_link.m_dbCommands.Post(kDbCmdStop);
        m_thread->Wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // The queue is worked in order: once list 4 is answered, every earlier command is done.
    void Sync() { ASSERT_TRUE(RequestDbReply(&m_link, kDbCmdTakeList, kDbReplyListTaken)); }
    // n timer ticks, each after a poll cycle that published (fresh) or not.
    void Ticks(int n, bool fresh = true) {
        for (int i = 0; i < n; ++i) {
            if (fresh) Published();
            // A write command has no reply that the test waits for, so Sync marks its end. Without
            // it the next publish could come before this write was handled, and two cycles would
            // leave one record.
            m_link.m_dbCommands.Post(kDbCmdWrite);
            Sync();
        }
    }
    // Raises the count and leaves the values as they are: the thread tells a fresh cycle by the
    // count, so unchanged readings still become a record.
    void Published() {
        wxCriticalSectionLocker lock(m_link.m_snapshotLock);
        ++m_link.m_publishCount;
    }
    std::vector<wxString> Messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    wxString DbPath() const { return m_dir.file("qel0123.db"); }

    qeltest::TempDir m_dir;
    DeviceLink m_link;
    std::vector<int32_t> m_regParams;
    DBThread* m_thread = nullptr;
    std::mutex m_mutex;
    std::vector<wxString> m_messages;
};

}  // namespace

TEST_F(DbThreadTest, TicksBecomeRecordsOfEveryChosenFamily) {
    Start();
    ASSERT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
    m_regParams = {kUrms, kIrms, kUharmL1};
    Sync();
    const int kTicks = 4;
    for (int i = 0; i < kTicks; ++i) {
        // The tick number is added to each raw value, so every record can be told from its
        // neighbours: URMS starts at 22050, then 22051, up to 22053.
        SetValues(22050, i);
        m_link.m_dbCommands.Post(kDbCmdWrite);
        Sync();
    }
    // The thread is joined before the file is opened here, so its writes are finished and its
    // connection can't hold a lock against these reads.
    Stop();
    EXPECT_TRUE(Messages().empty());

    wxSQLite3Database db;
    db.Open(DbPath());
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM Qel"), kTicks * 3);
    wxSQLite3ResultSet rs = db.ExecuteQuery(
        "SELECT Rec_id, Tag, Date_PC, Date_QEL, Len, Val0, Val1, Val2, Val49 FROM Qel "
        "ORDER BY Base_id");
    wxRegEx stamp("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$");
    const char* tags[] = {"URMS", "IRMS", "UHARMSUBGROUP_L1"};
    const int lens[] = {3, 3, 50};
    for (int i = 0; i < kTicks * 3; ++i) {
        ASSERT_TRUE(rs.NextRow());
        // Rows come tick by tick, and within a tick in the order of the list. Row 7, for example,
        // is tick 2 and family 1, IRMS.
        const int tick = i / 3, fam = i % 3;
        EXPECT_EQ(rs.GetInt(0), tick);
        EXPECT_EQ(rs.GetAsString(1), tags[fam]);
        EXPECT_TRUE(stamp.Matches(rs.GetAsString(2))) << rs.GetAsString(2);
        EXPECT_EQ(rs.GetAsString(3), "2023-12-25 14:30:00");
        EXPECT_EQ(rs.GetInt(4), lens[fam]);
        if (fam == 0) {
            EXPECT_DOUBLE_EQ(rs.GetDouble(5), (22050 + tick) / 100.0);
            // Column 7 is Val2, the third member, 20 above the base: on tick 3 raw 22073 becomes
            // 220.73.
            EXPECT_DOUBLE_EQ(rs.GetDouble(7), (22070 + tick) / 100.0);
            // Column 8 is Val49. A family of three leaves the value columns past its length NULL,
            // not zero.
            EXPECT_TRUE(rs.IsNull(8));
        } else if (fam == 1) {
            EXPECT_DOUBLE_EQ(rs.GetDouble(5), (5000 + tick) / 1000.0);
        } else {
            // H1 in volts, H2 to H50 in percent.
            EXPECT_DOUBLE_EQ(rs.GetDouble(5), (1000 + tick) / 100.0);
            EXPECT_DOUBLE_EQ(rs.GetDouble(6), (2000 + tick) / 1000.0);
            EXPECT_DOUBLE_EQ(rs.GetDouble(8), (50000 + tick) / 1000.0);
        }
    }
    EXPECT_FALSE(rs.NextRow());
}

// Each run makes three records with a new thread on the same file. The second run goes on from the
// highest stored number, 2, and ends at 5. Six rows with six distinct numbers and a maximum of 5
// leave no room for a repeat or a restart at 0.
TEST_F(DbThreadTest, ReopenContinuesTheRecordNumbers) {
    m_regParams = {kUrms};
    for (int run = 0; run < 2; ++run) {
        Start();
        ASSERT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
        Sync();
        Ticks(3);
        Stop();
    }
    wxSQLite3Database db;
    db.Open(DbPath());
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM Qel"), 6);
    EXPECT_EQ(db.ExecuteScalar("SELECT max(Rec_id) FROM Qel"), 5);
    EXPECT_EQ(db.ExecuteScalar("SELECT count(DISTINCT Rec_id) FROM Qel"), 6);
}

// A tick with an empty list writes no row but still uses up a record number. Two such ticks take 0
// and 1, so the one IRMS row that follows has Rec_id 2. An unusable device clock costs only the
// Date_QEL value, not the record.
TEST_F(DbThreadTest, EmptyListStillCountsRecordsAndInvalidClockIsNull) {
    Start();
    ASSERT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
    Ticks(2);  // nothing registered
    m_regParams = {kIrms};
    Sync();
    SetClock(0, 0, 0, 0, 0, 0);
    Ticks(1);
    Stop();
    wxSQLite3Database db;
    db.Open(DbPath());
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM Qel"), 1);
    EXPECT_EQ(db.ExecuteScalar("SELECT Rec_id FROM Qel"), 2);
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM Qel WHERE Date_QEL IS NULL"), 1);
}

// A write command without a new publish adds no row and, unlike a tick with an empty list, uses up
// no number. Two fresh ticks, three stale ones and one more fresh tick give three rows numbered 0
// to 2.
TEST_F(DbThreadTest, OnlyAFreshCycleBecomesARecord) {
    Start();
    ASSERT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
    m_regParams = {kUrms};
    Sync();
    Ticks(2);
    Ticks(3, false);  // the device stopped answering: no cycle published
    Ticks(1);
    Stop();
    wxSQLite3Database db;
    db.Open(DbPath());
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM Qel"), 3);
    EXPECT_EQ(db.ExecuteScalar("SELECT max(Rec_id) FROM Qel"), 2);
}

TEST_F(DbThreadTest, AnotherVersionIsRefusedAndCommandsAreStillAnswered) {
    {
        // The inner scope closes this connection before the thread opens the same file.
        wxSQLite3Database db;
        db.Open(DbPath());
        db.ExecuteUpdate("CREATE TABLE Version(DBVersionMajor INTEGER, DBVersionMinor INTEGER)");
        db.ExecuteUpdate("INSERT INTO Version VALUES (2, 1)");
    }
    m_regParams = {kUrms};
    Start();
    // The reply tells that the command was handled, not that the database is open; a caller
    // waiting for it must not hang on a refused file.
    EXPECT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
    Sync();
    Ticks(2);
    EXPECT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
    Sync();
    std::vector<wxString> msgs = Messages();
    // One failure gives two texts, the cause and the notice that registration is off. The two
    // ticks and the second reopen after it add none.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], wxS("Не удалось открыть базу данных регистрации ") + DbPath() +
                           wxS(": версия базы данных не поддерживается (255:Abort not correct DB "
                               "version)"));
    EXPECT_EQ(msgs[1], wxS("Ошибка в потоке регистрации данных в базу! Регистрация отключена."));
    Stop();
    wxSQLite3Database db;
    db.Open(DbPath());
    // The refused file stays as it was found: no Qel table was made and the stored version is
    // unchanged.
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM sqlite_master WHERE name='Qel'"), 0);
    EXPECT_EQ(db.ExecuteScalar("SELECT DBVersionMajor FROM Version"), 2);
}

TEST_F(DbThreadTest, UnwritableFolderSwitchesRegistrationOff) {
    // A plain file takes the place of the folder, so no database can be created below that path,
    // whatever rights the test runs with.
    qeltest::WriteFile(m_dir.file("plain"), "x");
    m_link.m_device.path = m_dir.file("plain");
    m_regParams = {kUrms};
    Start();
    EXPECT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
    Ticks(1);
    std::vector<wxString> msgs = Messages();
    ASSERT_EQ(msgs.size(), 2u);
    // The file and the cause in Russian, the library's code and text after them.
    wxRegEx form(wxS("^Не удалось открыть базу данных регистрации .+: .+ \\([0-9]+:.+\\)$"));
    EXPECT_TRUE(form.Matches(msgs[0])) << msgs[0];
    EXPECT_NE(msgs[0].Find(wxString::FromUTF8(m_dir.file("plain"))), wxNOT_FOUND) << msgs[0];
    // A later connect to a good folder is answered, but registration stays off.
    m_link.m_device.path = m_dir.path();
    EXPECT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
    Ticks(1);
    EXPECT_EQ(Messages().size(), 2u);
    Stop();
    EXPECT_FALSE(qeltest::FileExists(m_dir.file("qel0123.db")));
}

// Another connection holds the file in a write transaction, from before the open or from after
// a record: the open or the record gives up on the lock within the record period, says so and
// switches registration off, and the connect and the choice of parameters have their replies.
TEST_F(DbThreadTest, ALockedDatabaseSwitchesRegistrationOffAndCommandsAreStillAnswered) {
    const struct Case {
        const char* name;
        bool lockedAtOpen;
        const wchar_t* failure;
        int recordsKept;  // -1: the table was never made
    } cases[] = {
        {"locked before the open", true, L"Не удалось открыть базу данных регистрации ", -1},
        {"locked after a record", false, L"Не удалось записать в базу данных регистрации ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run in one fixture and share the file and the message list, so what the first
        // one left is cleared away here.
        wxRemoveFile(DbPath());
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages.clear();
        }
        wxSQLite3Database other;
        other.Open(DbPath());
        other.ExecuteUpdate("CREATE TABLE Other (x)");
        other.ExecuteUpdate("INSERT INTO Other VALUES (1)");
        auto hold = [&] {
            // An exclusive transaction takes the write lock at once, not at the first write. The
            // insert gives the later rollback something to undo.
            other.ExecuteUpdate("BEGIN EXCLUSIVE");
            other.ExecuteUpdate("INSERT INTO Other VALUES (2)");
        };
        if (c.lockedAtOpen) hold();
        m_regParams = {kUrms};
        Start();
        EXPECT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
        Sync();
        if (!c.lockedAtOpen) {
            Ticks(1);
            hold();
        }
        // When the lock came after a record, the first of these ticks fails and switches
        // registration off. The second must still be answered and must add no message.
        Ticks(2);
        std::vector<wxString> msgs = Messages();
        ASSERT_EQ(msgs.size(), 2u);
        EXPECT_EQ(msgs[0], c.failure + DbPath() +
                               wxS(": база данных открыта другой программой (5:database is "
                                   "locked)"));
        EXPECT_EQ(msgs[1],
                  wxS("Ошибка в потоке регистрации данных в базу! Регистрация отключена."));
        // Once the lock is gone, registration stays off.
        other.ExecuteUpdate("ROLLBACK");
        Ticks(1);
        EXPECT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
        Stop();
        EXPECT_EQ(Messages().size(), 2u);
        if (c.recordsKept < 0)
            EXPECT_EQ(other.ExecuteScalar("SELECT count(*) FROM sqlite_master WHERE name='Qel'"),
                      0);
        else
            EXPECT_EQ(other.ExecuteScalar("SELECT count(*) FROM Qel"), c.recordsKept);
        // The rollback took back the row inserted under the lock, and the thread's failed attempt
        // left the other program's table alone.
        EXPECT_EQ(other.ExecuteScalar("SELECT count(*) FROM Other"), 1);
    }
}

TEST_F(DbThreadTest, NotConnectedGetsNoOpenReplyAndTheWaitEnds) {
    SetConnected(false);
    Start();
    // No reply comes while the link is not connected, so the request uses up its limit of 300 and
    // returns false instead of blocking the caller.
    EXPECT_FALSE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen, 300));
    // The list is taken all the same; the open phase wrote nothing.
    m_regParams = {kUrms, kIrms};
    Sync();
    Ticks(1);
    Stop();
    EXPECT_FALSE(qeltest::FileExists(m_dir.file("qel0123.db")));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DbThreadTest, DeleteWithoutStopEndsTheThread) {
    Start();
    ASSERT_TRUE(RequestDbReply(&m_link, kDbCmdReopen, kDbReplyOpen));
    // Delete asks a joinable thread to end and waits for it. No stop command is posted, so the
    // thread has to notice this request while it waits for commands.
    EXPECT_EQ(m_thread->Delete(), wxTHREAD_NO_ERROR);
    delete m_thread;
    // Cleared so that TearDown does not wait for and delete the same object again.
    m_thread = nullptr;
}

TEST(DbThreadTexts, FailureTextsNameTheFileTheCauseAndTheLowByteOfTheCode) {
    // The code shown is the low byte of the one passed in: 0x10a is 266, and its low byte is 10.
    // Code 126 has no Russian cause, so the text goes from the file name straight to the bracket.
    const struct {
        bool opening;
        int code;
        const char* message;
        const wchar_t* want;
    } cases[] = {
        {true, 26, "file is not a database",
         L"Не удалось открыть базу данных регистрации /d/qel1.db: файл не является базой данных "
         L"(26:file is not a database)"},
        {true, 5, "database is locked",
         L"Не удалось открыть базу данных регистрации /d/qel1.db: база данных открыта другой "
         L"программой (5:database is locked)"},
        {false, 0x10a, "disk I/O error",
         L"Не удалось записать в базу данных регистрации /d/qel1.db: ошибка чтения или записи "
         L"файла (10:disk I/O error)"},
        {true, 0x7e, "X", L"Не удалось открыть базу данных регистрации /d/qel1.db (126:X)"},
    };
    for (const auto& c : cases) {
        const wxArrayString t = DBThread::FailureTexts("/d/qel1.db", c.opening, c.code, c.message);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0], wxString(c.want));
        EXPECT_EQ(t[1], wxS("Ошибка в потоке регистрации данных в базу! Регистрация отключена."));
    }
    EXPECT_EQ(kDbErrorCaption, wxS("Информация"));
}

namespace {

// The simulator's clock stands still, so every record carries the same device time.
class DbThreadSimTest : public qeltest::SimRecordFixture {
  protected:
    void ConfigureSim(qelsim::Options& opts) override {
        opts.clock = "2024-03-10 12:00:05";
        opts.timeScale = 0;
    }
};

}  // namespace

// The test does the poller's work itself: it reads blocks, publishes and posts one write per
// cycle, so each record belongs to a known publish.
TEST_F(DbThreadSimTest, RecordsHoldTheSimulatorsValues) {
    RegisterTable::Build();
    DeviceLink link;
    ASSERT_EQ(link.Connect(MakeRecord()), kLinkOk);
    link.m_dbFileName = MakeRegistrationDbName("0123");
    const std::vector<int32_t> rows = {kUrms, kIrms, 1453 /* FREQ_10S */};
    // A block with no use count is passed over without traffic, so the blocks of the chosen rows
    // are marked before the loop reads them.
    link.SetBlockUsage(rows, true);
    for (int b = 4; b <= 53; ++b) ASSERT_EQ(link.ReadLiveBlock(b, true), kLinkOk) << b;
    ASSERT_EQ(link.ReadLiveBlock(2, true), kLinkOk);
    link.PublishSnapshot(true);

    std::vector<int32_t> regParams = rows;
    DBThread* thread = new DBThread(&link, &regParams);
    ASSERT_EQ(thread->Run(), wxTHREAD_NO_ERROR);
    ASSERT_TRUE(RequestDbReply(&link, kDbCmdReopen, kDbReplyOpen));
    ASSERT_TRUE(RequestDbReply(&link, kDbCmdTakeList, kDbReplyListTaken));
    const int kTicks = 3;
    for (int i = 0; i < kTicks; ++i) {
        // Just the clock is read again; the other blocks keep the values read before the thread
        // started, so the same numbers are expected on every tick.
        ASSERT_EQ(link.ReadLiveBlock(2, true), kLinkOk);
        link.PublishSnapshot(true);
        link.m_dbCommands.Post(kDbCmdWrite);
        ASSERT_TRUE(RequestDbReply(&link, kDbCmdTakeList, kDbReplyListTaken));
    }
    link.m_dbCommands.Post(kDbCmdStop);
    // The thread holds pointers to link and regParams, both local here, so it has to end before
    // they do.
    thread->Wait();
    delete thread;

    wxSQLite3Database db;
    db.Open(wxString(m_recordDir.file("qel0123.db")));
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM Qel"), kTicks * 3);
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM Qel WHERE Date_QEL='2024-03-10 12:00:05'"),
              kTicks * 3);
    struct Want {
        const char* tag;
        int len;
        double v[3];
    } wants[] = {{"URMS", 3, {220.5, 219.8, 221.1}},
                 {"IRMS", 3, {5.0, 4.8, 5.2}},
                 {"FREQ_10S", 1, {50.012, 0, 0}}};
    for (const Want& w : wants) {
        wxSQLite3ResultSet rs = db.ExecuteQuery(
            wxString::Format("SELECT Rec_id, Len, Val0, Val1, Val2 FROM Qel WHERE Tag='%s' "
                             "ORDER BY Base_id",
                             w.tag));
        for (int tick = 0; tick < kTicks; ++tick) {
            ASSERT_TRUE(rs.NextRow()) << w.tag;
            EXPECT_EQ(rs.GetInt(0), tick);
            EXPECT_EQ(rs.GetInt(1), w.len);
            // Only the first len values are compared; the zeros after 50.012 for FREQ_10S just
            // fill the array.
            for (int k = 0; k < w.len; ++k) EXPECT_NEAR(rs.GetDouble(2 + k), w.v[k], 1e-9) << w.tag;
        }
    }
}
