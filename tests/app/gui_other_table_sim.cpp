// The other parameters page and the table page end to end: the main window connects to the
// in-process simulator, online reading starts, and each page shows the simulator's values
// while it is the selected one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <wx/bmpbuttn.h>
#include <wx/checklst.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "app/cmdline.h"
#include "app/main_frame.h"
#include "app/other_panel.h"
#include "app/scripted_prompt.h"
#include "app/sel_view_reg_dialog.h"
#include "app/table_panel.h"
#include "device/device_link.h"
#include "device/device_record.h"
#include "device/register_table.h"
#include "support/frame_fixture.h"
#include "support/screenshot.h"
#include "support/sim_record.h"
#include "support/test_support.h"

namespace {

// Ticks the families of heads in the page's parameter dialog and confirms it.
void ChooseFamilies(TablePanel* table, std::vector<int> heads) {
    table->CallAfter([heads] {
        SelViewRegDialog* d = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* t = dynamic_cast<SelViewRegDialog*>(w)) d = t;
        ASSERT_NE(d, nullptr);
        const std::vector<int>& map = d->GetRowMap();
        for (int head : heads) {
            const int row = RegisterTable::FamilyOfHead(head);
            auto it = std::find(map.begin(), map.end(), row);
            ASSERT_NE(it, map.end()) << head;
            d->GetList()->Check(static_cast<unsigned>(it - map.begin()));
        }
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        d->ProcessWindowEvent(ok);
    });
    wxCommandEvent click(wxEVT_BUTTON, table->SelectButton()->GetId());
    click.SetEventObject(table->SelectButton());
    table->SelectButton()->GetEventHandler()->ProcessEvent(click);
}

class PagesSimTest : public qeltest::ConnectedFrameFixture {
  protected:
    PagesSimTest() { m_wantActiveLoop = true; }

    MyFrame* ConnectOnline() {
        GoOnline();
        return frame();
    }
};

TEST_F(PagesSimTest, EachPageShowsTheSimulatorWhileSelected) {
    MyFrame* f = ConnectOnline();
    ASSERT_TRUE(f);
    OtherPanel* other = f->m_otherPanel;
    TablePanel* table = f->m_tablePanel;
    ASSERT_TRUE(other && table);
    ASSERT_EQ(f->m_notebook->GetPage(1), other);
    ASSERT_EQ(f->m_notebook->GetPage(4), table);

    // Refreshes the main window handles, counted before it handles them.
    int updates = 0;
    f->Bind(
        wxEVT_THREAD,
        [&](wxThreadEvent& e) {
            ++updates;
            e.Skip();
        },
        ID_THREAD_UPDATE);

    // Page 1: P L1 = 220.5 V x 5 A x 0.95, S L1 = 220.5 x 5, energies from 12345 kWh.
    f->m_notebook->SetSelection(1);
    auto cell = [&](int row, int col) { return other->Row(row)[col]->GetLabel(); };
    ASSERT_TRUE(qeltest::PumpUntil([&] { return cell(1, 1) == qeltest::LocaleNumber("1047.4"); }))
        << cell(1, 1);
    EXPECT_EQ(cell(3, 1), qeltest::LocaleNumber("1102.5"));
    for (int row = 4; row <= 8; ++row)
        for (int col = 1; col <= 3; ++col) EXPECT_EQ(cell(row, col), "12345") << row << col;

    // Page 4: frequency and the voltage harmonics of L1 chosen in the dialog.
    f->m_notebook->SetSelection(4);
    ChooseFamilies(table, {1453, 59});  // FREQ_10S, UHARMSUBGROUP_L1
    ASSERT_EQ(table->m_commonGrid->GetNumberRows(), 1);
    ASSERT_EQ(table->m_harmonicGrid->GetNumberRows(), 1);

    // The poller takes the page's list, then the grids show the values.
    ASSERT_TRUE(qeltest::PumpUntil([&] {
        wxCriticalSectionLocker lists(f->m_device->m_listLock);
        return table->m_pollRebuild == 0;
    }));
    wxGrid* harmonic = table->m_harmonicGrid;
    ASSERT_TRUE(qeltest::PumpUntil([&] {
        return harmonic->GetCellValue(0, 2) == qeltest::LocaleNumber(" 1.333");
    })) << harmonic->GetCellValue(0, 2);
    EXPECT_EQ(table->m_commonGrid->GetCellValue(0, 4), qeltest::LocaleNumber(" 50.012"));
    EXPECT_EQ(table->m_commonGrid->GetCellValue(0, 0), "  ");
    EXPECT_EQ(harmonic->GetCellValue(0, 0), qeltest::LocaleNumber(" 220.5"));
    EXPECT_EQ(harmonic->GetCellValue(0, 1), qeltest::LocaleNumber(" 0.1"));

    // Page 1, not selected, is not refreshed: a mark in one of its cells outlives two
    // refreshes, and goes at the first refresh after it is selected again.
    other->Row(1)[1]->SetLabel("mark");
    const int seen = updates;
    ASSERT_TRUE(qeltest::PumpUntil([&] { return updates >= seen + 2; }));
    EXPECT_EQ(cell(1, 1), "mark");
    f->m_notebook->SetSelection(1);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return cell(1, 1) == qeltest::LocaleNumber("1047.4"); }))
        << cell(1, 1);
    EXPECT_EQ(m_prompt.Count(), 0u);
}

// The table page's columns fit the values the device sends, not only the labels they had when
// the rows were made. With QEL_SCREENSHOT_DIR set, the page is saved as a picture.
TEST_F(PagesSimTest, TablePageShowsEveryValueWhole) {
    MyFrame* f = ConnectOnline();
    ASSERT_TRUE(f);
    TablePanel* table = f->m_tablePanel;
    f->SetSize(1024, 768);
    f->m_notebook->SetSelection(4);
    // Phase voltages, currents, active powers, the frequency, voltage harmonics of L1.
    ChooseFamilies(table, {1, 24, 37, 1453, 59});
    ASSERT_EQ(table->m_commonGrid->GetNumberRows(), 4);
    wxGrid* common = table->m_commonGrid;
    ASSERT_TRUE(qeltest::PumpUntil([&] { return common->GetCellValue(0, 0).length() > 2; }));
    // One more refresh after the first values.
    int updates = 0;
    f->Bind(
        wxEVT_THREAD,
        [&](wxThreadEvent& e) {
            ++updates;
            e.Skip();
        },
        ID_THREAD_UPDATE);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return updates >= 2; }));
    qeltest::PumpFor(std::chrono::milliseconds(100));
    for (wxGrid* grid : {common, table->m_harmonicGrid}) {
        wxClientDC dc(grid->GetGridWindow());
        dc.SetFont(grid->GetDefaultCellFont());
        for (int col = 0; col < grid->GetNumberCols(); ++col)
            for (int row = 0; row < grid->GetNumberRows(); ++row) {
                const wxString text = grid->GetCellValue(row, col);
                EXPECT_LE(dc.GetTextExtent(text).x + 2, grid->GetColSize(col))
                    << "row " << row << " col " << col << " \"" << text << "\"";
            }
    }
    qeltest::Screenshot(wxS("table-page"));
    EXPECT_EQ(m_prompt.Count(), 0u);
}

}  // namespace
