// The viewer's windows on the common small screens: the main panel and the options popup with
// the work area of a 1366 x 768 and of a 1024 x 768 screen less a 40-pixel panel; each lies
// inside the work area with every button reachable, and the popup's close box ends it as "OK".
#include <gtest/gtest.h>

#include <ostream>

#include <wx/toplevel.h>

#include "device/ui/work_area.h"
#include "support/layout_check.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/options.h"
#include "viewer/panel_defs.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/ui/panel_view.h"
#include "viewer/viewer_globals.h"

namespace {

// The close box as the toolkit passes it on: a close that may be refused.
void CloseBox(wxTopLevelWindow* top) {
    EXPECT_TRUE(top->IsEnabled());  // the toolkit ignores the box of a disabled window
    top->Close();
}

class ViewerScreenFit : public qeltest::ViewerPanelTest,
                        public testing::WithParamInterface<qeltest::SmallScreen> {
  protected:
    void SetUp() override {
        m_area = GetParam().WorkArea();
        SetWorkArea(m_area);
        KeepWindowsInWorkArea();
        ViewerPanelTest::SetUp();
        DisplayPanel(panelHandle);
    }
    void TearDown() override {
        ViewerPanelTest::TearDown();
        SetWorkArea(wxRect());
    }
    wxTopLevelWindow* TopOf(int panel, int control) {
        return dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(GetCtrlWindow(panel, control)));
    }
    wxRect m_area;
};

TEST_P(ViewerScreenFit, MainPanelAndOptionsPopup) {
    wxTopLevelWindow* main = TopOf(panelHandle, kMainDone);
    ASSERT_NE(nullptr, main);
    qeltest::PumpFor(std::chrono::milliseconds(150));
    {
        SCOPED_TRACE("main panel");
        qeltest::ExpectOnScreen(main, m_area, true);
        qeltest::Screenshot(wxString::Format("fit_%s_viewer_main", GetParam().name), main);
    }

    FireCtrlEvent(panelHandle, kMainOptions, kEventCommit);
    const int popup = GetActivePopup();
    ASSERT_GT(popup, 0);
    wxTopLevelWindow* options = TopOf(popup, kOptDone);
    ASSERT_NE(nullptr, options);
    qeltest::PumpFor(std::chrono::milliseconds(150));
    {
        SCOPED_TRACE("options popup");
        qeltest::ExpectOnScreen(options, m_area);
        qeltest::Screenshot(wxString::Format("fit_%s_viewer_options", GetParam().name), options);
    }
    // The close box ends the popup as "OK" does.
    DangerOn = 1;
    SetCtrlVal(popup, kOptDangerOn, 0);
    CloseBox(options);
    ASSERT_TRUE(qeltest::PumpUntil([] { return GetActivePopup() == 0; }));
    EXPECT_EQ(0, DangerOn);
    EXPECT_EQ(nullptr, FindPanel(popup));
    EXPECT_TRUE(main->IsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Screens, ViewerScreenFit, testing::ValuesIn(qeltest::kSmallScreens),
                         qeltest::SmallScreenName);

}  // namespace
