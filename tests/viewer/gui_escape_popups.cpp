// Escape leaves every popup of the viewer as its close box does: one real key through the
// display server, nothing else opened. A popup the viewer gains joins the table, or the table
// test fails. The same table runs again on a desktop with a window manager, where the toolkit
// says nothing.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/toplevel.h>

#include "support/desktop_display.h"
#include "support/real_escape.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/draw_graph.h"
#include "viewer/options.h"
#include "viewer/panel_defs.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/ui/panel_view.h"
#include "viewer/viewer_globals.h"

namespace {

struct PopupCase {
    const char* name;
    int resource;                // the popup's panel
    std::function<void()> open;  // as the user opens it
    int anyControl;              // a control of the popup, to find its window
    // The popup's close box as Escape must act: what it leaves behind.
    std::function<void()> expectLeft;
};

class EscapePopups : public qeltest::ViewerPanelTest {
  protected:
    void SetUp() override {
        ViewerPanelTest::SetUp();
        DisplayPanel(panelHandle);
    }
    qeltest::ScriptedPopups m_popups;
};

}  // namespace

TEST_F(EscapePopups, EscapeLeavesEveryPopupAsItsCloseBox) {
    const int danger = DangerOn;
    const double max = TabStr[8].max;
    const std::vector<PopupCase> cases = {
        {"Настройки", kPanelOptions, [] { FireCtrlEvent(panelHandle, kMainOptions, kEventCommit); },
         kOptTable,
         [&] {
             // As "OK": the options stay as they were shown.
             EXPECT_EQ(danger, DangerOn);
             EXPECT_EQ(max, TabStr[8].max);
         }},
    };
    // Every panel of its own window but the main one is a popup of the table.
    std::set<int> inTable;
    for (const PopupCase& c : cases) inTable.insert(c.resource);
    for (const PanelDef& d : ViewerPanelDefs()) {
        if (d.resource != kPanelMain && d.title && *d.title) {
            EXPECT_TRUE(inTable.count(d.resource)) << wxString(d.title);
        }
    }

    wxWindow* main = wxGetTopLevelParent(GetCtrlWindow(panelHandle, kMainTab));
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        const int popup = GetActivePopup();
        ASSERT_GT(popup, 0);
        wxWindow* top = wxGetTopLevelParent(GetCtrlWindow(popup, c.anyControl));
        ASSERT_NE(nullptr, top);
        ASSERT_TRUE(qeltest::PumpUntil([&] { return top->IsShownOnScreen(); }));
        const qeltest::EscapeResult r =
            qeltest::PressEscapeIn(top, [] { return GetActivePopup() == 0; });
        EXPECT_TRUE(r.focused);
        EXPECT_TRUE(r.closed);
        // A key lost on the way fails the case, and the popup goes as its box sends it.
        if (!r.closed) {
            static_cast<wxTopLevelWindow*>(top)->Close();
            qeltest::PumpUntil([] { return GetActivePopup() == 0; });
        }
        c.expectLeft();
        EXPECT_TRUE(m_popups.messages.empty()) << m_popups.messages.front();
        EXPECT_TRUE(m_popups.requests.empty());
        EXPECT_TRUE(main->IsEnabled());
        for (wxWindow* w : wxTopLevelWindows) EXPECT_FALSE(w != main && w->IsShown());
    }
}

// The same table on a desktop with a window manager: the popups open and close there without
// a word of the toolkit.
TEST(EscapePopupsOnADesktop, TheTablePassesAndTheToolkitSaysNothing) {
    if (qeltest::InDesktopRun()) GTEST_SKIP() << "the run on the desktop itself";
    qeltest::ExpectPassesQuietlyOnDesktop("EscapePopups.EscapeLeavesEveryPopupAsItsCloseBox",
                                          60000);
}
