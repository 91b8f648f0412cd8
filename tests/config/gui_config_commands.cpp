// The configuration commands against the simulator: the mode dialog and its masks, the
// editors over the page area, the read failure and the missing connection, and profiles
// edited, confirmed with the password and read back from the device.
#include <gtest/gtest.h>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treelist.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "config/easy_prof_frame.h"
#include "config/mod_rep_frame.h"
#include "config/profile_frame.h"
#include "config/profile_writer.h"
#include "config/qel_cfg_dialog.h"
#include "device/device_profile.h"
#include "support/frame_fixture.h"
#include "support/layout_check.h"
#include "support/profile_compare.h"
#include "support/real_escape.h"
#include "support/screenshot.h"
#include "profile_frame_driver.h"

namespace {

const wxString kLabels[3] = {wxS(" Упрощенный режим "), wxS(" Полный режим "),
                             wxS(" Модифицированный отчет ")};

wxButton* ModeButton(QelCfgDialog* d, int i) {
    return dynamic_cast<wxButton*>(d->FindWindow(d->m_buttonIds[i]));
}

// A click as the toolkit delivers it; a disabled button takes none.
void Click(wxWindow* button) {
    ASSERT_NE(button, nullptr);
    if (!button->IsEnabled()) return;
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->ProcessWindowEvent(e);
}

void Press(wxDialog* d, int id) { Click(d->FindWindow(id)); }

// Answers the modal dialogs a command opens, one step per dialog and in order: a timer looks
// for the next step's dialog among the shown modal windows and acts on it. A step whose
// dialog never comes is a failure; one that stays open too long is cancelled.
class DialogScript {
  public:
    DialogScript() {
        m_timer.Bind(wxEVT_TIMER, &DialogScript::OnTick, this);
        m_timer.Start(10);
    }
    ~DialogScript() { m_timer.Stop(); }

    // act runs once the dialog is there and ready says so, or 5 s after it came.
    template <class T>
    DialogScript& Then(std::function<void(T*)> act, std::function<bool(T*)> ready = {}) {
        m_steps.push_back([this, act, ready](wxDialog* w) {
            T* t = dynamic_cast<T*>(w);
            if (!t) return false;
            if (ready && !ready(t) &&
                std::chrono::steady_clock::now() - m_since < std::chrono::seconds(5))
                return false;
            act(t);
            return true;
        });
        return *this;
    }
    size_t Done() const { return m_next; }
    bool Finished() const { return m_next == m_steps.size(); }

  private:
    void OnTick(wxTimerEvent&) {
        std::vector<wxDialog*> modal;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w))
                if (d->IsShown() && d->IsModal()) modal.push_back(d);
        if (modal.empty()) return;
        if (modal.back() != m_seen) {
            m_seen = modal.back();
            m_since = std::chrono::steady_clock::now();
        }
        if (m_next < m_steps.size()) {
            for (wxDialog* d : modal)
                if (m_steps[m_next](d)) {
                    ++m_next;
                    m_since = std::chrono::steady_clock::now();
                    return;
                }
        }
        // Nothing planned for this dialog: give it time to be answered, then close it.
        if (std::chrono::steady_clock::now() - m_since > std::chrono::seconds(30)) {
            ADD_FAILURE() << "dialog left open: " << modal.back()->GetTitle();
            modal.back()->EndModal(wxID_CANCEL);
            m_since = std::chrono::steady_clock::now();
        }
    }

    wxTimer m_timer;
    std::vector<std::function<bool(wxDialog*)>> m_steps;
    size_t m_next = 0;
    wxDialog* m_seen = nullptr;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
};

using qeltest::ExpectTidy;

// The dialog by itself: buttons, masks, the click and the close box.
class ModeDialog : public ConnectedFrameFixture {};

TEST_F(ModeDialog, EnableStatesClicksAndClose) {
    for (int mask = 0; mask < 8; ++mask) {
        int mode = mask;
        QelCfgDialog d(frame(), &mode, wxID_ANY, wxS("Выбор режима"));
        EXPECT_EQ(d.GetTitle(), wxS("Выбор режима"));
        EXPECT_TRUE(d.GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
        for (int i = 0; i < 3; ++i) {
            wxButton* b = ModeButton(&d, i);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->GetLabel(), kLabels[i]);
            EXPECT_EQ(b->IsEnabled(), !(mask & (1 << i))) << "mask " << mask << " button " << i;
            EXPECT_EQ(b->GetBitmap().GetSize(), wxSize(48, 48));
            EXPECT_EQ(b->GetName(), wxS("button"));
        }
        EXPECT_EQ(mode, mask);  // untouched until a button is pressed
    }

    // Each enabled button ends the dialog with OK and its mode.
    for (int mask : {0, 4, 5, 1}) {
        for (int i = 0; i < 3; ++i) {
            int mode = mask;
            QelCfgDialog d(frame(), &mode, wxID_ANY, wxS("Выбор режима"));
            const bool enabled = ModeButton(&d, i)->IsEnabled();
            frame()->CallAfter([&] {
                Click(ModeButton(&d, i));
                if (d.IsModal()) d.Close();
            });
            const int rc = d.ShowModal();
            if (enabled) {
                EXPECT_EQ(rc, wxID_OK);
                EXPECT_EQ(mode, 1 << i);
            } else {
                EXPECT_NE(rc, wxID_OK);
                EXPECT_EQ(mode, mask);
            }
        }
    }
}

TEST_F(ModeDialog, FontAndEventsStayInTheDialog) {
    int mode = 0;
    QelCfgDialog d(frame(), &mode, wxID_ANY, wxS("Выбор режима"));
    wxButton plain(&d, wxID_ANY, wxS("x"));
    const double base = plain.GetFont().GetFractionalPointSize();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(ModeButton(&d, i)->GetFont().GetFractionalPointSize(), base * 1.2, 0.5);

    // Its ids may equal the main window's command ids: none of its events reaches the window.
    int seen = 0;
    auto count = [&](wxCommandEvent& e) {
        ++seen;
        e.Skip();
    };
    frame()->Bind(wxEVT_BUTTON, count, ID_DEVICE_SETTINGS, 6328);
    wxCommandEvent inDialog(wxEVT_BUTTON, ID_CHANGE_CONFIG);
    inDialog.SetEventObject(ModeButton(&d, 0));
    ModeButton(&d, 0)->ProcessWindowEvent(inDialog);
    EXPECT_EQ(seen, 0);
    wxPanel outside(frame());
    wxCommandEvent inFrame(wxEVT_BUTTON, ID_CHANGE_CONFIG);
    inFrame.SetEventObject(&outside);
    outside.ProcessWindowEvent(inFrame);
    EXPECT_EQ(seen, 1);
    frame()->Unbind(wxEVT_BUTTON, count, ID_DEVICE_SETTINGS, 6328);
}

TEST_F(ModeDialog, Screenshot) {
    int mode = kModeReport;
    QelCfgDialog d(frame(), &mode, wxID_ANY, wxS("Выбор режима"));
    d.Show();
    qeltest::PumpFor(std::chrono::milliseconds(200));
    ExpectTidy(&d);
    for (int i = 0; i < 3; ++i) {
        wxButton* b = ModeButton(&d, i);
        // The label and the picture fit: the button is at least as large as it needs.
        EXPECT_GE(b->GetSize().GetWidth(), b->GetBestSize().GetWidth());
        EXPECT_GE(b->GetSize().GetHeight(), 48);
    }
    qeltest::Screenshot("qel_cfg_dialog");
    d.Hide();
}

// The commands on simulators of different firmware and start-up profiles.
struct MaskCase {
    const char* name;
    const char* fw;
    const char* profile;
    int tool;
    int mask;
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class CommandMask : public ConnectedFrameFixture, public ::testing::WithParamInterface<MaskCase> {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        o.ident.fw = GetParam().fw;
        o.profile = GetParam().profile;
    }
};

TEST_P(CommandMask, OffersTheModesOfItsRule) {
    const MaskCase& c = GetParam();
    sim().ClearJournal();
    m_prompt.Clear();
    int entry = -1;
    bool states[3] = {};
    DialogScript script;
    script.Then<QelCfgDialog>([&](QelCfgDialog* d) {
        entry = *d->m_mode;
        for (int i = 0; i < 3; ++i) states[i] = ModeButton(d, i)->IsEnabled();
        d->Close();  // the close box: no choice
    });
    wxCommandEvent e(wxEVT_TOOL, c.tool);
    frame()->ProcessWindowEvent(e);
    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(entry, c.mask);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(states[i], !(c.mask & (1 << i))) << i;
    EXPECT_EQ(m_prompt.Count(), 0u);
    for (const auto& a : sim().Journal()) EXPECT_TRUE(a.fc != 16 && a.fc != 6) << a.first;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, CommandMask,
    ::testing::Values(MaskCase{"NewOldFirmware", "2.2.16", "report:1", ID_NEW_CONFIG, 4},
                      MaskCase{"NewCurrent", "3.1.4", "report:1", ID_NEW_CONFIG, 0},
                      MaskCase{"ChangeSimple", "3.1.4", "simple", ID_CHANGE_CONFIG, 4},
                      MaskCase{"ChangeReport", "3.1.4", "report:1", ID_CHANGE_CONFIG, 1},
                      MaskCase{"ChangeReportOldFirmware", "2.2.16", "report:1", ID_CHANGE_CONFIG,
                               5},
                      MaskCase{"ChangeDemo", "3.1.4", "demo", ID_CHANGE_CONFIG, 5}),
    [](const ::testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.name); });

// Commands that end before the mode dialog, and editors opened and cancelled.
class Commands : public ConnectedFrameFixture {
  protected:
    void ConfigureSim(qelsim::Options& o) override { o.faults.push_back("format:ms=300"); }
    void SetUp() override {
        m_oldFactory = SetFormatViewFactory([this](wxWindow*) {
            // The write has checked the profile: this is what goes to the device.
            if (m_edited) m_written = *m_edited;
            ++m_formats;
            struct Quiet : FormatProgressView {
                bool Update(int) override { return true; }
                void Resume() override {}
            };
            return std::make_unique<Quiet>();
        });
        ConnectedFrameFixture::SetUp();
    }
    void TearDown() override {
        SetFormatViewFactory(m_oldFactory);
        ConnectedFrameFixture::TearDown();
    }
    void Run(int tool) {
        sim().ClearJournal();
        m_prompt.Clear();
        wxCommandEvent e(wxEVT_TOOL, tool);
        frame()->ProcessWindowEvent(e);
    }
    DeviceProfile ReadBack() {
        DeviceProfile p;
        link().InitProfile(&p);
        EXPECT_EQ(link().ReadProfile(&p), 0);
        return p;
    }
    // Writes of any register: the polling only reads.
    size_t Writes() {
        size_t n = 0;
        for (const auto& a : sim().Journal())
            if (a.fc == 16 || a.fc == 6) ++n;
        return n;
    }
    // Picks the mode, then checks that the editor lies on the page area, remembers its
    // profile, lets edit change it, and ends it with OK or Cancel.
    template <class Editor>
    void ChooseAndCheck(DialogScript& script, int modeIndex, bool ok,
                        std::function<void(Editor*)> edit = {}) {
        script.Then<QelCfgDialog>(
            [modeIndex](QelCfgDialog* d) { Click(ModeButton(d, modeIndex)); });
        script.Then<Editor>(
            [this, ok, edit](Editor* d) {
                m_edited = d->m_profile;
                EXPECT_EQ(d->GetTitle(), wxS("Настройки QEL-500"));
                EXPECT_TRUE(d->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
                m_editorRect = OnScreen(d);
                if (edit) edit(d);
                Press(d, ok ? wxID_OK : wxID_CANCEL);
            },
            [this](Editor* d) { return OnPageArea(OnScreen(d)); });
    }
    // Where a window really is: its origin as the X server has it, and its size.
    static wxRect OnScreen(wxWindow* w) {
        return wxRect(w->ClientToScreen(wxPoint(0, 0)), w->GetSize());
    }
    wxRect PageArea() { return OnScreen(frame()->m_notebook); }
    // At the page area's place and at least as large: an editor grows itself to its pages.
    bool OnPageArea(const wxRect& r) {
        const wxRect area = PageArea();
        return r.GetPosition() == area.GetPosition() && r.width >= area.width &&
               r.height >= area.height;
    }

    FormatViewFactory m_oldFactory;
    DeviceProfile* m_edited = nullptr;
    DeviceProfile m_written;
    int m_formats = 0;
    wxRect m_editorRect;
};

TEST_F(Commands, NotConnectedAndFailingRead) {
    // A detector's registers answer with an exception.
    sim().AddFault("mb-exc:reg=20200,code=4");
    {
        DialogScript script;
        script.Then<QelCfgDialog>([](QelCfgDialog* d) { d->Close(); });
        Run(ID_CHANGE_CONFIG);
        EXPECT_EQ(script.Done(), 0u);  // no mode dialog
    }
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка чтения настроек!"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
    EXPECT_TRUE(m_prompt.Last().style & wxOK);
    EXPECT_EQ(m_prompt.Last().parent, frame());
    EXPECT_EQ(Writes(), 0u);
    // The progress dialog is gone with the command.
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_FALSE(w != frame() && w->IsShown()) << w->GetLabel();
    sim().ClearFaults();

    link().Disconnect();
    for (int tool : {ID_NEW_CONFIG, ID_CHANGE_CONFIG}) {
        DialogScript script;
        script.Then<QelCfgDialog>([](QelCfgDialog* d) { d->Close(); });
        Run(tool);
        EXPECT_EQ(script.Done(), 0u);
        ASSERT_EQ(m_prompt.Count(), 1u) << tool;
        EXPECT_EQ(m_prompt.Last().text, wxS("Нет подключения к прибору!"));
        EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
        EXPECT_EQ(m_prompt.Last().parent, frame());
    }
}

// Escape is the keyboard's way out of the mode choice: it ends with no choice, no editor
// and nothing written, in both commands.
TEST_F(Commands, EscapeLeavesTheModeChoice) {
    for (int tool : {ID_NEW_CONFIG, ID_CHANGE_CONFIG}) {
        SCOPED_TRACE(tool);
        bool focused = false, closed = false;
        DialogScript script;
        script.Then<QelCfgDialog>([&](QelCfgDialog* d) {
            const qeltest::EscapeResult r =
                qeltest::PressEscapeIn(d, [&] { return !d->IsShown(); });
            focused = r.focused;
            closed = r.closed;
            // A key lost on the way ends the run as a failure rather than a hang.
            if (!closed) d->EndModal(wxID_CANCEL);
        });
        Run(tool);
        ASSERT_TRUE(script.Finished());
        EXPECT_TRUE(focused);
        EXPECT_TRUE(closed);
        EXPECT_EQ(qeltest::FindTopLevel<QelCfgDialog>(), nullptr);
        // An editor opened after the choice is a dialog the script fails on and cancels.
        for (wxWindow* w : wxTopLevelWindows) EXPECT_FALSE(w != frame() && w->IsShown());
        EXPECT_EQ(m_prompt.Count(), 0u);
        EXPECT_EQ(Writes(), 0u);
    }
}

TEST_F(Commands, EveryEditorOpensOnThePageAreaAndCancelWritesNothing) {
    frame()->SetSize(1024, 768);
    qeltest::PumpFor(std::chrono::milliseconds(100));
    for (int tool : {ID_NEW_CONFIG, ID_CHANGE_CONFIG}) {
        for (int mode = 0; mode < 3; ++mode) {
            // The change offers only what the device's report profile allows: full mode and
            // the modified report.
            if (tool == ID_CHANGE_CONFIG && mode == 0) continue;
            DialogScript script;
            m_editorRect = wxRect();
            if (mode == 0) ChooseAndCheck<EasyProfFrame>(script, 0, false);
            if (mode == 1) ChooseAndCheck<ProfileFrame>(script, 1, false);
            if (mode == 2) ChooseAndCheck<ModRepFrame>(script, 2, false);

            Run(tool);
            EXPECT_TRUE(script.Finished()) << tool << " mode " << mode;
            EXPECT_TRUE(OnPageArea(m_editorRect)) << tool << " mode " << mode;
            EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 0u);
            EXPECT_EQ(Writes(), 0u);
        }
    }
}

TEST_F(Commands, CancelledPasswordWritesNothing) {
    DialogScript script;
    ChooseAndCheck<ProfileFrame>(script, 1, true);
    Run(ID_CHANGE_CONFIG);  // no password planned: the entry is cancelled
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().kind, ScriptedPrompt::Kind::Password);
    EXPECT_EQ(m_prompt.Last().caption, wxS("Запись профиля в прибор"));
    EXPECT_EQ(m_prompt.Last().text, wxString());
    EXPECT_EQ(m_prompt.Last().parent, frame());
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ(m_formats, 0);
}

TEST_F(Commands, NewSimpleAndReportProfilesReadBackEqual) {
    const DeviceProfile before = ReadBack();
    {
        DialogScript script;
        ChooseAndCheck<EasyProfFrame>(script, 0, true, [](EasyProfFrame* d) {
            d->m_logSizeChoice->SetSelection(2);  // 256 records
            wxCommandEvent e(wxEVT_CHOICE, d->m_logSizeChoice->GetId());
            e.SetEventObject(d->m_logSizeChoice);
            e.SetInt(2);
            d->m_logSizeChoice->ProcessWindowEvent(e);
        });
        m_prompt.PlanPassword(0);
        Run(ID_NEW_CONFIG);
        ASSERT_TRUE(script.Finished());
    }
    ASSERT_EQ(m_formats, 1);
    EXPECT_EQ(m_prompt.Last().text, wxS("Форматирование завершено успешно."));
    EXPECT_EQ(m_written.logs[0].rec_n, 256u);
    DeviceProfile back = ReadBack();
    EXPECT_TRUE(qeltest::SameProfile(back, m_written));
    EXPECT_TRUE(link().IsSimpleModeProfile(&back));
    EXPECT_FALSE(qeltest::SameProfile(back, before));

    // The modified report, as its editor leaves it: seven days from now.
    {
        DialogScript script;
        ChooseAndCheck<ModRepFrame>(script, 2, true);
        m_prompt.PlanPassword(0);
        Run(ID_NEW_CONFIG);
        ASSERT_TRUE(script.Finished());
    }
    ASSERT_EQ(m_formats, 2);
    EXPECT_EQ(m_prompt.Last().text, wxS("Форматирование завершено успешно."));
    back = ReadBack();
    EXPECT_TRUE(qeltest::SameProfile(back, m_written));
    EXPECT_TRUE(link().IsReportModeProfile(&back));
    EXPECT_EQ(back.logs[0].rec_n, 1160u);
}

// Full mode end to end, with 16 detectors on the card and 8 with firmware 3.1.3.
class FullMode : public Commands, public ::testing::WithParamInterface<const char*> {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        Commands::ConfigureSim(o);
        o.ident.fw = GetParam();
        o.password = 4321;
    }
    int Detectors() { return link().m_detectorCount; }
    // Log 6 at 32-byte records, 1024 of them (within what the memory check accepts), its map
    // emptied and given two registers, and the last detector's first switch-on condition and
    // action: all through the editor's pages, as a user would.
    static constexpr uint16_t kFirst = 1100, kSecond = 1000;  // two words each
    void EditSome(ProfileFrame* d) {
        ASSERT_EQ(d->m_notebook->GetSelection(), 0);
        qeltest::Choose(d->m_sizeChoice[5], 1);
        m_prompt.PlanNumber(1024);
        Press(d, ID_PF_ENTER_COUNT + 5);
        EXPECT_EQ(d->m_countText[5]->GetValue(), wxS("1024"));

        Press(d, ID_PF_GOTO_MAP + 5);
        ASSERT_EQ(d->m_notebook->GetSelection(), 1);
        RegListEditor& e = *d->m_editor;
        ASSERT_EQ(e.m_logIndex, 5);
        for (int guard = 0; e.m_regList->GetItemCount() > 0 && guard < 256; ++guard) {
            e.m_regList->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            Press(d, ID_PF_REMOVE);
        }
        ASSERT_EQ(e.m_regList->GetItemCount(), 0);
        for (uint16_t reg : {kFirst, kSecond}) {
            const wxTreeListItem item = qeltest::TreeItemOf(e.m_paramTree, reg);
            ASSERT_TRUE(item.IsOk()) << reg;
            e.m_paramTree->Select(item);
            Press(d, ID_PF_ADD);
        }
        ASSERT_EQ(e.m_regList->GetItemCount(), 2);
        Press(d, ID_PF_BACK);

        const int last = Detectors() - 1;
        Press(d, ID_PF_GOTO_DETECTOR + last);
        ASSERT_EQ(d->m_notebook->GetSelection(), 2);
        ASSERT_EQ(d->m_detector, last);
        qeltest::Choose(d->m_onCompare[0], 5);  // " > "
        qeltest::Choose(d->m_onAction[0], 6);   // "Журнал 6"
        qeltest::Spin(d->m_onDelay, 250);
    }
    // What the edit left in the profile, read back from the device.
    void ExpectEdits(const DeviceProfile& p) {
        EXPECT_EQ(p.logs[5].rec_s, 6);
        EXPECT_EQ(p.logs[5].rec_n, 1024u);
        const uint16_t map[5] = {kFirst, uint16_t(kFirst + 1), kSecond, uint16_t(kSecond + 1), 0};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(p.logs[5].reg[i], map[i]) << i;
        const DetectorSetup& d = p.detectors[Detectors() - 1];
        EXPECT_EQ(d.on[0].fun, 5);
        EXPECT_EQ(d.on_act[0], 6);
        EXPECT_EQ(d.on_delay, 250);
    }
};

TEST_P(FullMode, ChangedProfileReadsBackEqualWrongPasswordChangesNothing) {
    ASSERT_EQ(Detectors(), std::string(GetParam()) == "3.1.3" ? 8 : 16);
    const DeviceProfile before = ReadBack();

    // A wrong password: the device refuses the format and keeps its profile.
    const auto edit = [this](ProfileFrame* d) { EditSome(d); };
    {
        DialogScript script;
        ChooseAndCheck<ProfileFrame>(script, 1, true, edit);
        m_prompt.PlanPassword(1234);
        Run(ID_CHANGE_CONFIG);
        ASSERT_TRUE(script.Finished());
    }
    EXPECT_EQ(m_prompt.Last().text,
              wxS("Ошибка форматирования (возможно указан неверный пароль)."));
    EXPECT_TRUE(qeltest::SameProfile(ReadBack(), before, Detectors()));

    // The right one: the edited profile is what the device holds now.
    {
        DialogScript script;
        ChooseAndCheck<ProfileFrame>(script, 1, true, edit);
        m_prompt.PlanPassword(4321);
        Run(ID_CHANGE_CONFIG);
        ASSERT_TRUE(script.Finished());
    }
    EXPECT_EQ(m_prompt.Last().text, wxS("Форматирование завершено успешно."));
    ASSERT_EQ(m_formats, 2);
    const DeviceProfile back = ReadBack();
    EXPECT_TRUE(qeltest::SameProfile(back, m_written, Detectors()));
    ExpectEdits(back);
    EXPECT_FALSE(qeltest::SameProfile(back, before, Detectors()));
    // The rest came from the device's own profile: the change applied no template.
    EXPECT_EQ(back.logs[0].rec_n, before.logs[0].rec_n);
    EXPECT_TRUE(qeltest::SameCondition(back.detectors[0].on[0], before.detectors[0].on[0]));

    // A new configuration in full mode starts from an empty profile.
    {
        DialogScript script;
        ChooseAndCheck<ProfileFrame>(script, 1, true);
        m_prompt.PlanPassword(4321);
        Run(ID_NEW_CONFIG);
        ASSERT_TRUE(script.Finished());
    }
    EXPECT_EQ(m_prompt.Last().text, wxS("Форматирование завершено успешно."));
    DeviceProfile empty;
    link().InitProfile(&empty);
    EXPECT_TRUE(qeltest::SameProfile(ReadBack(), empty, Detectors()));
}

INSTANTIATE_TEST_SUITE_P(Firmware, FullMode, ::testing::Values("3.1.4", "3.1.3"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return i.param[4] == '4' ? std::string("Card16")
                                                      : std::string("Card8");
                         });

}  // namespace
