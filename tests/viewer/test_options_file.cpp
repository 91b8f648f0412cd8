// The options file: defaults without a file, the exact layout written at exit, foreign, short and
// other-count files read within their bounds, and a write that fails leaving nothing half-done.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/options.h"
#include "viewer/tab_model.h"
#include "viewer/viewer_callbacks.h"

namespace {

// Builds the value from four bytes, lowest first, whatever the byte order of the machine: 28 04 01
// 0A gives 0x0A010428. An offset past the end makes at() throw, which fails the test instead of
// reading stray memory.
int32_t IntAt(const std::vector<unsigned char>& b, size_t at) {
    uint32_t u = 0;
    // The cast comes before the shift because a byte of 0x80 or more, shifted by 24 as a signed
    // int, would not fit.
    for (int k = 0; k < 4; ++k) u |= (uint32_t)b.at(at + k) << (8 * k);
    return (int32_t)u;
}
double DoubleAt(const std::vector<unsigned char>& b, size_t at) {
    uint64_t u = 0;
    for (int k = 0; k < 8; ++k) u |= (uint64_t)b.at(at + k) << (8 * k);
    double d;
    // Copying the bits keeps the exact double and avoids reading one type through a pointer to
    // another.
    std::memcpy(&d, &u, 8);
    return d;
}
void PutInt(std::vector<unsigned char>& b, int32_t v) {
    // Shifting the unsigned form gives defined bytes for negative numbers too: -7 is written as F9
    // FF FF FF.
    for (int k = 0; k < 4; ++k) b.push_back((unsigned char)((uint32_t)v >> (8 * k)));
}
void PutDouble(std::vector<unsigned char>& b, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; ++k) b.push_back((unsigned char)(u >> (8 * k)));
}
void WriteBytes(const std::string& path, const std::vector<unsigned char>& b) {
    // The string is built from a range, so zero bytes are kept and do not end the content early.
    qeltest::WriteFile(path, std::string(b.begin(), b.end()));
}

// A file of `count` tabs: tab i has yMax 100+i, yMin -i, thresholds 10+i, -10-i, 5+i, -5-i.
std::vector<unsigned char> FileOf(int count) {
    // The sizes follow from the writes: 28 bytes of magic, colours and count, 16 per tab for the Y
    // range, a 4-byte switch, 32 per tab for the thresholds and a last 4-byte switch. With 20 tabs
    // the switch is at 28 + 320 = 348, the thresholds start at 352, the last switch is at 992 and
    // the file has 996 bytes.
    std::vector<unsigned char> b;
    PutInt(b, 0x0A010428);
    for (int c : {0x111111, 0x222222, 0x333333, 0x444444, 0x555555}) PutInt(b, c);
    PutInt(b, count);
    // A negative count runs neither loop, so FileOf(-7) stores -7 but carries no tab data and is
    // 36 bytes long.
    for (int i = 0; i < count; ++i) {
        PutDouble(b, 100 + i);
        PutDouble(b, -i);
    }
    // This is DangerOn, and the 1 at the end is LinesPoints. The tests set both the other way
    // round before a load, so a value that was really read can be told from one left alone.
    PutInt(b, 0);
    for (int i = 0; i < count; ++i)
        for (double v : {10.0 + i, -10.0 - i, 5.0 + i, -5.0 - i}) PutDouble(b, v);
    PutInt(b, 1);
    return b;
}

// The options live in globals that outlast a test, so SetUp puts the colours, the switches and the
// tab table back to known values and points the viewer at a fresh folder.
class OptionsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is stored with its closing slash; the tests then look for the options file at
        // Path() in that same folder.
        std::snprintf(LGraphPath, sizeof LGraphPath, "%s/", tmp.path().c_str());
        GraphColor = 0x000080, GraphBackgroundColor = 0xFFFFFF, GraphGridColor = 0xC0C0C0;
        AlarmColor = 0xFF0000, DangerColor = 0x808000, DangerOn = 1, LinesPoints = 0;
        InitVar();
        InitTabStr();
    }
    std::string Path() { return tmp.file("qel_viewer.set"); }
    std::vector<std::string> Names() { return qeltest::FileNames(tmp.path()); }
    qeltest::TempDir tmp;
};

// Goes round the whole cycle: a load without a file, the write at exit, a check by offset, changed
// values saved, the globals spoiled, and a load that must bring the values back.
TEST_F(OptionsFile, NoFileGivesDefaultsAndExitWritesTheLayout) {
    // A result of 1 means that nothing was read, and the values set before the call stay.
    EXPECT_EQ(1, LoadOption());
    EXPECT_EQ(0x000080, GraphColor);
    EXPECT_EQ(5.0, TabStr[0].yMax);
    DONE_F(0, 0, kEventCommit, nullptr, 0, 0);
    std::vector<unsigned char> b = qeltest::ReadBytes(Path());
    ASSERT_EQ(996u, b.size());
    EXPECT_EQ((std::vector<unsigned char>{0x28, 0x04, 0x01, 0x0A}),
              std::vector<unsigned char>(b.begin(), b.begin() + 4));
    // Each entry names a byte offset and how to read it. The wanted value is a double for both
    // kinds, which holds a 32-bit integer exactly. Offset 60 is 28 + 16 * 2, the yMax of tab 2,
    // and 424 is 352 + 32 * 2 + 8, its lower threshold.
    const struct {
        size_t at;
        bool isInt;
        double want;
    } fields[] = {
        {4, true, 0x000080},        {8, true, 0xFFFFFF}, {12, true, 0xC0C0C0}, {16, true, 0xFF0000},
        {20, true, 0x808000},       {24, true, 20},      {28, false, 5.0},     {36, false, 0.0},
        {60, false, 0.5},           {68, false, -0.5},   {348, true, 1},       {352, false, 4.0},
        {416, false, 0.4},          {424, false, -0.4},  {432, false, 0.2},    {440, false, -0.2},
        {28 + 16 * 19, false, 1.0}, {992, true, 0}};
    for (auto f : fields) EXPECT_EQ(f.want, f.isInt ? IntAt(b, f.at) : DoubleAt(b, f.at)) << f.at;

    // Changed values go to their offsets and read back.
    GraphColor = 0x123456;
    LinesPoints = 1;
    DangerOn = 0;
    // Tab 8 keeps its max at 352 + 32 * 8 = 608, and tab 19 its yMin at 36 + 16 * 19 = 340, so
    // both halves of the tab data are tried away from their start.
    TabStr[8].max = 5;
    TabStr[19].yMin = -0.25;
    ASSERT_EQ(0, SaveOption());
    b = qeltest::ReadBytes(Path());
    EXPECT_EQ(0x123456, IntAt(b, 4));
    EXPECT_EQ(0, IntAt(b, 348));
    EXPECT_EQ(5.0, DoubleAt(b, 352 + 32 * 8));
    EXPECT_EQ(-0.25, DoubleAt(b, 36 + 16 * 19));
    EXPECT_EQ(1, IntAt(b, 992));
    // Everything changed above is overwritten first, so the values seen after the load can come
    // only from the file.
    InitTabStr();
    GraphColor = 0, LinesPoints = 0, DangerOn = 1;
    ASSERT_EQ(0, LoadOption());
    EXPECT_EQ(0x123456, GraphColor);
    EXPECT_EQ(1, LinesPoints);
    EXPECT_EQ(0, DangerOn);
    EXPECT_EQ(5.0, TabStr[8].max);
    EXPECT_EQ(-0.25, TabStr[19].yMin);
}

TEST_F(OptionsFile, ForeignShortAndOtherCountFilesReadWithinTheirBounds) {
    std::vector<unsigned char> b = FileOf(20);
    b[0] ^= 1;  // another magic: nothing changes, and exit writes the defaults
    WriteBytes(Path(), b);
    EXPECT_EQ(1, LoadOption());
    EXPECT_EQ(0x000080, GraphColor);
    EXPECT_EQ(5.0, TabStr[0].yMax);
    ASSERT_EQ(0, SaveOption());
    // The saved colour is the default and not the 0x111111 of the foreign file, so nothing of that
    // file leaked into the options.
    EXPECT_EQ(0x000080, IntAt(qeltest::ReadBytes(Path()), 4));

    // Cut at 500 bytes (inside the thresholds) and cut inside a double: later fields keep theirs.
    for (size_t cut : {500u, 28u + 16 * 5 + 3}) {
        SCOPED_TRACE(cut);
        InitTabStr();
        DangerOn = 1, LinesPoints = 0;
        b = FileOf(20);
        // The second cut is 28 + 80 + 3 = 111 bytes. The yMax of tab 5 starts at 108, so only
        // three of its eight bytes are left.
        b.resize(cut);
        WriteBytes(Path(), b);
        ASSERT_EQ(0, LoadOption());
        EXPECT_EQ(0x111111, GraphColor);
        EXPECT_EQ(100.0, TabStr[0].yMax);
        // LinesPoints sits at 992, past both cuts, so it keeps the 0 set before the load although
        // the full file holds 1.
        EXPECT_EQ(0, LinesPoints);
        if (cut == 500) {
            // The switch at 348 lies before this cut and is read.
            EXPECT_EQ(0, DangerOn);
            // (500 - 352) / 32: four whole groups and half of the fifth.
            EXPECT_EQ(13.0, TabStr[3].max);
            // The group of tab 4 starts at 352 + 32 * 4 = 480. Its max and min end at 496, while
            // dangerMax would need the bytes up to 504.
            EXPECT_EQ(14.0, TabStr[4].max);
            EXPECT_EQ(-14.0, TabStr[4].min);
            EXPECT_EQ(1.3, TabStr[4].dangerMax);  // cut by the end: kept
            EXPECT_EQ(12.0, TabStr[5].max);
        } else {
            EXPECT_EQ(104.0, TabStr[4].yMax);
            EXPECT_EQ(3.0, TabStr[5].yMax);  // the cut double keeps its value
            // At 111 bytes neither the switch nor any threshold is reached, so both stay as they
            // were.
            EXPECT_EQ(1, DangerOn);
            EXPECT_EQ(4.0, TabStr[0].max);
        }
    }
    // Stored counts 25 and 3: each file's own layout, nothing past 20 tabs.
    for (int count : {25, 3, -7}) {
        SCOPED_TRACE(count);
        InitTabStr();
        DangerOn = 1, LinesPoints = 0;
        WriteBytes(Path(), FileOf(count));
        ASSERT_EQ(0, LoadOption());
        // A negative stored count is expected to act as zero tabs, with the switches following
        // straight after the count.
        const int n = count < 0 ? 0 : count;
        // The place of the switches depends on the stored count, not on 20: DangerOn is at 428 for
        // 25 tabs, at 76 for 3 and at 28 for -7. Finding both values right shows that the file's
        // own count was used to step over the tab data.
        EXPECT_EQ(0, DangerOn);
        EXPECT_EQ(1, LinesPoints);
        for (int i = 0; i < 20; ++i) {
            if (i < n) {
                EXPECT_EQ(100.0 + i, TabStr[i].yMax) << i;
                EXPECT_EQ(-5.0 - i, TabStr[i].dangerMin) << i;
            }
        }
        // Tabs the file does not reach keep their defaults, checked on two of them.
        if (n < 20) {
            EXPECT_EQ(1.0, TabStr[19].yMax);
            EXPECT_EQ(350.0, TabStr[14].yMax);
        }
    }
}

// Y ranges no graph can show keep the tab's default; one too narrow to divide is widened about
// its middle; a one-point range stays as stored.
TEST_F(OptionsFile, RangesNoGraphCanShowKeepTheDefault) {
    const double inf = INFINITY, nan = NAN;
    // The kept ranges are reversed, not a number, infinite, or so wide that yMax - yMin overflows
    // a double. The two narrow ones are neighbouring doubles: nothing lies between 1.0 and
    // 1.0000000000000002, nor between 1e16 and 1e16 + 2.
    const struct {
        double yMin, yMax;
        bool kept;  // the default stays
    } cases[] = {{5, 1, true},
                 {nan, 1, true},
                 {0, inf, true},
                 {-inf, inf, true},
                 {-1.7e308, 1.7e308, true},
                 {2, 2, false},
                 {1.0, 1.0000000000000002, false},
                 {1e16, 1e16 + 2, false},
                 {-3, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.yMin) + " .. " + std::to_string(c.yMax));
        InitTabStr();
        // The defaults are taken after the reset and before the load, which may replace them.
        const double defMin = TabStr[3].yMin, defMax = TabStr[3].yMax;
        std::vector<unsigned char> b = FileOf(20);
        std::vector<unsigned char> lo, hi;
        PutDouble(hi, c.yMax);
        PutDouble(lo, c.yMin);
        // The file stores yMax before yMin, so for tab 3 the upper end goes to 28 + 48 = 76 and
        // the lower to 84.
        std::copy(hi.begin(), hi.end(), b.begin() + 28 + 16 * 3);
        std::copy(lo.begin(), lo.end(), b.begin() + 36 + 16 * 3);
        WriteBytes(Path(), b);
        ASSERT_EQ(0, LoadOption());
        EXPECT_EQ(100.0 + 4, TabStr[4].yMax);  // the other tabs as stored
        if (c.kept) {
            EXPECT_EQ(defMin, TabStr[3].yMin);
            EXPECT_EQ(defMax, TabStr[3].yMax);
        } else if (c.yMax - c.yMin > 1e-6 * std::fabs(c.yMax) || c.yMin == c.yMax) {
            // A range reaches this branch when it is wide for its size, as -3 .. 4 is, or has
            // equal ends, as 2 .. 2 has.
            EXPECT_EQ(c.yMin, TabStr[3].yMin);
            EXPECT_EQ(c.yMax, TabStr[3].yMax);
        } else {
            // Both ends must move outwards, and the new width must be large enough for the size of
            // the numbers: for 1e16 at least 1e4, where the stored width was 2.
            EXPECT_LT(TabStr[3].yMin, c.yMin);
            EXPECT_GT(TabStr[3].yMax, c.yMax);
            EXPECT_GE(TabStr[3].yMax - TabStr[3].yMin, 1e-12 * std::fabs(c.yMax));
        }
    }
}

// Makes the write fail in two ways, by a folder standing at the file's path and by a failure in
// one file operation at a time, and after each looks at what is left in the folder.
TEST_F(OptionsFile, AFailedWriteShowsNothingAndLeavesNothingHalfWritten) {
    qeltest::ScriptedPopups popups;
    ASSERT_EQ(0, mkdir(Path().c_str(), 0755));  // the file's path is taken by a folder
    EXPECT_EQ(1, SaveOption());
    // The exit callback meets the same failure and must pass over it without a popup.
    DONE_F(0, 0, kEventCommit, nullptr, 0, 0);
    EXPECT_TRUE(popups.messages.empty());
    struct stat st;
    ASSERT_EQ(0, stat(Path().c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // No temporary file is left beside it.
    EXPECT_EQ(std::vector<std::string>{"qel_viewer.set"}, Names());
    // An old file survives a failed write, rename or open.
    ASSERT_EQ(0, rmdir(Path().c_str()));
    ASSERT_EQ(0, SaveOption());
    const std::vector<unsigned char> before = qeltest::ReadBytes(Path());
    // Guards the comparisons below, which would prove nothing if the file they start from were
    // almost empty.
    ASSERT_GT(before.size(), 16u);
    // The changed colour makes a write that did go through visible as a difference from the old
    // bytes.
    GraphColor = 0x010203;
    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
        SCOPED_TRACE((int)op);
        FailFileOp(op, 1);
        DONE_F(0, 0, kEventCommit, nullptr, 0, 0);
        // The failure is lifted before the file is read back, so it cannot touch the check itself.
        ClearFileFaults();
        EXPECT_EQ(before, qeltest::ReadBytes(Path()));
        EXPECT_EQ(std::vector<std::string>{"qel_viewer.set"}, Names());
    }
    EXPECT_TRUE(popups.messages.empty());
    // With no failure set the same save succeeds and stores the colour that the failed exits could
    // not.
    ASSERT_EQ(0, SaveOption());
    EXPECT_EQ(0x010203, IntAt(qeltest::ReadBytes(Path()), 4));
}

}  // namespace
