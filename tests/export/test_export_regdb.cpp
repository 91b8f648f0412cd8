// The registration-database export over fixture databases, read back through openpyxl:
// alignment of parameter sheets, windows, the version check, aborts and failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>

#include "support/fifo_trap.h"
#include "support/test_support.h"
#include "tests/export/export_fixtures.h"
#include "tests/export/xlsx_dump.h"

using namespace qeltest;

namespace {

// Exports the Qel table of a registration database to one workbook and reads it back to compare
// the sheets. SetUp writes three records and one job; a test changes the job or the database,
// calls Run, which keeps the message, the status lines and the number of stop checks, and then
// looks at the file named by book. Rec_id and Date_QEL get one row per record, and each chosen tag
// has its own sheet whose rows must stand level with them. Success is 0, a failure 1 without a
// workbook, and an abort 3 with the part read so far.
const char* const kD1 = "2024-05-01 00:00:00";
const char* const kD2 = "2024-05-01 00:00:03";
const char* const kD3 = "2024-05-01 00:00:06";
const char* const kD4 = "2024-05-01 00:00:09";

class ExportRegDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.file("qel12345.db");
        ASSERT_TRUE(MakeRegDb(db));
        FixtureDb f(db);
        // Records 1 and 2 hold A and B, record 3 only B.
        ASSERT_TRUE(f.RegRow(1, "A", kD1, {"1", "2"}));
        ASSERT_TRUE(f.RegRow(1, "B", kD1, {"3"}));
        ASSERT_TRUE(f.RegRow(2, "A", kD2, {"1.25", "NULL"}));
        ASSERT_TRUE(f.RegRow(2, "B", kD2, {"4"}));
        ASSERT_TRUE(f.RegRow(3, "B", kD3, {"5"}));
        job.dbPath = wxString::FromUTF8(db.c_str());
        // Here xlsxName is the full path of the workbook, while the device-log export takes it as
        // a prefix.
        job.xlsxName = wxString::FromUTF8(book.c_str());
        job.exportFrom = At("2024-01-01 00:00:00");
        job.exportTo = At("2024-12-31 00:00:00");
        // The vectors are parallel, one index per tag. C is offered but not chosen, so it must get
        // no sheet.
        job.tags = {wxS("A"), wxS("B"), wxS("C")};
        job.selected = {1, 1, 0};
        job.types = {1, 1, 1};
        job.sizes = {2, 1, 1};
        job.descriptions = {wxS("a"), wxS("b"), wxS("c")};
    }

    // Tests that let the export run to its end leave stopAt at 0; a positive n asks for a stop at
    // the nth check.
    int Run(int stopAt = 0) {
        RecordingProgress progress(stopAt);
        const int rc = ExportRegDb(job, progress, &text);
        checks = progress.checks;
        statuses = progress.statuses;
        return rc;
    }

    TempDir dir;
    // Built from dir, so dir has to stay declared above it.
    std::string db, book = dir.file("out.xlsx");
    ExportSettings job;
    wxString text;
    int checks = 0;
    std::vector<wxString> statuses;
};

}  // namespace

TEST_F(ExportRegDbTest, ParameterSheetsLineUpWithTheRecords) {
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(text, wxS("Экспорт данных успешно завершен!"));
    EXPECT_EQ(statuses, (std::vector<wxString>{wxS("Идет формирование XLSX файла Журнала"),
                                               wxS("Идет сжатие XLSX файла Журнала")}));
    // A lacks a row in record 3, the last one: its sheet ends one row short.
    const std::vector<std::string> three = {
        Sheet("Rec_id", {{N(1)}, {N(2)}, {N(3)}}),
        Sheet("Date_QEL", {{D(kD1)}, {D(kD2)}, {D(kD3)}}, true),
        Sheet("A", {{N(1), N(2)}, {N(1.25), N(0)}}),
        Sheet("B", {{N(3)}, {N(4)}, {N(5)}}),
    };
    EXPECT_EQ(DumpWorkbook(book), three);

    // A fourth record gives A its empty third row.
    {
        FixtureDb f(db);
        ASSERT_TRUE(f.RegRow(4, "A", kD4, {"7", "8"}));
        ASSERT_TRUE(f.RegRow(4, "B", kD4, {"6"}));
    }
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(DumpWorkbook(book),
              (std::vector<std::string>{
                  Sheet("Rec_id", {{N(1)}, {N(2)}, {N(3)}, {N(4)}}),
                  Sheet("Date_QEL", {{D(kD1)}, {D(kD2)}, {D(kD3)}, {D(kD4)}}, true),
                  Sheet("A", {{N(1), N(2)}, {N(1.25), N(0)}, {}, {N(7), N(8)}}),
                  Sheet("B", {{N(3)}, {N(4)}, {N(5)}, {N(6)}}),
              }));
}

TEST_F(ExportRegDbTest, ChoicesWindowsAndInterleavedRecords) {
    struct Case {
        const char* name;
        std::vector<int32_t> selected;
        const char *from, *to;
        std::vector<std::string> sheets;
    } cases[] = {
        {"no chosen parameter",
         {0, 0, 0},
         kD1,
         kD4,
         {Sheet("Rec_id", {}), Sheet("Date_QEL", {}, true)}},
        {"a window with no row",
         {1, 1, 0},
         "2025-01-01 00:00:00",
         "2025-02-01 00:00:00",
         {Sheet("Rec_id", {}), Sheet("Date_QEL", {}, true), Sheet("A", {}), Sheet("B", {})}},
        {"both ends included, one tag",
         {0, 1, 0},
         kD2,
         kD3,
         {Sheet("Rec_id", {{N(2)}, {N(3)}}), Sheet("Date_QEL", {{D(kD2)}, {D(kD3)}}, true),
          Sheet("B", {{N(4)}, {N(5)}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.selected = c.selected;
        job.exportFrom = At(c.from);
        job.exportTo = At(c.to);
        ASSERT_EQ(Run(), 0) << text.utf8_str().data();
        EXPECT_EQ(DumpWorkbook(book), c.sheets);
    }

    // Two records of one time whose rows come interleaved: each change of Rec_id is a record.
    FixtureDb f(db);
    ASSERT_TRUE(f.Exec("DELETE FROM Qel;"));
    ASSERT_TRUE(f.RegRow(7, "A", kD1, {"1", "1"}));
    ASSERT_TRUE(f.RegRow(8, "A", kD1, {"2", "2"}));
    ASSERT_TRUE(f.RegRow(7, "B", kD1, {"3"}));
    ASSERT_TRUE(f.RegRow(8, "B", kD1, {"4"}));
    job.selected = {1, 1, 0};
    job.exportFrom = At(kD1);
    job.exportTo = At(kD1);
    ASSERT_EQ(Run(), 0);
    const std::vector<std::string> sheets = DumpWorkbook(book);
    ASSERT_EQ(sheets.size(), 4u);
    EXPECT_EQ(sheets[0], Sheet("Rec_id", {{N(7)}, {N(8)}, {N(7)}, {N(8)}}));
    EXPECT_EQ(sheets[2], Sheet("A", {{N(1), N(1)}, {N(2), N(2)}}));
    EXPECT_EQ(sheets[3], Sheet("B", {{}, {}, {N(3)}, {N(4)}}));
}

TEST_F(ExportRegDbTest, VersionCheck) {
    FixtureDb f(db);
    // Any mismatch must end the export before a workbook appears, with a message in the same
    // "code:text" form as the database errors.
    ASSERT_TRUE(f.Exec("UPDATE Version SET DBVersionMajor=2;"));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(text, wxS("255:WXSQLITE_ERROR[-1]: Abort not correct DB version"));
    EXPECT_FALSE(FileExists(book));

    // No version row: an empty workbook (the one sheet the format needs) and success.
    ASSERT_TRUE(f.Exec("DELETE FROM Version;"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(text, wxS("Экспорт данных успешно завершен!"));
    const std::vector<std::string> sheets = DumpWorkbook(book);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_NE(sheets[0].find("\"rows\":[]"), std::string::npos) << sheets[0];
}

TEST_F(ExportRegDbTest, AbortSavesTheRecordsReadSoFar) {
    // Five rows: the stop is checked before rows 2, 3, 4 and 5 (each changes the gauge).
    const std::vector<Rows> recIds = {{{N(1)}}, {{N(1)}}, {{N(1)}, {N(2)}}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Run(n), 3);
        EXPECT_EQ(checks, n);
        EXPECT_EQ(text, wxS("Экспорт данных прерван пользователем!"));
        const std::vector<std::string> sheets = DumpWorkbook(book);
        // All four sheets are there even after the earliest stop, so an aborted workbook has the
        // same layout as a full one.
        ASSERT_EQ(sheets.size(), 4u);
        EXPECT_EQ(sheets[0], Sheet("Rec_id", recIds[n - 1]));
    }
}

TEST_F(ExportRegDbTest, FailuresWriteNoFile) {
    {
        FixtureDb f(db);
        // Renaming Qel leaves the Version table in place, so the version check still passes and
        // the failure comes from reading the rows.
        ASSERT_TRUE(f.Exec("ALTER TABLE Qel RENAME TO Old;"));
    }
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(text.StartsWith(wxS("1:")) && text.EndsWith(wxS("no such table: Qel")))
        << text.utf8_str().data();
    EXPECT_FALSE(FileExists(book));

    job.dbPath = wxString::FromUTF8(dir.file("missing.db").c_str());
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(text.StartsWith(wxS("14:"))) << text.utf8_str().data();
    // Neither the missing database nor a workbook was created by the failed runs.
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"qel12345.db"});
}

TEST_F(ExportRegDbTest, WorkbookThatCannotBeSavedIsAnError) {
    ASSERT_TRUE(wxMkdir(job.xlsxName));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(text, wxS("Ошибка создания файла ") + job.xlsxName + wxS(": это папка, а не файл"));
    EXPECT_EQ(FileNames(dir.path()), (std::vector<std::string>{"out.xlsx", "qel12345.db"}));
}

// A FIFO at the workbook's name, a FIFO or a folder at the database's journal: the export ends
// by itself with the name and why, opens none of them, replaces nothing and leaves no file.
TEST_F(ExportRegDbTest, NamesThatHoldNoRegularFileAreRefusedByName) {
    // Kept to show that a refused export leaves the database byte for byte as it was.
    const std::vector<unsigned char> before = ReadBytes(db);
    const struct Case {
        std::string name;
        bool fifo;
        wxString lead;  // of the text, before the name
    } cases[] = {
        {book, true, wxS("Ошибка создания файла ")},
        {db + "-journal", true, wxS("14:")},
        {db + "-journal", false, wxS("14:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.fifo ? " FIFO" : " folder"));
        std::unique_ptr<FifoTrap> trap;
        if (c.fifo) {
            // Opening a FIFO normally waits for the other end, so an export that opened it could
            // hang; the trap records whether that happened.
            trap = std::make_unique<FifoTrap>(c.name);
            ASSERT_TRUE(trap->Made());
        } else {
            ASSERT_TRUE(wxMkdir(wxString::FromUTF8(c.name.c_str())));
        }
        text.clear();
        EXPECT_EQ(Run(), 1);
        const wxString why = c.fifo ? wxS("это не обычный файл") : wxS("это папка, а не файл");
        EXPECT_TRUE(text.StartsWith(c.lead)) << text.utf8_str().data();
        EXPECT_TRUE(text.EndsWith(wxString::FromUTF8(c.name.c_str()) + wxS(": ") + why))
            << text.utf8_str().data();
        if (c.fifo) {
            EXPECT_FALSE(trap->Opened()) << "the FIFO was opened";
            EXPECT_TRUE(trap->StillThere()) << "the FIFO was replaced";
        }
        std::vector<std::string> left = {c.name.substr(c.name.rfind('/') + 1), "qel12345.db"};
        // The blocked name sorts before the database for out.xlsx but after it for the journal,
        // and the comparison needs sorted names.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(FileNames(dir.path()), left);
        // The name must be freed before the next round, because the last two cases use the same
        // journal path, first as a FIFO and then as a folder.
        trap.reset();
        ASSERT_EQ(0, c.fifo ? unlink(c.name.c_str()) : rmdir(c.name.c_str()));
        EXPECT_EQ(before, ReadBytes(db));
    }
}

TEST_F(ExportRegDbTest, QuoteInATagStaysOneValue) {
    // Pasted unescaped between quotes, this tag would close the literal and add a condition that
    // is true for every row. As one value it matches no row, and the three records below come from
    // B alone.
    job.tags = {wxS("A' OR 'x'='x"), wxS("B")};
    job.selected = {1, 1};
    job.sizes = {2, 1};
    job.types = {1, 1};
    ASSERT_EQ(Run(), 0) << text.utf8_str().data();
    const std::vector<std::string> sheets = DumpWorkbook(book);
    ASSERT_EQ(sheets.size(), 4u);
    EXPECT_EQ(sheets[0], Sheet("Rec_id", {{N(1)}, {N(2)}, {N(3)}}));
    EXPECT_EQ(sheets[3], Sheet("B", {{N(3)}, {N(4)}, {N(5)}}));
}
