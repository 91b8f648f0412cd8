// Damaged log databases through the device-log export (its settings read, then the export):
// each ends with its result and message, a finished one with every log's workbook and its list,
// leaves no temporary file, and the export reads the database without changing a byte of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include <wx/filefn.h>

#include "export/export_db_info.h"
#include "support/test_support.h"
#include "tests/export/export_fixtures.h"
#include "tests/export/xlsx_dump.h"

// After the database layer's header, whose names the plain SQLite header defines as macros.
#include "support/damaged_log_db_test.h"
#include "support/hostile_dbs.h"

using namespace qeltest;

namespace {

// The most cells of a row in a sheet's dump line.
size_t WidestRow(const std::string& line) {
    const size_t rows = line.find("\"rows\": [");
    if (rows == std::string::npos) return 0;
    size_t widest = 0, cells = 0;
    int depth = 0;
    bool inString = false, any = false;
    for (size_t i = rows + 8; i < line.size(); ++i) {
        const char ch = line[i];
        if (inString) {
            if (ch == '\\')
                ++i;
            else if (ch == '"')
                inString = false;
            continue;
        }
        if (ch == '"') {
            inString = true;
            any = true;
        } else if (ch == '[') {
            if (++depth == 2) cells = 0, any = false;
        } else if (ch == ']') {
            if (depth == 2) widest = std::max(widest, any ? cells + 1 : 0);
            if (--depth == 0) break;
        } else if (ch == ',' && depth == 2) {
            ++cells;
        }
    }
    return widest;
}

// What each case gives: the settings read (0, or the database's primary code of its error) and
// the export's result (-1 when not reached).
struct Outcome {
    int info;
    int exportRc;
};

const std::map<std::string, Outcome> kOutcomes = {
    {"sound", {0, kExportOk}},
    {"Len negative", {0, kExportOk}},
    {"Len 0", {0, kExportOk}},
    {"Len 2^31-1 newest record", {0, kExportOk}},
    {"Len 2^31-3", {0, kExportOk}},
    {"Len 2^32", {0, kExportOk}},
    {"Len huge", {0, kExportOk}},
    {"wrong column types", {0, kExportOk}},
    {"NULLs", {0, kExportOk}},
    {"+-Inf values", {0, kExportOk}},
    {"event durations beyond 16-bit words", {0, kExportOk}},
    {"quotes in tags and serials", {0, kExportOk}},
    {"tag repeated in the newest record", {0, kExportOk}},
    {"no QelParams", {1, -1}},
    {"no log tables", {1, -1}},
    {"logs 3 and 7 missing", {1, -1}},
    {"missing columns", {1, -1}},
    {"not SQLite", {26, -1}},
    {"empty file", {1, -1}},
    {"truncated", {11, -1}},
    {"header overwritten", {26, -1}},
    {"corrupted pages", {11, -1}},
};

TEST_P(DamagedLogDbTest, ExportEndsWithItsResultAndLeavesTheDatabaseAsItWas) {
    const DamagedLogDb& c = GetParam();
    const std::string db = dir.file("dev.db");
    WriteDamagedLogDb(c, db);
    const std::string before = DamagedFileBytes(db);
    ASSERT_TRUE(kOutcomes.count(c.name)) << c.name;
    const Outcome& want = kOutcomes.at(c.name);

    ExportSettings eight[kExportLogs];
    eight[0].dbPath = wxString::FromUTF8(db.c_str());
    wxString error;
    const int info = ReadLogDbInfo(eight, &error);
    int exportRc = -1;
    wxString text;
    if (info == 0) {
        for (ExportSettings& s : eight) {
            s.dbPath = eight[0].dbPath;
            s.recordLimit = 1000;
        }
        RecordingProgress progress;
        exportRc = ExportLogs(eight, progress, &text);
        EXPECT_FALSE(text.empty());
        if (exportRc == kExportOk) {
            EXPECT_EQ(text, wxS("Экспорт данных успешно завершен!"));
        }
        // Every log with records has its workbook, listed in order, with one sheet per tag
        // of its newest record; a failed export leaves no list.
        const wxString listPath = ExportListFileName(eight[0].dbPath, eight[0].xlsxName);
        std::string list = std::string(
            (ExportResultFileName(eight[0].dbPath, eight[0].xlsxName) + wxS("\r\n")).utf8_str());
        for (int n = 0; exportRc == kExportOk && n < kExportLogs; ++n) {
            const ExportSettings& s = eight[n];
            if (!s.include || s.recordCount == 0) continue;
            const wxString book = ExportLogFileName(s.dbPath, s.xlsxName, n);
            list += std::string((book + wxS("\r\n")).utf8_str());
            TempDir plain;
            ASSERT_TRUE(wxCopyFile(book, wxString::FromUTF8(plain.file("book.xlsx").c_str()))) << n;
            const std::string m = "LOG" + std::to_string(n + 1) + "_";
            std::vector<std::string> names = {m + "Rec_Id", m + "Date_QEL"};
            for (const wxString& tag : s.tags) {
                const std::string name = m + std::string(tag.utf8_str());
                if (std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
            const std::vector<std::string> sheets = DumpWorkbook(plain.file("book.xlsx"));
            ASSERT_EQ(sheets.size(), names.size()) << n;
            for (size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(sheets[i].rfind("{\"name\":" + JsonString(names[i]) + ",", 0), 0u)
                    << sheets[i].substr(0, 80);
        }
        if (exportRc == kExportOk) {
            EXPECT_EQ(ReadFile(std::string(listPath.utf8_str())), list);
        } else {
            EXPECT_FALSE(wxFileExists(listPath)) << "a failed export left its list";
        }
        // Every row of every sheet holds at most the 50 value columns.
        for (const std::string& name : FileNames(dir.path())) {
            if (name.size() < 5 || name.compare(name.size() - 5, 5, ".xlsx") != 0) continue;
            // Read under a plain name: the serial in the file name may hold quotes.
            TempDir plain;
            ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(dir.file(name).c_str()),
                                   wxString::FromUTF8(plain.file("book.xlsx").c_str())));
            const std::vector<std::string> sheets = DumpWorkbook(plain.file("book.xlsx"));
            EXPECT_FALSE(sheets.empty()) << name;
            for (const std::string& sheet : sheets)
                EXPECT_LE(WidestRow(sheet), 50u) << sheet.substr(0, 80);
        }
    }
    EXPECT_EQ(info, want.info == 0 ? 0 : 1);
    if (want.info != 0) {
        EXPECT_TRUE(error.StartsWith(wxString::Format("%d:", want.info))) << error;
    }
    EXPECT_EQ(exportRc, want.exportRc) << text;
    EXPECT_EQ(DamagedFileBytes(db), before) << "the export changed the database";
    for (const std::string& name : FileNames(dir.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedLogDbTest, ::testing::ValuesIn(qeltest::DamagedLogDbs()),
                         DamagedLogDbTestName);

class HostileLogDbTest : public ::testing::TestWithParam<HostileDb> {
  protected:
    ScopedTz utc{"UTC"};
    TempDir dir;
};

// A database whose schema attacks its reader (a view that hands the full-text module an
// address before an FTS4 log table is read, an ATTACH in a trigger, a view that loads a
// library): the export's settings read ends with the database's error, no crash, nothing
// written, the file as it was and no file attached.
TEST_P(HostileLogDbTest, ExportRefusesItAndLeavesTheDatabaseAsItWas) {
    const std::string db = dir.file("dev.db");
    ASSERT_NO_THROW(WriteHostileDb(GetParam(), db));
    const std::string before = DamagedFileBytes(db);
    ExportSettings eight[kExportLogs];
    eight[0].dbPath = wxString::FromUTF8(db.c_str());
    wxString error;
    EXPECT_EQ(1, ReadLogDbInfo(eight, &error));
    const bool attach = std::string(GetParam().name).find("ATTACH") == 0;
    EXPECT_TRUE(error.StartsWith(attach ? "11:" : "1:")) << error;
    EXPECT_TRUE(error.Contains(attach ? "malformed database schema" : "unsafe use of")) << error;
    EXPECT_EQ(DamagedFileBytes(db), before) << "the export changed the database";
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"dev.db"});
}

INSTANTIATE_TEST_SUITE_P(Table, HostileLogDbTest, ::testing::ValuesIn(qeltest::HostileDbs()),
                         [](const ::testing::TestParamInfo<HostileDb>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace
