// The database loader over fixture databases made with qelcenter's CREATE texts: what is loaded
// from which table, the busy retries, failures, and the mends (quoted names, wall-clock dates,
// dropped bad rows, the record limit, clamped lengths, the serial text).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/report_data.h"

using qeltest::TestDb;

namespace {

// Each test writes a database with TestDb, lets that connection go out of scope, and loads the
// file with LoadLodQelFile. The results land in globals: ReportData with its count ReportDataN,
// DbType, and the serial text Qel500Serial. A new load replaces the records of the previous one,
// so a pointer from Find is to be used before the next load. The fixture loads the main panel
// first, and the tests read the loader's progress from its status text and its error popups from
// popups.
class LoadDb : public ::testing::Test {
  protected:
    void SetUp() override { qeltest::LoadViewerMainPanel(); }
    std::string Path(const std::string& name) { return tmp.file(name); }
    // A negative table matches any table, and the first record in load order wins. The name is
    // compared with case, so a lookup by the list's spelling also proves that the loader renamed
    // the tag. The result is null when nothing matches.
    const ReportRec* Find(const char* name, int table = -1) {
        for (int i = 0; i < ReportDataN; ++i)
            if (std::strcmp(ReportData[i].name, name) == 0 &&
                (table < 0 || ReportData[i].tableIndex == table))
                return &ReportData[i];
        return nullptr;
    }
    // Expected times go through the loader's own date parser, so both sides of a comparison use
    // the same scale. A text that does not parse fails the test without stopping it.
    static double T(const char* text) {
        double t = 0;
        EXPECT_TRUE(ParseDbDate((const unsigned char*)text, &t)) << text;
        return t;
    }
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
};

TEST_F(LoadDb, LogTablesLoadInListedOrderWithTheirOrdinals) {
    const std::string path = Path("log.db");
    {
        TestDb db(path);
        db.LogParams();
        // The marker table is skipped and takes no ordinal, and the prefix is matched without
        // regard to case. The ordinals are therefore QelLog0 = 0, QelLog3 = 1, QELLOG5 = 2 and
        // QelLog7 = 3, not the digits in the names.
        for (const char* t : {"QelLog0", "QelLog3", "QelMarker10M", "QELLOG5", "QelLog7"})
            db.LogTable(t);
        db.LogRow("QelLog0", "URMS", "2024-01-10 10:00:00", 3, 1, {230.5, 231, 229.25});
        // This row is older than the one inserted before it, so sorting by date has to swap them:
        // row 0 becomes 09:50 and row 1 becomes 10:00 with 229.25 as its third value.
        db.LogRow("QelLog0", "URMS", "2024-01-10 09:50:00", 3, 1, {220, 221, 222});
        db.LogRow("QelLog0", "T_AIR", "2024-01-10 10:00:00", 1, 1, {25});
        db.LogRow("QelLog3", "URMS", "2024-01-11 00:00:00", 3, 1, {1, 2, 3});
        db.LogRow("QelLog3", "dfreq_10s", "2024-01-11 00:00:10", 1, 1, {-0.04});
        db.LogRow("QelMarker10M", "URMS", "2024-01-11 00:00:00", 3, 1, {9, 9, 9});
        db.LogRow("QELLOG5", "EVT_DATA", "2024-01-12 12:00:00", 6, 0, {1, 0, 0, 1500, 231500, 0});
        db.LogRow("QelLog7", "COSPHI", "2024-01-13 12:00:00", 3, 1, {0.9, 0.8, 0.7});
    }
    ASSERT_EQ(0, LoadLodQelFile(path.c_str()));
    EXPECT_EQ(0, DbType);
    EXPECT_STREQ("12345", Qel500Serial);
    EXPECT_TRUE(popups.messages.empty());

    const struct {
        const char* name;
        int table, rows, vpr;
    } want[] = {{"URMS", 0, 2, 3},
                {"URMS", 1, 1, 3},
                {"DFREQ_10S", 1, 1, 1},
                {"EVT_DATA", 2, 1, 6},
                {"COSPHI", 3, 1, 3}};
    EXPECT_EQ(5, ReportDataN);
    for (auto w : want) {
        SCOPED_TRACE(std::string(w.name) + " in table " + std::to_string(w.table));
        const ReportRec* r = Find(w.name, w.table);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(w.rows, r->rowCount);
        EXPECT_EQ(w.vpr, r->valuesPerRow);
        EXPECT_EQ((size_t)w.rows, r->times.size());
    }
    EXPECT_EQ(nullptr, Find("T_AIR"));
    // Rows by date; a tag named in another case gets the list's name.
    const ReportRec* u = Find("URMS", 0);
    EXPECT_EQ(T("2024-01-10 09:50:00"), u->times[0]);
    EXPECT_EQ(229.25, u->row(1)[2]);
    EXPECT_EQ(19, u->tagIndex);
    EXPECT_EQ(14, Find("DFREQ_10S")->tagIndex);
    const ReportRec* e = Find("EVT_DATA");
    EXPECT_EQ(231500, e->row(0)[4]);
    EXPECT_EQ(1500, e->row(0)[3]);

    const std::string status = qeltest::StatusText();
    // Each search starts where the previous start line ended, which makes the order of the tables
    // part of the check. The closing line must begin exactly at that position, so nothing may be
    // printed between the start and the end of one table.
    size_t at = 0;
    for (const char* t : {"QelLog0", "QelLog3", "QELLOG5", "QelLog7"}) {
        const std::string line = std::string("Запущена загрузка журнала ") + t + "\n";
        size_t p = status.find(line, at);
        ASSERT_NE(std::string::npos, p) << line;
        at = p + line.size();
        EXPECT_EQ(at, status.find("Загрузка журнала закончена.\n", at));
    }
    EXPECT_EQ(std::string::npos, status.find("QelMarker10M"));
}

// The rows of URMS have Len 3, 1 and 5. The first one fixes three values per row: the second row
// is filled up with NaN, and the third loses its last two values. UUnbalance_U0 is stored under
// the name the log databases use, and T_AIR is left out.
TEST_F(LoadDb, RegistrationDatabaseTakesTheFirstLenAndLogNames) {
    const std::string path = Path("qel12345.db");
    {
        TestDb db(path);
        db.RegTables();
        db.RegRow("URMS", "2024-05-01 12:00:00", 3, {230, 231, 232});
        db.RegRow("UUnbalance_U0", "2024-05-01 12:00:00", 1, {0.5});
        db.RegRow("T_AIR", "2024-05-01 12:00:00", 1, {20});
        db.RegRow("URMS", "2024-05-01 12:00:03", 1, {240});
        db.RegRow("URMS", "2024-05-01 12:00:06", 5, {250, 251, 252, 253, 254});
    }
    ASSERT_EQ(0, LoadLodQelFile(path.c_str()));
    EXPECT_EQ(1, DbType);
    // This kind of database gives no serial, so the text is empty.
    EXPECT_STREQ("", Qel500Serial);
    ASSERT_EQ(2, ReportDataN);
    const ReportRec* u = Find("URMS");
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(3, u->valuesPerRow);
    EXPECT_EQ(3, u->rowCount);
    EXPECT_EQ(240, u->row(1)[0]);
    EXPECT_TRUE(std::isnan(u->row(1)[1]));  // NULL columns are absent, not 0
    EXPECT_EQ(252, u->row(2)[2]);
    EXPECT_EQ(0, u->tableIndex);
    const ReportRec* n = Find("U0Unbalance_10M");
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(2, n->tagIndex);
    EXPECT_EQ(nullptr, Find("T_AIR"));
}

// The order matters: the second path is much shorter, so any tail of the first path left behind it
// would name a wrong file. The two files hold different tags, which tells which one was really
// opened.
TEST_F(LoadDb, ACyrillicPathThenAShorterOneOpenEachItsFile) {
    const std::string dir = Path("Папка с данными");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    const std::string longPath = dir + "/Журнал объекта номер один.db";
    const std::string shortPath = Path("b.db");
    {
        TestDb db(longPath);
        db.RegTables();
        db.RegRow("URMS", "2024-05-01 12:00:00", 3, {1, 2, 3});
    }
    {
        TestDb db(shortPath);
        db.RegTables();
        db.RegRow("IRMS", "2024-05-01 12:00:00", 3, {4, 5, 6});
    }
    ASSERT_EQ(0, LoadLodQelFile(longPath.c_str()));
    ASSERT_NE(nullptr, Find("URMS"));
    ASSERT_EQ(0, LoadLodQelFile(shortPath.c_str()));
    EXPECT_EQ(1, ReportDataN);
    EXPECT_NE(nullptr, Find("IRMS"));
    EXPECT_EQ(nullptr, Find("URMS"));  // nothing of the first load is left
}

TEST_F(LoadDb, ATableNameWithBlankQuoteAndSqlWordsLoadsItsOwnRows) {
    const std::string path = Path("names.db");
    // The double quote would end a quoted table name early unless it is doubled, and the single
    // quote in the other name would end a string literal. Each table holds its own values, so rows
    // read from the wrong table are noticed.
    const std::string odd = "QelLog 1\"; DROP TABLE QelLog0; --";
    const std::string other = "QelLog' OR 1=1 --";
    {
        TestDb db(path);
        db.LogParams();
        db.LogTable("QelLog0");
        db.LogTable(odd);
        db.LogTable(other);
        db.LogRow("QelLog0", "URMS", "2024-01-10 10:00:00", 3, 1, {1, 1, 1});
        db.LogRow(odd, "URMS", "2024-01-10 10:00:00", 3, 1, {2, 2, 2});
        db.LogRow(odd, "URMS", "2024-01-10 10:10:00", 3, 1, {3, 3, 3});
        db.LogRow(other, "IRMS", "2024-01-10 10:00:00", 3, 1, {4, 4, 4});
    }
    ASSERT_EQ(0, LoadLodQelFile(path.c_str()));
    ASSERT_EQ(3, ReportDataN);
    EXPECT_EQ(1, Find("URMS", 0)->rowCount);
    EXPECT_EQ(1, Find("URMS", 0)->row(0)[0]);
    ASSERT_NE(nullptr, Find("URMS", 1));
    EXPECT_EQ(2, Find("URMS", 1)->rowCount);
    EXPECT_EQ(3, Find("URMS", 1)->row(1)[0]);
    EXPECT_EQ(4, Find("IRMS", 2)->row(0)[0]);
    // The file was opened read-only: every table is still there.
    ASSERT_EQ(0, LoadLodQelFile(path.c_str()));
    EXPECT_EQ(3, ReportDataN);
}

// Of the six URMS rows only those with values 1 and 5 have a valid date. The others fail in
// different ways: 30 February, plain text, hour 25 and NULL. The dropped rows leave no gap, so the
// value 5 is found in row 1.
TEST_F(LoadDb, DatesAreTheStoredWallClockAndABadDateDropsItsRowOnly) {
    qeltest::ScopedTz tz("Europe/Moscow");
    const std::string path = Path("dates.db");
    {
        TestDb db(path);
        db.LogParams();
        db.LogTable("QelLog0");
        // Clocks in central Europe skip this half hour on that night, so a conversion through such
        // a zone could move it. The loaded time must print back exactly as stored.
        db.LogRow("QelLog0", "URMS", "2024-03-31 02:30:00", 3, 1, {1, 1, 1});
        db.LogRow("QelLog0", "URMS", "2024-02-30 10:00:00", 3, 1, {2, 2, 2});
        db.LogRow("QelLog0", "URMS", "not a date", 3, 1, {3, 3, 3});
        db.LogRow("QelLog0", "URMS", "2024-04-01 25:00:00", 3, 1, {4, 4, 4});
        db.LogRow("QelLog0", "URMS", "2024-04-02 00:00:00", 3, 1, {5, 5, 5});
        db.Exec(
            "INSERT INTO QelLog0 (Tag, Date_QEL, Len, Typ, Val0) VALUES ('URMS', NULL, 3, 1, 6);");
        db.LogRow("QelLog0", "IRMS", "garbage", 3, 1, {7, 7, 7});  // no valid row at all
    }
    ASSERT_EQ(0, LoadLodQelFile(path.c_str()));
    ASSERT_EQ(1, ReportDataN);  // IRMS without rows is not counted
    const ReportRec* u = Find("URMS");
    ASSERT_EQ(2, u->rowCount);
    EXPECT_EQ("2024-03-31 02:30:00", FormatDateTime(u->times[0], "%Y-%m-%d %H:%M:%S"));
    EXPECT_EQ("2024-04-02 00:00:00", FormatDateTime(u->times[1], "%Y-%m-%d %H:%M:%S"));
    EXPECT_EQ(1, u->row(0)[0]);
    EXPECT_EQ(5, u->row(1)[0]);
    // The parser wants the whole text to be one valid date and time: 29 February in a year that is
    // not a leap year, a missing time part, one extra character and an empty text are all refused.
    double t;
    for (const char* bad : {"2023-02-29 00:00:00", "2024-13-01 00:00:00", "2024-01-01 00:60:00",
                            "2024-01-01", "2024-01-01 00:00:00x", ""})
        EXPECT_FALSE(ParseDbDate((const unsigned char*)bad, &t)) << bad;
}

TEST_F(LoadDb, AtMost32RecordsAndLenClampedToTheRow) {
    const std::string path = Path("many.db");
    const char* tags[5] = {"URMS", "IRMS", "IURMS", "COSPHI", "FLICKER_10M"};
    {
        TestDb db(path);
        db.LogParams();
        db.Exec("BEGIN;");
        // Eight tables with five tags each offer 40 records. The first six tables fill 30 places
        // and the seventh takes the last two, so record 31 belongs to ordinal 6 and the eighth
        // table adds nothing.
        for (int n = 0; n < 8; ++n) {
            const std::string t = "QelLog" + std::to_string(n);
            db.LogTable(t);
            for (const char* tag : tags) db.LogRow(t, tag, "2024-01-10 10:00:00", 3, 1, {1, 2, 3});
        }
        db.Exec("COMMIT;");
    }
    ASSERT_EQ(0, LoadLodQelFile(path.c_str()));
    EXPECT_EQ(32, ReportDataN);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(1, ReportData[i].rowCount);
    EXPECT_EQ(6, ReportData[31].tableIndex);

    const std::string lens = Path("len.db");
    {
        TestDb db(lens);
        db.LogParams();
        db.LogTable("QelLog0");
        std::vector<double> v(50);
        for (int k = 0; k < 50; ++k) v[k] = k;
        // Len 60 is cut to the 50 value columns, and since v[k] equals k the last value must be
        // 49. The negative Len of the next row becomes 0, yet the row itself is kept and counted.
        db.LogRow("QelLog0", "UHARMSUBGROUP_L1_10M", "2024-01-10 10:00:00", 60, 1, v);
        db.LogRow("QelLog0", "URMS", "2024-01-10 10:00:00", -4, 1, {1, 2, 3});
    }
    ASSERT_EQ(0, LoadLodQelFile(lens.c_str()));
    EXPECT_EQ(50, Find("UHARMSUBGROUP_L1_10M")->valuesPerRow);
    EXPECT_EQ(49, Find("UHARMSUBGROUP_L1_10M")->row(0)[49]);
    EXPECT_EQ(0, Find("URMS")->valuesPerRow);
    EXPECT_EQ(1, Find("URMS")->rowCount);

    // A table with fewer value columns than Len says.
    const std::string narrow = Path("narrow.db");
    {
        TestDb db(narrow);
        db.LogParams();
        // The table is created by hand with two value columns, so the Len of 3 has to be cut to 2
        // by the columns the table really has.
        db.Exec(
            "CREATE TABLE QelLog0 (Base_id INTEGER PRIMARY KEY, Rec_id INTEGER, Tag CHAR(256), "
            "Date_QEL DATETIME, Len INTEGER, Typ INTEGER, Val0 NUMERIC, Val1 NUMERIC);");
        db.Exec(
            "INSERT INTO QelLog0 (Tag, Date_QEL, Len, Typ, Val0, Val1) VALUES "
            "('URMS', '2024-01-10 10:00:00', 3, 0, 7, 8);");
    }
    ASSERT_EQ(0, LoadLodQelFile(narrow.c_str()));
    EXPECT_EQ(2, Find("URMS")->valuesPerRow);
    EXPECT_EQ(8, Find("URMS")->row(0)[1]);
}

// The cases are SQL literals, so the column holds text, a number or NULL. The number 2 comes back
// as the text "2", NULL as an empty text rather than the serial of the load before it, and the
// long digit string is cut to 63 characters. With parameters but no log table the load still
// succeeds, with no records.
TEST_F(LoadDb, TheSerialIsTheTextOfItsColumn) {
    const struct {
        const char* sql;
        const char* want;
    } cases[] = {{"'12345'", "12345"},
                 {"'QEL-0042'", "QEL-0042"},
                 {"2", "2"},
                 {"NULL", ""},
                 {"'0123456789012345678901234567890123456789012345678901234567890123456789'",
                  "012345678901234567890123456789012345678901234567890123456789012"}};
    int i = 0;
    for (auto c : cases) {
        const std::string path = Path("s" + std::to_string(i++) + ".db");
        {
            TestDb db(path);
            db.LogParams(c.sql);
        }
        ASSERT_EQ(0, LoadLodQelFile(path.c_str()));
        EXPECT_STREQ(c.want, Qel500Serial) << c.sql;
        EXPECT_EQ(0, ReportDataN);
    }
}

TEST_F(LoadDb, AWriteLockIsWaitedOut) {
    const std::string path = Path("busy.db");
    {
        TestDb db(path);
        db.RegTables();
        db.RegRow("URMS", "2024-05-01 12:00:00", 3, {1, 2, 3});
    }
    // Another connection holds the database while the load starts.
    TestDb writer(path);
    writer.Exec("BEGIN EXCLUSIVE;");
    // The load blocks this thread, so the lock has to be released from another one. The thread is
    // joined before any check, because leaving the test with a running std::thread would end the
    // whole process, and writer must outlive it.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        writer.Exec("COMMIT;");
    });
    const int rc = LoadLodQelFile(path.c_str());
    release.join();
    EXPECT_EQ(0, rc);
    EXPECT_EQ(3, Find("URMS")->valuesPerRow);

    // A step that meets the lock: retried, and reported after more than two tries.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db,
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr));
    sqlite3_stmt* st = nullptr;
    // The statement is prepared before the lock is taken, since preparing reads the schema and
    // would itself run into the lock. This way it is StepSql alone that meets it.
    ASSERT_EQ(1, PrepareSql(db, &st, "SELECT * FROM Qel;", 1));
    writer.Exec("BEGIN EXCLUSIVE;");
    std::thread release2([&] {
        // The lock is held longer than in the first part, so that StepSql needs more than two
        // tries and writes its message, and yet still ends with a row.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        writer.Exec("COMMIT;");
    });
    testing::internal::CaptureStderr();
    const int step = StepSql(st, 1);
    fflush(stderr);
    const std::string err = testing::internal::GetCapturedStderr();
    release2.join();
    EXPECT_EQ(SQLITE_ROW, step);
    EXPECT_NE(std::string::npos, err.find("SqlStep tries on handle 1: ")) << err;
    // The statement is finalized first, because sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(LoadDb, AMissingFileAndAFileThatIsNoDatabaseFail) {
    // A previous load is freed even when the next one fails.
    const std::string good = Path("good.db");
    {
        TestDb db(good);
        db.RegTables();
        db.RegRow("URMS", "2024-05-01 12:00:00", 3, {1, 2, 3});
    }
    ASSERT_EQ(0, LoadLodQelFile(good.c_str()));
    ASSERT_EQ(1, ReportDataN);

    EXPECT_EQ(1, LoadLodQelFile(Path("missing.db").c_str()));
    ASSERT_EQ(1u, popups.messages.size());
    EXPECT_EQ("Error|Can't open file", popups.messages[0]);
    EXPECT_EQ(0, ReportDataN);
    EXPECT_FALSE(qeltest::FileExists(Path("missing.db")));  // read-only: nothing created

    const std::string junk = Path("junk.db");
    // 4096 bytes of text do not start with the SQLite header, so the file exists and opens but
    // cannot be read as a database.
    qeltest::WriteFile(junk, std::string(4096, 'x'));
    EXPECT_EQ(1, LoadLodQelFile(junk.c_str()));
    EXPECT_EQ(0, ReportDataN);
    const std::string empty = Path("empty.db");
    {
        TestDb db(empty);
        // This one is a valid database without the tables the loader looks for, and the load must
        // fail all the same.
        db.Exec("CREATE TABLE Other (a INTEGER);");
    }
    EXPECT_EQ(1, LoadLodQelFile(empty.c_str()));
    EXPECT_EQ(GetMouseCursor(), kCursorDefault);  // every exit restores the cursor
}

}  // namespace
