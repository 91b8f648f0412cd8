// Layout of the clock dialog, the password entry and the formatting progress dialog: every
// control inside its window and no two overlapping; with QEL_SCREENSHOT_DIR set, each is also
// saved as a picture for a person to look at.
#include <gtest/gtest.h>

#include <wx/progdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdlib>

#include "config/clock_set_dlg.h"
#include "config/easy_prof_frame.h"
#include "config/mod_rep_frame.h"
#include "config/sel_reg_dialog.h"
#include "config/value_dialogs.h"
#include <wx/notebook.h>
#include "config/profile_writer.h"
#include "device/device_profile.h"
#include "device/ui/password_dlg.h"
#include "support/frame_fixture.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

namespace {

using qeltest::ExpectTidy;

class Screens : public ConnectedFrameFixture {
  protected:
    // The long format time is what FormattingProgressDialog relies on: its timer fires at 800 ms,
    // which has to fall while the write is still formatting.
    void ConfigureSim(qelsim::Options& o) override {
        o.sdMode = 0;
        o.faults.push_back("format:ms=2500");
    }
};

TEST_F(Screens, ClockDialogAtItsDefaultSize) {
    wxDateTime value = wxDateTime::Now();
    auto* d = new ClockSetDlg(frame(), wxID_ANY, &value, wxS("Установка часов QEL-500"));
    d->Show();
    d->TransferDataToWindow();
    // Runs the event loop briefly so that pending size and paint events are handled before the
    // layout is measured and the picture taken.
    qeltest::PumpFor(std::chrono::milliseconds(200));
    ExpectTidy(d);
    qeltest::Screenshot("clock_set_dlg");
    d->Destroy();
}

TEST_F(Screens, PasswordEntry) {
    auto* d = new PasswordDlg(frame(), wxString(), wxS("Запись профиля в прибор"));
    d->Show();
    // ChangeValue sets the text without emitting a text event, so no handler of the entry runs as
    // it would after SetValue.
    d->GetEntry()->ChangeValue("1234");
    qeltest::PumpFor(std::chrono::milliseconds(200));
    ExpectTidy(d);
    qeltest::Screenshot("password_dlg");
    d->Destroy();
}

// The toolkit's progress dialog while the simulator formats, through to the end.
TEST_F(Screens, FormattingProgressDialog) {
    DeviceProfile p;
    DeviceProfile base;
    link().InitProfile(&base);
    frame()->BuildReportProfile(&p, wxDateTime::Now(), 1, false, base);
    bool checked = false;
    // The progress dialog is created inside WriteProfileToDevice and the test gets no pointer to
    // it, so it is searched for among the top-level windows. A hidden one is skipped and leaves
    // checked false.
    auto look = [&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxGenericProgressDialog*>(w)) {
                if (!d->IsShown()) continue;
                checked = true;
                EXPECT_EQ(d->GetTitle(), wxS("Прогресс..."));
                EXPECT_EQ(d->GetMessage(), wxS("Идет форматирование памяти прибора"));
                EXPECT_EQ(d->GetRange(), 65535);
                ExpectTidy(d);
                qeltest::Screenshot("format_progress");
            }
    };
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!checked) look();
    });
    // Started before the write because WriteProfileToDevice returns only when the write is over:
    // the check has to run from events handled during that call. The timer fires once, so if no
    // progress dialog is shown at 800 ms there is no second look and EXPECT_TRUE(checked) fails.
    timer.Start(800, wxTIMER_ONE_SHOT);
    EXPECT_EQ(frame()->WriteProfileToDevice(&p, 0), 0u);
    EXPECT_TRUE(checked);
    EXPECT_EQ(m_prompt.Last().text, wxS("Форматирование завершено успешно."));
}

// The two profile editors over the main window's page area, as their commands open them.
TEST_F(Screens, ProfileEditorsOverThePageArea) {
    // The resize and the event loop run come before pos and size are read, since both editors are
    // placed by the notebook's geometry at that moment. The position is taken in screen
    // coordinates, as top-level windows need.
    frame()->SetSize(1024, 768);
    qeltest::PumpFor(std::chrono::milliseconds(200));
    const wxPoint pos = frame()->m_notebook->GetScreenPosition();
    const wxSize size = frame()->m_notebook->GetSize();
    DeviceProfile p;
    frame()->BuildSimpleProfile(&p);
    p.logs[0].reg[0] = 1000;
    {
        // The editor lives on the stack in its own block, so it is destroyed before the next one
        // opens and cannot show up in that one's picture. The profile it points to is declared
        // outside and outlives it.
        EasyProfFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"), pos, size);
        d.TransferDataToWindow();
        d.Show();
        qeltest::PumpFor(std::chrono::milliseconds(200));
        ExpectTidy(&d);
        qeltest::Screenshot("easy_prof_frame");
    }
    DeviceProfile base, r;
    link().InitProfile(&base);
    frame()->BuildReportProfile(&r, wxDateTime::Now(), 7, false, base);
    {
        ModRepFrame d(frame(), wxID_ANY, &r, wxS("Настройки QEL-500"), pos, size);
        d.TransferDataToWindow();
        d.Show();
        qeltest::PumpFor(std::chrono::milliseconds(200));
        ExpectTidy(&d);
        qeltest::Screenshot("mod_rep_frame");
    }
}

TEST_F(Screens, ChooserAndValueDialogsAtTheirDefaultSizes) {
    int reg = 1000;
    {
        SelRegDialog d(frame(), &reg, wxID_ANY, wxS(" Параметр для сравнения "));
        d.Show();
        ExpectTidy(&d);
        qeltest::Screenshot("sel_reg_dialog");
    }
    // Each edited value is declared before the block of its dialog, so the pointer handed over
    // stays valid until the dialog is destroyed.
    uint32_t raw = 230;
    {
        wxEnterNumberDlg d(frame(), wxS(" Редактор "), &raw, 4);
        d.Show();
        ExpectTidy(&d);
        qeltest::Screenshot("enter_number_dlg");
    }
    double v = 0.23;
    {
        wxEnterFloatNumberDlg d(frame(), wxS(" Редактор "), &v, 4, 4);
        d.Show();
        ExpectTidy(&d);
        qeltest::Screenshot("enter_float_dlg");
    }
    wxDateTime t = wxDateTime::Now();
    {
        wxEnterDateTimeDlg d(frame(), wxS(" Редактор "), &t);
        d.Show();
        ExpectTidy(&d);
        qeltest::Screenshot("enter_datetime_dlg");
    }
}

}  // namespace
