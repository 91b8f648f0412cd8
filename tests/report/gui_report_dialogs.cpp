// The normative-value dialogs and the report set-up dialog, built for real and driven through
// their transfers; modal runs are driven from inside their loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/uiaction.h>

#include "app/scripted_prompt.h"
#include "report/ui/normative_dialogs.h"
#include "report/ui/report_cfg_dialog.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"

namespace {

// Runs dlg modally with action done inside its loop; returns the modal result.
int RunModal(wxDialog& dlg, const std::function<void()>& action) {
    // CallAfter only queues the action; it runs once ShowModal has started its loop, so it has to
    // be queued first. The action must end the dialog, or ShowModal does not return.
    dlg.CallAfter([action] { action(); });
    return dlg.ShowModal();
}

// The date is the same for every value made here, so comparing two of them compares their clock
// times alone.
wxDateTime Jan2000(int h, int m, int s) { return wxDateTime(1, wxDateTime::Jan, 2000, h, m, s); }

class NormativeDialogs : public testing::Test {
  protected:
    // wxDateTime converts between local time and a stored instant, so a fixed zone keeps the hours
    // the same on every machine.
    qeltest::ScopedTz m_tz{"Europe/Moscow"};
};

TEST_F(NormativeDialogs, OpenWithTheDefaults) {
    std::vector<int32_t> corrections(16, 0);
    wxOffsetDlg offset(nullptr, &corrections);
    EXPECT_EQ(offset.GetTitle(), wxS("Коррекция нормативных значений (%)"));
    corrections[15] = 7;  // the transfer shows what the vector holds now
    offset.TransferDataToWindow();
    // Field 15 is left out: it alone was changed after the dialog was built, and it is checked on
    // its own below.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(offset.m_controls[i]->GetValue(), 0) << i;
    EXPECT_EQ(offset.m_controls[15]->GetValue(), 7);

    std::vector<double> norms(12, 10.0);
    wxMinMaxDlg minmax(nullptr, &norms);
    EXPECT_EQ(minmax.GetTitle(), wxS("Нормативные значения (%)"));
    minmax.TransferDataToWindow();
    for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(minmax.m_controls[i]->GetValue(), 10.0) << i;

    std::vector<wxDateTime> times(8, Jan2000(0, 0, 0));
    wxMaxInterDlg inter(nullptr, &times);
    EXPECT_EQ(inter.GetTitle(), wxS("Интервалы максимальной нагрузки"));
    inter.TransferDataToWindow();
    for (int i = 0; i < 8; ++i) {
        // The -1 start values make a GetTime that fills nothing visible: the sum would be -3661,
        // not 0.
        int h = -1, m = -1, s = -1;
        inter.m_controls[i]->GetTime(&h, &m, &s);
        EXPECT_EQ(h * 3600 + m * 60 + s, 0) << i;
    }
    // The one button applies and is the default.
    for (wxDialog* d : std::initializer_list<wxDialog*>{&offset, &minmax, &inter}) {
        auto* ok = dynamic_cast<wxButton*>(d->FindWindow(wxID_OK));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->GetLabel(), wxS("Применить"));
        EXPECT_EQ(d->GetDefaultItem(), ok);
        // There is no cancel button, yet Escape and the close box must still end these dialogs
        // with wxID_CANCEL, as EscapeAndCloseBoxTakeNothing checks.
        EXPECT_EQ(d->FindWindow(wxID_CANCEL), nullptr);
    }
}

TEST_F(NormativeDialogs, TypedValuesAreClampedAndTimesStoredOn2000) {
    std::vector<int32_t> corrections(16, 0);
    wxOffsetDlg offset(nullptr, &corrections);
    offset.TransferDataToWindow();
    // One value past each end and one inside: 6000 comes out as 5000, -6000 as -5000, and -17
    // unchanged.
    offset.m_controls[0]->SetValue("6000");
    offset.m_controls[1]->SetValue("-6000");
    offset.m_controls[2]->SetValue("-17");
    EXPECT_TRUE(offset.TransferDataFromWindow());
    EXPECT_EQ(corrections[0], 5000);
    EXPECT_EQ(corrections[1], -5000);
    EXPECT_EQ(corrections[2], -17);

    std::vector<double> norms(12, 10.0);
    wxMinMaxDlg minmax(nullptr, &norms);
    minmax.TransferDataToWindow();
    // 250 is above the upper end and is stored as 100; 7.5 is in range and must keep its fraction.
    minmax.m_controls[0]->SetValue("250");
    minmax.m_controls[11]->SetValue(7.5);
    EXPECT_TRUE(minmax.TransferDataFromWindow());
    EXPECT_DOUBLE_EQ(norms[0], 100.0);
    EXPECT_DOUBLE_EQ(norms[11], 7.5);

    std::vector<wxDateTime> times(8, Jan2000(0, 0, 0));
    times[6] = wxDateTime(17, wxDateTime::Jun, 2024, 12, 0, 0);  // a stored date is dropped too
    wxMaxInterDlg inter(nullptr, &times);
    inter.TransferDataToWindow();
    // Three cases in one transfer: field 1 is changed to 8:30, entry 6 keeps its 12:00 but moves
    // from 17 June 2024 to 1 January 2000, and entry 0 stays at midnight.
    inter.m_controls[1]->SetTime(8, 30, 0);
    EXPECT_TRUE(inter.TransferDataFromWindow());
    EXPECT_EQ(times[1], Jan2000(8, 30, 0));
    EXPECT_EQ(times[6], Jan2000(12, 0, 0));
    EXPECT_EQ(times[0], Jan2000(0, 0, 0));
}

// Each dialog × each way of ending it, after a value changed (typed with real keys where the
// field takes keys): Escape and the close box end it with wxID_CANCEL and the vector is as
// before; "Применить" takes the value.
TEST_F(NormativeDialogs, EscapeAndCloseBoxTakeNothing) {
    enum Way { kEscape, kCloseBox, kApply };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{kEscape, "Escape"}, {kCloseBox, "close box"}, {kApply, "Применить"}};
    // Types keys into a spin control as a user does: its text selected, then replaced.
    auto typeInto = [](wxWindow* spin, const char* keys, const std::function<bool()>& shown) {
        if (!qeltest::ClickInto(spin)) return false;
        // With the old text selected, the first key replaces it; otherwise "25" would be added to
        // the 0 already in the field.
        qeltest::SpinEntry(spin).SelectAll();
        wxUIActionSimulator().Text(keys);
        // Simulated keys arrive later as events, so the loop is pumped until the field shows them;
        // false means they did not show in time.
        return qeltest::PumpUntil(shown);
    };
    // Ends dlg the way of w, from inside its modal loop.
    auto end = [](wxDialog& dlg, Way w) {
        wxUIActionSimulator sim;
        if (w == kEscape) {
            sim.Char(WXK_ESCAPE);
        } else if (w == kCloseBox) {
            dlg.Close();  // what the window manager's close box sends
        } else {
            wxWindow* b = dlg.FindWindow(wxID_OK);
            sim.MouseMove(
                b->ClientToScreen(wxPoint(b->GetClientSize().x / 2, b->GetClientSize().y / 2)));
            // Lets the pointer's move be handled before the click, so that the button under it
            // gets the press.
            qeltest::PumpFor(std::chrono::milliseconds(30));
            sim.MouseClick();
        }
        // A key or click lost on the way ends the run as a failure rather than a hang.
        if (!qeltest::PumpUntil([&] { return !dlg.IsShown(); }, std::chrono::seconds(5)))
            dlg.EndModal(wxID_ABORT);
    };
    auto onScreen = [](wxDialog& dlg) {
        // Real keys and clicks need a window that is on the screen, so this waits for it and tells
        // the caller whether it came.
        dlg.Move(20, 20);
        return qeltest::PumpUntil([&] { return dlg.IsShownOnScreen(); });
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        const bool taken = w.way == kApply;
        const int result = taken ? wxID_OK : wxID_CANCEL;

        // A fresh vector for each way of ending, so a value taken in one round cannot be mistaken
        // for one taken in the next.
        std::vector<int32_t> corrections(16, 0);
        {
            wxOffsetDlg dlg(nullptr, &corrections);
            bool typed = false;
            EXPECT_EQ(RunModal(dlg,
                               [&] {
                                   wxSpinCtrl* spin = dlg.m_controls[14];
                                   // A failed step skips the typing but not the call to end below,
                                   // so the modal loop still finishes. The result is checked after
                                   // RunModal returns, and it guards the cancel cases: an
                                   // unchanged vector proves nothing if no key reached the field.
                                   typed = onScreen(dlg) && typeInto(spin, "25", [&] {
                                               return spin->GetTextValue() == "25";
                                           });
                                   end(dlg, w.way);
                               }),
                      result);
            EXPECT_TRUE(typed);
        }
        // Index 14 was typed over with 25; after a cancel it must still hold the 0 it started
        // with.
        EXPECT_EQ(corrections[14], taken ? 25 : 0);

        std::vector<double> norms(12, 10.0);
        {
            wxMinMaxDlg dlg(nullptr, &norms);
            bool typed = false;
            EXPECT_EQ(RunModal(dlg,
                               [&] {
                                   wxSpinCtrlDouble* spin = dlg.m_controls[3];
                                   typed = onScreen(dlg) && typeInto(spin, "4.5", [&] {
                                               return spin->GetTextValue() == "4.5";
                                           });
                                   end(dlg, w.way);
                               }),
                      result);
            EXPECT_TRUE(typed);
        }
        EXPECT_DOUBLE_EQ(norms[3], taken ? 4.5 : 10.0);

        std::vector<wxDateTime> times(8, Jan2000(0, 0, 0));
        {
            wxMaxInterDlg dlg(nullptr, &times);
            EXPECT_EQ(RunModal(dlg,
                               [&] {
                                   onScreen(dlg);
                                   // The time is set by code rather than keys. The focus then goes
                                   // to the same field, so Escape is pressed while a time control
                                   // has it.
                                   dlg.m_controls[4]->SetTime(23, 59, 59);
                                   dlg.m_controls[4]->SetFocus();
                                   end(dlg, w.way);
                               }),
                      result);
        }
        EXPECT_EQ(times[4], taken ? Jan2000(23, 59, 59) : Jan2000(0, 0, 0));
    }
}

class ReportCfgTest : public testing::Test {
  protected:
    // The bell setting is static in wxValidator, shared by the whole program, so TearDown switches
    // it back for the tests that follow.
    void SetUp() override { wxValidator::SuppressBellOnError(true); }
    void TearDown() override { wxValidator::SuppressBellOnError(false); }
    qeltest::ScopedTz m_tz{"Europe/Moscow"};
    ScriptedPrompt m_prompt;
};

TEST_F(ReportCfgTest, DateRule) {
    // Today() is midnight at the start of the day, so the offsets in the table are clock times of
    // that day.
    const wxDateTime today = wxDateTime::Today();
    const wxDateTime tomorrow = today + wxDateSpan::Day();
    // Calendar days decide, not elapsed time: tomorrow is accepted at 23:59:59 today, one second
    // ahead, but refused once that day has begun. A time within the chosen day, such as 15:00,
    // makes no difference.
    struct Case {
        wxDateTime day, now;
        bool accepted;
    } cases[] = {
        {today, today, false},
        {today, today + wxTimeSpan(0, 0, 1), false},
        {today, today + wxTimeSpan(12, 0, 0), false},
        {today, today + wxTimeSpan(23, 59, 59), false},
        {tomorrow, today + wxTimeSpan(23, 59, 59), true},
        {tomorrow + wxTimeSpan(15, 0, 0), today + wxTimeSpan(23, 59, 59), true},
        {tomorrow, tomorrow, false},
        {today - wxDateSpan::Day(), today, false},
        {today + wxDateSpan::Days(30), today, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportStartAccepted(c.day, c.now), c.accepted)
            << c.day.FormatISOCombined(' ') << " at " << c.now.FormatISOCombined(' ');
}

TEST_F(ReportCfgTest, OpensOnTomorrowSevenDaysAndAMaskedZero) {
    ReportCfg cfg;
    cfg.start = wxDateTime::Now() + wxDateSpan::Day();
    ReportCfgDialog dlg(nullptr, &cfg, wxID_ANY, wxS("Настройка прибора на отчет"));
    // The dialog is not shown in this test, so InitDialog is called by hand to move cfg into the
    // controls.
    dlg.InitDialog();
    EXPECT_TRUE(dlg.m_calendar->GetDate().IsSameDate(wxDateTime::Today() + wxDateSpan::Day()));
    EXPECT_EQ(dlg.m_daysChoice->GetStringSelection(), wxS("7 суток"));
    EXPECT_EQ(dlg.m_daysChoice->GetCount(), 7u);
    EXPECT_EQ(dlg.m_passwordText->GetValue(), "0");
    EXPECT_TRUE(dlg.m_passwordText->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(dynamic_cast<wxButton*>(dlg.FindWindow(wxID_OK))->GetLabel(), wxS("Форматировать"));
    EXPECT_EQ(dynamic_cast<wxButton*>(dlg.FindWindow(wxID_CANCEL))->GetLabel(), wxS("Отменить"));
}

TEST_F(ReportCfgTest, TransferTakesTomorrowDaysAndPasswordRange) {
    ReportCfg cfg;
    cfg.start = wxDateTime::Now() + wxDateSpan::Day();
    ReportCfgDialog dlg(nullptr, &cfg, wxID_ANY, wxS("Настройка прибора на отчет"));
    dlg.InitDialog();

    // choice is a zero-based position in the list, so the days stored are choice + 1: position 6
    // gives 7 and position 2 gives 3. Both ends of the password range, 0 and 9999, are accepted;
    // stored and days are compared only in accepted rows.
    struct Case {
        const char* password;
        int choice;
        bool ok;
        int32_t stored, days;
    } cases[] = {{"", 0, false, 0, 7},      {"0", 0, true, 0, 1},   {"9999", 6, true, 9999, 7},
                 {"10000", 2, false, 0, 0}, {"-1", 2, false, 0, 0}, {"x", 2, false, 0, 0},
                 {"123", 2, true, 123, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        // -5 is outside the password range, so an accepted row passes only if the transfer really
        // wrote the password.
        cfg.password = -5;
        cfg.days = 7;
        dlg.m_passwordText->ChangeValue(c.password);
        dlg.m_daysChoice->SetSelection(c.choice);
        // The date is valid in every row, which leaves the password as the only reason for a
        // refusal.
        dlg.m_calendar->SetDate(wxDateTime::Today() + wxDateSpan::Day());
        m_prompt.Clear();
        EXPECT_EQ(dlg.TransferDataFromWindow(), c.ok);
        // A refused password says why, without showing it.
        ASSERT_EQ(m_prompt.Count(), c.ok ? 0u : 1u);
        if (!c.ok) {
            // The message shows one asterisk for each character typed: "10000" appears as five,
            // and an empty password as an empty pair of quotes.
            EXPECT_EQ(m_prompt.Last().text,
                      wxString::Format(wxS("Пароль: \"%s\" — нужно целое число от 0 до 9999"),
                                       wxString('*', strlen(c.password))));
        }
        if (c.ok) {
            EXPECT_EQ(cfg.password, c.stored);
            EXPECT_EQ(cfg.days, c.days);
            // The stored start is midnight of the chosen day, although cfg.start was first set
            // with the current clock time.
            EXPECT_EQ(cfg.start, wxDateTime::Today() + wxDateSpan::Day());
        }
    }

    // 42 is a valid password, so the refusal and its single box come from the date: today is
    // already too early.
    dlg.m_passwordText->ChangeValue("42");
    dlg.m_calendar->SetDate(wxDateTime::Today());
    m_prompt.Clear();
    EXPECT_FALSE(dlg.TransferDataFromWindow());
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Дата начала выбрана в прошлом!"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Ошибка"));
    EXPECT_EQ(m_prompt.Last().parent, nullptr);
    EXPECT_EQ(dlg.m_passwordText->GetValue(), "42");  // what was entered stays
}

TEST_F(ReportCfgTest, PressingOkOnAnEmptyPasswordKeepsTheDialogOpenWithItsMessage) {
    ReportCfg cfg;
    cfg.start = wxDateTime::Now() + wxDateSpan::Day();
    ReportCfgDialog dlg(nullptr, &cfg, wxID_ANY, wxS("Настройка прибора на отчет"));
    bool stayed = false;
    const int rc = RunModal(dlg, [&] {
        dlg.m_passwordText->ChangeValue("");
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dlg.FindWindow(wxID_OK));
        // ProcessEvent runs the button's handler before it returns, so IsModal on the next line
        // already shows whether the press ended the dialog.
        dlg.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
        stayed = dlg.IsModal();
        // Ends the loop that the refused press left running. The wxID_CANCEL result also shows
        // that OK was not what closed the dialog.
        dlg.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(rc, wxID_CANCEL);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Пароль: \"\" — нужно целое число от 0 до 9999"));
}

// A fifth digit stays as typed and the password is refused at commit.
TEST_F(ReportCfgTest, AFifthDigitStaysAndIsRefused) {
    ReportCfg cfg;
    cfg.start = wxDateTime::Now() + wxDateSpan::Day();
    ReportCfgDialog dlg(nullptr, &cfg, wxID_ANY, wxS("Настройка прибора на отчет"));
    dlg.Move(40, 40);
    // Shown without a modal loop, so the test itself pumps the events between the simulated steps.
    dlg.Show();
    wxTextCtrl* text = dlg.m_passwordText;
    qeltest::PumpUntil([&] { return text->IsShownOnScreen(); }, std::chrono::seconds(3));
    wxUIActionSimulator sim;
    const wxSize size = text->GetSize();
    sim.MouseMove(text->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
    sim.MouseClick();
    qeltest::PumpUntil([&] { return text->HasFocus(); }, std::chrono::seconds(3));
    // The field is emptied once it has the focus; otherwise the digits would join the 0 it opens
    // with.
    text->ChangeValue("");
    sim.Text("99995");
    qeltest::PumpUntil([&] { return text->GetValue() == "99995"; }, std::chrono::seconds(5));
    // The wait above gives up after its timeout without failing the test, so the text is checked
    // again here.
    EXPECT_EQ(text->GetValue(), "99995");
    m_prompt.Clear();
    // 99995 is above 9999: the field accepts the extra digit and the transfer refuses the whole
    // value, with one box.
    EXPECT_FALSE(dlg.TransferDataFromWindow());
    EXPECT_EQ(m_prompt.Count(), 1u);
    dlg.Hide();
}

// With QEL_SCREENSHOT_DIR set: the three normative dialogs and the set-up dialog as shown.
TEST(ReportDialogScreenshots, AllFour) {
    if (!qeltest::ScreenshotsWanted()) GTEST_SKIP() << "QEL_SCREENSHOT_DIR not set";
    // The dialogs are given pointers to these values, so the values are declared first and outlive
    // them.
    std::vector<int32_t> corrections(16, 0);
    std::vector<double> norms(12, 10.0);
    std::vector<wxDateTime> times(8, Jan2000(0, 0, 0));
    ReportCfg cfg;
    cfg.start = wxDateTime::Now() + wxDateSpan::Day();
    wxOffsetDlg offset(nullptr, &corrections);
    wxMinMaxDlg minmax(nullptr, &norms);
    wxMaxInterDlg inter(nullptr, &times);
    ReportCfgDialog setup(nullptr, &cfg, wxID_ANY, wxS("Настройка прибора на отчет"));
    const std::pair<wxDialog*, const char*> shots[] = {{&offset, "dialog_offset"},
                                                       {&minmax, "dialog_minmax"},
                                                       {&inter, "dialog_maxinter"},
                                                       {&setup, "dialog_report_cfg"}};
    for (const auto& [dlg, name] : shots) {
        // Fills the controls from the vectors and cfg before the window appears, so the picture
        // shows real values.
        dlg->InitDialog();
        dlg->Show();
        qeltest::Screenshot(name, dlg);
        // Hidden before the next one opens, so that one dialog does not cover another in its
        // picture.
        dlg->Hide();
    }
}

}  // namespace
