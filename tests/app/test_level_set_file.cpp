// The level file: exact text, round trip, and what makes a load fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

#include <wx/dir.h>
#include <wx/log.h>

#include "app/level_set_file.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/hostile_xml.h"
#include "support/test_support.h"

namespace {

// Writes warn and err limits to a file in a temporary folder and reads them back, checking the
// bytes on disk as well as the records. Defaults supplies the seven records each case starts from,
// and the file stores their limits as whole thousandths. ReadLevelSetFile fills the caller's
// records in place and returns 0 only if every limit was read. The tests therefore first set the
// limits to a marker such as 77 or 99, which shows what a load left alone. Writes are held to all
// or nothing by making single file operations fail.
std::vector<LevelRec> Defaults() {
    std::vector<LevelRec> levels;
    FillDefaultLevels(&levels, 220.0, 0);
    return levels;
}

// The numbers are thousandths: 5000 is a limit of 5 and 200 is 0.2. Blanks, tabs and line breaks
// matter, since the written file is compared byte for byte and LoadRefusals searches this text for
// exact fragments.
const char* const kDefaultText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<LevelSet>\n"
    "  <Levels \n"
    "\t comment=\"levels settings\" \n"
    "\t lvl_warn0=\"5000\" \n\t lvl_err0=\"10000\" \n"
    "\t lvl_warn1=\"5000\" \n\t lvl_err1=\"10000\" \n"
    "\t lvl_warn2=\"8000\" \n\t lvl_err2=\"12000\" \n"
    "\t lvl_warn3=\"200\" \n\t lvl_err3=\"400\" \n"
    "\t lvl_warn4=\"200\" \n\t lvl_err4=\"400\" \n"
    "\t lvl_warn5=\"2000\" \n\t lvl_err5=\"4000\" \n"
    "\t lvl_warn6=\"2000\" \n\t lvl_err6=\"4000\"/>\n"
    "</LevelSet>\n";

TEST(LevelSetFile, DefaultsWriteTheDefaultsText) {
    qeltest::TempDir dir;
    const std::string path = dir.file("lvlset.xml");
    ASSERT_TRUE(WriteLevelSetFile(path, Defaults()));
    EXPECT_EQ(qeltest::ReadFile(path), kDefaultText);
}

TEST(LevelSetFile, RoundTripKeepsTheLimitsInThousandths) {
    qeltest::TempDir dir;
    const std::string path = dir.file("lvlset.xml");
    std::vector<LevelRec> saved = Defaults();
    saved[0].warn = 4.25;
    saved[0].err = 0;
    saved[3].warn = 0.0004;  // rounds to 0 thousandths
    saved[3].err = 0.0015;   // rounds to 2
    saved[6].err = -1.5;
    ASSERT_TRUE(WriteLevelSetFile(path, saved));

    std::vector<LevelRec> loaded = Defaults();
    // The marker 99 proves that the limits come from the file and not from the defaults already in
    // the records.
    for (auto& r : loaded) r.warn = r.err = 99;
    EXPECT_EQ(ReadLevelSetFile(path, loaded), 0);
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        // The comparison is with the rounded value, not the saved one, because anything finer than
        // a thousandth is lost in the file: 0.0004 comes back as 0 and 0.0015 as 0.002.
        EXPECT_DOUBLE_EQ(loaded[i].warn, LevelToThousandths(saved[i].warn) / 1000.0);
        EXPECT_DOUBLE_EQ(loaded[i].err, LevelToThousandths(saved[i].err) / 1000.0);
        // The file holds only the limits.
        EXPECT_EQ(loaded[i].reg, saved[i].reg);
        EXPECT_EQ(loaded[i].base, saved[i].base);
    }
    EXPECT_DOUBLE_EQ(loaded[3].warn, 0.0);
    EXPECT_DOUBLE_EQ(loaded[3].err, 0.002);
}

TEST(LevelSetFile, LoadRefusals) {
    const std::string good = kDefaultText;
    // Edits a fresh copy of the valid text at the first match. A fragment that is not found makes
    // std::string::replace throw, so a change of layout in kDefaultText can't turn a case into a
    // silent no-op.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        const char* name;
        std::string text;  // empty: no file at all
        int badRows;       // rows whose limits keep their old values
    } cases[] = {
        {"no file", "", 7},
        {"not xml", "this is not a level file", 7},
        {"cut short", good.substr(0, good.size() / 2), 7},
        {"wrong root",
         replace("LevelSet>\n  <", "LevelSetX>\n  <").replace(good.size() - 12, 11, "/LevelSetX>"),
         7},
        {"wrong child", replace("<Levels ", "<Level "), 7},
        {"decimal point", replace("lvl_err2=\"12000\"", "lvl_err2=\"12.5\""), 1},
        {"missing", replace("\t lvl_warn4=\"200\" \n", ""), 1},
        {"blank inside", replace("lvl_warn5=\"2000\"", "lvl_warn5=\" 2000\""), 1},
        {"beyond 32 bits", replace("lvl_err6=\"4000\"", "lvl_err6=\"2147483648\""), 1},
        {"empty", replace("lvl_warn1=\"5000\"", "lvl_warn1=\"\""), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qeltest::TempDir dir;
        const std::string path = dir.file("lvlset.xml");
        if (!c.text.empty()) qeltest::WriteFile(path, c.text);
        std::vector<LevelRec> levels = Defaults();
        // 77 is none of the limits in the file, so a field that still holds it was not written by
        // the load.
        for (auto& r : levels) r.warn = r.err = 77;
        // The result is 1 both when nothing was loaded and when a single limit was bad, so a
        // caller can't take 1 to mean that its records are unchanged.
        EXPECT_EQ(ReadLevelSetFile(path, levels), 1);
        int untouched = 0;
        for (const auto& r : levels) untouched += (r.warn == 77) + (r.err == 77);
        // A count of 7 stands for the whole file refused, which leaves 7 x 2 = 14 limits alone. A
        // count of 1 means one limit, not both of its row: with lvl_err2 at 12.5, levels[2].err
        // stays 77 while levels[2].warn becomes 8.
        EXPECT_EQ(untouched, c.badRows == 7 ? 14 : 1);
    }
    // Signs and the 32-bit limits themselves are accepted.
    qeltest::TempDir dir;
    const std::string path = dir.file("lvlset.xml");
    std::string s = good;
    // Both replacements hit the first match, which is row 0. One more than the upper bound,
    // 2147483648, is refused in the table above.
    s.replace(s.find("\"5000\""), 6, "\"-2147483648\"");
    s.replace(s.find("\"10000\""), 7, "\"+2147483647\"");
    qeltest::WriteFile(path, s);
    std::vector<LevelRec> levels = Defaults();
    EXPECT_EQ(ReadLevelSetFile(path, levels), 0);
    EXPECT_DOUBLE_EQ(levels[0].warn, -2147483.648);
    EXPECT_DOUBLE_EQ(levels[0].err, 2147483.647);
}

TEST(LevelSetFile, FailedWriteKeepsTheOldFile) {
    qeltest::TempDir dir;
    EXPECT_FALSE(WriteLevelSetFile(dir.file("no/such/folder/lvlset.xml"), Defaults()));
    const std::string path = dir.file("lvlset.xml");
    std::vector<LevelRec> old = Defaults();
    // The old file has to differ from the defaults, or an overwrite by the failing calls below
    // would go unnoticed.
    old[2].warn = 7.5;
    ASSERT_TRUE(WriteLevelSetFile(path, old));
    const std::string before = qeltest::ReadFile(path);
    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
        SCOPED_TRACE(static_cast<int>(op));
        ClearFileFaults();
        FailFileOp(op, 1, ENOSPC);
        wxString error;
        EXPECT_FALSE(WriteLevelSetFile(path, Defaults(), &error));
        // The faults are cleared before the checks, so that reading the file and listing the
        // folder work normally.
        ClearFileFaults();
        EXPECT_EQ(error, wxSysErrorMsgStr(ENOSPC));
        EXPECT_EQ(qeltest::ReadFile(path), before);
        wxArrayString left;
        wxDir::GetAllFiles(wxString::FromUTF8(dir.path()), &left);
        // The one file allowed is the level file itself, whichever step failed.
        EXPECT_EQ(left.size(), 1u) << "a temporary file is left beside the level file";
    }
    // A complete write replaces it.
    ASSERT_TRUE(WriteLevelSetFile(path, Defaults()));
    EXPECT_EQ(qeltest::ReadFile(path), kDefaultText);
}

TEST(LevelSetFile, Thousandths) {
    EXPECT_EQ(LevelToThousandths(5), 5000);
    EXPECT_EQ(LevelToThousandths(0.2), 200);
    // 0.0005 x 1000 is 0.5, exactly between two whole numbers.
    EXPECT_EQ(LevelToThousandths(0.0005), 1);  // half away from zero
    EXPECT_EQ(LevelToThousandths(-0.0005), -1);
    // C++ leaves the conversion of NaN to an integer undefined, so its result has to be fixed at
    // 0.
    EXPECT_EQ(LevelToThousandths(std::nan("")), 0);
}

TEST(LevelSetFile, HostileFilesAreRefusedAndLeftAsTheyWere) {
    qeltest::TempDir dir;
    const std::string path = dir.file("lvlset.xml");
    for (const auto& [name, bytes] : qeltest::HostileXmlFiles("LevelSet", kDefaultText)) {
        qeltest::WriteFile(path, bytes);
        std::vector<LevelRec> levels = Defaults();
        for (auto& r : levels) r.warn = r.err = 77;
        EXPECT_EQ(ReadLevelSetFile(path, levels), 1) << name;
        // Unlike a single bad attribute, which costs one limit, these files must not change any of
        // the 14.
        for (const auto& r : levels) EXPECT_TRUE(r.warn == 77 && r.err == 77) << name;
        // A refused load must not rewrite or remove the file it was given.
        EXPECT_EQ(qeltest::ReadFile(path), bytes) << name;
    }
}

}  // namespace
