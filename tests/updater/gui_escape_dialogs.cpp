// Escape leaves every dialog of qelupdate as its close box does: opened as the program opens
// it, one real Escape key through the display server; nothing written and nothing else
// opened. A dialog class the sources gain joins the table, or the table fails. The same table
// runs again on a desktop with a window manager, where the toolkit says nothing.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/desktop_display.h"
#include "support/dialog_sources.h"
#include "support/real_escape.h"
#include "support/test_support.h"
#include "tests/updater/scripted_update_prompt.h"
#include "updater/my_frame.h"

namespace {

// ShowModal's result when the dialog never ended by the key (the test ended it).
constexpr int kLost = -7;

struct DialogCase {
    const char* name;  // its class
    std::function<wxDialog*()> make;
    int code = wxID_CANCEL;  // its close box's result
};

}  // namespace

TEST(EscapeDialogs, EveryDialogIsLeftWithEscapeAsWithItsCloseBox) {
    qeltest::TempDir home;
    qeltest::ScopedEnv homeEnv("HOME", home.path().c_str());
    qeltest::ScriptedUpdatePrompt prompt;
    const std::vector<DialogCase> cases = {
        // The program's one window: its close box ends the program.
        {"MyFrame", [] { return new MyFrame(nullptr, wxString::FromUTF8("Обновление прошивки")); }},
    };

    // The table and the sources name the same dialogs.
    const std::set<std::string> found = qeltest::DialogClassesIn({"updater"});
    std::set<std::string> inTable;
    for (const DialogCase& c : cases) {
        inTable.insert(c.name);
        EXPECT_TRUE(found.count(c.name)) << c.name << " not found in the sources";
    }
    for (const std::string& name : found) {
        EXPECT_TRUE(inTable.count(name)) << name << " not in the table";
    }

    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = qeltest::FolderFiles(home.path());
        wxDialog* d = c.make();
        int code = kLost;
        const qeltest::EscapeResult r = qeltest::EscapeOutOfModal(
            d, [&] { code = d->ShowModal(); }, kLost);
        d->Destroy();
        EXPECT_TRUE(r.focused);
        EXPECT_TRUE(r.closed);
        EXPECT_EQ(c.code, code);
        EXPECT_TRUE(qeltest::FolderFiles(home.path()) == before);
        EXPECT_TRUE(prompt.messages.empty());
        EXPECT_TRUE(prompt.fileAsks.empty());
        for (wxWindow* w : wxTopLevelWindows) EXPECT_FALSE(w != d && w->IsShown()) << w->GetLabel();
    }
}

// The same table on a desktop with a window manager: the dialogs open and close there without
// a word of the toolkit.
TEST(EscapeDialogsOnADesktop, TheTablePassesAndTheToolkitSaysNothing) {
    if (qeltest::InDesktopRun()) GTEST_SKIP() << "the run on the desktop itself";
    qeltest::ExpectPassesQuietlyOnDesktop(
        "EscapeDialogs.EveryDialogIsLeftWithEscapeAsWithItsCloseBox", 60000);
}
