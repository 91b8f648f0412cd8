// The database reading of the export settings dialogs over fixture databases.
#include <gtest/gtest.h>

#include "device/register_table.h"
#include "export/export_db_info.h"
#include "support/test_support.h"
#include "tests/export/export_fixtures.h"

using namespace qeltest;

namespace {

// Checks how the settings of the export dialogs are filled from a database: the log reader fills
// eight jobs in one call, the registration reader a single job. Except where the file is meant to
// be missing, a test builds a fresh SQLite file in a temporary folder, points dbPath at it, calls
// the reader and compares what it left in ExportSettings. Success is 0; a failure is 1 with a
// message that starts with the SQLite result code. In this helper dir must stay declared before
// path, because members are initialised in that order and path is built from dir.
struct LogDb {
    TempDir dir;
    std::string path = dir.file("dev.db");
    ExportSettings jobs[8];
    wxString error;
    LogDb() {
        MakeLogDb(path);
        for (ExportSettings& j : jobs) j.dbPath = wxString::FromUTF8(path.c_str());
    }
    int Read() { return ReadLogDbInfo(jobs, &error); }
};

}  // namespace

TEST(ReadLogDbInfo, PrefixFromTheSerial) {
    // A null insert leaves QelParams as MakeLogDb made it and gives "noprefix_", while a row whose
    // Serial is NULL gives an empty prefix.
    struct Case {
        const char* insert;
        const wchar_t* prefix;
    } cases[] = {
        {nullptr, L"noprefix_"},
        {"INSERT INTO QelParams (Name,Serial,Udin) VALUES ('QEL-500','12345',230);", L"12345"},
        {"INSERT INTO QelParams (Name,Serial,Udin) VALUES ('QEL-500',NULL,230);", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        // Built anew in each round, so the QelParams row of one case cannot reach the next.
        LogDb db;
        if (c.insert) {
            FixtureDb f(db.path);
            ASSERT_TRUE(f.Exec(c.insert)) << f.Error();
        }
        ASSERT_EQ(db.Read(), 0) << db.error;
        for (const ExportSettings& j : db.jobs) {
            EXPECT_EQ(j.xlsxName, wxString(c.prefix));
            EXPECT_TRUE(j.include);
            EXPECT_FALSE(j.postProcess);
        }
    }
}

TEST(ReadLogDbInfo, SpanTagsAndCountFromTheNewestRecord) {
    LogDb db;
    {
        FixtureDb f(db.path);
        // Outside a transaction SQLite commits every INSERT by itself, which would make the
        // thousand inserts far slower.
        ASSERT_TRUE(f.Exec("BEGIN"));
        // 1000 rows: records of three tags; the newest record (by time) holds other tags.
        ASSERT_TRUE(f.LogRow(0, 0, "D", "2024-05-01 00:00:00", 1, {"1"}));
        // 1 + 332 * 3 = 997 rows so far; the three rows of record 332 bring the table to 1000.
        for (int r = 0; r < 332; ++r)
            for (const char* t : {"A", "B", "C"})
                ASSERT_TRUE(f.LogRow(0, r, t, "2024-05-01 00:00:00", 1, {"1"}));
        // N, M, K is not alphabetical, so the expected lists also pin the order of insertion. Each
        // size is the number of values given here: 2, 1 and 3.
        ASSERT_TRUE(f.LogRow(0, 332, "N", "2024-05-02 10:20:30", 0, {"1", "2"}));
        ASSERT_TRUE(f.LogRow(0, 332, "M", "2024-05-02 10:20:30", 2, {"1"}));
        ASSERT_TRUE(f.LogRow(0, 332, "K", "2024-05-02 10:20:30", 1, {"1", "2", "3"}));
        ASSERT_TRUE(f.Exec("COMMIT"));
        ASSERT_TRUE(f.LogRow(3, 1, "T", "2024-13-40 00:00:00", 1, {"1"}));
    }
    const wxDateTime before = wxDateTime::Now();
    ASSERT_EQ(db.Read(), 0) << db.error;
    const ExportSettings& l0 = db.jobs[0];
    EXPECT_EQ(l0.tags, (std::vector<wxString>{wxS("N"), wxS("M"), wxS("K")}));
    EXPECT_EQ(l0.sizes, (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(l0.types, (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(l0.selected, (std::vector<int32_t>{1, 1, 1}));
    // The integer division drops the remainder: 1000 / 3 gives 333.
    EXPECT_EQ(l0.recordCount, 333);  // 1000 rows / 3 tags
    EXPECT_EQ(FormatExportTime(l0.dataFrom), wxS("01-05-2024 00:00:00"));
    EXPECT_EQ(FormatExportTime(l0.exportTo), wxS("02-05-2024 10:20:30"));
    EXPECT_EQ(ExportPeriodText(l0.exportFrom, l0.dataTo),
              wxS("01-05-2024 00:00:00\n до 02-05-2024 10:20:30"));
    // An empty log: no tags, no records, the time of the reading everywhere.
    const ExportSettings& l1 = db.jobs[1];
    EXPECT_TRUE(l1.tags.empty());
    EXPECT_EQ(l1.recordCount, 0);
    EXPECT_TRUE(l1.include);
    ASSERT_TRUE(l1.dataFrom.IsValid());
    // The second of slack lets a reading that was cut to whole seconds still pass.
    EXPECT_FALSE(l1.dataFrom.IsEarlierThan(before.Subtract(wxTimeSpan::Second())));
    EXPECT_TRUE(l1.exportTo == l1.dataFrom);
    // A time that reads as no date stays invalid and shows the placeholder.
    EXPECT_FALSE(db.jobs[3].dataFrom.IsValid());
    EXPECT_EQ(ExportPeriodText(db.jobs[3].dataFrom, db.jobs[3].dataTo),
              wxS("##-##-## ##:##:##\n до ##-##-## ##:##:##"));
}

TEST(ReadLogDbInfo, MissingFileIsAnErrorAndIsNotCreated) {
    TempDir dir;
    ExportSettings jobs[8];
    for (ExportSettings& j : jobs) j.dbPath = wxString::FromUTF8(dir.file("none.db").c_str());
    wxString error;
    EXPECT_EQ(ReadLogDbInfo(jobs, &error), 1);
    // 14 is SQLITE_CANTOPEN, the code for a file that cannot be opened.
    EXPECT_TRUE(error.StartsWith(wxS("14:"))) << error.utf8_str().data();
    EXPECT_FALSE(FileExists(dir.file("none.db")));
}

TEST(ReadRegDbBounds, BoundsAndTheOfferedFamilies) {
    TempDir dir;
    const std::string path = dir.file("qel1.db");
    ASSERT_TRUE(MakeRegDb(path));
    ExportSettings job;
    job.dbPath = wxString::FromUTF8(path.c_str());
    wxString error;
    size_t nonService = 0;
    for (const RegisterInfo& r : RegisterTable::m_grouped) nonService += r.service == 0;
    // With no such family the size and list comparisons below would pass on empty vectors and
    // prove nothing.
    ASSERT_GT(nonService, 0u);

    // An empty table: no records, the present moment, every family offered, none chosen.
    ASSERT_EQ(ReadRegDbBounds(&job, &error), 0) << error;
    EXPECT_EQ(job.recordCount, 0);
    EXPECT_TRUE(job.include);
    EXPECT_TRUE(job.dataFrom.IsValid() && job.exportTo.IsValid());
    EXPECT_EQ(job.tags.size(), nonService);
    EXPECT_EQ(job.descriptions.size(), nonService);
    EXPECT_EQ(job.sizes.size(), nonService);
    EXPECT_EQ(job.types.size(), nonService);
    EXPECT_EQ(job.selected, std::vector<int32_t>(nonService, 0));
    size_t k = 0;
    for (const RegisterInfo& r : RegisterTable::m_grouped)
        if (r.service == 0) {
            EXPECT_EQ(job.tags[k], r.tag);
            EXPECT_EQ(job.descriptions[k++], r.desc);
        }

    {
        FixtureDb f(path);
        // The rows go in out of time order: the earliest time belongs to record 5, written last,
        // so bounds taken from the first and last row or from the lowest id would be wrong.
        ASSERT_TRUE(f.RegRow(4, "URMS", "2024-05-01 00:00:03", {"1", "2", "3"}));
        ASSERT_TRUE(f.RegRow(7, "URMS", "2024-05-01 00:00:09", {"1", "2", "3"}));
        ASSERT_TRUE(f.RegRow(5, "URMS", "2024-05-01 00:00:01", {"1", "2", "3"}));
    }
    ASSERT_EQ(ReadRegDbBounds(&job, &error), 0) << error;
    // One more than 7, the highest id; it is neither the three rows present nor the span 7 - 4 + 1
    // = 4.
    EXPECT_EQ(job.recordCount, 8);
    EXPECT_EQ(FormatExportTime(job.exportFrom), wxS("01-05-2024 00:00:01"));
    EXPECT_EQ(FormatExportTime(job.dataTo), wxS("01-05-2024 00:00:09"));
    EXPECT_EQ(job.tags.size(), nonService);  // read afresh, not appended

    // A log database chosen instead.
    const std::string log = dir.file("dev.db");
    ASSERT_TRUE(MakeLogDb(log));
    job.dbPath = wxString::FromUTF8(log.c_str());
    // The file opens, but it has no Qel table, so the failure comes from the query: code 1,
    // SQLITE_ERROR, and not 14.
    EXPECT_EQ(ReadRegDbBounds(&job, &error), 1);
    EXPECT_TRUE(error.StartsWith(wxS("1:")) && error.EndsWith(wxS("no such table: Qel")))
        << error.utf8_str().data();
}
