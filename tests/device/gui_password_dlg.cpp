// The masked password entry: hidden digits only, at most four, OK only with a number, the
// toolkit prompt's modal answer and the scripted prompt's record of it.
#include <memory>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "device/ui/password_dlg.h"
#include "device/ui/prompt.h"
#include "device/ui/scripted_prompt.h"
#include "support/screenshot.h"
#include "support/test_support.h"

namespace {

// Tests the password dialog both directly, shown modeless and pumped by hand, and through
// AskPassword. That call blocks until the dialog is answered, so the answer is queued with
// CallAfter first. The queued code finds the open dialog through ShownPasswordDlg, null when none
// is visible, and presses a button by sending it an event. While a ScriptedPrompt is alive,
// AskPassword takes its planned answers instead.
PasswordDlg* ShownPasswordDlg() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<PasswordDlg*>(w))
            if (d->IsShown()) return d;
    return nullptr;
}

void Press(wxWindow* target, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(target);
    target->ProcessWindowEvent(e);
}

// The update handlers normally run in idle time; running them here makes the button match the
// current text before it is read.
bool OkEnabled(PasswordDlg* d) {
    d->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return d->FindWindow(wxID_OK)->IsEnabled();
}

}  // namespace

TEST(PasswordEntry, TypedKeysStayHiddenDigitsOnly) {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    // This switch is global to the process, so the end of the test turns it back.
    wxValidator::SuppressBellOnError(true);
    auto* d = new PasswordDlg(nullptr, wxString(), wxS("Запись профиля в прибор"));
    d->Show();
    qeltest::PumpFor(std::chrono::milliseconds(200));
    wxTextCtrl* entry = d->GetEntry();
    EXPECT_TRUE(entry->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(d->GetTitle(), wxS("Запись профиля в прибор"));
    bool prompt = false;
    for (wxWindow* c : d->GetChildren())
        if (auto* t = dynamic_cast<wxStaticText*>(c))
            prompt = prompt || t->GetLabel() == wxS("Введите пароль");
    EXPECT_TRUE(prompt);
    EXPECT_FALSE(OkEnabled(d));

    wxUIActionSimulator sim;
    const wxSize size = entry->GetSize();
    sim.MouseMove(entry->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
    sim.MouseClick();
    qeltest::PumpUntil([&] { return entry->HasFocus(); }, std::chrono::seconds(3));
    // The letter, dash and blank are dropped, 1, 2, 3 and 4 fill the field, and 5 and 6 exceed the
    // four digits.
    sim.Text("1a2-b3 456");
    qeltest::PumpUntil([&] { return entry->GetValue() == "1234"; }, std::chrono::seconds(5));
    // The wait above ends as soon as "1234" appears; this extra time lets the late 5 and 6 arrive,
    // so a missing length limit would show.
    qeltest::PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(entry->GetValue(), "1234");
    EXPECT_EQ(d->GetValue(), 1234);
    EXPECT_TRUE(OkEnabled(d));

    struct Case {
        const char* text;
        long value;
    } cases[] = {{"", -1}, {"0", 0}, {"0042", 42}, {"9999", 9999}, {"12a", -1}};
    for (const Case& c : cases) {
        // ChangeValue bypasses the key filter, which is how "12a" gets in. Zero is a valid number
        // and keeps OK enabled; -1 stands for no number.
        entry->ChangeValue(c.text);
        EXPECT_EQ(d->GetValue(), c.value) << c.text;
        EXPECT_EQ(OkEnabled(d), c.value >= 0) << c.text;
    }
    d->Destroy();
    qeltest::PumpFor(std::chrono::milliseconds(10));
    wxValidator::SuppressBellOnError(false);
}

TEST(PasswordEntry, ToolkitPromptAnswersTheNumberOrCancel) {
    bool seen = false;
    wxTheApp->CallAfter([&] {
        PasswordDlg* d = ShownPasswordDlg();
        ASSERT_NE(d, nullptr);
        seen = true;
        d->GetEntry()->ChangeValue("0007");
        Press(d, wxID_OK);
    });
    // Leading zeros do not count: "0007" comes back as 7.
    EXPECT_EQ(AskPassword(wxString(), wxS("Запись настроек в прибор")), 7);
    EXPECT_TRUE(seen);

    wxTheApp->CallAfter([&] { Press(ShownPasswordDlg(), wxID_CANCEL); });
    EXPECT_EQ(AskPassword(wxS("Профиль"), wxS("Запись настроек в прибор")), -1);
}

TEST(PasswordEntry, StockButtonsSpeakTheDesktopLanguage) {
    auto* d = new PasswordDlg(nullptr, wxString(), wxS("Запись профиля в прибор"));
    d->Show();
    qeltest::PumpFor(std::chrono::milliseconds(100));
    const wxString cancel = wxStripMenuCodes(d->FindWindow(wxID_CANCEL)->GetLabel());
    if (qeltest::RussianRun())
        EXPECT_EQ(cancel, wxS("Отмена"));
    else
        EXPECT_EQ(cancel, wxS("Cancel"));
    qeltest::Screenshot("password_dlg", d);
    d->Destroy();
    qeltest::PumpFor(std::chrono::milliseconds(10));
}

TEST(PasswordEntry, ScriptedPromptRecordsItsOwnKind) {
    ScriptedPrompt prompt;
    prompt.PlanPassword(1234);
    EXPECT_EQ(AskPassword(wxString(), wxS("Запись образа в прибор")), 1234);
    // The one planned answer is used up, so this call gets -1, the same as a cancel, but it is
    // still recorded.
    EXPECT_EQ(AskPassword(wxString(), wxS("Запись образа в прибор")), -1);
    ASSERT_EQ(prompt.Count(ScriptedPrompt::Kind::Password), 2u);
    EXPECT_EQ(prompt.Count(ScriptedPrompt::Kind::Number), 0u);
    EXPECT_EQ(prompt.Last().caption, wxS("Запись образа в прибор"));
    EXPECT_EQ(prompt.Last().prompt, wxS("Введите пароль"));
    EXPECT_EQ(prompt.Last().max, 9999);
}
