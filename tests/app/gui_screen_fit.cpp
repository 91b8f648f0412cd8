// Every window and dialog of qelcenter on the common small screens: the main window and each
// dialog opened once with the work area of a 1366 x 768 and of a 1024 x 768 screen less a
// 40-pixel panel; each lies inside the work area with every button reachable. On the same
// screens the texts of the main pages, the parameter chooser and the full profile editor show
// whole.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/generic/stattextg.h>
#include <wx/wizard.h>

#include "app/bar_kym.h"
#include "app/base_panel.h"
#include "app/other_panel.h"
#include "app/level_cfg_dialog.h"
#include "app/sel_view_reg_dialog.h"
#include "config/clock_set_dlg.h"
#include "config/easy_prof_frame.h"
#include "config/mod_rep_frame.h"
#include "config/profile_frame.h"
#include "config/qel_cfg_dialog.h"
#include "config/sel_reg_dialog.h"
#include "config/settings_frame_pg.h"
#include "config/value_dialogs.h"
#include "device/device_profile.h"
#include "device/ui/conn_frame_pg.h"
#include "device/ui/password_dlg.h"
#include "device/ui/work_area.h"
#include "export/ui/export_choice_dlgs.h"
#include "export/ui/export_frames.h"
#include "report/report_settings.h"
#include "report/ui/prompt_report_messages.h"
#include "report/ui/normative_dialogs.h"
#include "report/ui/report_cfg_dialog.h"
#include "report/ui/report_pictures.h"
#include "report/ui/rep_wizard.h"
#include "support/frame_fixture.h"
#include "support/layout_check.h"
#include "support/screenshot.h"
#include "tests/report/wizard_driver.h"

namespace {

// Each of the three tests runs once per screen. The set-up fixes the work area before the base
// fixture makes the connected frame, and the tests then open windows from that frame and measure
// them against m_area. Check drives one window through show, measure, picture and destroy, while
// windows that need a closer look while alive are handled in the tests themselves.
class ScreenFit : public ConnectedFrameFixture,
                  public testing::WithParamInterface<qeltest::SmallScreen> {
  protected:
    void SetUp() override {
        // The area is in force before the base set-up runs, so windows made there already meet the
        // small screen and are not squeezed into it later.
        m_area = GetParam().WorkArea();
        SetWorkArea(m_area);
        KeepWindowsInWorkArea();
        ConnectedFrameFixture::SetUp();
    }
    void TearDown() override {
        ConnectedFrameFixture::TearDown();
        // The work area is set through a free function and so outlives the fixture. The empty
        // rectangle replaces the small screen only after the base has closed its windows, and a
        // later test does not inherit it.
        SetWorkArea(wxRect());
    }

    // Shows the window, checks it and takes its picture; the window is then destroyed.
    void Check(wxTopLevelWindow* w, const char* name) {
        // Every failure below carries this name; without it the many windows sharing this helper
        // could not be told apart.
        SCOPED_TRACE(name);
        w->Show();
        // Layout and painting need a running event loop, so events are pumped before positions are
        // read and the picture is taken.
        qeltest::PumpFor(std::chrono::milliseconds(150));
        qeltest::ExpectOnScreen(w, m_area);
        qeltest::Screenshot(wxString::Format("fit_%s_%s", GetParam().name, name), w);
        // Destroy on a top-level window only queues the deletion, and the pump after it lets the
        // deletion happen before the next window opens. The window must therefore come from new,
        // and the caller must not use the pointer afterwards.
        w->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(20));
    }
    // A top-level window is placed in screen coordinates, so the position is asked for in those.
    // With PageSize it makes a frame cover the notebook of the main window.
    wxPoint PagePos() { return frame()->m_notebook->GetScreenPosition(); }
    wxSize PageSize() { return frame()->m_notebook->GetSize(); }

    wxRect m_area;
};

TEST_P(ScreenFit, MainWindowAndEveryDialog) {
    {
        SCOPED_TRACE("main window");
        qeltest::PumpFor(std::chrono::milliseconds(150));
        // A notebook shows one page at a time, so each page is selected and given time to lay out
        // before the frame is measured again.
        for (size_t page = 0; page < frame()->m_notebook->GetPageCount(); ++page) {
            frame()->m_notebook->SetSelection(page);
            qeltest::PumpFor(std::chrono::milliseconds(50));
            qeltest::ExpectOnScreen(frame(), m_area, true);
        }
        // Back to the first page, so the picture and the dialogs that follow start from the same
        // state.
        frame()->m_notebook->SetSelection(0);
        qeltest::Screenshot(wxString::Format("fit_%s_main_frame", GetParam().name), frame());
    }
    // The dialogs get pointers to locals such as this one. The locals live to the end of the test,
    // and Check has destroyed the dialog by then.
    DeviceRecord record;
    // A width of -1 leaves the width to the window, while the height follows the notebook: with
    // pages 600 high the size passed is (-1, 600).
    Check(new ConnFramePg(frame(), wxID_ANY, frame()->m_devListPath, &record, wxS("Выбор прибора"),
                          PagePos(), wxSize(-1, PageSize().y)),
          "conn_frame_pg");
    Check(new LevelCfgDialog(frame(), &link(), wxID_ANY, wxS("Уровни")), "level_cfg_dialog");
    Check(new SelViewRegDialog(frame(), &link(), 1, wxS("table_set.xml"), -1,
                               wxS("Выбор показателей для мониторинга")),
          "sel_view_reg_dialog");
    SettingsBlock settings{};
    link().GetSettings(&settings);
    Check(new SettingsFramePg(frame(), wxID_ANY, &settings, wxS("Настройки QEL-500"), PagePos(),
                              wxSize(-1, PageSize().y)),
          "settings_frame_pg");
    DeviceProfile full;
    link().InitProfile(&full);
    // An assertion rather than an expectation, because the profile read here fills the full editor
    // and is also the source of the report profile further down.
    ASSERT_EQ(link().ReadProfile(&full), 0);
    {
        auto* d =
            new ProfileFrame(frame(), -1, &full, wxS("Настройки QEL-500"), PagePos(), PageSize());
        // The values are put into the fields by hand before the window is shown, so the layout is
        // measured with real contents.
        d->TransferDataToWindow();
        Check(d, "profile_frame");
    }
    DeviceProfile simple;
    frame()->BuildSimpleProfile(&simple);
    {
        auto* d = new EasyProfFrame(frame(), wxID_ANY, &simple, wxS("Настройки QEL-500"), PagePos(),
                                    PageSize());
        d->TransferDataToWindow();
        Check(d, "easy_prof_frame");
    }
    DeviceProfile report;
    // Built from the full profile, so this has to stay after the successful ReadProfile.
    frame()->BuildReportProfile(&report, wxDateTime::Now(), 7, false, full);
    {
        auto* d = new ModRepFrame(frame(), wxID_ANY, &report, wxS("Настройки QEL-500"), PagePos(),
                                  PageSize());
        d->TransferDataToWindow();
        Check(d, "mod_rep_frame");
    }
    int mode = 1;
    Check(new QelCfgDialog(frame(), &mode, wxID_ANY, wxS("Выбор режима")), "qel_cfg_dialog");
    wxDateTime now = wxDateTime::Now();
    Check(new ClockSetDlg(frame(), wxID_ANY, &now, wxS("Установка часов QEL-500")),
          "clock_set_dlg");
    int reg = 1000;
    Check(new SelRegDialog(frame(), &reg, wxID_ANY, wxS(" Параметр для сравнения ")),
          "sel_reg_dialog");
    uint32_t raw = 230;
    Check(new wxEnterNumberDlg(frame(), wxS(" Редактор "), &raw, 4), "enter_number_dlg");
    double value = 0.5;
    Check(new wxEnterFloatNumberDlg(frame(), wxS(" Редактор "), &value, 4, 4), "enter_float_dlg");
    Check(new wxEnterDateTimeDlg(frame(), wxS(" Редактор "), &now), "enter_datetime_dlg");
    Check(new PasswordDlg(frame(), wxString(), wxS("Запись профиля в прибор")), "password_dlg");

    // Only the path is made here; no database is written to it before the two export frames open.
    const wxString db = wxString::FromUTF8(m_home.file("none.db"));
    // One array serves the five export windows. It is passed as a pointer to its first element, so
    // the windows share the same jobs.
    ExportSettings jobs[kExportLogs];
    Check(new ExportFrame(frame(), wxID_ANY, db, jobs, wxS("Настройки экспорта"), PagePos(),
                          PageSize()),
          "export_frame");
    Check(new DBExpFrame(frame(), wxID_ANY, db, jobs, wxS("Настройки экспорта"), PagePos(),
                         PageSize()),
          "db_exp_frame");
    Check(new ExportTagsDlg(frame(), wxID_ANY, jobs, wxS("Выбор параметров")), "export_tags");
    Check(new DBExpTagsDlg(frame(), wxID_ANY, jobs, wxS("Выбор параметров")), "db_exp_tags");
    Check(new ExportRangeDlg(frame(), wxID_ANY, jobs, wxS("Период")), "export_range");

    ReportCfg cfg;
    Check(new ReportCfgDialog(frame(), &cfg, wxID_ANY, wxS("Настройка прибора на отчет")),
          "report_cfg_dialog");
    std::vector<int32_t> corrections(16, 0);
    Check(new wxOffsetDlg(frame(), &corrections), "offset_dlg");
    std::vector<double> norms(12, 0.0);
    Check(new wxMinMaxDlg(frame(), &norms), "min_max_dlg");
    std::vector<wxDateTime> times(8, wxDateTime::Now());
    Check(new wxMaxInterDlg(frame(), &times), "max_inter_dlg");

    // The wizard as its command runs it, each page in turn.
    ReportSettings rs;
    // On the stack and not passed to Check, because RunWizard is modal and returns only when the
    // wizard has closed.
    REP_ExpWizard wizard(frame(), &link(), &rs, 6598,
                         wxS("Мастер построения отчета по ГОСТ 32144-2013"),
                         wxBitmap(rep_wizard_xpm), PagePos(), PageSize(), wxDEFAULT_DIALOG_STYLE);
    int pages = 0;
    // Ten steps in all: for each of the five pages an empty one, then one that checks the page and
    // moves on.
    std::vector<std::function<void()>> steps;
    for (int i = 0; i < 5; ++i) {
        steps.push_back([] {});  // a few empty steps for the page to draw itself
        // The page number is captured by value because the loop is over when the step runs. The
        // rest is captured by reference and stays alive until RunWizard returns.
        steps.push_back([&, i] {
            SCOPED_TRACE(i);
            ++pages;
            qeltest::ExpectOnScreen(&wizard, m_area);
            qeltest::Screenshot(wxString::Format("fit_%s_rep_wizard_%d", GetParam().name, i + 1),
                                &wizard, false);
            // Pages 0 to 3 go forward and page 4 cancels. Without that last press the modal loop
            // would not end and the test would hang.
            qeltest::Press(&wizard, i < 4 ? wxID_FORWARD : wxID_CANCEL);
        });
    }
    // Prepared before RunWizard, since that call blocks in its own event loop and the steps have
    // to run from inside it.
    auto script = qeltest::Script(steps);
    wizard.RunWizard(wizard.m_firstPage);
    // A wizard that closed early would leave steps unrun and their checks silently skipped; the
    // count shows that all five took place.
    EXPECT_EQ(pages, 5);
}

// The first two pages of the main window: every label's text inside its cell and in view
// without scrolling, and so each chart's title, inside the strip at the chart's left.
TEST_P(ScreenFit, MainPagesShowEveryLabelWhole) {
    qeltest::PumpFor(std::chrono::milliseconds(150));
    BasePanel* base = frame()->m_basePanel;
    for (int r = 0; r < BasePanel::kRowCount; ++r)
        for (wxGenericStaticText* cell : base->Row(r)) {
            SCOPED_TRACE(cell->GetLabel());
            // Two separate conditions: the text may fit its cell while the cell itself lies
            // outside the visible part of the page. The second rectangle starts at (0, 0) because
            // it is in the cell's own coordinates.
            qeltest::ExpectTextInside(cell, cell->GetLabel());
            qeltest::ExpectInView(base, cell, wxRect(cell->GetClientSize()), cell->GetLabel());
        }
    for (wxBARkym* bar : {base->AngleBar(), base->DeviationBar(), base->CurrentBar()}) {
        SCOPED_TRACE(bar->GetLabel());
        const wxSize size = bar->GetClientSize();
        const wxRect title = bar->TitleRect(size);
        const wxSize text = bar->GetTextExtent(bar->GetLabel());
        // The title stands upright, so width and height change places: a text 120 wide and 16 high
        // needs a rectangle 16 wide and 120 high.
        EXPECT_EQ(title.GetSize(), wxSize(text.y, text.x));
        // On failure the message gives the vertical extent. GetBottom is the last row inside, so a
        // title at 10 with height 120 reads "10 to 129".
        EXPECT_TRUE(bar->TitleStrip(size).Contains(title))
            << title.y << " to " << title.GetBottom() << " in a strip to " << size.y;
        qeltest::ExpectInView(base, bar, title, bar->GetLabel());
    }
    OtherPanel* other = frame()->m_otherPanel;
    // The second page has to be the shown one, with events pumped, before its cells have positions
    // worth measuring.
    frame()->m_notebook->SetSelection(1);
    qeltest::PumpFor(std::chrono::milliseconds(50));
    for (int r = 0; r < OtherPanel::kRowCount; ++r)
        for (wxStaticText* cell : other->Row(r)) {
            SCOPED_TRACE(cell->GetLabel());
            qeltest::ExpectTextInside(cell, cell->GetLabel());
            qeltest::ExpectInView(other, cell, wxRect(cell->GetClientSize()), cell->GetLabel());
        }
    qeltest::Screenshot(wxString::Format("fit_%s_other_panel", GetParam().name), frame());
    frame()->m_notebook->SetSelection(0);
}

// The parameter chooser: every row whole in its list. The full profile editor over the page
// area: on the sizes and the detector pages every control reachable, every label and group
// title whole, and every item of every choice whole in its field.
TEST_P(ScreenFit, ChooserAndProfileEditorShowEveryRowWhole) {
    {
        SCOPED_TRACE("chooser");
        // Check would destroy the dialog before its list could be examined, so the steps are
        // written out here.
        auto* d = new SelViewRegDialog(frame(), &link(), 1, wxS("table_set.xml"), -1,
                                       wxS("Выбор показателей для мониторинга"));
        d->Show();
        qeltest::PumpFor(std::chrono::milliseconds(150));
        qeltest::ExpectOnScreen(d, m_area);
        qeltest::ExpectCheckListRowsWhole(d->GetList());
        // The deletion is only queued; it takes place when the event loop is next pumped, in the
        // page loop below.
        d->Destroy();
    }
    DeviceProfile full;
    link().InitProfile(&full);
    ASSERT_EQ(link().ReadProfile(&full), 0);
    auto* d = new ProfileFrame(frame(), -1, &full, wxS("Настройки QEL-500"), PagePos(), PageSize());
    d->Show();
    d->TransferDataToWindow();
    // The casts give both items one type, which the braced list needs. Page 1 is not visited.
    for (size_t page : {size_t(0), size_t(2)}) {
        SCOPED_TRACE(page);
        d->m_notebook->SetSelection(page);
        qeltest::PumpFor(std::chrono::milliseconds(150));
        qeltest::ExpectOnScreen(d, m_area, true);
        wxWindow* p = d->m_notebook->GetPage(page);
        qeltest::ExpectTextsWhole(p);
        qeltest::ExpectBoxTitlesWhole(p);
        // Each entry pairs a control with a rectangle; only the control is used here, to pick out
        // the choices.
        std::vector<std::pair<wxWindow*, wxRect>> leaves;
        qeltest::LeafControls(p, p, &leaves);
        int choices = 0;
        for (const auto& leaf : leaves)
            if (auto* c = dynamic_cast<wxChoice*>(leaf.first)) {
                ++choices;
                qeltest::ExpectChoiceItemsWhole(c);
            }
        // Guards against an empty pass: if no choice were found on the page, the loop above would
        // check nothing and still succeed.
        EXPECT_GT(choices, 0);
        qeltest::Screenshot(wxString::Format("fit_%s_profile_frame_%zu", GetParam().name, page), d);
    }
    d->Destroy();
}

// A screen added to kSmallScreens gets all three tests without further change, and its name
// becomes part of the test name.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenFit, testing::ValuesIn(qeltest::kSmallScreens),
                         qeltest::SmallScreenName);

}  // namespace
