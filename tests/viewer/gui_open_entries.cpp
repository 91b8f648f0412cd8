// The options popup on screen: a threshold typed with real keys into a "Значение" cell and left
// open (no Enter), then a button of the popup clicked. The button takes the cell's text first,
// or refuses it with its one message and does nothing else.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/test_support.h"
#include "support/typed_numbers.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/options.h"
#include "viewer/panel_defs.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_view.h"
#include "viewer/ui/panel_view_shared.h"
#include "viewer/viewer_callbacks.h"
#include "viewer/viewer_globals.h"

namespace {

// Fixture for the options popup: real pointer and key input, messages caught by m_popups instead
// of being shown, and a temporary directory of its own for the paths.
class OpenCells : public qeltest::ViewerPanelTest {
  protected:
    void BeforeTabs() override {
        // The trailing slash lets a file name be appended directly. A path longer than the buffer
        // is cut, not written past its end.
        std::snprintf(LGraphPath, sizeof LGraphPath, "%s/", m_tmp.path().c_str());
    }
    // The point is in the window's own client coordinates. The short pump lets the window handle
    // the move before the press arrives. Nothing is pumped after the click, so callers wait for
    // its effect themselves.
    static void Click(wxWindow* w, const wxPoint& at) {
        wxUIActionSimulator sim;
        sim.MouseMove(w->ClientToScreen(at));
        qeltest::PumpFor(std::chrono::milliseconds(30));
        sim.MouseClick();
    }
    // The middle of a cell in the grid's cell window.
    static wxPoint CellMiddle(wxGrid* grid, int row, int col) {
        const wxRect r = grid->CellToRect(row, col);
        // CellToRect answers in the grid's unscrolled coordinates, so the scroll offset is taken
        // off before the point is used in the cell window.
        return grid->CalcScrolledPosition(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    }
    qeltest::TempDir m_tmp;
    qeltest::ScriptedPopups m_popups;
};

}  // namespace

// The URMSOVER_10M maximum (row 10) typed into; the DFREQ_10S minimum (row 4) holds a changed
// value, so that a default put back shows.
TEST_F(OpenCells, EveryButtonOfTheOptionsPopupTakesTheOpenCellFirst) {
    // With a number typed, the first two close the popup and the last two leave it open. With a
    // wrong text all four must leave it open.
    enum Press { kOk, kClose, kDefaults, kRestoreRow };
    const struct {
        Press press;
        const char* name;
    } presses[] = {{kOk, "OK"},
                   {kClose, "the close box"},
                   {kDefaults, "По умолчанию"},
                   {kRestoreRow, "Установить"}};
    DisplayPanel(panelHandle);
    for (const auto& p : presses) {
        for (const char* keys : {"5.5", "abc"}) {
            SCOPED_TRACE(std::string(p.name) + " after \"" + keys + "\"");
            // The first letter tells the two texts apart: "abc" is the one to be refused.
            const bool taken = keys[0] != 'a';
            TabStr[8].max = TabStr[8].maxDefault;
            // Both values are set anew because the previous round changed them. -0.25 differs from
            // the default -0.4, so a restored default can be told from an untouched value.
            TabStr[2].min = -0.25;
            ASSERT_EQ(0, OPTION_F(panelHandle, 0, kEventCommit, nullptr, 0, 0));
            // The handle is kept for the whole round, for comparing with the active popup and for
            // the clean-up.
            const int popup = OptionPanel;
            auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(popup, kOptTable));
            ASSERT_NE(grid, nullptr);
            wxWindow* top = wxGetTopLevelParent(grid);
            ASSERT_TRUE(qeltest::PumpUntil([&] { return top->IsShownOnScreen(); }));
            qeltest::PumpFor(std::chrono::milliseconds(100));
            // The row is looked up through the table's own row maps. Its index 9 counts from zero,
            // so it is the tenth row on screen.
            int row = -1;
            for (int i = 0; i < TableRows; ++i)
                if (TableRowInTabIndex[i] == 8 && TableRowInTabType[i] == 0) row = i;
            ASSERT_EQ(row, 9);

            // A click on the cell, then the keys: the first opens the cell's editor.
            Click(grid->GetGridWindow(), CellMiddle(grid, row, 2));
            // Keys go to the window that has the focus, so typing waits until the click has moved
            // the cursor and the focus.
            ASSERT_TRUE(qeltest::PumpUntil([&] {
                return grid->GetGridCursorRow() == row && grid->GetGridCursorCol() == 2 &&
                       grid->GetGridWindow()->HasFocus();
            }));
            wxUIActionSimulator().Text(keys);
            wxTextCtrl* text = nullptr;
            // The editor opens while events are pumped, so its whole text is awaited.
            // GetCellEditor hands out a counted reference, which each poll must give back with
            // DecRef.
            ASSERT_TRUE(qeltest::PumpUntil([&] {
                if (!grid->IsCellEditControlShown()) return false;
                wxGridCellEditor* e = grid->GetCellEditor(row, 2);
                text = dynamic_cast<wxTextCtrl*>(e->GetWindow());
                e->DecRef();
                return text && text->GetValue() == keys;
            }));
            // From here on a message can come only from the button pressed below.
            m_popups.messages.clear();

            switch (p.press) {
                case kOk:
                case kDefaults: {
                    auto* button = dynamic_cast<wxButton*>(
                        GetCtrlWindow(popup, p.press == kOk ? kOptDone : kOptDefault));
                    ASSERT_NE(button, nullptr);
                    Click(button,
                          wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2));
                    break;
                }
                case kClose:
                    top->Close();
                    break;
                case kRestoreRow:
                    // Index 3 is the fourth row, the DFREQ_10S minimum, and index 4 its
                    // "Установить" cell. This click lands in the same grid whose editor is still
                    // open.
                    Click(grid->GetGridWindow(), CellMiddle(grid, 3, 4));
                    break;
            }
            const bool closes = taken && (p.press == kOk || p.press == kClose);
            if (closes) {
                ASSERT_TRUE(qeltest::PumpUntil([] { return GetActivePopup() == 0; }));
            } else if (taken) {
                // The defaults button takes 5.5 and then replaces it with the default. The row
                // button restores its own row, so 5.5 stays in the other one.
                const double restored = p.press == kDefaults ? TabStr[8].maxDefault : 5.5;
                EXPECT_TRUE(qeltest::PumpUntil([&] {
                    return TabStr[2].min == -0.4 && TabStr[8].max == restored;
                })) << TabStr[2].min
                    << " " << TabStr[8].max;
            } else {
                ASSERT_TRUE(qeltest::PumpUntil([&] { return !m_popups.messages.empty(); }));
            }
            // Extra time, so that a second message or a late change would show before the checks.
            qeltest::PumpFor(std::chrono::milliseconds(100));
            if (taken) {
                EXPECT_TRUE(m_popups.messages.empty()) << m_popups.messages[0];
                EXPECT_EQ(TabStr[8].max, p.press == kDefaults ? TabStr[8].maxDefault : 5.5);
                // OK and the close box keep the changed minimum; the other two put -0.4 back.
                EXPECT_EQ(TabStr[2].min, closes ? -0.25 : -0.4);
                if (!closes) {
                    // What the cell shows is what the tab holds.
                    EXPECT_FALSE(grid->IsCellEditControlShown());
                    EXPECT_EQ(grid->GetCellValue(row, 2), ShownNumberText(TabStr[8].max));
                }
            } else {
                ASSERT_EQ(m_popups.messages.size(), 1u);
                // rfind from position 0 returns 0 just when the message begins with this text, so
                // anything after it is left open.
                EXPECT_EQ(m_popups.messages[0].rfind(
                              "Ошибка ввода|URMSOVER_10M: значение: \"abc\" — нужно число", 0),
                          0u)
                    << m_popups.messages[0];
                ASSERT_EQ(GetActivePopup(), popup);  // its grid is still there
                EXPECT_EQ(TabStr[8].max, TabStr[8].maxDefault);
                EXPECT_EQ(TabStr[2].min, -0.25);
                EXPECT_TRUE(grid->IsCellEditControlShown());
                wxGridCellEditor* e = grid->GetCellEditor(row, 2);
                auto* kept = dynamic_cast<wxTextCtrl*>(e->GetWindow());
                e->DecRef();
                ASSERT_NE(kept, nullptr);
                EXPECT_EQ(kept->GetValue(), "abc");
            }
            // The popup is still open after a refusal and after the two buttons that do not close
            // it. It is taken down here so that the next round opens a new one.
            if (GetActivePopup() == popup) {
                if (grid->IsCellEditControlShown()) {
                    wxGridCellEditor* e = grid->GetCellEditor(row, 2);
                    // Reset puts the cell's starting value back into the editor. Without it the
                    // disabling below would offer "abc" to the cell again.
                    e->Reset();  // Escape
                    e->DecRef();
                }
                grid->DisableCellEditControl();
                qeltest::PumpFor(std::chrono::milliseconds(50));
                m_popups.messages.clear();
                RemovePopup(0);
                DiscardPanel(popup);
                OptionPanel = 0;
            }
            qeltest::PumpFor(std::chrono::milliseconds(20));
            // What the popup took is what the options file keeps.
            ASSERT_EQ(0, SaveOption());
            const double held = TabStr[8].max;
            // Zero is put in so that the value compared below comes from the options file and not
            // from memory.
            TabStr[8].max = 0;
            ASSERT_EQ(0, LoadOption());
            EXPECT_EQ(TabStr[8].max, held);
        }
    }
}
