// The XLSX kit: cells at their limits read back by openpyxl, unsaved and failed saves that
// leave nothing behind, refused sheet names and the row limit of a sheet.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <sys/resource.h>
#include <csignal>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "device/whole_file.h"
#include "support/file_faults.h"
#include "export/xlsx_workbook.h"
#include "support/size_limit.h"
#include "support/test_support.h"
#include "tests/export/xlsx_dump.h"

using namespace qeltest;

namespace {

// One cell of each kind, a date under a time zone whose clocks skip that hour, and an
// empty row between two rows.
void FillSample(CWorkbook& book) {
    const int style = book.AddStyle(wxS("yyyy.mm.dd hh:mm:ss"));
    CWorksheet* a = book.AddSheet(wxS("Числа"));
    CWorksheet* b = book.AddSheet(wxS("Date_QEL"), {{0, 20}});
    ASSERT_TRUE(a && b);
    const int32_t ints[] = {INT32_MIN, INT32_MAX, 0};
    const uint32_t uints[] = {4294967295u, 0u};
    const double reals[] = {-1.5e300, 0.1, 3.25};
    EXPECT_TRUE(a->AddRow(ints, 3));
    EXPECT_TRUE(a->AddEmptyRow());
    EXPECT_TRUE(a->AddRow(uints, 2));
    EXPECT_TRUE(a->AddRow(reals, 3));
    XlsxDateTime d;
    ASSERT_TRUE(ParseSqlDateTime("2024-03-31 02:30:00", 19, &d));
    EXPECT_TRUE(b->AddDateRow(d, style));
    EXPECT_TRUE(b->AddTextRow(wxS("2024-02-30 00:00:00")));
}

}  // namespace

TEST(XlsxWorkbook, CellsStyleWidthAndEmptyRowReadBack) {
    qeltest::ScopedTz tz("Europe/Berlin");
    TempDir dir;
    const std::string path = dir.file("book.xlsx");
    {
        CWorkbook book;
        FillSample(book);
        ASSERT_TRUE(book.Save(wxString::FromUTF8(path.c_str()))) << book.Error();
    }
    const std::vector<std::string> lines = DumpWorkbook(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Sheet("Числа", {{N(INT32_MIN), N(INT32_MAX), N(0)},
                                        {},
                                        {N(4294967295.0), N(0)},
                                        {N(-1.5e300), N(0.1), N(3.25)}}));
    EXPECT_EQ(lines[1],
              Sheet("Date_QEL", {{D("2024-03-31 02:30:00")}, {S("2024-02-30 00:00:00")}}, true));
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"book.xlsx"});
}

TEST(XlsxWorkbook, DateTextsThatAreNoDates) {
    XlsxDateTime d;
    for (const char* t :
         {"2023-02-29 00:00:00", "2024-13-01 00:00:00", "2024-01-01 24:00:00",
          "1899-12-31 00:00:00", "2024-01-01T00:00:00", "2024-01-01 00:00:0x", "2024-01-01 00:00"})
        EXPECT_FALSE(ParseSqlDateTime(t, strlen(t), &d)) << t;
    ASSERT_TRUE(ParseSqlDateTime("2024-02-29 23:59:59", 19, &d));
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20240229);
    EXPECT_EQ(d.hour * 10000 + d.minute * 100 + d.second, 235959);
}

TEST(XlsxWorkbook, UnsavedWorkbookLeavesNothing) {
    TempDir dir, tmp;
    {
        const qeltest::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
        CWorkbook book;
        FillSample(book);
    }
    EXPECT_TRUE(FileNames(dir.path()).empty());
    EXPECT_TRUE(FileNames(tmp.path()).empty());
}

TEST(XlsxWorkbook, FailedSavesChangeNothingAndGiveTheReason) {
    TempDir dir;
    WriteFile(dir.file("plain"), "x");
    ASSERT_TRUE(wxMkdir(wxString::FromUTF8(dir.file("taken.xlsx").c_str())));
    WriteFile(dir.file("old.xlsx"), "old");
    struct Case {
        std::string target;
        bool renameFault;
        wxString reason;
    } cases[] = {
        {dir.file("plain") + "/book.xlsx", false, wxSysErrorMsgStr(ENOTDIR)},
        {dir.file("taken.xlsx"), false, wxS("это папка, а не файл")},
        {dir.file("old.xlsx"), true, wxSysErrorMsgStr(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        if (c.renameFault) FailFileOp(FileOp::Rename, 1);
        CWorkbook book;
        FillSample(book);
        EXPECT_FALSE(book.Save(wxString::FromUTF8(c.target.c_str())));
        EXPECT_EQ(book.Error(), c.reason);
        ClearFileFaults();
        EXPECT_EQ(FileNames(dir.path()),
                  (std::vector<std::string>{"old.xlsx", "plain", "taken.xlsx"}));
    }
    EXPECT_EQ(ReadFile(dir.file("plain")), "x");
    EXPECT_EQ(ReadFile(dir.file("old.xlsx")), "old");
    EXPECT_TRUE(FileNames(dir.file("taken.xlsx")).empty());
}

// A file that cannot grow (as on a full disk; the size limit stands in for it, also as root):
// the system's reason, not the library's generic text, and nothing left behind. The large
// sheet's rows pass the limit in the library's temporary files while the packed workbook would
// stay below it: when the rows are written, and when the parts are put together.
TEST(XlsxWorkbook, AFileThatCannotGrowGivesTheSystemsReason) {
    struct Case {
        const char* what;
        bool large;           // 20000 rows of five numbers (about 1.5 MB of sheet text)
        bool limitFromStart;  // else set once the rows are written
        rlim_t limit;
    } cases[] = {
        {"the packed workbook", false, false, 1024},
        {"the sheet's rows", true, true, 256 * 1024},
        {"the sheet's part", true, false, 256 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, tmp;
        const ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
        bool saved = true;
        {
            CWorkbook book;
            std::unique_ptr<ScopedFileSizeLimit> limit;
            if (c.limitFromStart) limit.reset(new ScopedFileSizeLimit(c.limit));
            if (c.large) {
                CWorksheet* sheet = book.AddSheet(wxS("Rows"));
                ASSERT_TRUE(sheet);
                bool kept = true;
                for (int r = 0; r < 20000 && kept; ++r) {
                    const double cells[] = {r + 0.5, 2, 3, 4, 5};
                    kept = sheet->AddRow(cells, 5);
                }
                // A row that was not kept stops the sheet with the reason at once.
                EXPECT_EQ(kept, !c.limitFromStart);
            } else {
                FillSample(book);
            }
            if (!limit) limit.reset(new ScopedFileSizeLimit(c.limit));
            ASSERT_TRUE(limit->ok());
            saved = book.Save(wxString::FromUTF8(dir.file("book.xlsx").c_str()));
            limit.reset();
            EXPECT_EQ(book.Error(), wxSysErrorMsgStr(EFBIG));
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(FileNames(dir.path()).empty());
        EXPECT_TRUE(FileNames(tmp.path()).empty());
    }
}

TEST(XlsxWorkbook, SheetNamesTheFormatRefuses) {
    CWorkbook book;
    EXPECT_TRUE(book.AddSheet(wxString('x', 31)));
    for (const wxString& bad : {wxString('y', 32), wxString(wxS("LOG1_A/B")), wxString(wxS("a[1]")),
                                wxString(wxS("q?")), wxString('x', 31)}) {
        EXPECT_EQ(book.AddSheet(bad), nullptr) << bad;
        EXPECT_TRUE(book.Error().Contains(bad)) << book.Error();
    }
}

TEST(XlsxWorkbook, TheRowPastTheSheetLimitIsRefused) {
    TempDir dir;
    CWorkbook book;
    CWorksheet* sheet = book.AddSheet(wxS("Full"));
    ASSERT_TRUE(sheet);
    const int32_t one = 1;
    bool allTaken = true;
    for (uint32_t r = 0; r < kXlsxMaxRows; ++r) allTaken = sheet->AddRow(&one, 1) && allTaken;
    EXPECT_TRUE(allTaken);
    EXPECT_EQ(sheet->Rows(), kXlsxMaxRows);
    EXPECT_FALSE(sheet->AddRow(&one, 1));
    EXPECT_FALSE(sheet->AddEmptyRow());
    EXPECT_EQ(sheet->Rows(), kXlsxMaxRows);
    EXPECT_FALSE(book.Save(wxString::FromUTF8(dir.file("full.xlsx").c_str())));
    EXPECT_TRUE(book.Error().Contains(wxS("Full"))) << book.Error();
    EXPECT_TRUE(FileNames(dir.path()).empty());
}
