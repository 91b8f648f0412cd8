// The table page on a real window: layout, the rebuild of both grids from a selection, the
// harmonic choice, read-only cells, and the parameter dialog's OK and Cancel.
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>

#include "app/grid_table1.h"
#include "app/scripted_prompt.h"
#include "app/sel_view_reg_dialog.h"
#include "app/table_panel.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "support/page_fixture.h"
#include "support/snapshot_writer.h"
#include "support/test_support.h"

namespace {

// Drives a TablePanel inside a shown frame and reads its public fields and grids back. Chosen
// register families travel as a vector with one entry per row of RegisterTable::m_grouped.
// RebuildTables turns that vector into the lists of heads behind the two grids and the poller, and
// UpdateValues then brings in values that a test has put into the link's snapshot. Combo and
// button events are sent by hand and handled before the call returns, so checks can follow
// directly. Dialog steps are the exception: they must be queued before the click that opens the
// dialog.
constexpr int32_t kFreq = 1453, kURms = 1, kIRms = 24, kActPower = 37, kUHarmL1 = 59,
                  kUHarmL2 = 209, kEvent = 1491;

// Turns the head register of a family into its row, the index used by selection vectors and by the
// dialog's row map.
int FamilyRow(int32_t head) { return RegisterTable::FamilyOfHead(head); }

template <typename T>
T* FindTopLevel() {
    // The first window of the wanted type wins, so a test must not have two such windows open at
    // once.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<T*>(w)) return t;
    return nullptr;
}

// List item of the dialog that offers the family of head.
int ItemOf(SelViewRegDialog* d, int32_t head) {
    // The map goes from list item to family row, so the search runs backwards through it. A family
    // the dialog does not offer gives -1, and the tests pass the result straight to Check, so they
    // must use heads that are offered.
    const std::vector<int>& map = d->GetRowMap();
    auto it = std::find(map.begin(), map.end(), FamilyRow(head));
    return it == map.end() ? -1 : static_cast<int>(it - map.begin());
}

// Fixture with one page per test. The base class supplies m_frame and m_link; tests fill m_link's
// snapshot or settings and look at the page's reaction.
class TablePanelTest : public qeltest::PageFixture {
  protected:
    TablePanelTest() : PageFixture(wxSize(1000, 700)) {}
    void SetUp() override {
        PageFixture::SetUp();
        // The frame is the parent and destroys the page with itself, so the raw pointer is never
        // deleted here. The base SetUp has to run first because the frame is used as parent.
        m_page = new TablePanel(m_frame, &m_link);
        m_frame->Show();
        m_frame->Layout();
    }

    // Builds a full-length selection with 1 at the row of each head. The order of the arguments is
    // lost, and the row is used as an index unchecked, so a head must belong to a known family.
    std::vector<int32_t> Selection(std::initializer_list<int32_t> heads) {
        std::vector<int32_t> sel(RegisterTable::m_grouped.size(), 0);
        for (int32_t head : heads) sel[FamilyRow(head)] = 1;
        return sel;
    }
    // SetSelection alone sends no event, so the combo event is built by hand. It carries the index
    // as well, and a handler finds the same number in the event and in the control.
    void Choose(int index) {
        m_page->HarmonicChoice()->SetSelection(index);
        wxCommandEvent ev(wxEVT_COMBOBOX, m_page->HarmonicChoice()->GetId());
        ev.SetInt(index);
        ev.SetEventObject(m_page->HarmonicChoice());
        m_page->HarmonicChoice()->GetEventHandler()->ProcessEvent(ev);
    }
    // Returns only when the handler has finished. For the select button that includes the time the
    // dialog is open, which is why the tests queue their dialog steps with CallAfter beforehand.
    void Click(wxBitmapButton* button) {
        wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
        ev.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(ev);
    }

    TablePanel* m_page = nullptr;
    // Receives the message texts that a test would otherwise have to dismiss; the Cancel test
    // reads the last one.
    ScriptedPrompt m_prompt;
};

TEST_F(TablePanelTest, StartsWithoutRowsAndTheTenChoices) {
    // Nothing is chosen yet, so the poller has neither a rebuild request nor heads to read.
    EXPECT_EQ(m_page->m_pollRebuild, 0);
    EXPECT_TRUE(m_page->m_pollParams.empty());
    EXPECT_EQ(m_page->m_commonMode, 0x10000);
    // The harmonic mode is 0x20000 plus the index of the combo box, so the first choice gives
    // 0x20000 itself.
    EXPECT_EQ(m_page->m_harmonicMode, 0x20000);
    EXPECT_EQ(m_page->m_commonGrid->GetNumberRows(), 0);
    EXPECT_EQ(m_page->m_commonGrid->GetNumberCols(), 5);
    EXPECT_EQ(m_page->m_harmonicGrid->GetNumberRows(), 0);
    EXPECT_EQ(m_page->m_harmonicGrid->GetNumberCols(), 50);
    EXPECT_EQ(m_page->m_commonGrid->GetColLabelValue(4), wxS(" Общее"));
    // Columns count from 0 and orders from 1: column 49 is order 50.
    EXPECT_EQ(m_page->m_harmonicGrid->GetColLabelValue(49), " H50");
    EXPECT_FALSE(m_page->m_commonGrid->IsEditable());
    EXPECT_FALSE(m_page->m_harmonicGrid->IsEditable());
    EXPECT_EQ(m_page->m_commonGrid->GetName(), "grid");
    EXPECT_EQ(m_page->GetName(), "panel");

    const wchar_t* texts[10] = {L" все", L" четные ", L" нечетные ", L" 1 ",  L" 2 ",
                                L" 3 ",  L" 5 ",      L" 10 ",       L" 15 ", L" 30 "};
    wxComboBox* combo = m_page->HarmonicChoice();
    // Stops the test on a wrong count, since GetString below must not be asked for an item that
    // does not exist.
    ASSERT_EQ(combo->GetCount(), 10u);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(combo->GetString(i), texts[i]) << i;
    EXPECT_EQ(combo->GetSelection(), 0);
    EXPECT_TRUE(combo->HasFlag(wxCB_READONLY));
    EXPECT_EQ(combo->GetName(), "comboBox");

    for (wxBitmapButton* b : {m_page->AutoSizeButton(), m_page->SelectButton()}) {
        EXPECT_EQ(b->GetBitmapLabel().GetSize(), wxSize(32, 32));
        EXPECT_EQ(b->GetName(), "button");
    }
    // Neither grid sets the page's size: the harmonic one's 50 columns scroll.
    EXPECT_LT(m_page->GetBestSize().x, 600);
}

TEST_F(TablePanelTest, RebuildSortsFamiliesIntoTheGrids) {
    // The six-word event family is polled but shown nowhere; row 0 and entries other than 1
    // count as not chosen.
    std::vector<int32_t> sel =
        Selection({kFreq, kEvent, kUHarmL2, kActPower, kUHarmL1, kIRms, kURms});
    sel[0] = 1;
    // A value of 2 is nonzero but still not a choice, so head 41 must be missing from the three
    // lists below.
    sel[FamilyRow(41)] = 2;
    m_page->RebuildTables(sel);

    // The lists hold heads in ascending order, whatever order Selection was given: 1, 24, 37,
    // 1453.
    EXPECT_EQ(m_page->m_commonParams, (std::vector<int32_t>{kURms, kIRms, kActPower, kFreq}));
    EXPECT_EQ(m_page->m_harmonicParams, (std::vector<int32_t>{kUHarmL1, kUHarmL2}));
    // Four common heads, two harmonic ones and the event head make seven, merged into one
    // ascending list rather than grid by grid.
    EXPECT_EQ(m_page->m_pollParams,
              (std::vector<int32_t>{kURms, kIRms, kActPower, kUHarmL1, kUHarmL2, kFreq, kEvent}));
    EXPECT_EQ(m_page->m_pollRebuild, 1);
    wxGrid* common = m_page->m_commonGrid;
    wxGrid* harmonic = m_page->m_harmonicGrid;
    EXPECT_EQ(common->GetNumberRows(), 4);
    EXPECT_EQ(common->GetNumberCols(), 5);
    EXPECT_EQ(harmonic->GetNumberRows(), 2);
    EXPECT_EQ(harmonic->GetNumberCols(), 50);
    EXPECT_EQ(common->GetRowLabelValue(0),
              wxS(" Действующее значение фазного напряжения (L1, L2, L3), В"));
    EXPECT_EQ(harmonic->GetRowLabelValue(1), " " + RegisterTable::GetParamDescription(kUHarmL2));

    // Cells through the grid come from the snapshot.
    qeltest::PutFamily(m_link.m_uiSnapshot, m_link.m_settings.scales, kFreq, {50.012});
    qeltest::PutFamily(m_link.m_uiSnapshot, m_link.m_settings.scales, kUHarmL1,
                       {220.5, 0.1, 1.333});
    // The snapshot was filled after the rebuild, so the page has to be told to take up the new
    // values.
    m_page->UpdateValues();
    // Frequency is the last of the four common heads, hence row 3. Its single value belongs to no
    // phase and stands in the last column, 4.
    EXPECT_EQ(common->GetCellValue(3, 4), qeltest::LocaleNumber(" 50.012"));
    EXPECT_EQ(harmonic->GetCellValue(0, 2), qeltest::LocaleNumber(" 1.333"));

    // Cells cannot be edited.
    EXPECT_FALSE(common->CanEnableCellControl());
    // SetCellValue goes past the editor straight to the grid's table, so this proves that the
    // table itself refuses writes.
    common->SetCellValue(3, 4, "1");
    EXPECT_EQ(common->GetCellValue(3, 4), qeltest::LocaleNumber(" 50.012"));

    // Rebuilding again gives the same grids; deselecting all empties both and still asks the
    // poller to rebuild.
    m_page->RebuildTables(sel);
    EXPECT_EQ(common->GetNumberRows(), 4);
    EXPECT_EQ(harmonic->GetNumberRows(), 2);
    // The flag is still 1 from the rebuilds above. Clearing it shows that an empty selection
    // raises it by itself.
    m_page->m_pollRebuild = 0;
    m_page->RebuildTables(std::vector<int32_t>(RegisterTable::m_grouped.size(), 0));
    EXPECT_EQ(m_page->m_pollRebuild, 1);
    EXPECT_TRUE(m_page->m_pollParams.empty());
    EXPECT_EQ(common->GetNumberRows(), 0);
    EXPECT_EQ(harmonic->GetNumberRows(), 0);
    // Removing the last row must leave the columns in place for the next rebuild.
    EXPECT_EQ(common->GetNumberCols(), 5);
    // From empty grids, and from a short selection.
    m_page->RebuildTables(std::vector<int32_t>(RegisterTable::m_grouped.size(), 0));
    // Entries beyond the end of a short vector count as not chosen. Here only row 1 is set, which
    // is the family of head 1.
    m_page->RebuildTables({0, 1});
    EXPECT_EQ(m_page->m_commonParams, std::vector<int32_t>{kURms});
    EXPECT_EQ(common->GetNumberRows(), 1);
}

TEST_F(TablePanelTest, HarmonicChoiceSetsTheColumnsAndKeepsTheRows) {
    m_page->RebuildTables(Selection({kURms, kUHarmL1, kUHarmL2}));
    // Column count for each choice: 50 orders, 25 even, 25 odd, then the first 1, 2, 3, 5, 10, 15
    // or 30.
    const int counts[10] = {50, 25, 25, 1, 2, 3, 5, 10, 15, 30};
    // The order of the indexes makes the grid both shrink and grow: 50 to 1, back to 50, then 25.
    // Going from 1 to 2 keeps 25 columns while the orders change.
    for (int index : {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 0}) {
        SCOPED_TRACE(index);
        Choose(index);
        EXPECT_EQ(m_page->m_harmonicMode, 0x20000 + index);
        EXPECT_EQ(m_page->m_harmonicGrid->GetNumberCols(), counts[index]);
        // Changing columns must not disturb the rows: two harmonic families stay, and the common
        // grid is untouched.
        EXPECT_EQ(m_page->m_harmonicGrid->GetNumberRows(), 2);
        EXPECT_EQ(m_page->m_commonGrid->GetNumberRows(), 1);
        EXPECT_EQ(m_page->m_commonGrid->GetNumberCols(), 5);
    }
    Choose(2);
    // With odd orders column 0 is H1 and column 1 is H3.
    EXPECT_EQ(m_page->m_harmonicGrid->GetColLabelValue(1), " H3");
    // A later rebuild keeps the choice.
    m_page->RebuildTables(Selection({kUHarmL1}));
    // Still 25 because the odd choice outlives the rebuild; only the row count follows the new
    // selection.
    EXPECT_EQ(m_page->m_harmonicGrid->GetNumberCols(), 25);
    EXPECT_EQ(m_page->m_harmonicGrid->GetNumberRows(), 1);

    // Auto-size widens a column to a value wider than its label.
    qeltest::PutFamily(m_link.m_uiSnapshot, m_link.m_settings.scales, kUHarmL1,
                       {220.5, 0, 123.456});
    // The odd orders are showing, so the third value, 123.456, is order 3 and falls into column 1.
    // The width is taken before the click, while the column still fits its label.
    const int before = m_page->m_harmonicGrid->GetColSize(1);
    Click(m_page->AutoSizeButton());
    EXPECT_GT(m_page->m_harmonicGrid->GetColSize(1), before);
}

// Every cell and label of grid shows its whole text: its extent, with the renderer's inset of
// one pixel on each side, fits the column.
void ExpectWholeTexts(wxGrid* grid) {
    wxClientDC dc(grid->GetGridWindow());
    for (int col = 0; col < grid->GetNumberCols(); ++col) {
        const int width = grid->GetColSize(col);
        // Cells and labels may use different fonts, so the font is set anew before each kind is
        // measured; otherwise the labels of one column would leave their font behind for the cells
        // of the next.
        dc.SetFont(grid->GetDefaultCellFont());
        for (int row = 0; row < grid->GetNumberRows(); ++row) {
            const wxString text = grid->GetCellValue(row, col);
            // The 2 is the inset of both sides together: a text 40 pixels wide needs a column of
            // at least 42.
            EXPECT_LE(dc.GetTextExtent(text).x + 2, width)
                << "row " << row << " col " << col << " \"" << text << "\"";
        }
        dc.SetFont(grid->GetLabelFont());
        EXPECT_LE(dc.GetTextExtent(grid->GetColLabelValue(col)).x + 2, width) << "label " << col;
    }
}

// Follows the column widths from labels only, through first values and a wider value, to a
// narrower one.
TEST_F(TablePanelTest, ValuesWiderThanTheirLabelsAreNeverCut) {
    // The rebuild sizes the columns to their labels: nothing has been read yet.
    m_page->RebuildTables(Selection({kIRms, kFreq, kUHarmL1}));
    Choose(6);  // the first five orders
    wxGrid* common = m_page->m_commonGrid;
    wxGrid* harmonic = m_page->m_harmonicGrid;
    ExpectWholeTexts(common);
    ExpectWholeTexts(harmonic);

    // The first values are wider than " L1" or " H2".
    const ScaleTable& scales = m_link.m_settings.scales;
    qeltest::PutFamily(m_link.m_uiSnapshot, scales, kIRms, {0.866, 0.092, 12.5});
    qeltest::PutFamily(m_link.m_uiSnapshot, scales, kFreq, {49.998});
    // Five values, one for each of the five columns now shown.
    qeltest::PutFamily(m_link.m_uiSnapshot, scales, kUHarmL1, {230.512, 0.125, 2.75, 0.5, 1.5});
    m_page->UpdateValues();
    // Row 0 is the current, because head 24 sorts before head 1453.
    EXPECT_EQ(common->GetCellValue(0, 0), qeltest::LocaleNumber(" 0.866"));
    EXPECT_EQ(harmonic->GetCellValue(0, 1), qeltest::LocaleNumber(" 0.125"));
    ExpectWholeTexts(common);
    ExpectWholeTexts(harmonic);

    // A wider value later widens its column again; narrower ones never narrow it.
    const int before = common->GetColSize(1);
    qeltest::PutFamily(m_link.m_uiSnapshot, scales, kIRms, {0.866, 1234.56, 12.5});
    m_page->UpdateValues();
    EXPECT_EQ(common->GetCellValue(0, 1), qeltest::LocaleNumber(" 1234.56"));
    EXPECT_GT(common->GetColSize(1), before);
    ExpectWholeTexts(common);
    const int wide = common->GetColSize(1);
    qeltest::PutFamily(m_link.m_uiSnapshot, scales, kIRms, {0.866, 1, 12.5});
    m_page->UpdateValues();
    // Equality, not just a lower bound: a width that followed each value down would make the
    // columns jump between updates.
    EXPECT_EQ(common->GetColSize(1), wide);

    // What the page draws holds the whole text too: the grid's own fit adds nothing more.
    for (wxGrid* grid : {common, harmonic}) {
        std::vector<int> widths;
        for (int col = 0; col < grid->GetNumberCols(); ++col)
            widths.push_back(grid->GetColSize(col));
        // The argument false keeps the fitted widths from becoming minimum widths. The old widths
        // are saved first because this call overwrites them.
        grid->AutoSizeColumns(false);
        for (int col = 0; col < grid->GetNumberCols(); ++col)
            EXPECT_LE(grid->GetColSize(col), widths[size_t(col)]) << col;
    }
}

TEST_F(TablePanelTest, DialogOkTakesTheTickedFamilies) {
    wxWindow* parent = nullptr;
    wxString title;
    // Queued before the click, since Click does not return while the dialog is open. The dialog's
    // own event loop runs these steps, and the OK at their end lets Click return.
    m_page->CallAfter([&] {
        SelViewRegDialog* d = FindTopLevel<SelViewRegDialog>();
        ASSERT_NE(d, nullptr);
        parent = d->GetParent();
        title = d->GetTitle();
        // Check sends no event, so the ticks reach the result only when OK reads them from the
        // list.
        d->GetList()->Check(ItemOf(d, kFreq));
        d->GetList()->Check(ItemOf(d, kUHarmL1));
        d->GetInterval()->SetValue(4);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        d->ProcessWindowEvent(ok);
    });
    Click(m_page->SelectButton());
    EXPECT_EQ(parent, m_page);
    EXPECT_EQ(title, wxS("Выбор показателей для мониторинга"));
    // Compares the whole vector, so an extra ticked family would fail as well as a missing one.
    EXPECT_EQ(m_link.m_tableSelection, Selection({kFreq, kUHarmL1}));
    EXPECT_EQ(m_link.m_refreshDivider.load(), 4);
    EXPECT_EQ(m_page->m_commonParams, std::vector<int32_t>{kFreq});
    EXPECT_EQ(m_page->m_harmonicParams, std::vector<int32_t>{kUHarmL1});
    EXPECT_EQ(m_page->m_commonGrid->GetNumberRows(), 1);
    EXPECT_EQ(m_page->m_harmonicGrid->GetNumberRows(), 1);
    EXPECT_EQ(m_page->m_pollRebuild, 1);
}

TEST_F(TablePanelTest, DialogCancelRestoresTheSelectionNotTheDivider) {
    m_link.m_tableSelection = Selection({kURms});
    m_link.m_refreshDivider = 2;
    // Makes the grids differ from the link's selection. After Cancel they must show the voltage
    // family, so leaving them as they were would not pass.
    m_page->RebuildTables(Selection({kIRms, kActPower}));  // the grids show something else
    m_page->m_pollRebuild = 0;
    m_page->CallAfter([&] {
        SelViewRegDialog* d = FindTopLevel<SelViewRegDialog>();
        ASSERT_NE(d, nullptr);
        // Ticks everything, so the save below stores a selection that differs clearly from the one
        // Cancel has to bring back.
        wxCommandEvent all(wxEVT_BUTTON, ID_SELVIEW_ALL);
        d->ProcessWindowEvent(all);
        d->GetInterval()->SetValue(7);
        // Saving writes the selection and the divider through (no device: the file fails).
        wxCommandEvent save(wxEVT_BUTTON, ID_SELVIEW_SAVE);
        d->ProcessWindowEvent(save);
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        d->ProcessWindowEvent(cancel);
    });
    Click(m_page->SelectButton());
    // The failed write is reported, yet the steps after it still run and the dialog closes through
    // Cancel.
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка записи"));
    EXPECT_EQ(m_link.m_tableSelection, Selection({kURms}));
    // The divider goes from 2 to 7 with the save and stays there; only the selection is put back.
    EXPECT_EQ(m_link.m_refreshDivider.load(), 7);
    EXPECT_EQ(m_page->m_commonParams, std::vector<int32_t>{kURms});
    EXPECT_TRUE(m_page->m_harmonicParams.empty());
    EXPECT_EQ(m_page->m_commonGrid->GetNumberRows(), 1);
    // Cancel also asks the poller to rebuild, because the heads on show have changed from those
    // before the dialog.
    EXPECT_EQ(m_page->m_pollRebuild, 1);
}

TEST_F(TablePanelTest, NothingClippedOrOverlapping) {
    m_page->RebuildTables(Selection({kURms, kActPower, kFreq, kUHarmL1}));
    m_frame->SetClientSize(wxSize(1040, 650));
    m_frame->Layout();
    // Lets pending size and paint events run, so that the positions read below are the final ones.
    qeltest::PumpFor(std::chrono::milliseconds(100));
    // GetRect of a child is relative to its parent's client area, so the page's rectangle starts
    // at 0, 0 to match. Static boxes are left out below because they may surround other controls.
    const wxRect page(wxPoint(0, 0), m_page->GetClientSize());
    std::vector<wxWindow*> windows;
    for (wxWindow* child : m_page->GetChildren())
        if (!dynamic_cast<wxStaticBox*>(child)) windows.push_back(child);
    ASSERT_EQ(windows.size(), 5u);  // two grids, two buttons, the combo box
    for (size_t i = 0; i < windows.size(); ++i) {
        const wxRect a = windows[i]->GetRect();
        EXPECT_TRUE(page.Contains(a)) << windows[i]->GetName();
        EXPECT_GE(a.width, windows[i]->GetMinSize().x) << windows[i]->GetName();
        // Starting at i + 1 takes each pair once: ten pairs for five windows.
        for (size_t j = i + 1; j < windows.size(); ++j)
            EXPECT_FALSE(a.Intersects(windows[j]->GetRect()))
                << windows[i]->GetName() << " / " << windows[j]->GetName();
    }
    // Both grids get half the page or close to it, and show all their rows.
    EXPECT_GT(m_page->m_commonGrid->GetSize().y, page.height / 3);
    // The bound is looser than for the common grid: for a page 600 high, more than 150 against
    // more than 200.
    EXPECT_GT(m_page->m_harmonicGrid->GetSize().y, page.height / 4);
}

}  // namespace
