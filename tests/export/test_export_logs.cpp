// The device-log export over fixture log databases, read back through openpyxl: workbooks,
// list file, the cell table, limits, windows, aborts, database and file failures.
#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/log.h>

#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/size_limit.h"
#include "support/test_support.h"
#include "tests/export/export_fixtures.h"
#include "tests/export/xlsx_dump.h"

using namespace qeltest;

namespace {

// Runs the device-log export on a small SQLite database and compares the workbooks, the list file,
// the message and the return code. The fixture fills the log tables once per test and leaves all
// eight jobs switched off; a test turns on the logs it needs with Choose, calls Run, and reads the
// results through Book and List. Logs count from 0 in the tables and jobs but from 1 in file and
// sheet names, so job 0 reads QelLog0 and writes LOG1 sheets to the log1 workbook. Success returns
// 0, a database or workbook failure 1, and a user's abort or an uncreatable list file 3.
const char* const kD1 = "2024-05-01 00:00:00";
const char* const kD2 = "2024-05-01 00:10:00";
const char* const kD3 = "2024-05-01 00:20:00";

struct Param {
    const char* tag;
    int selected, type, size;
};

class ExportLogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.file("dev.db");
        ASSERT_TRUE(MakeLogDb(db));
        FixtureDb f(db);
        // Log 0: three records of three families (reals, integers, a type the export skips).
        const char* dates[] = {kD1, kD2, kD3};
        // Three records of three tags make nine rows, a number that the expected gauge values and
        // the abort test rely on. The NULL in U comes back as 0 in the workbook.
        for (int r = 1; r <= 3; ++r) {
            ASSERT_TRUE(
                f.LogRow(0, r, "U", dates[r - 1], 1, {std::to_string(r) + ".5", "NULL", "-2"}));
            ASSERT_TRUE(f.LogRow(0, r, "C", dates[r - 1], 0, {std::to_string(7 * r), "8"}));
            ASSERT_TRUE(f.LogRow(0, r, "X", dates[r - 1], 2, {"1"}));
        }
        // Log 1: twenty records of forty families.
        ASSERT_TRUE(f.Exec("BEGIN"));
        // Each value encodes its place as r * 100 + t, so a cell names its own record and tag:
        // record 9, tag 3 holds 903.
        for (int r = 0; r < 20; ++r)
            for (int t = 0; t < 40; ++t)
                ASSERT_TRUE(f.LogRow(1, r, Tag40(t), kD1, 0, {std::to_string(r * 100 + t)}));
        ASSERT_TRUE(f.Exec("COMMIT"));
        // Log 2 does hold a row, which lets a test show that a recordCount of 0 alone keeps its
        // workbook from being written.
        ASSERT_TRUE(f.LogRow(2, 1, "U", kD1, 1, {"1"}));
        // Log 3: a record whose time is no date.
        ASSERT_TRUE(f.LogRow(3, 5, "T", "2024-05-01 99:00:00", 1, {"0.25"}));
        // Log 7: events and device time stamps.
        ASSERT_TRUE(f.LogRow(7, 1, "EVT_DATA", kD1, 0, {"1", "0", "1", "5", "123", "9"}));
        ASSERT_TRUE(f.LogRow(7, 1, "NTP_TIME", kD1, 0, {"NULL"}));
        ASSERT_TRUE(f.LogRow(7, 2, "EVT_DATA", kD2, 0, {"0", "1", "0", "300", "45", "2"}));
        ASSERT_TRUE(f.LogRow(7, 2, "NTP_TIME", kD2, 0, {"3900000000"}));
        ASSERT_TRUE(f.LogRow(7, 3, "NTP_TIME", kD3, 0, {"4294967296"}));
        for (int n = 0; n < 8; ++n) {
            jobs[n].dbPath = wxString::FromUTF8(db.c_str());
            jobs[n].xlsxName = wxS("12345_");
            // Nothing is exported until Choose sets include and a count; the window spans 2024 and
            // the limit is far above the fixture's row counts, so neither cuts a test that leaves
            // them alone.
            jobs[n].include = false;
            jobs[n].recordCount = 0;
            jobs[n].recordLimit = 100000;
            jobs[n].exportFrom = At("2024-01-01 00:00:00");
            jobs[n].exportTo = At("2024-12-31 23:59:59");
        }
    }

    static std::string Tag40(int t) {
        return "T" + std::string(t < 10 ? "0" : "") + std::to_string(t);
    }

    // Appends to the four parallel vectors, where one index describes one tag. A second call for
    // the same job adds to the first, so a test that reuses a job must clear the vectors before
    // it.
    void Choose(int n, std::vector<Param> params, int count = 1) {
        ExportSettings& j = jobs[n];
        j.include = true;
        j.recordCount = count;
        for (const Param& p : params) {
            j.tags.push_back(p.tag);
            j.selected.push_back(p.selected);
            j.types.push_back(p.type);
            j.sizes.push_back(p.size);
        }
    }
    void ChooseLog0() { Choose(0, {{"U", 1, 1, 3}, {"C", 1, 0, 2}, {"X", 1, 2, 1}}, 3); }

    int Run(RecordingProgress& progress) { return ExportLogs(jobs, progress, &text); }
    int Run() {
        RecordingProgress p;
        return Run(p);
    }
    std::string Book(int m) const {
        return dir.file("dev_12345_log" + std::to_string(m) + ".xlsx");
    }
    std::string List() const { return ReadFile(dir.file("dev_12345_logs.llf")); }
    bool Listed() const { return FileExists(dir.file("dev_12345_logs.llf")); }
    // The first line names a result workbook that the export itself does not create; the paths of
    // the saved log workbooks follow in log order.
    std::string ListOf(std::vector<int> logs) const {
        std::string s = dir.file("dev_12345_result.xlsx") + "\r\n";
        for (int m : logs) s += Book(m) + "\r\n";
        return s;
    }

    TempDir dir;
    std::string db;
    ExportSettings jobs[8];
    wxString text;
};

// With withParams false the three tag sheets are left out, which differs from empty rows: an
// unchosen tag gets no sheet, a chosen tag without data gets an empty one. X is empty throughout,
// because the export writes a sheet but no cells for type 2.
std::vector<std::string> Log1Sheets(const Rows& recs, const Rows& dates, const Rows& u,
                                    const Rows& c, bool withParams = true) {
    std::vector<std::string> s = {Sheet("LOG1_Rec_Id", recs), Sheet("LOG1_Date_QEL", dates, true)};
    if (withParams) {
        s.push_back(Sheet("LOG1_U", u));
        s.push_back(Sheet("LOG1_C", c));
        s.push_back(Sheet("LOG1_X", {}));
    }
    return s;
}

}  // namespace

TEST_F(ExportLogsTest, LogsWithAndWithoutRecordsGiveWorkbooksAndTheirList) {
    ChooseLog0();
    Choose(2, {{"U", 1, 1, 1}}, 0);
    Choose(3, {{"T", 1, 1, 1}});
    RecordingProgress progress;
    ASSERT_EQ(Run(progress), 0);
    EXPECT_EQ(text, wxS("Экспорт данных успешно завершен!"));
    EXPECT_EQ(List(), ListOf({1, 4}));
    EXPECT_EQ(DumpWorkbook(Book(1)),
              Log1Sheets({{N(1)}, {N(2)}, {N(3)}}, {{D(kD1)}, {D(kD2)}, {D(kD3)}},
                         {{N(1.5), N(0), N(-2)}, {N(2.5), N(0), N(-2)}, {N(3.5), N(0), N(-2)}},
                         {{N(7), N(8)}, {N(14), N(8)}, {N(21), N(8)}}));
    // A time that does not parse is written as text and the record is kept.
    EXPECT_EQ(DumpWorkbook(Book(4)),
              (std::vector<std::string>{Sheet("LOG4_Rec_Id", {{N(5)}}),
                                        Sheet("LOG4_Date_QEL", {{S("2024-05-01 99:00:00")}}, true),
                                        Sheet("LOG4_T", {{N(0.25)}})}));
    EXPECT_FALSE(FileExists(Book(3)));
    EXPECT_EQ(progress.statuses,
              (std::vector<wxString>{wxS("Идет формирование XLSX файла Журнала №1"),
                                     wxS("Идет сжатие XLSX файла Журнала №1"),
                                     wxS("Идет формирование XLSX файла Журнала №4"),
                                     wxS("Идет сжатие XLSX файла Журнала №4")}));
    // The values are i * 100 / 9 for rows i = 1 to 8 of log 0: 100 / 9 gives 11 and 800 / 9 gives
    // 88. The single row of log 3 adds none.
    EXPECT_EQ(progress.gauges, (std::vector<int>{11, 22, 33, 44, 55, 66, 77, 88}));
    // The list file: UTF-8 without a byte-order mark, CR LF line ends.
    EXPECT_EQ(List().substr(0, 1), "/");
}

TEST_F(ExportLogsTest, ChoicesWindowsLimitsAndSizes) {
    struct Case {
        const char* name;
        std::vector<Param> params;
        const char *from, *to;
        int limit;
        std::vector<std::string> sheets;
    } cases[] = {
        {"no chosen parameter",
         {{"U", 0, 1, 3}, {"C", 0, 0, 2}},
         "2024-01-01 00:00:00",
         "2024-12-31 00:00:00",
         100,
         Log1Sheets({}, {}, {}, {}, false)},
        {"empty window",
         {{"U", 1, 1, 3}, {"C", 1, 0, 2}, {"X", 1, 2, 1}},
         "2025-01-01 00:00:00",
         "2025-12-31 00:00:00",
         100,
         Log1Sheets({}, {}, {}, {})},
        {"inverted window",
         {{"U", 1, 1, 3}, {"C", 1, 0, 2}, {"X", 1, 2, 1}},
         kD3,
         kD1,
         100,
         Log1Sheets({}, {}, {}, {})},
        {"both ends included",
         {{"U", 1, 1, 3}, {"C", 1, 0, 2}, {"X", 1, 2, 1}},
         kD2,
         kD3,
         100,
         Log1Sheets({{N(2)}, {N(3)}}, {{D(kD2)}, {D(kD3)}},
                    {{N(2.5), N(0), N(-2)}, {N(3.5), N(0), N(-2)}},
                    {{N(14), N(8)}, {N(21), N(8)}})},
        {"the limit counts rows of unchosen tags",
         {{"U", 0, 1, 3}, {"C", 1, 0, 2}},
         kD1,
         kD3,
         1,
         {Sheet("LOG1_Rec_Id", {{N(1)}}), Sheet("LOG1_Date_QEL", {{D(kD1)}}, true),
          Sheet("LOG1_C", {})}},
        {"a size above 50 reads the 50 columns there are",
         {{"U", 1, 1, 60}},
         kD1,
         kD1,
         100,
         {Sheet("LOG1_Rec_Id", {{N(1)}}), Sheet("LOG1_Date_QEL", {{D(kD1)}}, true),
          Sheet("LOG1_U", {[] {
                    // Only the first three columns were filled, with 1.5, NULL and -2; NULL and
                    // the untouched columns all read as 0.
                    std::vector<std::string> r(50, N(0));
                    r[0] = N(1.5);
                    r[2] = N(-2);
                    return r;
                }()})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSettings& j = jobs[0];
        // Choose appends, so tags left from the previous case would add sheets to this one.
        j.tags.clear(), j.selected.clear(), j.types.clear(), j.sizes.clear();
        Choose(0, c.params, 3);
        j.exportFrom = At(c.from);
        j.exportTo = At(c.to);
        j.recordLimit = c.limit;
        ASSERT_EQ(Run(), 0) << text;
        EXPECT_EQ(DumpWorkbook(Book(1)), c.sheets);
        EXPECT_EQ(List(), ListOf({1}));
    }
}

TEST_F(ExportLogsTest, RecordLimitWithFortyAndFourTags) {
    for (int chosen : {40, 4}) {
        SCOPED_TRACE(chosen);
        // Sized before the loop because Param keeps the c_str() pointers: growing the vector could
        // move the strings and leave those pointers dangling.
        std::vector<std::string> tags(40);
        // Job 0 is still untouched here, so the copy wipes the tags and choices that the previous
        // round put into job 1.
        jobs[1] = jobs[0];
        std::vector<Param> params;
        for (int t = 0; t < 40; ++t) {
            tags[t] = Tag40(t);
            params.push_back({tags[t].c_str(), t < chosen ? 1 : 0, 0, 1});
        }
        Choose(1, params, 20);
        jobs[1].recordLimit = 10;
        ASSERT_EQ(Run(), 0) << text;
        const std::vector<std::string> sheets = DumpWorkbook(Book(2));
        ASSERT_EQ(sheets.size(), 2u + chosen);
        // The limit is turned into rows as recordLimit times chosen tags, while each record takes
        // 40 rows. With 40 chosen, 10 * 40 = 400 rows hold ten records; with 4 chosen, 10 * 4 = 40
        // rows hold just one.
        const int records = chosen == 40 ? 10 : 1;
        Rows recs, t0, t3;
        for (int r = 0; r < records; ++r) {
            recs.push_back({N(r)});
            t0.push_back({N(r * 100)});
            t3.push_back({N(r * 100 + 3)});
        }
        EXPECT_EQ(sheets[0], Sheet("LOG2_Rec_Id", recs));
        EXPECT_EQ(sheets[2], Sheet("LOG2_T00", t0));
        // Two record sheets come first, so tag t is at index 2 + t; T03 is the last chosen tag
        // when four are chosen.
        EXPECT_EQ(sheets[5], Sheet("LOG2_T03", t3));
    }
}

TEST_F(ExportLogsTest, EventAndDeviceTimeRows) {
    Choose(7, {{"EVT_DATA", 1, 0, 6}, {"NTP_TIME", 1, 0, 1}}, 3);
    ASSERT_EQ(Run(), 0) << text;
    EXPECT_EQ(DumpWorkbook(Book(8)),
              (std::vector<std::string>{
                  Sheet("LOG8_Rec_Id", {{N(1)}, {N(2)}, {N(3)}}),
                  Sheet("LOG8_Date_QEL", {{D(kD1)}, {D(kD2)}, {D(kD3)}}, true),
                  // A swell's magnitude is scaled by 10, a dip's is not.
                  Sheet("LOG8_EVT_DATA",
                        {{N(1), N(0), N(65541), N(1230), N(9)}, {N(0), N(1), N(300), N(45), N(2)}}),
                  Sheet("LOG8_NTP_TIME", {{N(2208988800.0)}, {N(3900000000.0)}, {N(2208988800.0)}}),
              }));
}

TEST_F(ExportLogsTest, AbortAtTheNthStopCheck) {
    // Log 4 (one row) checks before and after its save; log 5 (nine rows) at its first gauge.
    {
        FixtureDb f(db);
        // Gives job 4 the nine rows of log 0, since its own table starts empty.
        ASSERT_TRUE(f.Exec("INSERT INTO QelLog4 SELECT * FROM QelLog0;"));
    }
    Choose(3, {{"T", 1, 1, 1}});
    Choose(4, {{"U", 1, 1, 3}, {"C", 1, 0, 2}, {"X", 1, 2, 1}}, 3);
    struct Case {
        int stopAt;
        std::vector<int> listed;
    } cases[] = {{1, {}}, {2, {4}}, {3, {4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        {
            // In the first round there is no file to remove, and wxWidgets would log an error for
            // it. The removal itself matters because the FileExists check below must speak of this
            // run alone.
            wxLogNull quiet;
            wxRemoveFile(wxString::FromUTF8(Book(4).c_str()));
        }
        RecordingProgress progress(c.stopAt);
        EXPECT_EQ(Run(progress), 3);
        EXPECT_EQ(text, wxS("Экспорт данных прерван пользователем!"));
        EXPECT_EQ(progress.checks, c.stopAt);
        EXPECT_EQ(List(), ListOf(c.listed));
        EXPECT_EQ(FileExists(Book(4)), !c.listed.empty());
        EXPECT_FALSE(FileExists(Book(5)));
    }
}

// A failed export keeps the workbooks it saved but leaves no list, not even an earlier one: a
// list would hand a part of the logs on as the export.
TEST_F(ExportLogsTest, DatabaseErrorMidExportKeepsWhatWasSaved) {
    ChooseLog0();
    Choose(4, {{"U", 1, 1, 1}});
    // Tables 4 and 5 hold no rows, but the count of 1 given by Choose is enough for each to get a
    // workbook and a place in the list.
    Choose(5, {{"U", 1, 1, 1}});
    ASSERT_EQ(Run(), 0) << text;
    ASSERT_EQ(List(), ListOf({1, 5, 6}));
    {
        FixtureDb f(db);
        ASSERT_TRUE(f.Exec("DROP TABLE QelLog4;"));
    }
    // With the first run's workbooks gone, those found afterwards can only come from the second
    // run. The list is left in place on purpose, to see that the failed run removes it.
    for (int m : {1, 5, 6}) ASSERT_TRUE(wxRemoveFile(wxString::FromUTF8(Book(m).c_str())));
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(text.StartsWith(wxS("1:")) && text.EndsWith(wxS("no such table: QelLog4")))
        << text.utf8_str().data();
    EXPECT_FALSE(Listed());
    EXPECT_TRUE(FileExists(Book(1)));
    // Log 4 fails on its dropped table, and log 5 is not tried after it although its table is
    // intact.
    EXPECT_FALSE(FileExists(Book(5)));
    EXPECT_FALSE(FileExists(Book(6)));

    // A database that is not there is not created.
    jobs[0].dbPath = wxString::FromUTF8(dir.file("missing.db").c_str());
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(text.StartsWith(wxS("14:"))) << text;
    EXPECT_FALSE(FileExists(dir.file("missing.db")));
}

TEST_F(ExportLogsTest, UncreatableListFileExportsNothing) {
    ChooseLog0();
    FailFileOp(FileOp::Open, 1);
    EXPECT_EQ(Run(), 3);
    // Disarmed before the checks, so the injected fault cannot strike a later file operation.
    ClearFileFaults();
    EXPECT_EQ(text, wxS("Ошибка создания файла"));
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"dev.db"});
}

TEST_F(ExportLogsTest, WorkbookThatCannotBeSavedEndsTheExport) {
    ChooseLog0();
    Choose(3, {{"T", 1, 1, 1}});
    // A folder under the workbook's name blocks the save whatever the user's rights, which a
    // read-only file would not do for root.
    ASSERT_TRUE(wxMkdir(wxString::FromUTF8(Book(1).c_str())));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(text, wxS("Ошибка создания файла ") + wxString::FromUTF8(Book(1).c_str()) +
                        wxS(": это папка, а не файл"));
    EXPECT_FALSE(Listed());
    EXPECT_FALSE(FileExists(Book(4)));
    // The folder is still there: the export did not replace it, and it left no partly written file
    // beside it.
    EXPECT_EQ(FileNames(dir.path()), (std::vector<std::string>{"dev.db", "dev_12345_log1.xlsx"}));
}

// A file-size limit (a quota, a small file system) that the workbook's sheets pass: the
// workbook's write error ends the export, and no workbook, list or temporary file is left.
TEST_F(ExportLogsTest, AFileSizeLimitIsTheWorkbooksWriteError) {
    std::vector<std::string> names;
    // All names are stored before the next loop takes their c_str(), as a later push_back could
    // move the strings.
    for (int t = 0; t < 40; ++t) names.push_back(Tag40(t));
    std::vector<Param> tags;
    for (const std::string& n : names) tags.push_back({n.c_str(), 1, 0, 1});
    Choose(1, tags, 20);
    TempDir tmp;
    // Points temporary files at a folder of this test's own, so that leftovers can be seen by
    // listing it.
    const ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    int rc = 0;
    {
        // The limit holds only inside this block, so that the checks and the test's own output run
        // without it.
        ScopedFileSizeLimit limit(1024);
        ASSERT_TRUE(limit.ok());
        rc = Run();
    }
    EXPECT_EQ(rc, 1);
    // EFBIG is the system's error for a file grown past its limit; the message must carry that
    // reason and not a general one.
    EXPECT_EQ(text, wxS("Ошибка создания файла ") + wxString::FromUTF8(Book(2).c_str()) +
                        wxS(": ") + wxSysErrorMsgStr(EFBIG))
        << text.utf8_str().data();
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"dev.db"});
    EXPECT_TRUE(FileNames(tmp.path()).empty());
}

TEST_F(ExportLogsTest, PrefixWithPathPartsStaysInTheFolder) {
    ChooseLog0();
    // Each slash becomes an underscore, so "../x/" turns into ".._x_" and can no longer lead out
    // of the database's folder.
    for (ExportSettings& j : jobs) j.xlsxName = wxS("../x/");
    ASSERT_EQ(Run(), 0) << text;
    EXPECT_EQ(FileNames(dir.path()),
              (std::vector<std::string>{"dev.db", "dev_.._x_log1.xlsx", "dev_.._x_logs.llf"}));
    EXPECT_EQ(ReadFile(dir.file("dev_.._x_logs.llf")),
              dir.file("dev_.._x_result.xlsx") + "\r\n" + dir.file("dev_.._x_log1.xlsx") + "\r\n");
    // Only the last extension is dropped: "a.b.db" keeps "a.b".
    EXPECT_EQ(ExportListFileName(wxS("/d/a.b.db"), wxS("../x/")), wxS("/d/a.b_.._x_logs.llf"));
}

TEST_F(ExportLogsTest, TagTheFormatRefusesAsASheetName) {
    {
        FixtureDb f(db);
        ASSERT_TRUE(f.LogRow(0, 1, "A/B", kD1, 1, {"1"}));
    }
    // A slash is not allowed in a sheet name. The refusal ends the whole export: the valid U sheet
    // does not save workbook 1, and log 4 is not started.
    Choose(0, {{"U", 1, 1, 3}, {"A/B", 1, 1, 1}}, 3);
    Choose(3, {{"T", 1, 1, 1}});
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(text.Contains(wxS("LOG1_A/B"))) << text;
    EXPECT_FALSE(Listed());
    EXPECT_FALSE(FileExists(Book(1)));
    EXPECT_FALSE(FileExists(Book(4)));
}
