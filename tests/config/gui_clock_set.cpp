// The device clock dialog and command: composing the value from the two controls, the PC's
// clock, the write into the simulator, and the failures the command reports.
#include <gtest/gtest.h>

#include <wx/button.h>

#include "config/clock_set_dlg.h"
#include "support/frame_fixture.h"

using qeltest::FindTopLevel;

namespace {

// Drives the clock dialog both by itself and through the main window's command, then checks what
// reached the simulator and what the user was told. The command blocks while its dialog is open,
// so a test first queues its dialog actions with CallAfter and then calls RunCommand; the dialog's
// own event loop runs them. Results are read from the simulator's access journal and registers and
// from the recorded prompts.
wxButton* PcTimeButton(ClockSetDlg* d) {
    // The search is by window name inside the dialog. The cast gives null when nothing is found or
    // the match is not a button.
    return dynamic_cast<wxButton*>(wxWindow::FindWindowByName(wxS("button"), d));
}

// The id travels in the event, so the dialog itself can be the target: Press(d, wxID_OK) acts as
// the OK button without looking it up.
void Press(wxWindow* target, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(target);
    target->ProcessWindowEvent(e);
}

// Months are counted from 1 here and from 0 in wxDateTime, so 5 becomes May through 5 - 1 = 4.
wxDateTime At(int y, int mon, int d, int h, int mi, int s) {
    return wxDateTime(wxDateTime::wxDateTime_t(d), wxDateTime::Month(mon - 1), y,
                      wxDateTime::wxDateTime_t(h), wxDateTime::wxDateTime_t(mi),
                      wxDateTime::wxDateTime_t(s), 0);
}

class ClockCommand : public ConnectedFrameFixture {
  protected:
    // Set before the frame is made and kept until it is gone.
    qeltest::ScopedTz m_tz{"Europe/Moscow"};

    // Prompts are cleared first, so later counts belong to this run alone.
    void RunCommand() {
        m_prompt.Clear();
        wxCommandEvent e(wxEVT_TOOL, ID_CLOCK_SET);
        frame()->ProcessWindowEvent(e);
    }
    // Finds writes whose range covers the register, not only those starting at it: six registers
    // from 19010 match 19010 to 19015 but not 19020.
    std::vector<qelsim::Access> WritesAt(int reg) {
        std::vector<qelsim::Access> w;
        for (const auto& a : sim().Journal())
            if ((a.fc == 16 || a.fc == 6) && a.first <= reg && reg < a.first + a.count)
                w.push_back(a);
        return w;
    }
};

TEST_F(ClockCommand, ComposesDateAndTimeFromTheControls) {
    wxDateTime value = At(2026, 5, 10, 8, 30, 15);
    ClockSetDlg d(frame(), wxID_ANY, &value, wxS("Установка часов QEL-500"));
    EXPECT_EQ(d.GetTitle(), wxS("Установка часов QEL-500"));
    d.TransferDataToWindow();
    EXPECT_TRUE(d.m_calendar->GetDate().IsSameDate(value));
    int h = 0, m = 0, s = 0;
    ASSERT_TRUE(d.m_timeCtrl->GetTime(&h, &m, &s));
    EXPECT_EQ(h * 3600 + m * 60 + s, 8 * 3600 + 30 * 60 + 15);

    // A date picked keeps the picker's time; a time changed keeps the calendar's date.
    d.m_calendar->SetDate(At(2026, 6, 1, 0, 0, 0));
    ASSERT_TRUE(d.TransferDataFromWindow());
    EXPECT_EQ(value, At(2026, 6, 1, 8, 30, 15));
    d.m_timeCtrl->SetTime(23, 59, 58);
    ASSERT_TRUE(d.TransferDataFromWindow());
    EXPECT_EQ(value, At(2026, 6, 1, 23, 59, 58));
    EXPECT_EQ(value.GetMillisecond(), 0);

    // "Время ПК" sets the value at once, to whole seconds, and shows it.
    ASSERT_NE(PcTimeButton(&d), nullptr);
    EXPECT_EQ(PcTimeButton(&d)->GetLabel(), wxS("Время ПК"));
    const wxDateTime before = wxDateTime::Now();
    Press(PcTimeButton(&d), PcTimeButton(&d)->GetId());
    EXPECT_EQ(value.GetMillisecond(), 0);
    EXPECT_LE((value - before).GetSeconds().GetValue(), 2);
    // The value is cut to whole seconds, so it may lie slightly before the earlier reading:
    // 12:00:00.900 against 12:00:00.000 is -0.9 s.
    EXPECT_GE((value - before).GetSeconds().GetValue(), -1);
    EXPECT_TRUE(d.m_calendar->GetDate().IsSameDate(value));
    ASSERT_TRUE(d.m_timeCtrl->GetTime(&h, &m, &s));
    EXPECT_EQ(h, value.GetHour());
    EXPECT_EQ(m, value.GetMinute());
    EXPECT_EQ(s, value.GetSecond());
    EXPECT_EQ(dynamic_cast<wxButton*>(d.FindWindow(wxID_OK))->GetLabel(), wxS("Применить"));
    EXPECT_EQ(dynamic_cast<wxButton*>(d.FindWindow(wxID_CANCEL))->GetLabel(), wxS("Отмена"));
}

TEST_F(ClockCommand, AppliedValueArrivesInTheDeviceClock) {
    const uint16_t zone = sim().Reg(19042);
    sim().ClearJournal();
    bool seen = false;
    frame()->CallAfter([&] {
        ClockSetDlg* d = FindTopLevel<ClockSetDlg>();
        // A failed assertion leaves only the lambda, so the flag set after it tells the test that
        // the dialog was really found.
        ASSERT_NE(d, nullptr);
        seen = true;
        d->m_calendar->SetDate(At(2030, 3, 5, 0, 0, 0));
        d->m_timeCtrl->SetTime(14, 7, 9);
        Press(d, wxID_OK);
    });
    RunCommand();
    ASSERT_TRUE(seen);
    EXPECT_EQ(m_prompt.Count(), 0u);
    const auto w = WritesAt(19010);
    ASSERT_EQ(w.size(), 1u);
    // The order is second, minute, hour, day, month, year, so 14:07:09 on 5 March 2030 is sent as
    // 9, 7, 14, 5, 3, 2030, in a single write.
    EXPECT_EQ(w[0].values, (std::vector<uint16_t>{9, 7, 14, 5, 3, 2030}));
    EXPECT_EQ(sim().Reg(19005), 2030);
    EXPECT_EQ(sim().Reg(19004), 3);
    EXPECT_EQ(sim().Reg(19003), 5);
    EXPECT_EQ(sim().Reg(19002), 14);
    EXPECT_TRUE(WritesAt(19042).empty());
    // Setting the clock must leave this register as it was before the command.
    EXPECT_EQ(sim().Reg(19042), zone);
}

TEST_F(ClockCommand, PcTimeThenCancelWritesNothing) {
    sim().ClearJournal();
    frame()->CallAfter([&] {
        ClockSetDlg* d = FindTopLevel<ClockSetDlg>();
        ASSERT_NE(d, nullptr);
        // The button changes the dialog's value at once, so there is a new time for Cancel to
        // discard.
        Press(PcTimeButton(d), PcTimeButton(d)->GetId());
        Press(d, wxID_CANCEL);
    });
    RunCommand();
    EXPECT_TRUE(WritesAt(19010).empty());
    EXPECT_TRUE(WritesAt(19020).empty());
    EXPECT_EQ(m_prompt.Count(), 0u);
}

// The three parts depend on their order: the second drops the link, and the third relies on it
// still being down.
TEST_F(ClockCommand, UnconfirmedWriteAndLostLinkAreReported) {
    const wxString failed = wxS("Ошибка при установке часов прибора!");
    sim().AddFault("clock:never");
    frame()->CallAfter([&] { Press(FindTopLevel<ClockSetDlg>(), wxID_OK); });
    RunCommand();
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, failed);
    EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
    EXPECT_EQ(m_prompt.Last().parent, frame());
    // Without this the next failure could come from the old fault instead of the lost link.
    sim().ClearFaults();

    // The link goes away while the dialog is open.
    frame()->CallAfter([&] {
        // Disconnecting from inside the dialog's loop comes after the command has already agreed
        // to open it, so the failure arises at the write.
        link().Disconnect();
        Press(FindTopLevel<ClockSetDlg>(), wxID_OK);
    });
    RunCommand();
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, failed);

    // Not connected now: the command refuses before any dialog.
    bool dialog = false;
    frame()->CallAfter([&] {
        // A missing dialog is the expected result here. One that does appear is cancelled, so the
        // run fails on the flag and does not hang.
        if (ClockSetDlg* d = FindTopLevel<ClockSetDlg>()) {
            dialog = true;
            Press(d, wxID_CANCEL);
        }
    });
    RunCommand();
    // With no dialog loop to run it, the queued callback is still waiting. Pumping events lets it
    // look for a dialog before the flag is checked, and while the local it refers to still exists.
    qeltest::PumpFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(dialog);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Не выбран прибор!"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
}

TEST_F(ClockCommand, InvalidDeviceClockOpensOnThePcTime) {
    sim().AddFault("clock-invalid");
    // The command must not run until the link has noticed the invalid clock, or the dialog could
    // still open on the device's time.
    ASSERT_TRUE(qeltest::PumpUntil([&] { return !link().GetDeviceClock().IsValid(); }));
    wxDateTime shown;
    frame()->CallAfter([&] {
        ClockSetDlg* d = FindTopLevel<ClockSetDlg>();
        ASSERT_NE(d, nullptr);
        shown = d->m_calendar->GetDate();
        Press(d, wxID_CANCEL);
    });
    RunCommand();
    // The date starts out invalid, so this also proves that the callback ran.
    ASSERT_TRUE(shown.IsValid());
    EXPECT_TRUE(shown.IsSameDate(wxDateTime::Now()));
}

}  // namespace
