// Escape leaves every dialog of qelcenter as its close box does: each opened for real over the
// connected main window, one real Escape key through the display server; nothing written and
// nothing else opened. A dialog class the sources gain joins the table, or the table fails. The
// same table runs again on a desktop with a window manager, where the toolkit says nothing.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/bitmap.h>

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
#include "device/ui/progress_dlg.h"
#include "export/ui/export_choice_dlgs.h"
#include "export/ui/export_frames.h"
#include "export/ui/xlsx_exp_dlg.h"
#include "report/report_settings.h"
#include "report/ui/normative_dialogs.h"
#include "report/ui/report_cfg_dialog.h"
#include "report/ui/report_pictures.h"
#include "report/ui/rep_wizard.h"
#include "support/desktop_display.h"
#include "support/dialog_sources.h"
#include "support/file_faults.h"
#include "support/frame_fixture.h"
#include "support/real_escape.h"
#include "tests/export/export_fixtures.h"

namespace {

// ShowModal's result when the dialog never ended by the key (the test ended it).
constexpr int kLost = -7;

// Shows the dialog (ShowModal unless given another way), presses Escape in it, and gives
// the modal result.
using Opener = std::function<void(wxDialog*, const std::function<int()>&)>;

// Each open builds its dialog as a local object and hands it to the Opener, which returns only
// after the modal loop has ended. What the dialog points at is declared before it or outside the
// lambda, so it outlives the dialog. A row gives code and asks only where its dialog ends
// otherwise than with wxID_CANCEL and no question.
struct DialogCase {
    const char* name;  // its class
    std::function<void(const Opener&)> open;
    int code = wxID_CANCEL;  // its close box's result
    // The questions its close box asks (each answered yes); none for most.
    std::vector<wxString> asks = {};
};

class EscapeDialogs : public ConnectedFrameFixture {
  protected:
    // In screen coordinates, as a top-level window is placed. The rows that pass this and PageSize
    // lay their dialog over the notebook's area.
    wxPoint PagePos() { return frame()->m_notebook->GetScreenPosition(); }
    wxSize PageSize() { return frame()->m_notebook->GetSize(); }
    qeltest::TempDir m_work;  // databases and read-outs beside the home
};

// The classes of the sources no dialog is made of by itself.
const std::set<std::string> kBases = {"WorkerDialog", "ExportTagsBase"};

}  // namespace

TEST_F(EscapeDialogs, EveryDialogIsLeftWithEscapeAsWithItsCloseBox) {
    // Both databases are made before the loop takes its first snapshot of the work folder, so they
    // belong to the expected contents and not to what a dialog wrote.
    const std::string logDb = m_work.file("dev.db"), regDb = m_work.file("reg.db");
    ASSERT_TRUE(qeltest::MakeLogDb(logDb));
    ASSERT_TRUE(qeltest::MakeRegDb(regDb));
    {
        // One log with a record, for the export that runs.
        qeltest::FixtureDb f(logDb);
        ASSERT_TRUE(f.LogRow(0, 1, "U", "2024-05-01 00:00:00", 1, {"1", "2"}));
    }
    DeviceProfile full;
    link().InitProfile(&full);
    // The profile is read from the device once. ProfileFrame works on a copy of it and ModRepFrame
    // has its own profile built from it, so this read has to succeed before any row runs.
    ASSERT_EQ(link().ReadProfile(&full), 0);
    DeviceRecord record;
    SettingsBlock settings{};
    link().GetSettings(&settings);
    // The same array goes to ExportFrame, ExportTagsDlg and ExportRangeDlg, so a change one of
    // them made would be seen by the rows after it.
    ExportSettings jobs[kExportLogs];
    for (ExportSettings& j : jobs) j.dbPath = wxString::FromUTF8(logDb);
    ExportSettings regJob;
    regJob.dbPath = wxString::FromUTF8(regDb);

    // The lambdas capture the locals above by reference and run only in the loop at the end of
    // this test, while those locals still live. Moving the table out of the test would leave them
    // dangling.
    const std::vector<DialogCase> cases = {
        {"ConnFramePg",
         [&](const Opener& open) {
             // A width of -1 is the toolkit's default coordinate, so only the height is taken from
             // the page.
             ConnFramePg d(frame(), wxID_ANY, frame()->m_devListPath, &record, wxS("Выбор прибора"),
                           PagePos(), wxSize(-1, PageSize().y));
             // The empty function tells the opener to use the dialog's own ShowModal. Only the
             // wizard row passes another way to show itself.
             open(&d, {});
         }},
        {"LevelCfgDialog",
         [&](const Opener& open) {
             LevelCfgDialog d(frame(), &link(), wxID_ANY, wxS("Выбор порогов подсветки значений"));
             open(&d, {});
         }},
        {"SelViewRegDialog",
         [&](const Opener& open) {
             SelViewRegDialog d(frame(), &link(), 1, wxS("table_set.xml"), -1,
                                wxS("Выбор показателей для мониторинга"));
             open(&d, {});
         }},
        {"SettingsFramePg",
         [&](const Opener& open) {
             SettingsFramePg d(frame(), wxID_ANY, &settings, wxS("Настройки QEL-500"), PagePos(),
                               wxSize(-1, PageSize().y));
             open(&d, {});
         }},
        {"ProfileFrame",
         [&](const Opener& open) {
             // A copy, because the dialog gets a pointer it may write through and the ModRepFrame
             // row still needs full as it was read.
             DeviceProfile p = full;
             ProfileFrame d(frame(), -1, &p, wxS("Настройки QEL-500"), PagePos(), PageSize());
             d.TransferDataToWindow();
             open(&d, {});
         }},
        {"EasyProfFrame",
         [&](const Opener& open) {
             DeviceProfile p;
             frame()->BuildSimpleProfile(&p);
             EasyProfFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"), PagePos(),
                             PageSize());
             d.TransferDataToWindow();
             open(&d, {});
         }},
        {"ModRepFrame",
         [&](const Opener& open) {
             DeviceProfile p;
             // This row needs the full profile that was read from the device, unlike the
             // EasyProfFrame row, which starts from an empty one.
             frame()->BuildReportProfile(&p, wxDateTime::Now(), 7, false, full);
             ModRepFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"), PagePos(), PageSize());
             d.TransferDataToWindow();
             open(&d, {});
         }},
        {"QelCfgDialog",
         [&](const Opener& open) {
             int mode = 0;
             QelCfgDialog d(frame(), &mode, wxID_ANY, wxS("Выбор режима"));
             open(&d, {});
         }},
        {"ClockSetDlg",
         [&](const Opener& open) {
             wxDateTime now = wxDateTime::Now();
             ClockSetDlg d(frame(), wxID_ANY, &now, wxS("Установка часов QEL-500"));
             open(&d, {});
         }},
        {"SelRegDialog",
         [&](const Opener& open) {
             int reg = 1000;
             SelRegDialog d(frame(), &reg, wxID_ANY, wxS(" Параметр для сравнения "));
             open(&d, {});
         }},
        {"wxEnterNumberDlg",
         [&](const Opener& open) {
             uint32_t raw = 230;
             wxEnterNumberDlg d(frame(), wxS(" Редактор "), &raw, 4);
             open(&d, {});
         }},
        {"wxEnterFloatNumberDlg",
         [&](const Opener& open) {
             double value = 0.5;
             wxEnterFloatNumberDlg d(frame(), wxS(" Редактор "), &value, 4, 4);
             open(&d, {});
         }},
        {"wxEnterDateTimeDlg",
         [&](const Opener& open) {
             wxDateTime now = wxDateTime::Now();
             wxEnterDateTimeDlg d(frame(), wxS(" Редактор "), &now);
             open(&d, {});
         }},
        {"PasswordDlg",
         [&](const Opener& open) {
             PasswordDlg d(frame(), wxString(), wxS("Запись профиля в прибор"));
             open(&d, {});
         }},
        {"ProgressDlg",
         [&](const Opener& open) {
             // A device that stops answering keeps the read-out going until it is closed.
             ASSERT_TRUE(sim().AddFault("udp-stop"));
             // The fault is in place before the dialog exists, so the read-out has no chance to
             // finish ahead of the key. Should adding the fault fail, the ASSERT leaves only this
             // lambda: no dialog is opened, code stays at kLost and the checks in the loop fail
             // for this row.
             ProgressDlg d(frame(), &link(), wxString::FromUTF8(m_work.file("dump.bin")), false);
             open(&d, {});
             // All rows share one simulator, so the fault must not outlast this one.
             sim().ClearFaults();
         },
         wxID_OK,
         {wxS("Прервать процесс?")}},
        {"ExportFrame",
         [&](const Opener& open) {
             ExportFrame d(frame(), wxID_ANY, wxString::FromUTF8(logDb), jobs,
                           wxS("Настройки экспорта"), PagePos(), PageSize());
             open(&d, {});
         }},
        {"DBExpFrame",
         [&](const Opener& open) {
             DBExpFrame d(frame(), wxID_ANY, wxString::FromUTF8(regDb), &regJob,
                          wxS("Настройки экспорта"), PagePos(), PageSize());
             open(&d, {});
         }},
        {"ExportTagsDlg",
         [&](const Opener& open) {
             ExportTagsDlg d(frame(), wxID_ANY, jobs, wxS("Список параметров для экспорта"));
             open(&d, {});
         }},
        {"DBExpTagsDlg",
         [&](const Opener& open) {
             DBExpTagsDlg d(frame(), wxID_ANY, &regJob, wxS("Список параметров для экспорта"));
             open(&d, {});
         }},
        {"ExportRangeDlg",
         [&](const Opener& open) {
             ExportRangeDlg d(frame(), wxID_ANY, jobs, wxS("Интервал времени для экспорта"));
             open(&d, {});
         }},
        {"XLSXExpDlg",
         [&](const Opener& open) {
             // Its list file refused: the dialog stays after the run until the user closes it.
             ExportSettings run[kExportLogs];
             // The range holds the one record written above: 2024-05-01 lies between 2024-01-01
             // and 2024-12-31. An empty range would give the export nothing to do.
             for (ExportSettings& j : run) {
                 j.dbPath = wxString::FromUTF8(logDb);
                 j.xlsxName = wxS("p_");
                 j.recordLimit = 1000;
                 j.exportFrom = qeltest::At("2024-01-01 00:00:00");
                 j.exportTo = qeltest::At("2024-12-31 00:00:00");
             }
             // Only the first job takes part. Its lists run in parallel, one entry for each tag: U
             // is selected, with type 1 and size 2. An entry added to one list needs its partner
             // in the others.
             run[0].include = true;
             run[0].recordCount = 1;
             run[0].tags = {wxS("U")};
             run[0].selected = {1};
             run[0].types = {1};
             run[0].sizes = {2};
             // Armed only after the settings are filled and right before the dialog is made, so
             // that the refused open is one of the dialog's own.
             FailFileOp(FileOp::Open, 1);
             XLSXExpDlg d(frame(), 1, run);
             open(&d, {});
             // Cleared before the lambda returns, so the fault cannot reach the folder comparison
             // or the rows that follow.
             ClearFileFaults();
         },
         wxID_OK,
         {wxS("Прервать процесс?")}},
        {"ReportCfgDialog",
         [&](const Opener& open) {
             ReportCfg cfg;
             cfg.start = wxDateTime::Now() + wxDateSpan::Day();
             cfg.days = 7;
             ReportCfgDialog d(frame(), &cfg, wxID_ANY, wxS("Настройка прибора на отчет"));
             open(&d, {});
         }},
        {"wxOffsetDlg",
         [&](const Opener& open) {
             std::vector<int32_t> v(16, 0);
             wxOffsetDlg d(frame(), &v);
             open(&d, {});
         }},
        {"wxMinMaxDlg",
         [&](const Opener& open) {
             std::vector<double> v(12, 0.0);
             wxMinMaxDlg d(frame(), &v);
             open(&d, {});
         }},
        {"wxMaxInterDlg",
         [&](const Opener& open) {
             std::vector<wxDateTime> v(8, wxDateTime::Now());
             wxMaxInterDlg d(frame(), &v);
             open(&d, {});
         }},
        {"REP_ExpWizard",
         [&](const Opener& open) {
             ReportSettings rs;
             REP_ExpWizard d(
                 frame(), &link(), &rs, 6598, wxS("Мастер построения отчета по ГОСТ 32144-2013"),
                 wxBitmap(rep_wizard_xpm), PagePos(), PageSize(), wxDEFAULT_DIALOG_STYLE);
             // A wizard is started with its first page through RunWizard, which gives true when
             // finished and false when cancelled. Turning that into wxID_OK or wxID_CANCEL lets
             // this row be compared like the others: Escape gives false, hence wxID_CANCEL, the
             // default code.
             open(&d, [&] { return d.RunWizard(d.m_firstPage) ? wxID_OK : wxID_CANCEL; });
         }},
    };

    // The table and the sources name the same dialogs.
    const std::set<std::string> found = qeltest::DialogClassesIn(
        {"app", "config", "report", "report/ui", "export", "export/ui", "device/ui"});
    // The comparison goes both ways, and with EXPECT, so one run lists all the differences and the
    // rows are still tried afterwards.
    std::set<std::string> inTable;
    for (const DialogCase& c : cases) {
        inTable.insert(c.name);
        // Catches a row whose class was renamed or removed, or lies in a folder that is not
        // searched.
        EXPECT_TRUE(found.count(c.name)) << c.name << " not found in the sources";
    }
    for (const std::string& name : found)
        if (!kBases.count(name)) {
            // Catches a dialog class without a row. Only the names in kBases are let off, so a new
            // base class that is never shown by itself has to be added there.
            EXPECT_TRUE(inTable.count(name)) << name << " not in the table";
        }

    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, so a file that one dialog leaves behind fails that row alone
        // and not all the later ones.
        const auto homeBefore = qeltest::FolderFiles(m_home.path());
        const auto workBefore = qeltest::FolderFiles(m_work.path());
        // The prompt is shared by all rows and its list of calls keeps growing. The count marks
        // where this row's questions begin.
        const size_t asked = m_prompt.Count();
        // The question comes while the modal loop is running, when the test can no longer step in,
        // so its answer has to be planned beforehand.
        for (size_t i = 0; i < c.asks.size(); ++i) m_prompt.PlanMessage(wxYES);
        // Neither wxID_CANCEL nor wxID_OK equals kLost, so a row that never gets as far as showing
        // its dialog cannot pass by chance.
        int code = kLost;
        qeltest::EscapeResult r;
        // Control goes inwards and back: the row builds its dialog and calls this function,
        // EscapeOutOfModal runs the inner lambda that enters the modal loop, and the loop's result
        // lands in code. The dialog is destroyed when the row returns, before the checks below.
        c.open([&](wxDialog* d, const std::function<int()>& show) {
            r = qeltest::EscapeOutOfModal(
                d, [&] { code = show ? show() : d->ShowModal(); }, kLost);
        });
        EXPECT_TRUE(r.focused);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(c.code, code);
        std::vector<wxString> asks;
        // With one call made by earlier rows and two in all now, only the call at index 1 is
        // collected.
        for (size_t i = asked; i < m_prompt.Count(); ++i) asks.push_back(m_prompt.Calls()[i].text);
        // For most rows both lists are empty, so a question nobody expected fails here just as a
        // missing one does.
        EXPECT_EQ(c.asks, asks);
        EXPECT_TRUE(qeltest::FolderFiles(m_home.path()) == homeBefore);
        EXPECT_TRUE(qeltest::FolderFiles(m_work.path()) == workBefore);
        // A modal dialog disables the other windows while it is shown. A main window left disabled
        // would take no more input from the user.
        EXPECT_TRUE(frame()->IsEnabled());
        // The row's own dialog is gone by now, so any shown window other than the main one was
        // opened by it and left behind. Hidden windows are allowed.
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_FALSE(w != frame() && w->IsShown()) << w->GetLabel();
    }
}

// The same table on a desktop with a window manager: the dialogs open and close there without
// a word of the toolkit.
TEST(EscapeDialogsOnADesktop, TheTablePassesAndTheToolkitSaysNothing) {
    // The desktop run may execute this test as well. Without the skip it would start a further
    // desktop run from inside itself.
    if (qeltest::InDesktopRun()) GTEST_SKIP() << "the run on the desktop itself";
    // The test is picked by its name in a string, which the compiler does not check: renaming the
    // fixture or the test means changing it here too.
    qeltest::ExpectPassesQuietlyOnDesktop(
        "EscapeDialogs.EveryDialogIsLeftWithEscapeAsWithItsCloseBox", 90000);
}
