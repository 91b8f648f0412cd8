// Damaged log databases through the report statistics: each ends with its texts, a sound one
// without a box, a damaged one with its "Message" boxes, and no temporary file is left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <wx/dir.h>

#include "report/report_messages.h"
#include "report/report_run.h"
#include "support/test_support.h"

// After the database layer's header, whose names the plain SQLite header defines as macros.
#include "support/damaged_log_dbs.h"

using namespace qeltest;

namespace {

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> out;
    wxDir d(wxString::FromUTF8(dir.c_str()));
    wxString name;
    for (bool ok = d.GetFirst(&name); ok; ok = d.GetNext(&name)) out.insert(name.ToStdString());
    return out;
}

// Whether the report shows a database error box for the case.
const std::map<std::string, bool> kReportBox = {
    {"sound", false},
    {"Len negative", false},
    {"Len 0", false},
    {"Len 2^31-1 newest record", false},
    {"Len 2^31-3", false},
    {"Len 2^32", false},
    {"Len huge", false},
    {"wrong column types", false},
    {"NULLs", false},
    {"+-Inf values", false},
    {"event durations beyond 16-bit words", false},
    {"quotes in tags and serials", false},
    {"no QelParams", false},
    {"no log tables", true},
    {"logs 3 and 7 missing", true},
    {"missing columns", true},
    {"not SQLite", true},
    {"empty file", true},
    {"truncated", true},
    {"header overwritten", true},
    {"corrupted pages", true},
};

class DamagedLogDbs : public ::testing::TestWithParam<DamagedLogDb> {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    TempDir dir;
};

// The report writes its marker tables into a sound database; a damaged one ends the same way,
// with its boxes.
TEST_P(DamagedLogDbs, ReportEndsWithItsTextsAndBoxes) {
    const DamagedLogDb& c = GetParam();
    const std::string db = dir.file("dev.db");
    WriteDamagedLogDb(c, db);
    ASSERT_TRUE(kReportBox.count(c.name)) << c.name;

    ReportSettings s;
    s.m_start = wxDateTime(6, wxDateTime::Mar, 2024, 0, 0, 0);
    s.m_end = s.m_start + wxDateSpan::Days(1);
    for (auto& n : s.m_norms) n = "10.0";
    for (auto& k : s.m_corrections) k = "0";
    RecordingReportMessages boxes;
    const auto texts = ComputeReportTexts(wxString::FromUTF8(db.c_str()), s);
    EXPECT_EQ(texts.size(), 1103u);
    EXPECT_EQ(!boxes.Calls().empty(), kReportBox.at(c.name));
    for (const auto& b : boxes.Calls()) EXPECT_EQ(b.caption, wxS("Message")) << b.text;
    for (const std::string& name : Entries(dir.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedLogDbs, ::testing::ValuesIn(qeltest::DamagedLogDbs()),
                         [](const ::testing::TestParamInfo<DamagedLogDb>& i) {
                             return DamagedLogDbTestName(i.param);
                         });

}  // namespace
