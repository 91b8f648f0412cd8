// reportdef.xml: defaults, the file's edge cases, the saved bytes and whole-file saves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <wx/dir.h>
#include <wx/filename.h>

#include "device/whole_file.h"
#include "support/file_faults.h"
#include "report/report_settings.h"
#include "support/hostile_xml.h"
#include "support/test_support.h"

namespace {

class ReportDefs : public testing::Test {
  protected:
    void SetUp() override {
        // HOME has to point at the temporary folder before ReportDefsPath is first asked, or the
        // tests would write over the user's own settings.
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        m_path = ReportDefsPath().utf8_string();
        // Some tests write the file directly without a save before it, so the folder must exist
        // already.
        wxFileName::Mkdir(wxFileName(ReportDefsPath()).GetPath(), wxS_DIR_DEFAULT,
                          wxPATH_MKDIR_FULL);
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT may leave a fault switched on, which would then hit
        // the file work of the next test.
        ClearFileFaults();
        m_homeEnv.reset();
    }
    void WriteDefs(const std::string& inner) {
        qeltest::WriteFile(m_path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + inner);
    }

    qeltest::ScopedTz m_tz{"UTC"};
    qeltest::TempDir m_home;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    std::string m_path;
};

void ExpectDefaults(const ReportSettings& s) {
    EXPECT_TRUE(s.m_labName.empty());
    EXPECT_TRUE(s.m_instrumentName[2].empty());
    EXPECT_TRUE(s.m_condWorkingMax[4].empty());
    for (const auto& c : s.m_corrections) EXPECT_EQ(c, "0");
    for (const auto& n : s.m_norms) EXPECT_EQ(n, "10.0");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.m_maxLoadStart[i].Format("%Y-%m-%d %H:%M:%S"), "2000-01-01 00:00:00");
        EXPECT_EQ(s.m_maxLoadEnd[i].Format("%H:%M:%S"), "00:00:00");
    }
    EXPECT_EQ(s.m_periodIndex, 6);
    EXPECT_EQ(s.m_voltageClass, 0);
    // Without a file the start is the current time, so the check allows a minute for a slow run.
    EXPECT_LE(std::labs((wxDateTime::Now() - s.m_start).GetSeconds().ToLong()), 60);
    // GetDays counts full 24-hour days. Under the fixture's UTC a week is 168 hours; in a zone
    // with a spring change it could be 167 and count as 6.
    EXPECT_EQ((s.m_end - s.m_start).GetDays(), 7);
}

TEST_F(ReportDefs, WithoutAFileTheDefaults) {
    ReportSettings s;
    // A value left in the object must not outlive the load, even when there is no file.
    s.m_labName = "old";
    // The result is 1 when the defaults were used and 0 when the file was read.
    EXPECT_EQ(LoadReportDefs(s), 1);
    ExpectDefaults(s);
}

TEST_F(ReportDefs, RoundTripKeepsEveryStoredField) {
    ReportSettings a;
    LoadReportDefs(a);
    // Quotes, angle brackets and the ampersand have to be escaped inside an attribute and come
    // back as they were.
    a.m_labName = wxS("Лаборатория \"Ток\" <&> 'один'");
    a.m_labEmail = "lab@example.org";
    // An XML parser turns a raw tab in an attribute into a space, so the tab survives only if it
    // is written as a character reference.
    a.m_pointSupply = wxS("ПС-110 «Северная»\tтаб");
    a.m_protocolNumber = "12/3";
    a.m_instrumentSerial[3] = "S&N <4>";
    a.m_condMeasuredMin[4] = "49.9";
    // Elements 15 and 11 are the last of their arrays, so a loop that stops one short is caught
    // here and on the norm below.
    a.m_corrections[15] = "-5";
    a.m_norms[11] = "7.5";
    a.m_maxLoadStart[2].SetHour(8).SetMinute(30).SetSecond(15);
    a.m_maxLoadEnd[2].SetHour(23).SetMinute(59).SetSecond(59);
    a.m_periodIndex = 2;
    a.m_voltageClass = 3;
    a.m_dbFile = "/data/log.db";
    a.m_useCorrections = true;
    ASSERT_EQ(SaveReportDefs(a), 0);

    ReportSettings b;
    ASSERT_EQ(LoadReportDefs(b), 0);
    EXPECT_EQ(b.m_labName, a.m_labName);
    EXPECT_EQ(b.m_labEmail, a.m_labEmail);
    EXPECT_EQ(b.m_pointSupply, a.m_pointSupply);
    EXPECT_EQ(b.m_protocolNumber, a.m_protocolNumber);
    EXPECT_EQ(b.m_instrumentSerial[3], a.m_instrumentSerial[3]);
    EXPECT_EQ(b.m_condMeasuredMin[4], "49.9");
    EXPECT_EQ(b.m_corrections[15], "-5");
    EXPECT_EQ(b.m_corrections[0], "0");
    EXPECT_EQ(b.m_norms[11], "7.5");
    EXPECT_EQ(b.m_norms[0], "10.0");
    EXPECT_EQ(b.m_maxLoadStart[2].Format("%H:%M:%S"), "08:30:15");
    EXPECT_EQ(b.m_maxLoadEnd[2].Format("%H:%M:%S"), "23:59:59");
    // Not stored: the period, the paths, the class and the options.
    EXPECT_EQ(b.m_periodIndex, 6);
    EXPECT_EQ(b.m_voltageClass, 0);
    EXPECT_TRUE(b.m_dbFile.empty());
    EXPECT_FALSE(b.m_useCorrections);
}

TEST_F(ReportDefs, TheSavedBytes) {
    ReportSettings s;
    LoadReportDefs(s);
    s.m_labName = wxS("A&\"Б\"");
    s.m_maxLoadStart[0].SetHour(8);
    ASSERT_EQ(SaveReportDefs(s), 0);
    const std::string text = qeltest::ReadFile(m_path);
    // rfind with position 0 can match only at the very start, which makes this a starts-with test.
    // The ampersand and the quotes are escaped, while the Cyrillic letter stays plain UTF-8.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Report>\n  <Defs\n\t "
                         "orgname=\"A&amp;&quot;Б&quot;\"\n\t sorgname=\"\"",
                         0),
              0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find("\n\t _ccoef0=\"0\""), std::string::npos);
    EXPECT_NE(text.find("\n\t _minmaxnorm11=\"10.0\""), std::string::npos);
    // The stop keys come before the start keys, and the numbers have no leading zero: eight
    // o'clock is "8".
    EXPECT_NE(text.find("\n\t _stop_hr0=\"0\"\n\t _stop_min0=\"0\"\n\t _stop_sec0=\"0\"\n\t "
                        "_start_hr0=\"8\"\n\t _start_min0=\"0\"\n\t _start_sec0=\"0\""),
              std::string::npos);
    EXPECT_NE(text.find("\n\t _start_sec3=\"0\"/>\n</Report>\n"), std::string::npos);
    // Keys in file order.
    const char* order[] = {
        "ctrlsrc=", "si_name0=", "si_poverka0=", "si_name1=",     "_tmin0=",   "_wmax0=",
        "_tmin1=",  "_wmax4=",   "_ccoef15=",    "_minmaxnorm0=", "_stop_hr0="};
    // Each key must be found after the one before it. The equals sign in a key keeps it from
    // matching a longer name, as _ccoef1 would match _ccoef15.
    size_t last = 0;
    for (const char* k : order) {
        const size_t p = text.find(k);
        ASSERT_NE(p, std::string::npos) << k;
        EXPECT_GT(p, last) << k;
        last = p;
    }
}

struct FileCase {
    const char* name;
    const char* xml;
    int result;
};

TEST_F(ReportDefs, EdgeCasesOfTheFile) {
    // Defs has to be the first child of Report. A good Defs behind another element is not looked
    // for, and the load ends with the defaults.
    const FileCase cases[] = {
        {"foreign root", "<Other><Defs orgname=\"x\"/></Other>", 1},
        {"foreign first child", "<Report><Other/><Defs orgname=\"x\"/></Report>", 1},
        {"no child", "<Report></Report>", 1},
        {"not xml", "<Report><Defs orgname=", 1},
        {"good", "<Report><Defs orgname=\"x\"/></Report>", 0},
    };
    for (const FileCase& c : cases) {
        WriteDefs(c.xml);
        ReportSettings s;
        s.m_labName = "old";
        EXPECT_EQ(LoadReportDefs(s), c.result) << c.name;
        // A refused file must leave the full defaults and not a mix with the old values.
        if (c.result == 1) ExpectDefaults(s);
    }

    // A missing text key empties the text; a missing norm is "10", a missing correction "0".
    WriteDefs(
        "<Report><Defs sorgname=\"S\" _ccoef1=\"3\" _minmaxnorm0=\"9\" "
        "_start_hr0=\"8\" _start_min0=\"30\" _start_sec0=\"0\" "
        "_stop_hr1=\"25\" _stop_min1=\"61\" _stop_sec1=\"7\"/></Report>");
    ReportSettings s;
    s.m_labName = "old";
    ASSERT_EQ(LoadReportDefs(s), 0);
    EXPECT_TRUE(s.m_labName.empty());
    EXPECT_EQ(s.m_labShortName, "S");
    // This differs from the "10.0" a load without a file gives, so the two ways of filling a norm
    // are told apart.
    EXPECT_EQ(s.m_norms[5], "10");
    EXPECT_EQ(s.m_norms[0], "9");
    EXPECT_EQ(s.m_corrections[0], "0");
    EXPECT_EQ(s.m_corrections[1], "3");
    EXPECT_EQ(s.m_maxLoadStart[0].Format("%H:%M:%S"), "08:30:00");
    // Hour 25 and minute 61 leave those parts as they were.
    EXPECT_EQ(s.m_maxLoadEnd[1].Format("%H:%M:%S"), "00:00:07");
}

TEST_F(ReportDefs, AFailedSaveKeepsTheOldFile) {
    ReportSettings s;
    LoadReportDefs(s);
    s.m_labName = "first";
    ASSERT_EQ(SaveReportDefs(s), 0);
    const std::string before = qeltest::ReadFile(m_path);
    s.m_labName = "second";
    // The save can fail when it opens, writes or renames. In each case it returns 1 and the first
    // file must still be there byte for byte.
    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
        FailFileOp(op, 1);
        EXPECT_EQ(SaveReportDefs(s), 1);
        // The fault is lifted before the file is read back, so it cannot disturb the check or the
        // next round.
        ClearFileFaults();
        EXPECT_EQ(qeltest::ReadFile(m_path), before);
    }
    wxArrayString left;
    wxDir::GetAllFiles(wxFileName(ReportDefsPath()).GetPath(), &left);
    // One file in the folder means that a failed save also removes its unfinished copy.
    EXPECT_EQ(left.size(), 1u);
}

TEST_F(ReportDefs, HostileFilesGiveTheDefaultsAndAreLeftAsTheyWere) {
    // The oversize file is a saved one with a lab name, padded.
    ReportSettings saved;
    LoadReportDefs(saved);
    saved.m_labName = "lab";
    ASSERT_EQ(SaveReportDefs(saved), 0);
    const std::string payload = qeltest::ReadFile(m_path);
    for (const auto& [name, bytes] : qeltest::HostileXmlFiles("Report", payload)) {
        SCOPED_TRACE(name);
        qeltest::WriteFile(m_path, bytes);
        ReportSettings s;
        // If a part of a bad file were taken over, or the old name kept, ExpectDefaults would find
        // it.
        s.m_labName = "old";
        EXPECT_EQ(LoadReportDefs(s), 1);
        ExpectDefaults(s);
        // Loading must not repair, replace or delete a file it refuses.
        EXPECT_EQ(qeltest::ReadFile(m_path), bytes);
    }
}

}  // namespace
