// An entry typed with real keys and left open (no Enter), then a button of its dialog clicked:
// the settings editor, the full profile editor and the level dialog. The button takes the text
// first, or refuses it with its one message and does nothing else.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>

#include <functional>
#include <memory>

#include "app/level_cfg_dialog.h"
#include "app/level_set_file.h"
#include "config/profile_frame.h"
#include "config/settings_frame_pg.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/xml_file.h"
#include "support/frame_fixture.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"

namespace {

// Depth-first search: a child is tested before its own children, so of two buttons with the same
// label the one met first in child order wins. The label must match exactly. Null means none was
// found, and the tests assert on it before pressing.
wxButton* ButtonLabelled(wxWindow* top, const wxString& label) {
    for (wxWindow* c : top->GetChildren()) {
        if (auto* b = wxDynamicCast(c, wxButton))
            if (b->GetLabel() == label) return b;
        if (wxButton* b = ButtonLabelled(c, label)) return b;
    }
    return nullptr;
}

class OpenEntries : public ConnectedFrameFixture {
  protected:
    void SetUp() override {
        ConnectedFrameFixture::SetUp();
        // The flag is static in wxValidator, so it holds for the whole process and not just for
        // one field; TearDown has to set it back for the tests that follow.
        wxValidator::SuppressBellOnError(true);
    }
    void TearDown() override {
        wxValidator::SuppressBellOnError(false);
        ConnectedFrameFixture::TearDown();
    }

    // Simulated clicks need a real place on screen, so this waits until the dialog is shown there.
    // A failed ASSERT leaves just this helper; the tests notice it at their later HasFatalFailure
    // check.
    void ShowNow(wxDialog* d) {
        d->Move(20, 20);
        d->Show();
        ASSERT_TRUE(qeltest::PumpUntil([&] { return d->IsShownOnScreen(); }));
        qeltest::PumpFor(std::chrono::milliseconds(100));
    }

    // Real keys into an entry left open: no Enter, no Tab.
    static void TypeKeys(wxWindow* field, const std::function<wxString()>& text,
                         const std::function<void()>& clear, const char* keys) {
        // Keys go to whichever window has the focus, so the field is clicked first. Clearing comes
        // after the click and before the keys, so that the final text can be compared with keys
        // alone.
        ASSERT_TRUE(qeltest::ClickInto(field));
        clear();
        wxUIActionSimulator sim;
        sim.Text(keys);
        // The keys arrive through the event loop, so the text is polled and not read at once. A
        // timeout ends this function but not the test, hence the HasFatalFailure check after each
        // call.
        ASSERT_TRUE(qeltest::PumpUntil([&] { return text() == keys; }, std::chrono::seconds(5)))
            << text().utf8_string();
    }

    // A press of the button as the user makes it: a click where the button is on screen (the
    // focus leaves the entry for it), else its event. Returns once its handlers have run.
    static void Press(wxWindow* button) {
        bool pressed = false;
        button->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
            pressed = true;
            // Without Skip the event would stop at this probe and the dialog's own handler would
            // not run, leaving nothing to test.
            e.Skip();
        });
        if (button->IsShownOnScreen()) {
            wxUIActionSimulator sim;
            // The simulator takes screen coordinates. The aim is the middle of the button: with a
            // client area of 80 by 30 that is the point (40, 15), translated to the screen.
            sim.MouseMove(button->ClientToScreen(
                wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2)));
            qeltest::PumpFor(std::chrono::milliseconds(30));
            sim.MouseClick();
            EXPECT_TRUE(qeltest::PumpUntil([&] { return pressed; }, std::chrono::seconds(5)));
        } else {
            // A button that is not on screen can't be clicked, so its handlers are run directly
            // and before ProcessWindowEvent returns. The id and the event object are filled in as
            // for a real press; the focus doesn't move on this path.
            wxCommandEvent e(wxEVT_BUTTON, button->GetId());
            e.SetEventObject(button);
            button->ProcessWindowEvent(e);
        }
        qeltest::PumpFor(std::chrono::milliseconds(20));
    }

    // The one refusal of field's text, and nothing asked or told besides.
    void ExpectOneRefusal(const wxString& field, const wxString& text) {
        // Counts prompts of all kinds, so a file question after the refusal fails too. It relies
        // on the caller having cleared the prompt record just before the press.
        ASSERT_EQ(m_prompt.Count(), 1u) << m_prompt.Last().text.utf8_string();
        EXPECT_EQ(m_prompt.Last().kind, ScriptedPrompt::Kind::Message);
        // Compares the start of the message: the field's name, the text as typed in quotes, and
        // the lead-in to what is needed. The wording after that is left open.
        EXPECT_TRUE(
            m_prompt.Last().text.StartsWith(field + wxS(": \"") + text + wxS("\" — нужно ")))
            << m_prompt.Last().text.utf8_string();
    }

    qeltest::TempDir m_files;
};

}  // namespace

// The settings editor: a whole-number row typed into, then each button of the dialog.
TEST_F(OpenEntries, SettingsEditorButtonsTakeTheOpenRow) {
    const wxString rowName = wxS("Сеть.Коэффициент передачи по току");
    const wxString file = wxString::FromUTF8(m_files.file("typed.xml"));
    // One row per button. The plan runs just for a text that should be taken, and told counts
    // messages alone, so the file question of the save row is not part of its 0.
    const struct {
        const wchar_t* label;
        std::function<void(ScriptedPrompt&)> plan;  // the answers of a taken text's run
        size_t told;                                // messages after a taken text
    } buttons[] = {
        {L"Сохранить в файл", [&](ScriptedPrompt& p) { p.PlanFile(file); }, 0},
        {L"Загрузить из файла", [](ScriptedPrompt&) {}, 0},  // the choice cancelled
        {L"Считать образ прибора", [](ScriptedPrompt&) {}, 0},
        {L"Записать образ прибора", [](ScriptedPrompt&) {}, 1},  // "Файл образа не выбран!"
        {L"Применить", [](ScriptedPrompt&) {}, 0},
    };
    for (const auto& b : buttons) {
        for (const char* keys : {"7", "0"}) {
            SCOPED_TRACE(wxString(b.label).utf8_string() + " after \"" + keys + "\"");
            // Decided by the first character alone: "7" is taken and "0" refused. Any new key
            // string starting with 0 would count as refused.
            const bool taken = keys[0] != '0';
            // The save pass with "7" leaves a file behind; the pass with "0" that follows must
            // start without it, or its check that nothing was written would fail.
            if (wxFileExists(file)) wxRemoveFile(file);
            // The dialog gets a pointer to this block and writes to it on apply, so the block has
            // to outlive the dialog. A fresh copy each pass keeps an applied 7 out of the next
            // one.
            SettingsBlock block{};
            link().GetSettings(&block);
            ASSERT_TRUE(block.valid);
            const uint32_t before = block.kti;
            auto* d = new SettingsFramePg(frame(), wxID_ANY, &block, wxS("Настройки QEL-500"));
            ShowNow(d);
            wxPropertyGrid* grid = d->m_grid;
            wxPGProperty* row = grid->GetPropertyByName(rowName);
            ASSERT_TRUE(row);
            // Selecting the row is what creates its editor control; before that GetEditorControl
            // has nothing to return for it.
            grid->SelectProperty(row, true);
            auto* editor = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
            ASSERT_TRUE(editor);
            // ChangeValue empties the field without sending a text event, so the edit the grid
            // sees comes from the keys.
            TypeKeys(
                editor, [&] { return editor->GetValue(); },
                [&] { editor->ChangeValue(wxString()); }, keys);
            if (HasFatalFailure()) return;
            m_prompt.Clear();
            if (taken) b.plan(m_prompt);
            wxButton* button = ButtonLabelled(d, b.label);
            ASSERT_TRUE(button);
            Press(button);
            if (taken) {
                EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), b.told)
                    << m_prompt.Last().text.utf8_string();
                // Checked for each button, whether or not it closes the dialog: the open text must
                // have reached the row's value.
                EXPECT_EQ(row->GetValue().GetLong(), 7);
                // Reading the file back proves the order: the 7 was taken before the block was
                // written out, not after.
                if (wxString(b.label) == wxS("Сохранить в файл")) {
                    wxXmlDocument doc;
                    ASSERT_TRUE(LoadXmlDocument(doc, file));
                    SettingsBlock saved{};
                    ASSERT_EQ(link().ReadDeviceSettingsXml(doc, &saved), 0);
                    EXPECT_EQ(saved.kti, 7u);
                }
                if (wxString(b.label) == wxS("Применить")) {
                    EXPECT_FALSE(d->IsShown());
                    EXPECT_EQ(block.kti, 7u);
                }
            } else {
                ExpectOneRefusal(row->GetLabel(), keys);
                EXPECT_FALSE(wxFileExists(file));
                EXPECT_TRUE(d->IsShown());
                EXPECT_EQ(block.kti, before);
                // After a refusal the user must be able to correct the entry, so the row stays
                // selected with the typed text in it. The editor control is asked for again
                // instead of reusing the earlier pointer, as the grid may have made a new one.
                EXPECT_EQ(grid->GetSelection(), row);
                auto* kept = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->GetValue(), keys);
            }
            // Destroy on a top-level window is deferred to the event loop. Pumping here lets the
            // dialog go while the block it points to still exists.
            d->Destroy();
            qeltest::PumpFor(std::chrono::milliseconds(20));
        }
    }
}

// The level dialog: the yellow limit of the voltage row typed into, then its save and apply
// buttons.
TEST_F(OpenEntries, LevelDialogButtonsTakeTheOpenField) {
    wxString folder;
    {
        // The device path is copied under the I/O lock, and the inner scope releases the lock
        // before any dialog is opened.
        wxCriticalSectionLocker lock(link().m_ioLock);
        folder = link().m_device.path;
    }
    // The level dialog saves under a fixed name in the device's folder. It asks for no file, so no
    // answer is planned and a taken text must give no prompt at all.
    const wxString file = folder + wxS("/") + kLevelSetFileName;
    for (const wchar_t* label : {L"Сохр. в файл", L"Применить"}) {
        for (const char* keys : {"3.5", "abc"}) {
            SCOPED_TRACE(wxString(label).utf8_string() + " after \"" + keys + "\"");
            const bool taken = keys[0] != 'a';
            if (wxFileExists(file)) wxRemoveFile(file);
            // This copy serves three times: as the expected value after a refusal, as the start
            // for reading the saved file, and to restore the link at the end of the pass.
            const std::vector<LevelRec> before = link().m_levels;
            ASSERT_FALSE(before.empty());
            auto* d = new LevelCfgDialog(frame(), &link(), wxID_ANY, wxS("Уровни"));
            ShowNow(d);
            wxTextCtrl* field = d->GetWarnField(0);
            TypeKeys(
                field, [&] { return field->GetValue(); }, [&] { field->ChangeValue(wxString()); },
                keys);
            if (HasFatalFailure()) return;
            m_prompt.Clear();
            wxButton* button = ButtonLabelled(d, label);
            ASSERT_TRUE(button);
            Press(button);
            if (taken) {
                EXPECT_EQ(m_prompt.Count(), 0u) << m_prompt.Last().text.utf8_string();
                if (wxString(label) == wxS("Применить")) {
                    EXPECT_FALSE(d->IsShown());
                    // 3.5 has an exact binary form, so plain equality is enough here.
                    EXPECT_EQ(link().m_levels[0].warn, 3.5);
                } else {
                    std::vector<LevelRec> saved = before;
                    ASSERT_EQ(ReadLevelSetFile(file, saved), 0);
                    EXPECT_EQ(saved[0].warn, 3.5);
                }
            } else {
                ExpectOneRefusal(wxString(wxS("Напряжение, %, желтый")), keys);
                EXPECT_FALSE(wxFileExists(file));
                EXPECT_TRUE(d->IsShown());
                EXPECT_EQ(link().m_levels[0].warn, before[0].warn);
                EXPECT_EQ(field->GetValue(), keys);
            }
            // The levels belong to the link and not to the dialog. Without this an applied 3.5
            // would be the starting value of the next pass.
            link().m_levels = before;
            d->Destroy();
            qeltest::PumpFor(std::chrono::milliseconds(20));
        }
    }
}

// The full profile editor: a detector's delay typed into, then its save and apply buttons.
TEST_F(OpenEntries, ProfileEditorButtonsTakeTheOpenDelay) {
    const wxString file = wxString::FromUTF8(m_files.file("typed.pro"));
    for (const wchar_t* label : {L"Сохранить в файл", L"Применить"}) {
        // on_delay is a uint16_t, which ends at 65535. If 70000 were stored instead of refused it
        // would wrap to 70000 - 65536 = 4464.
        for (const char* keys : {"250", "70000"}) {
            SCOPED_TRACE(wxString(label).utf8_string() + " after \"" + keys + "\"");
            const bool taken = keys[0] != '7';
            if (wxFileExists(file)) wxRemoveFile(file);
            DeviceProfile profile;
            link().InitProfile(&profile);
            const uint16_t before = profile.detectors[0].on_delay;
            auto* d = new ProfileFrame(frame(), -1, &profile, wxS("Настройки QEL-500"));
            d->TransferDataToWindow();
            ShowNow(d);
            // Pages count from 0, so this is the third one. The delay field has to be on the
            // visible page for the click into it to work.
            d->m_notebook->SetSelection(2);
            qeltest::PumpFor(std::chrono::milliseconds(100));
            wxSpinCtrl* delay = d->m_onDelay;
            // GetTextValue gives the raw text, where GetValue would give a number and could hide
            // what was typed.
            TypeKeys(
                delay, [&] { return delay->GetTextValue(); }, [&] { delay->SetValue(wxString()); },
                keys);
            if (HasFatalFailure()) return;
            m_prompt.Clear();
            if (taken) m_prompt.PlanFile(file);
            wxButton* button = ButtonLabelled(d, label);
            ASSERT_TRUE(button);
            Press(button);
            if (taken) {
                EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 0u)
                    << m_prompt.Last().text.utf8_string();
                // Holds for both buttons: saving to a file also puts the typed delay into the
                // caller's profile.
                EXPECT_EQ(profile.detectors[0].on_delay, 250);
                if (wxString(label) == wxS("Применить")) {
                    EXPECT_FALSE(d->IsShown());
                } else {
                    wxXmlDocument doc;
                    ASSERT_TRUE(LoadXmlDocument(doc, file));
                    DeviceProfile saved;
                    ASSERT_EQ(link().ReadDeviceProfileXml(doc, &saved), 0);
                    EXPECT_EQ(saved.detectors[0].on_delay, 250);
                }
            } else {
                ExpectOneRefusal(wxString(wxS("Условия включения: задержка (мс)")), keys);
                EXPECT_FALSE(wxFileExists(file));
                EXPECT_TRUE(d->IsShown());
                EXPECT_EQ(profile.detectors[0].on_delay, before);
                EXPECT_EQ(delay->GetTextValue(), keys);
            }
            d->Destroy();
            qeltest::PumpFor(std::chrono::milliseconds(20));
        }
    }
}
