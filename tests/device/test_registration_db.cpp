// Registration database files: schema of a new file, continuing Rec_id, version refusal,
// statement text, value and time formats, and the file name made from a serial.
#include <gtest/gtest.h>

#include <wx/wxsqlite3.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "device/registration_db.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace {

int QueryInt(wxSQLite3Database& db, const char* sql) { return db.ExecuteScalar(sql); }

// The marker tells a query without rows from one whose value is an empty string.
wxString QueryText(wxSQLite3Database& db, const char* sql) {
    wxSQLite3ResultSet rs = db.ExecuteQuery(sql);
    return rs.NextRow() ? rs.GetAsString(0) : wxString("<none>");
}

}  // namespace

TEST(RegistrationDb, NewFileGetsTablesIndexesAndVersion) {
    qeltest::TempDir dir;
    wxSQLite3Database db;
    // The result is the Rec_id to use for the next record, so a new file gives 0.
    EXPECT_EQ(OpenRegistrationDb(db, dir.file("qel0123.db")), 0);
    ASSERT_TRUE(db.IsOpen());
    EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM Version"), 1);
    EXPECT_EQ(QueryInt(db, "SELECT DBVersionMajor FROM Version"), 1);
    EXPECT_EQ(QueryInt(db, "SELECT DBVersionMinor FROM Version"), 1);
    // Looks the indexes up by name in SQLite's own schema table, so renaming one fails here even
    // if the indexed columns stay the same.
    EXPECT_EQ(QueryInt(db,
                       "SELECT count(*) FROM sqlite_master WHERE type='index' AND "
                       "name IN ('QelDateIndex','QelBRIndex')"),
              2);
    // Column order and declared types as the readers expect them.
    wxSQLite3ResultSet cols = db.ExecuteQuery("PRAGMA table_info(Qel)");
    std::vector<std::pair<wxString, wxString>> got;
    while (cols.NextRow()) got.emplace_back(cols.GetAsString(1), cols.GetAsString(2));
    // Six leading columns plus Val0 to Val49. Asserted because the checks below index up to
    // got[55].
    ASSERT_EQ(got.size(), 56u);
    EXPECT_EQ(got[0], std::make_pair(wxString("Base_id"), wxString("INTEGER")));
    EXPECT_EQ(got[1], std::make_pair(wxString("Rec_id"), wxString("INTEGER")));
    EXPECT_EQ(got[2], std::make_pair(wxString("Tag"), wxString("CHAR(256)")));
    EXPECT_EQ(got[3], std::make_pair(wxString("Date_PC"), wxString("DATETIME")));
    EXPECT_EQ(got[4], std::make_pair(wxString("Date_QEL"), wxString("DATETIME")));
    EXPECT_EQ(got[5], std::make_pair(wxString("Len"), wxString("INTEGER")));
    for (int k = 0; k < 50; ++k)
        EXPECT_EQ(got[6 + k], std::make_pair(wxString::Format("Val%d", k), wxString("REAL")));
    // Closing first makes the next call take the path for an existing file instead of the one that
    // creates the tables.
    db.Close();

    // Reopening a file with no records starts at 0 again and adds no second version row.
    EXPECT_EQ(OpenRegistrationDb(db, dir.file("qel0123.db")), 0);
    EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM Version"), 1);
}

TEST(RegistrationDb, ReopenContinuesAfterTheLastRecord) {
    qeltest::TempDir dir;
    wxSQLite3Database db;
    ASSERT_EQ(OpenRegistrationDb(db, dir.file("r.db")), 0);
    // One array is one record: its statements are written together, one per family.
    wxArrayString rec;
    rec.Add(MakeRegistrationInsert(40, "URMS", "2023-12-25 14:30:02", "2023-12-25 14:30:00",
                                   {1, 2, 3}));
    rec.Add(MakeRegistrationInsert(41, "IN", "2023-12-25 14:30:05", "2023-12-25 14:30:03", {4}));
    WriteRegistrationRecord(db, rec);
    db.Close();
    // The largest Rec_id written was 41, so numbering goes on at 42 and a later session does not
    // reuse numbers.
    EXPECT_EQ(OpenRegistrationDb(db, dir.file("r.db")), 42);
    // Opening again over an open connection closes the old one first.
    EXPECT_EQ(OpenRegistrationDb(db, dir.file("r.db")), 42);
}

TEST(RegistrationDb, AnotherMajorVersionIsRefusedAndTheFileKept) {
    qeltest::TempDir dir;
    {
        wxSQLite3Database db;
        // Builds the file by hand with a Version table only. The inner scope destroys this
        // connection before the file is opened again.
        db.Open(dir.file("v2.db"));
        db.ExecuteUpdate("CREATE TABLE Version(DBVersionMajor INTEGER, DBVersionMinor INTEGER)");
        db.ExecuteUpdate("INSERT INTO Version VALUES (2, 0)");
    }
    wxSQLite3Database db;
    try {
        OpenRegistrationDb(db, dir.file("v2.db"));
        FAIL() << "version 2 accepted";
    } catch (const wxSQLite3Exception& e) {
        // The code and the end of the message are what a caller can tell this refusal by. Only the
        // end is compared because the library puts its own text in front.
        EXPECT_EQ(e.GetErrorCode(), 255);
        EXPECT_TRUE(e.GetMessage().EndsWith("Abort not correct DB version")) << e.GetMessage();
    }
    // A refused file must not leave the connection open, or the caller could go on writing to it.
    EXPECT_FALSE(db.IsOpen());
    wxSQLite3Database check;
    check.Open(dir.file("v2.db"));
    EXPECT_EQ(QueryInt(check, "SELECT DBVersionMajor FROM Version"), 2);
    // No Qel table may appear, which shows that the version is checked before anything is created
    // in the file.
    EXPECT_EQ(QueryInt(check, "SELECT count(*) FROM sqlite_master WHERE name='Qel'"), 0);
}

// The registration database lies in the user's folder: its connection refuses what SQL of the
// file (a trigger, a view) or of another program must never reach.
TEST(RegistrationDb, TheConnectionRefusesWhatAFileMustNotReach) {
    qeltest::TempDir dir;
    wxSQLite3Database db;
    ASSERT_EQ(OpenRegistrationDb(db, dir.file("qel1.db")), 0);
    const std::string refused[] = {
        // Would hand the full-text module an address to call.
        "SELECT fts3_tokenizer('simple', x'4141414141414141');",
        "SELECT load_extension('" + dir.file("evil") + "');",
        // Defensive mode: the schema cannot be written directly.
        "UPDATE sqlite_master SET sql = 'CREATE TABLE Qel (x)' WHERE name = 'Qel';",
    };
    db.ExecuteUpdate("PRAGMA writable_schema = ON;");
    for (const std::string& sql : refused) {
        SCOPED_TRACE(sql);
        // The query is also stepped because SQLite may report an error while preparing the
        // statement or only when it runs.
        EXPECT_THROW(db.ExecuteQuery(wxString::FromUTF8(sql.c_str())).NextRow(),
                     wxSQLite3Exception);
    }
    // With this setting at 0, SQLite lets views and triggers stored in the file call only
    // functions marked as innocuous.
    EXPECT_EQ(QueryInt(db, "PRAGMA trusted_schema"), 0);
    EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM Qel"), 0);  // still usable
}

TEST(RegistrationDb, UnwritableFolderThrows) {
    qeltest::TempDir dir;
    wxSQLite3Database db;
    // A folder that is a plain file cannot hold the database, not even for root.
    qeltest::WriteFile(dir.file("plain"), "x");
    EXPECT_THROW(OpenRegistrationDb(db, dir.file("plain") + "/qel1.db"), wxSQLite3Exception);
    EXPECT_FALSE(db.IsOpen());
    // SQLite creates a missing file but not a missing folder, so this has to throw as well.
    EXPECT_THROW(OpenRegistrationDb(db, dir.file("missing/qel1.db")), wxSQLite3Exception);
}

TEST(RegistrationDb, ReadOnlyFolderThrows) {
    // SQLite opens its files itself, outside the whole-file seam; root writes into a
    // read-only folder, so the opening runs as a normal user.
    qeltest::TempDir dir;
    const std::string ro = dir.file("ro");
    // Mode 0555 lets everyone list and enter the folder but gives no write permission, not even to
    // its owner.
    ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
    qeltest::RunUnprivileged(
        [&] {
            // The connection lives inside the callback, so the file is opened while the normal
            // user's rights apply.
            wxSQLite3Database db;
            EXPECT_THROW(OpenRegistrationDb(db, ro + "/qel1.db"), wxSQLite3Exception);
            EXPECT_FALSE(db.IsOpen());
        },
        {dir.path()});
}

TEST(RegistrationDb, StatementTextOfOneFamily) {
    // Len and the list of Val columns both come from the number of values: three values give Len 3
    // and Val0 to Val2. The remaining Val columns are not named and stay NULL.
    EXPECT_EQ(MakeRegistrationInsert(5, "URMS", "2023-12-25 14:30:02", "2023-12-25 14:30:00",
                                     {230.125, 229.875, 230.5}),
              "INSERT INTO Qel (Rec_id,Tag,Date_PC,Date_QEL,Len,Val0,Val1,Val2) VALUES (5, "
              "'URMS','2023-12-25 14:30:02','2023-12-25 14:30:00',3,230.125,229.875,230.5);");
    // A device clock that makes no date is stored as NULL.
    EXPECT_EQ(MakeRegistrationInsert(0, "IN", "2024-01-01 00:00:00", "", {0.25}),
              "INSERT INTO Qel (Rec_id,Tag,Date_PC,Date_QEL,Len,Val0) VALUES (0, "
              "'IN','2024-01-01 00:00:00',NULL,1,0.25);");
}

TEST(RegistrationDb, FiftyValuesFillEveryColumnAndBadValuesDoNotBreakTheRecord) {
    qeltest::TempDir dir;
    wxSQLite3Database db;
    OpenRegistrationDb(db, dir.file("h.db"));
    std::vector<double> v(50);
    // Each value differs from its neighbours, so a shifted column would show: Val49 must hold 49 +
    // 0.5.
    for (int k = 0; k < 50; ++k) v[k] = k + 0.5;
    std::vector<double> odd = {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
    wxArrayString rec;
    rec.Add(MakeRegistrationInsert(0, "UHARMSUBGROUP_L1", "2024-01-01 00:00:00",
                                   "2024-01-01 00:00:01", v));
    // Both statements use Rec_id 0, so the column is not unique: the families of one record share
    // the number and differ by Tag.
    rec.Add(MakeRegistrationInsert(0, "UKCR", "2024-01-01 00:00:00", "2024-01-01 00:00:01", odd));
    WriteRegistrationRecord(db, rec);
    EXPECT_EQ(QueryInt(db, "SELECT Len FROM Qel WHERE Tag='UHARMSUBGROUP_L1'"), 50);
    EXPECT_EQ(QueryText(db, "SELECT Val49 FROM Qel WHERE Tag='UHARMSUBGROUP_L1'"), "49.5");
    // NaN becomes NULL, and infinity stays a number larger than 1e308. Printed as bare words they
    // would not be valid SQL and the whole record would be lost.
    EXPECT_EQ(QueryText(db, "SELECT typeof(Val0) FROM Qel WHERE Tag='UKCR'"), "null");
    EXPECT_EQ(QueryText(db, "SELECT Val1 > 1e308 FROM Qel WHERE Tag='UKCR'"), "1");
    // Only three values were given, so the fourth column was never set.
    EXPECT_EQ(QueryText(db, "SELECT typeof(Val3) FROM Qel WHERE Tag='UKCR'"), "null");
}

TEST(RegistrationDb, FailedRecordIsDroppedWholeAndEarlierOnesStay) {
    qeltest::TempDir dir;
    wxSQLite3Database db;
    OpenRegistrationDb(db, dir.file("f.db"));
    wxArrayString good;
    good.Add(MakeRegistrationInsert(0, "IN", "2024-01-01 00:00:00", "2024-01-01 00:00:00", {1}));
    WriteRegistrationRecord(db, good);
    // The failing record starts with a valid insert. Without a rollback that row would stay and
    // the count below would be 2 instead of 1.
    wxArrayString bad = good;
    bad.Add("INSERT INTO Nowhere VALUES (1);");
    EXPECT_THROW(WriteRegistrationRecord(db, bad), wxSQLite3Exception);
    EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM Qel"), 1);
    // The connection is usable afterwards (no transaction left open).
    WriteRegistrationRecord(db, good);
    EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM Qel"), 2);
}

// The %g format keeps six significant digits, so 1234567 prints as 1.23457e+06 and
// 17.453292519943293 as 17.4533. Digits beyond that are not stored in the database.
TEST(RegistrationDb, ValuesPrintLikePercentGInEveryLocale) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{230.125, "230.125"}, {0.0, "0"},         {-0.1, "-0.1"},
                 {50.012, "50.012"},   {1e6, "1e+06"},     {1234567.0, "1.23457e+06"},
                 {1e-5, "1e-05"},      {180.02, "180.02"}, {17.453292519943293, "17.4533"}};
    for (const Case& c : cases) EXPECT_EQ(FormatRegistrationValue(c.v), c.text) << c.v;
    // Russian number formatting uses a decimal comma. In a statement 230,125 would read as two
    // values, so the text must not follow the locale.
    qeltest::ScopedLocale ru(LC_NUMERIC, "ru_RU.UTF-8");
    ASSERT_TRUE(ru.ok()) << "make check makes ru_RU.UTF-8 in the build folder";
    for (const Case& c : cases) EXPECT_EQ(FormatRegistrationValue(c.v), c.text) << c.v;
}

TEST(RegistrationDb, DeviceClockWords) {
    struct Case {
        // The words run from second to year: {0, 30, 14, 25, 12, 2023} is 14:30:00 on 25 December
        // 2023. February 29 is accepted for 2024 and refused for 2023, and second 60 is refused
        // too.
        uint16_t w[6];
        bool valid;
    } cases[] = {
        {{0, 30, 14, 25, 12, 2023}, true}, {{59, 59, 23, 29, 2, 2024}, true},
        {{0, 0, 0, 0, 0, 0}, false},       {{0, 0, 0, 29, 2, 2023}, false},
        {{60, 0, 0, 1, 1, 2024}, false},   {{0, 60, 0, 1, 1, 2024}, false},
        {{0, 0, 24, 1, 1, 2024}, false},   {{0, 0, 0, 1, 13, 2024}, false},
        {{0, 0, 0, 31, 4, 2024}, false},   {{0, 0, 0, 1, 1, 65535}, false},
    };
    for (const Case& c : cases) {
        wxDateTime t = DeviceClockFromWords(c.w);
        EXPECT_EQ(t.IsValid(), c.valid) << c.w[3] << "." << c.w[4] << "." << c.w[5];
    }
    EXPECT_EQ(FormatRegistrationTime(DeviceClockFromWords(cases[0].w)), "2023-12-25 14:30:00");
    // An invalid time gives an empty string, which MakeRegistrationInsert() turns into NULL. The
    // two functions rely on this agreement.
    EXPECT_EQ(FormatRegistrationTime(wxDateTime()), "");
}

TEST(RegistrationDb, FileNameFromSerial) {
    struct Case {
        // Each replaced character becomes one underscore, so the length is kept. A single dot
        // stays, but dots in a row are replaced: "../../" gives six underscores, and no path
        // separator is left in the name.
        const char* serial;
        const char* name;
    } cases[] = {
        {"0123", "qel0123.db"},
        {"", "qel.db"},
        {"A1.2", "qelA1.2.db"},
        {"../../etc/x", "qel______etc_x.db"},
        {"a\\b", "qela_b.db"},
        {"a\tb\x01", "qela_b_.db"},
        {"x:y*?<>|\"", "qelx_y______.db"},
        {"...", "qel___.db"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeRegistrationDbName(c.serial), c.name) << c.serial;
}
