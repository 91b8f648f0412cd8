// The viewer at the size of real logs: a load through the views whose table work grows with the
// events, not their square.
#include <gtest/gtest.h>

#include <wx/grid.h>

#include <string>

#include "support/log_db_builder.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_view.h"
#include "viewer/viewer_main.h"

namespace {

constexpr int kEventTab = 9;

class LargeLogs : public qeltest::ViewerPanelTest {
  protected:
    // A log database whose one-minute log (QelLog4) holds `events` finished EVT_DATA records
    // next to a URMS series, one a minute.
    std::string EventDb(int events) {
        const std::string path = m_tmp.file("events" + std::to_string(events) + ".db");
        qeltest::LogDbBuilder db(path, {4});
        for (int i = 0; i < events; ++i) {
            const std::string date =
                qeltest::SqlTime(2024, 3, 1 + i / 1440, i / 60 % 24, i % 60, 0);
            db.Raw(4, i + 1, "EVT_DATA", date, {i % 3, 0, 0, 1500 + i, 23150 + i, 0});
            db.Values(4, i + 1, "URMS", date, {230.0 + i % 7, 231.0, 232.0});
        }
        db.Close();
        return path;
    }

    // Table cells the views wrote during one load of that database, shown on screen.
    unsigned long CellWritesOfLoad(int events) {
        const std::string path = EventDb(events);
        const unsigned long before = TableCellWrites();
        EXPECT_EQ(0, LoadLodFile(path.c_str()));
        ProcessDrawEvents();
        const unsigned long writes = TableCellWrites() - before;
        // The load went through the event page's grid, which shows every event.
        const TabEntry& t = TabStr[kEventTab];
        EXPECT_EQ(1, t.present);
        auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(t.panel, kPageEventTable));
        EXPECT_NE(nullptr, grid);
        if (grid) {
            EXPECT_EQ(events, grid->GetNumberRows());
            std::string cell;
            GetTableCellVal(t.panel, kPageEventTable, MakePoint(4, events), &cell);
            EXPECT_EQ(wxString::FromUTF8(cell.c_str()), grid->GetCellValue(events - 1, 3));
            EXPECT_EQ(wxString("231.500"), grid->GetCellValue(0, 3));
        }
        return writes;
    }

    qeltest::TempDir m_tmp;
    qeltest::ScriptedPopups m_popups;
};

}  // namespace

// Each event costs the grid a fixed number of cells: four times the events, four times the
// writes (a whole-table rewrite per operation would make it sixteen).
TEST_F(LargeLogs, EventTableCellWritesGrowWithTheEvents) {
    DisplayPanel(panelHandle);
    const int n = 600;
    const unsigned long small = CellWritesOfLoad(n);
    const unsigned long large = CellWritesOfLoad(4 * n);
    ASSERT_GT(small, 0u);
    EXPECT_GE(small, (unsigned long)n * 5);  // each event's five cells at least once
    EXPECT_LE(large, small * 9 / 2) << "writes for N: " << small << ", for 4N: " << large;
}
