// CSV exports of the viewer's pages, read back cell by cell: graph pages of each kind, harmonic
// phases of different lengths, the event page, and every way an export can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <charconv>
#include <clocale>
#include <memory>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/size_limit.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/draw_graph.h"
#include "viewer/panel_defs.h"
#include "viewer/tab_model.h"
#include "viewer/viewer_callbacks.h"
#include "viewer/viewer_main.h"

using qeltest::TestDb;

namespace {

// Each test writes a small log database, loads it with LoadLodFile, presses a page's CSV button
// through ExportCsv and splits the written file back into cells. The fixture builds the main panel
// and the tabs first, because the load fills the shared TabStr entries that the tests then read.
// Popup texts and file dialog requests are collected in popups, so a test can tell a refusal
// before the dialog from a failure after it. The expected dates and numbers come from CDate and
// Fixed3, which do not use the viewer's formatting.
const char* const kInfo = "Info|Файл успешно создан";
const char* const kNothing = "ERROR|Нечего экспортировать";
const char* const kCannot = "ERROR|Не могу создать указанный файл";

// Row i: 2024-01-10 plus i ten-minute steps.
std::string Day(int i) {
    char buf[32];
    // There are 144 ten-minute steps in a day: i = 143 gives hour 143 / 6 % 24 = 23 and minute 143
    // % 6 * 10 = 50, still on the 10th, while i = 144 moves to the 11th at 00:00.
    std::snprintf(buf, sizeof buf, "2024-01-%02d %02d:%02d:00", 10 + i / 144, i / 6 % 24,
                  i % 6 * 10);
    return buf;
}

// The same moment as the C locale's "%c" prints it, made without the viewer's code.
std::string CDate(int i) {
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = 124;
    tm.tm_mon = 0;
    tm.tm_mday = 10;
    // The minutes may run far past 59; timegm carries them into hours and days, and gmtime_r then
    // fills in the weekday that %a needs. For i = 143 the 1430 minutes become 23:50.
    tm.tm_min = i * 10;
    const time_t t = timegm(&tm);
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tm);
    return buf;
}

// Empty parts are kept, so n separators always give n + 1 parts and an empty string gives one
// empty part. The tests rely on this to see empty cells and a separator at the end of a line.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// A text that ends with a newline splits into its lines plus one empty part, which is dropped.
// Without that newline the check fails, but the last part is still removed and the caller goes on
// with one line fewer.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines = Split(text, '\n');
    EXPECT_EQ("", lines.back()) << "the last line ends with a newline";
    lines.pop_back();
    return lines;
}

// What the export must write, printed with a point whatever the run's locale.
std::string Fixed3(double v) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    // to_chars writes no terminating zero, so the string is built from the range up to r.ptr. The
    // largest double needs 309 digits before the point, which fits in the 400 bytes with its sign
    // and decimals.
    return std::string(buf, r.ptr);
}

class Exports : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dates.reset(new qeltest::ScopedLocale(LC_TIME, "C"));
        qeltest::LoadViewerMainPanel();
        InitVar();
        InitTabStr();
        CreateTabs();
    }
    void TearDown() override {
        // Faults are cleared here as well as in the test, since a failed ASSERT leaves the test
        // body early and could otherwise leave a fault armed for the next test.
        ClearFileFaults();
        m_dates.reset();
    }
    // The expected dates are the C locale's; the numbers stay in the run's locale.
    std::unique_ptr<qeltest::ScopedLocale> m_dates;
    std::vector<std::string> Names(const std::string& dir) { return qeltest::FileNames(dir); }
    // Presses the page's CSV button with the file chosen (empty: the dialog cancelled).
    void ExportCsv(int tab, const std::string& file) {
        // Messages and requests of earlier presses are dropped, so the checks after a call see
        // this export alone. The ASSERT below returns only from this helper; the calling test
        // continues.
        popups.messages.clear();
        popups.requests.clear();
        popups.fileAnswers = {file};
        ASSERT_EQ(kUiOk, FireCtrlEvent(TabStr[tab].panel, kPageCsv, kEventCommit));
    }
    // Moscow is three hours ahead of UTC, so a stored time shifted by the zone on its way to the
    // file would differ from CDate, which works in UTC throughout.
    qeltest::ScopedTz tz{"Europe/Moscow"};
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
};

// All three tags are put in one table and loaded once, then each page is exported on its own. The
// pages differ in graph count and length, so a count carried over from another page would show in
// the number of lines or cells.
TEST_F(Exports, GraphPagesWriteOneLinePerPointWithEveryGraph) {
    const struct Case {
        const char* tag;
        int tab, graphs, points;
    } cases[] = {
        {"URMS", 14, 3, 144},
        {"DFREQ_10S", 2, 1, 30},
        {"ACTPWR_PHASE", 15, 4, 20},
    };
    // Value of graph g at point i; eighths print exactly with three decimals.
    auto value = [](int g, int i) { return (g == 0 ? -1 : 1) * (100.0 * g + 1 + i * 0.125); };
    const std::string db = tmp.file("graphs.db");
    {
        TestDb d(db);
        d.LogParams();
        d.LogTable("QelLog0");
        d.Exec("BEGIN;");
        for (const Case& c : cases)
            for (int i = 0; i < c.points; ++i) {
                std::vector<double> v;
                for (int g = 0; g < c.graphs; ++g) v.push_back(value(g, i));
                d.LogRow("QelLog0", c.tag, Day(i), c.graphs, 1, v);
            }
        d.Exec("COMMIT;");
    }
    ASSERT_EQ(0, LoadLodFile(db.c_str()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        ASSERT_EQ(1, TabStr[c.tab].present);
        const std::string out = tmp.file(std::string(c.tag) + ".csv");
        ExportCsv(c.tab, out);
        // The request list must hold its one entry before the next line takes a reference to
        // element 0.
        ASSERT_EQ(1u, popups.requests.size());
        const FileSelectRequest& rq = popups.requests[0];
        EXPECT_EQ("*.csv", rq.defaultSpec);
        EXPECT_EQ("", rq.defaultDir);
        EXPECT_EQ(1, rq.button);
        EXPECT_EQ(1, rq.restrictExt);
        EXPECT_EQ(1, rq.allowCancel);
        EXPECT_EQ(1, rq.allowMakeDir);
        EXPECT_EQ(std::vector<std::string>{kInfo}, popups.messages);
        const std::vector<std::string> lines = Lines(qeltest::ReadFile(out));
        ASSERT_EQ((size_t)c.points, lines.size());
        for (int i = 0; i < c.points; ++i) {
            const std::vector<std::string> f = Split(lines[i], ';');
            ASSERT_EQ((size_t)c.graphs + 1, f.size()) << lines[i];
            EXPECT_EQ(CDate(i), f[0]) << i;
            for (int g = 0; g < c.graphs; ++g) EXPECT_EQ(Fixed3(value(g, i)), f[g + 1]) << i;
        }
    }
    // These two lines are spelled out in full, so they do not depend on the helpers that also
    // produced the input. At point 143 the offset is 143 * 0.125 = 17.875, which gives -18.875 for
    // graph 0 and 118.875 for graph 1.
    EXPECT_EQ("Wed Jan 10 00:00:00 2024;-1.000;101.000;201.000",
              Split(qeltest::ReadFile(tmp.file("URMS.csv")), '\n')[0]);
    EXPECT_EQ("Wed Jan 10 23:50:00 2024;-18.875;118.875;218.875",
              Split(qeltest::ReadFile(tmp.file("URMS.csv")), '\n')[143]);
}

// L1 sets the number of lines. L2 is shorter, so its cells are empty from point 3 on; L3 is
// longer, so its points 6 to 8 do not appear.
TEST_F(Exports, HarmonicPhasesOfDifferentLengthsAreNeverReadPastTheirPoints) {
    const std::string db = tmp.file("harm.db");
    const int points[3] = {6, 3, 9};  // L1, L2, L3
    {
        TestDb d(db);
        d.LogParams();
        d.LogTable("QelLog0");
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < points[p]; ++i) {
                std::vector<double> v(40, 0.0);
                // The phase, the harmonic and the point each change the value, so a cell taken
                // from a wrong place is recognised.
                for (int h = 1; h < 40; ++h) v[h] = p * 10 + h + i * 0.5;
                d.LogRow("QelLog0", "UHARMSUBGROUP_L" + std::to_string(p + 1) + "_10M", Day(i), 40,
                         1, v);
            }
    }
    ASSERT_EQ(0, LoadLodFile(db.c_str()));
    TabEntry& t = TabStr[3];
    ASSERT_EQ(1, t.present);
    for (int order : {2, 5}) {
        SCOPED_TRACE(order);
        // Order 2 is index 0 of the harmonic choice, but its value sits at v[1] of the row, hence
        // order - 1 in the expected cell. For order 5, L3 at point 3 this is 20 + 4 + 1.5 =
        // 25.500.
        t.harmIndex = order - 2;
        DrawGraph(1);
        const std::string out = tmp.file("harm" + std::to_string(order) + ".csv");
        ExportCsv(3, out);
        EXPECT_EQ(std::vector<std::string>{kInfo}, popups.messages);
        const std::vector<std::string> lines = Lines(qeltest::ReadFile(out));
        ASSERT_EQ(6u, lines.size());  // as many as L1 has
        for (int i = 0; i < 6; ++i) {
            const std::vector<std::string> f = Split(lines[i], ';');
            ASSERT_EQ(4u, f.size()) << lines[i];
            EXPECT_EQ(CDate(i), f[0]);
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(i < points[p] ? Fixed3(p * 10 + (order - 1) + i * 0.5) : "", f[p + 1])
                    << i << " L" << p + 1;
        }
    }
}

TEST_F(Exports, EventPageWritesItsListedRowsAsFiveCells) {
    const std::string db = tmp.file("evt.db");
    {
        TestDb d(db);
        d.LogParams();
        d.LogTable("QelLog0");
        // The expected cells show how the six values are read. The first selects the kind; the
        // third and fourth form the duration in milliseconds as high and low 16-bit words, so 1
        // and 2 give 65538, or 65.538 s. The fifth is divided by 1000 for kind 1 (231500 gives
        // 231.500) and by 100 for kinds 0 and 2 (15000 gives 150.000). The 11:30 event has 1 as
        // its second value, is still continuing, and is not listed.
        d.LogRow("QelLog0", "EVT_DATA", "2024-01-10 10:00:00", 6, 0, {1, 0, 0, 1500, 231500, 0});
        d.LogRow("QelLog0", "EVT_DATA", "2024-01-10 11:00:00", 6, 0, {0, 0, 1, 2, 15000, 0});
        d.LogRow("QelLog0", "EVT_DATA", "2024-01-10 11:30:00", 6, 0, {0, 1, 0, 2, 15000, 0});
        d.LogRow("QelLog0", "EVT_DATA", "2024-01-10 13:00:00", 6, 0, {2, 0, 0, 5, 100, 0});
    }
    ASSERT_EQ(0, LoadLodFile(db.c_str()));
    ASSERT_EQ(1, TabStr[9].present);
    const std::string out = tmp.file("events.csv");
    ExportCsv(9, out);
    EXPECT_EQ(std::vector<std::string>{kInfo}, popups.messages);
    const std::vector<std::vector<std::string>> want = {
        {"Wed Jan 10 10:00:00 2024", "1.500", "превышение", "231.500", "завершено"},
        {"Wed Jan 10 11:00:00 2024", "65.538", "провал", "150.000", "завершено"},
        {"Wed Jan 10 13:00:00 2024", "0.005", "прерывание", "1.000", "завершено"},
    };
    const std::string text = qeltest::ReadFile(out);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(3u, lines.size()) << text;
    for (size_t r = 0; r < 3; ++r) {
        EXPECT_NE(';', lines[r].back());
        EXPECT_EQ(want[r], Split(lines[r], ';'));
    }
}

TEST_F(Exports, FailedCancelledAndEmptyExportsShowTheirTextAndLeaveNoFile) {
    const std::string db = tmp.file("mixed.db");
    {
        TestDb d(db);
        d.LogParams();
        d.LogTable("QelLog0");
        for (int i = 0; i < 10; ++i) d.LogRow("QelLog0", "URMS", Day(i), 3, 1, {1, 2, 3});
        // Only a continuing event: the page exists, its table is empty.
        d.LogRow("QelLog0", "EVT_DATA", "2024-01-10 10:00:00", 6, 0, {1, 1, 0, 1, 2, 0});
    }
    ASSERT_EQ(0, LoadLodFile(db.c_str()));
    ASSERT_EQ(1, TabStr[9].present);
    // The exports get a folder of their own, so its listing holds no database file and a leftover
    // temporary is easy to count.
    const std::string dir = tmp.file("out");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));

    // Nothing to export is said before a file name is asked for.
    ExportCsv(9, dir + "/events.csv");
    EXPECT_EQ(std::vector<std::string>{kNothing}, popups.messages);
    EXPECT_TRUE(popups.requests.empty());
    EXPECT_TRUE(Names(dir).empty());

    ExportCsv(14, "");  // the dialog cancelled
    EXPECT_EQ(1u, popups.requests.size());
    EXPECT_TRUE(popups.messages.empty());
    EXPECT_TRUE(Names(dir).empty());

    qeltest::WriteFile(dir + "/plain", "x");  // a folder's place taken by a file
    ExportCsv(14, dir + "/plain/urms.csv");
    EXPECT_EQ(std::vector<std::string>{kCannot}, popups.messages);
    EXPECT_EQ(std::vector<std::string>{"plain"}, Names(dir));
    EXPECT_EQ("x", qeltest::ReadFile(dir + "/plain"));

    // A write or rename that fails keeps the old file and leaves no temporary beside it.
    const std::string old = dir + "/urms.csv";
    qeltest::WriteFile(old, "old\n");
    for (FileOp op : {FileOp::Write, FileOp::Rename}) {
        SCOPED_TRACE((int)op);
        FailFileOp(op, 1);
        ExportCsv(14, old);
        // The fault is lifted before the checks, so it cannot reach the next round. The folder
        // then holds just "plain" and the old file; a temporary left behind would be a third name.
        ClearFileFaults();
        EXPECT_EQ(std::vector<std::string>{kCannot}, popups.messages);
        EXPECT_EQ("old\n", qeltest::ReadFile(old));
        EXPECT_EQ(2u, Names(dir).size());
    }
    // A file-size limit below the export's size: the write error's text, the old file kept.
    {
        // One exported line here is 43 bytes, so the ten lines need 430 and the write runs into
        // the limit. The block ends before the checks, which lifts the limit for the export that
        // follows.
        qeltest::ScopedFileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        ExportCsv(14, old);
    }
    EXPECT_EQ(std::vector<std::string>{kCannot}, popups.messages);
    EXPECT_EQ("old\n", qeltest::ReadFile(old));
    EXPECT_EQ(2u, Names(dir).size());
    // The same target with nothing in the way succeeds and replaces the old text.
    ExportCsv(14, old);
    EXPECT_EQ(std::vector<std::string>{kInfo}, popups.messages);
    EXPECT_EQ(10u, Lines(qeltest::ReadFile(old)).size());

    // A graph page whose first graph holds no data, and a panel that is no tab's page.
    DeleteGraphPlot(TabStr[14].panel, TabStr[14].graphCtrl[0], -1, 1);
    ExportCsv(14, dir + "/none.csv");
    EXPECT_EQ(std::vector<std::string>{kNothing}, popups.messages);
    EXPECT_TRUE(popups.requests.empty());
    EXPECT_FALSE(qeltest::FileExists(dir + "/none.csv"));
    popups.requests.clear();
    // The callbacks find no tab for the template panel and return without asking for a file.
    for (int id : {kPageCsv, kPageJpeg, kPagePrint})
        EXPECT_EQ(kUiOk, FireCtrlEvent(TabStr[14].templatePanel, id, kEventCommit));
    EXPECT_TRUE(popups.requests.empty());
}

}  // namespace
