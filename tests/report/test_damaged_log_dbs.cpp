// Damaged log databases through the report statistics: each ends with its texts, a sound one
// without a box, a damaged one with its "Message" boxes, and no temporary file is left.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "report/report_messages.h"
#include "report/report_run.h"
#include "support/test_support.h"

// After the database layer's header, whose names the plain SQLite header defines as macros.
#include "support/damaged_log_db_test.h"
#include "support/hostile_dbs.h"

using namespace qeltest;

namespace {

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
    {"tag repeated in the newest record", false},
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

// The report writes its marker tables into a sound database; a damaged one ends the same way,
// with its boxes.
TEST_P(DamagedLogDbTest, ReportEndsWithItsTextsAndBoxes) {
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

// A database whose schema attacks its reader ends the report with its "Message" boxes, no
// crash, and no file attached or left beside it.
TEST_P(HostileLogDbTest, ReportEndsWithItsBoxes) {
    const std::string db = dir.file("dev.db");
    ASSERT_NO_THROW(WriteHostileDb(GetParam(), db));
    ReportSettings s;
    s.m_start = wxDateTime(6, wxDateTime::Mar, 2024, 0, 0, 0);
    s.m_end = s.m_start + wxDateSpan::Days(1);
    for (auto& n : s.m_norms) n = "10.0";
    for (auto& k : s.m_corrections) k = "0";
    RecordingReportMessages boxes;
    const auto texts = ComputeReportTexts(wxString::FromUTF8(db.c_str()), s);
    EXPECT_EQ(texts.size(), 1103u);
    EXPECT_FALSE(boxes.Calls().empty());
    for (const auto& b : boxes.Calls()) EXPECT_EQ(b.caption, wxS("Message")) << b.text;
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
