// Table settings files: exact text, round trip, partial and foreign files, the interval range,
// and a write that cannot happen.
#include <gtest/gtest.h>

#include <cerrno>

#include <wx/dir.h>
#include <wx/log.h>

#include "app/table_set_file.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/hostile_xml.h"
#include "support/test_support.h"

namespace {

// Tests that settings survive being saved and loaded, and that a refused file or a failed save
// does no harm. Selection makes a 119-entry vector of flags and Expected spells out the text the
// writer should produce from it, so saves are judged by their bytes and loads by what they leave
// in the two output arguments. The read tests preset those arguments with marker values, which
// tells an entry the reader stored from one it left alone.
std::vector<int32_t> Selection(std::initializer_list<int> on) {
    std::vector<int32_t> sel(119, 0);
    // The index is not checked here, so callers must stay within 0 to 118.
    for (int i : on) sel[i] = 1;
    return sel;
}

// The register count follows the vector, not the fixed table size. The separator goes in front of
// each register, so the last value is followed directly by the closing "/>".
std::string Expected(const std::vector<int32_t>& sel, int interval) {
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TableSet>\n  <Table \n";
    t += "\t comment=\"table settings\" \n";
    t += "\t interval=\"" + std::to_string(interval) + "\"";
    for (size_t i = 0; i < sel.size(); ++i)
        t += " \n\t reg" + std::to_string(i) + "=\"" + std::to_string(sel[i]) + "\"";
    return t + "/>\n</TableSet>\n";
}

// Refusal here is total: the result is 1 and neither output changes, unlike the partial files in
// BadFilesAreRefused, whose readable values are kept.
TEST(TableSetFile, HostileFilesAreRefusedAndLeftAsTheyWere) {
    qeltest::TempDir dir;
    const std::string path = dir.file("tableset.xml");
    for (const auto& [name, bytes] :
         qeltest::HostileXmlFiles("TableSet", Expected(Selection({1, 10}), 17))) {
        qeltest::WriteFile(path, bytes);
        // Both outputs are rebuilt for each file, so a value leaked by one case cannot affect the
        // next.
        std::vector<int32_t> sel(119, 9);
        int32_t interval = 3;
        EXPECT_EQ(ReadTableSetFile(path, sel, interval), 1) << name;
        EXPECT_EQ(interval, 3) << name;
        EXPECT_EQ(sel, std::vector<int32_t>(119, 9)) << name;
        EXPECT_EQ(qeltest::ReadFile(path), bytes) << name;
    }
}

}  // namespace

TEST(TableSetFile, ExactLayoutAndRoundTrip) {
    qeltest::TempDir dir;
    const std::string path = dir.file("table_set_db.xml");
    const std::vector<int32_t> sel = Selection({1, 10, 66, 107});
    ASSERT_TRUE(WriteTableSetFile(path, sel, 17));
    EXPECT_EQ(qeltest::ReadFile(path), Expected(sel, 17));

    // The fill value 5 occurs nowhere in the saved selection, so equality below proves that all
    // 119 entries were assigned.
    std::vector<int32_t> back(119, 5);
    int32_t interval = 3;
    EXPECT_EQ(ReadTableSetFile(path, back, interval), 0);
    EXPECT_EQ(back, sel);
    EXPECT_EQ(interval, 17);
}

TEST(TableSetFile, ReadersSeeOrdinaryAttributes) {
    qeltest::TempDir dir;
    const std::string path = dir.file("t.xml");
    // Attribute order and whitespace do not matter; values other than 0 and 1 are kept.
    std::string text = "<?xml version=\"1.0\"?><TableSet><Table ";
    // Registers run from 118 down to 0 with the interval after them, the reverse of the writer's
    // order. Only reg4 gets 7.
    for (int i = 118; i >= 0; --i)
        text += "reg" + std::to_string(i) + "='" + (i == 4 ? "7" : "0") + "' ";
    text += "interval='86400' comment='x'/></TableSet>";
    qeltest::WriteFile(path, text);
    std::vector<int32_t> sel(119, 1);
    int32_t interval = 3;
    EXPECT_EQ(ReadTableSetFile(path, sel, interval), 0);
    // 86400 is the largest interval accepted; BadFilesAreRefused shows 86401 being turned down.
    EXPECT_EQ(interval, 86400);
    EXPECT_EQ(sel[4], 7);
    EXPECT_EQ(sel[5], 0);
}

// A result of 1 does not mean untouched outputs: each attribute that is valid by itself is still
// stored. "few regs" reports 1 because registers are absent, yet leaves interval 5 and entry 2 at
// 1, while "interval 86401" keeps the interval at 3 but still takes reg2 as 0.
TEST(TableSetFile, BadFilesAreRefused) {
    qeltest::TempDir dir;
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        int interval;      // interval after the read (starts at 3)
        int reg2;          // entry 2 after the read (starts at 9)
    } cases[] = {
        {"missing", nullptr, 3, 9},
        {"not xml", "this is not xml", 3, 9},
        {"wrong root", "<Other><Table interval='5' reg2='1'/></Other>", 3, 9},
        {"wrong child", "<TableSet><Row interval='5' reg2='1'/></TableSet>", 3, 9},
        {"empty root", "<TableSet/>", 3, 9},
        {"few regs", "<TableSet><Table interval='5' reg0='0' reg1='1' reg2='1'/></TableSet>", 5, 1},
        {"no interval", "<TableSet><Table reg2='1'/></TableSet>", 3, 1},
        {"interval text", "<TableSet><Table interval='ten' reg2='1'/></TableSet>", 3, 1},
        {"interval 0", "<TableSet><Table interval='0' reg2='0'/></TableSet>", 3, 0},
        {"interval 86401", "<TableSet><Table interval='86401' reg2='0'/></TableSet>", 3, 0},
        {"interval -5", "<TableSet><Table interval='-5'/></TableSet>", 3, 9},
        {"reg text", "<TableSet><Table interval='4' reg2='x'/></TableSet>", 4, 9},
        {"reg huge", "<TableSet><Table interval='4' reg2='99999999999'/></TableSet>", 4, 9},
    };
    for (const Case& c : cases) {
        // Each case has its own file name, so "missing" cannot pick up a file written by another
        // case.
        const std::string path = dir.file(std::string(c.name) + ".xml");
        if (c.text) qeltest::WriteFile(path, c.text);
        std::vector<int32_t> sel(119, 9);
        int32_t interval = 3;
        EXPECT_EQ(ReadTableSetFile(path, sel, interval), 1) << c.name;
        EXPECT_EQ(interval, c.interval) << c.name;
        EXPECT_EQ(sel[2], c.reg2) << c.name;
    }
}

// The writer stores as many registers as it is given, here reg0 to reg129, and the reader fills
// its 119 entries and still reports success.
TEST(TableSetFile, ExtraRegsBeyondTheTableAreIgnored) {
    qeltest::TempDir dir;
    const std::string path = dir.file("t.xml");
    std::vector<int32_t> big(130, 1);
    ASSERT_TRUE(WriteTableSetFile(path, big, 2));
    std::vector<int32_t> sel(119, 0);
    int32_t interval = 3;
    EXPECT_EQ(ReadTableSetFile(path, sel, interval), 0);
    EXPECT_EQ(sel, std::vector<int32_t>(119, 1));
}

TEST(TableSetFile, FailedWriteIsReportedAndKeepsTheOldFile) {
    qeltest::TempDir dir;
    EXPECT_FALSE(WriteTableSetFile(dir.file("missing/table_set.xml"), Selection({1}), 3));
    // A regular file stands where the path needs a folder, so the save below cannot create
    // anything under it.
    qeltest::WriteFile(dir.file("plain"), "x");
    EXPECT_FALSE(WriteTableSetFile(dir.file("plain") + "/table_set.xml", Selection({1}), 3));
    const std::string path = dir.file("table_set.xml");
    ASSERT_TRUE(WriteTableSetFile(path, Selection({3}), 9));
    const std::string before = qeltest::ReadFile(path);
    // The folder itself cannot be replaced by a file.
    EXPECT_FALSE(WriteTableSetFile(dir.path(), Selection({4}), 9));
    EXPECT_EQ(qeltest::ReadFile(path), before);
    // The open, the write or the rename of the save fails.
    const struct Case {
        FileOp op;
        int err;
    } cases[] = {{FileOp::Open, EACCES}, {FileOp::Write, ENOSPC}, {FileOp::Rename, EIO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        ClearFileFaults();
        // The fault is armed just before the save, after the clearing above has removed anything
        // left from the previous case.
        FailFileOp(c.op, 1, c.err);
        wxString error;
        EXPECT_FALSE(WriteTableSetFile(path, Selection({4, 5}), 12, &error));
        // Faults are lifted before the checks, so that reading the file back is not hit by them.
        ClearFileFaults();
        // The caller must get the system text for the injected error, not for some later error met
        // while cleaning up.
        EXPECT_EQ(error, wxSysErrorMsgStr(c.err));
        EXPECT_EQ(qeltest::ReadFile(path), before);
        wxArrayString left;
        wxDir::GetAllFiles(wxString::FromUTF8(dir.path()), &left);
        // The two files expected are "plain" and "table_set.xml".
        EXPECT_EQ(left.size(), 2u) << "a temporary file is left beside the table file";
    }
    // The same save now succeeds, so the failed attempts left nothing behind that blocks a later
    // one.
    ASSERT_TRUE(WriteTableSetFile(path, Selection({4, 5}), 12));
    EXPECT_EQ(qeltest::ReadFile(path), Expected(Selection({4, 5}), 12));
}
