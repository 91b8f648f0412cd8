// A log whose profile records a family in part: the members it does not hold (NULL) are drawn
// as no point, read out by the cursor as no number and exported as empty CSV fields.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "support/log_db_builder.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/draw_graph.h"
#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/ui/panel_view.h"
#include "viewer/viewer_main.h"

namespace {

constexpr int kUrmsTab = 14;  // three graphs: phases A, B, C
constexpr int kRows = 144;
// Phase B is not recorded in these rows; phase C in none.
constexpr int kGapFirst = 50, kGapLast = 59;

bool InGap(int i) { return i >= kGapFirst && i <= kGapLast; }

// What the export must write, printed with a point whatever the run's locale.
std::string Fixed3(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

class AbsentValues : public qeltest::ViewerPanelTest {
  protected:
    // URMS every ten minutes of a day: A and B measured (B with a gap), C not at all.
    std::string PartDb() {
        const std::string path = m_tmp.file("part.db");
        qeltest::LogDbBuilder db(path);
        for (int i = 0; i < kRows; ++i) {
            const std::optional<double> b =
                InGap(i) ? std::nullopt : std::optional<double>(221.0 + i % 3);
            db.Values(0, i + 1, "URMS", qeltest::SqlTime(2024, 1, 10, i / 6, i % 6 * 10, 0),
                      {230.0 + i % 5, b, std::nullopt});
        }
        return path;
    }
    int Graph(int g) const { return TabStr[kUrmsTab].graphCtrl[g]; }
    int Panel() const { return TabStr[kUrmsTab].panel; }

    // Pixels of the graph colour in the plot area of graph g drawn at a fixed size, in the
    // columns [from, to) of the plot area (the whole area when to is 0).
    int DrawnPixels(int g, int from = 0, int to = 0) {
        const wxSize size(600, 300);
        const GraphPainter painter(FindCtrl(Panel(), Graph(g))->graph, size);
        wxBitmap bmp(size);
        {
            wxMemoryDC dc(bmp);
            painter.Paint(dc);
        }
        const wxImage img = bmp.ConvertToImage();
        const wxRect area = painter.PlotRect();
        if (to == 0) to = area.width;
        // The graph colour is navy; a smoothed edge of it is still clearly blue, the grid grey.
        int n = 0;
        for (int y = area.y; y < area.GetBottom(); ++y)
            for (int x = area.x + from; x < area.x + to; ++x)
                n += img.GetBlue(x, y) > img.GetRed(x, y) + 40 &&
                     img.GetBlue(x, y) > img.GetGreen(x, y) + 40;
        return n;
    }
    // Column of time t in the plot area of graph g drawn at the fixed size.
    int Column(int g, double t) {
        const GraphPainter painter(FindCtrl(Panel(), Graph(g))->graph, wxSize(600, 300));
        return painter.ToPixel(t, 0).x - painter.PlotRect().x;
    }
    std::string ValueField(int g) {
        std::string v;
        GetCtrlVal(Panel(), kTypeValueCtrls[1][g], &v);
        return v;
    }

    qeltest::TempDir m_tmp;
    qeltest::ScriptedPopups m_popups;
    qeltest::ScopedTz m_tz{"Europe/Moscow"};
};

}  // namespace

TEST_F(AbsentValues, AreHeldAsAbsentAndDrawnAsNoPoint) {
    ASSERT_EQ(0, LoadLodFile(PartDb().c_str()));
    ASSERT_EQ(1, TabStr[kUrmsTab].present);
    const ReportRec& r = ReportData[TabStr[kUrmsTab].sourceIndex[0]];
    ASSERT_EQ(3, r.valuesPerRow);
    ASSERT_EQ(kRows, r.rowCount);
    for (int i = 0; i < kRows; ++i) {
        EXPECT_EQ(230.0 + i % 5, r.row(i)[0]) << i;
        EXPECT_EQ(InGap(i), std::isnan(r.row(i)[1])) << i;
        EXPECT_TRUE(std::isnan(r.row(i)[2])) << i;
    }

    EXPECT_GT(DrawnPixels(0), 100);
    EXPECT_GT(DrawnPixels(1), 100);
    EXPECT_EQ(0, DrawnPixels(2));  // no flat line at 0 V
    // Phase B: nothing drawn across its gap, neither points nor a line bridging it.
    const int from = Column(1, r.times[kGapFirst]) + 1, to = Column(1, r.times[kGapLast]);
    ASSERT_GT(to - from, 10);
    EXPECT_EQ(0, DrawnPixels(1, from, to));
    EXPECT_GT(DrawnPixels(0, from, to), 0);

    // The page as the user sees it, for a person to look at.
    int bmp = 0;
    ASSERT_EQ(kUiOk, GetPanelDisplayBitmap(Panel(), 0, 0, 0, -1, -1, &bmp));
    EXPECT_EQ(kUiOk,
              SaveBitmapToJPEGFile(
                  bmp, qeltest::PictureFile(m_tmp, "viewer-urms-phase-c-absent.jpg"), 0, 100));
    DiscardBitmap(bmp);

    // The same with the points marked.
    LinesPoints = 1;
    DrawGraph(1);
    EXPECT_EQ(0, DrawnPixels(2));
    EXPECT_EQ(0, DrawnPixels(1, from, to));
    LinesPoints = 0;
}

TEST_F(AbsentValues, CursorReadOutShowsNoNumberForThem) {
    ASSERT_EQ(0, LoadLodFile(PartDb().c_str()));
    const ReportRec& r = ReportData[TabStr[kUrmsTab].sourceIndex[0]];
    TabStr[kUrmsTab].cursorOn = 1;
    ConfigureCursor(kUrmsTab);
    const struct Case {
        const char* name;
        int graph;  // the graph the user clicks
        int row;    // the point it snaps to
        double y;   // where the click lies on that graph
        const char* a;
        const char* b;
    } cases[] = {
        {"on phase A, B measured", 0, 3, 233.0, "233.000", "221.000"},
        {"on phase A, in B's gap", 0, 52, 232.0, "232.000", ""},
        {"on the empty phase C", 2, 12, 100.0, "232.000", "221.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(kUiOk, SetGraphCursor(Panel(), Graph(c.graph), 1, r.times[c.row], c.y));
        ASSERT_EQ(kUiOk, FireCtrlEvent(Panel(), Graph(c.graph), kEventCommit));
        EXPECT_EQ(c.a, ValueField(0));
        EXPECT_EQ(c.b, ValueField(1));
        EXPECT_EQ("", ValueField(2));
        double x = 0, y = 0;
        ASSERT_EQ(kUiOk, GetGraphCursor(Panel(), Graph(2), 1, &x, &y));
        EXPECT_EQ(r.times[c.row], x);
        EXPECT_TRUE(std::isnan(y));
    }
}

TEST_F(AbsentValues, CsvExportLeavesTheirFieldsEmpty) {
    ASSERT_EQ(0, LoadLodFile(PartDb().c_str()));
    const std::string out = m_tmp.file("urms.csv");
    m_popups.fileAnswers = {out};
    ASSERT_EQ(kUiOk, FireCtrlEvent(Panel(), kPageCsv, kEventCommit));
    ASSERT_EQ(std::vector<std::string>{"Info|Файл успешно создан"}, m_popups.messages);
    std::vector<std::string> lines = Split(qeltest::ReadFile(out), '\n');
    ASSERT_EQ("", lines.back());
    lines.pop_back();
    ASSERT_EQ((size_t)kRows, lines.size());
    for (int i = 0; i < kRows; ++i) {
        const std::vector<std::string> f = Split(lines[i], ';');
        ASSERT_EQ(4u, f.size()) << lines[i];
        EXPECT_EQ(Fixed3(230.0 + i % 5), f[1]) << i;
        EXPECT_EQ(InGap(i) ? std::string() : Fixed3(221.0 + i % 3), f[2]) << i;
        EXPECT_EQ("", f[3]) << i;
    }
}
