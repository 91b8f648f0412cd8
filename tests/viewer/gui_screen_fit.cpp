// The viewer's windows on the common small screens: the main panel and the options popup with
// the work area of a 1366 x 768 and of a 1024 x 768 screen less a 40-pixel panel; each lies
// inside the work area with every button reachable, and the popup's close box ends it as "OK";
// with a database loaded every result and control of every kind of page stays in sight.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <wx/grid.h>
#include <wx/scrolwin.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "device/ui/work_area.h"
#include "support/layout_check.h"
#include "support/log_db_builder.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/draw_graph.h"
#include "viewer/options.h"
#include "viewer/panel_defs.h"
#include "viewer/tab_model.h"
#include "viewer/viewer_callbacks.h"
#include "viewer/viewer_main.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/ui/panel_view.h"
#include "viewer/ui/panel_view_shared.h"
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
    qeltest::TempDir m_tmp;
    qeltest::ScriptedPopups m_popups;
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

// A window lies in sight when no ancestor cuts it and it lies inside the work area.
void ExpectInSight(wxWindow* w, const wxRect& area, const wxString& what) {
    const wxRect r = w->GetScreenRect();
    EXPECT_TRUE(area.Contains(r)) << what << " at " << r.x << "," << r.y << " " << r.width << "x"
                                  << r.height << " beyond the screen";
    for (wxWindow* p = w->GetParent(); p; p = p->GetParent()) {
        const wxRect client(p->ClientToScreen(wxPoint(0, 0)), p->GetClientSize());
        EXPECT_TRUE(client.Contains(r))
            << what << " cut by " << p->GetName() << " " << client.x << "," << client.y << " "
            << client.width << "x" << client.height << " r " << r.x << "," << r.y << " " << r.width
            << "x" << r.height;
        if (p->IsTopLevel()) break;
    }
}

// A database with every tag the pages show: each kind of page, every tab label.
std::string EveryPageDb(const qeltest::TempDir& tmp) {
    const std::string path = tmp.file("every.db");
    qeltest::LogDbBuilder db(path);
    const char* const tags[] = {"U0Unbalance_10M",
                                "UHARMSUBGROUP_L1_10M",
                                "UHARMSUBGROUP_L2_10M",
                                "UHARMSUBGROUP_L3_10M",
                                "FLICKER_10M",
                                "UTHD_10M",
                                "UIHARMSUBGROUP_L1_10M",
                                "UIHARMSUBGROUP_L2_10M",
                                "UIHARMSUBGROUP_L3_10M",
                                "U2UNBALANCE_10M",
                                "URMSUNDER_10M",
                                "URMSOVER_10M",
                                "DFREQ_10S",
                                "IRMS",
                                "IURMS",
                                "URMS",
                                "ACTPWR_PHASE",
                                "REACTPWR_PHASE",
                                "FULLPWR_PHASE",
                                "COEFPWR_PHASE",
                                "COSPHI"};
    for (const char* tag : tags)
        for (int i = 0; i < 12; ++i)
            db.Values(0, i + 1, tag, qeltest::SqlTime(2024, 1, 10, 0, i * 10, 0),
                      std::vector<std::optional<double>>(40, 0.5 + i));
    db.Event(1, "2024-01-10 00:30:00", 1, 1500, 180);
    return path;
}

// A loaded database on the small screens: the status box with the load's result, the button
// row and the tab labels in sight without scrolling; on every page each control in sight; a
// click into a date field moves nothing; the options popup's OK and its last column in sight.
TEST_P(ViewerScreenFit, LoadedDatabaseShowsEveryResult) {
    wxTopLevelWindow* main = TopOf(panelHandle, kMainDone);
    ASSERT_NE(nullptr, main);
    ASSERT_EQ(0, LoadLodFile(EveryPageDb(m_tmp).c_str()));
    qeltest::PumpFor(std::chrono::milliseconds(150));
    ExpectInSight(GetCtrlWindow(panelHandle, kMainStatus), m_area, "status box");
    for (int id : {kMainOpen, kMainOptions, kMainHelp, kMainDone})
        ExpectInSight(GetCtrlWindow(panelHandle, id), m_area, wxString::Format("button %d", id));
    wxWindow* tabs = GetCtrlWindow(panelHandle, kMainTab);
    ExpectInSight(tabs, m_area, "tab control");

    int pages = 0;
    GetNumTabPages(panelHandle, kMainTab, &pages);
    ASSERT_GE(pages, 18);
    std::set<int> types;
    for (int i = 0; i < TabsN; ++i) {
        const TabEntry& t = TabStr[i];
        if (!t.present || !types.insert(t.type).second) continue;
        SCOPED_TRACE(t.tag);
        SetActiveTabPage(panelHandle, kMainTab, t.pageIndex);
        qeltest::PumpFor(std::chrono::milliseconds(50));
        for (const CtrlDef& d : FindPanel(t.panel)->def->controls) {
            wxWindow* w = GetCtrlWindow(t.panel, d.id);
            ASSERT_NE(nullptr, w);
            ExpectInSight(w, m_area, DefLabel(d) + wxString::Format(" (control %d)", d.id));
        }
        qeltest::Screenshot(wxString::Format("fit_%s_viewer_page_type%d", GetParam().name, t.type),
                            main);
        if (t.type > 3) continue;
        // Into the start day field: the window does not scroll.
        auto* scrolled = dynamic_cast<wxScrolledWindow*>(tabs->GetParent());
        ASSERT_NE(nullptr, scrolled);
        const wxPoint before = scrolled->GetViewStart();
        const wxPoint pageBefore = tabs->GetScreenPosition();
        wxWindow* day = GetCtrlWindow(t.panel, GetTimeCtrl(0, t.type));
        wxUIActionSimulator sim;
        sim.MouseMove(day->ClientToScreen(wxPoint(day->GetSize().x / 2, day->GetSize().y / 2)));
        qeltest::PumpFor(std::chrono::milliseconds(50));
        sim.MouseClick();
        ASSERT_TRUE(qeltest::PumpUntil([day] { return day->HasFocus(); }));
        qeltest::PumpFor(std::chrono::milliseconds(50));
        EXPECT_EQ(before, scrolled->GetViewStart());
        EXPECT_EQ(pageBefore, tabs->GetScreenPosition());
    }
    EXPECT_EQ(5u, types.size());
    qeltest::Screenshot(wxString::Format("fit_%s_viewer_loaded", GetParam().name), main);

    FireCtrlEvent(panelHandle, kMainOptions, kEventCommit);
    const int popup = GetActivePopup();
    ASSERT_GT(popup, 0);
    qeltest::PumpFor(std::chrono::milliseconds(150));
    ExpectInSight(GetCtrlWindow(popup, kOptDone), m_area, "OK");
    auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(popup, kOptTable));
    ASSERT_NE(nullptr, grid);
    ExpectInSight(grid, m_area, "threshold table");
    // The "Установить" column whole inside the grid, nothing scrolled sideways.
    const wxRect set = grid->CellToRect(0, 4);
    EXPECT_LE(set.GetRight(), grid->GetGridWindow()->GetClientSize().x) << "Установить";
    EXPECT_EQ(0, grid->GetScrollPos(wxHORIZONTAL));
    qeltest::Screenshot(wxString::Format("fit_%s_viewer_options_loaded", GetParam().name),
                        TopOf(popup, kOptDone));
    FireCtrlEvent(popup, kOptDone, kEventCommit);
}

INSTANTIATE_TEST_SUITE_P(Screens, ViewerScreenFit, testing::ValuesIn(qeltest::kSmallScreens),
                         qeltest::SmallScreenName);

}  // namespace
