// "Применить" after typing with real keys, through the main window's commands against the
// simulator: the full profile editor's detector delays, the modified report's days and a
// settings row reach the device as typed, confirmed by a click, by Enter in the field or with
// the focus kept there, at the first and at the later changes of one session; a refused text
// is told once and nothing is written. And the main window keeps its size while each editor
// opens over it and closes.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/propgrid/propgrid.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/core/profile_templates.h"
#include "config/mod_rep_frame.h"
#include "config/profile_frame.h"
#include "config/profile_writer.h"
#include "config/qel_cfg_dialog.h"
#include "config/settings_frame_pg.h"
#include "device/device_profile.h"
#include "device/ui/work_area.h"
#include "sim/profiles.h"
#include "support/frame_fixture.h"
#include "support/layout_check.h"
#include "support/top_level.h"

namespace {

using Step = std::function<bool()>;  // true once done; polled until then

// Steps run one after another from a timer, inside the modal loops the command opens. A step
// that never gets done is a failure: the open dialog is then cancelled, so the command ends.
class Steps {
  public:
    explicit Steps(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_timer.Start(10);
    }
    ~Steps() { m_timer.Stop(); }
    bool Finished() const { return m_next == m_steps.size(); }
    size_t Done() const { return m_next; }

  private:
    void Tick() {
        if (m_busy || m_given || Finished()) return;
        m_busy = true;
        if (m_steps[m_next]()) {
            ++m_next;
            m_since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - m_since > std::chrono::seconds(60)) {
            ADD_FAILURE() << "step " << m_next << " never done";
            m_given = true;
            if (auto* d = qeltest::TopDialog<wxDialog>()) d->EndModal(wxID_CANCEL);
        }
        m_busy = false;
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_busy = false, m_given = false;
    std::chrono::steady_clock::time_point m_since = std::chrono::steady_clock::now();
    wxTimer m_timer;
};

void Click(wxWindow* button) {
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->ProcessWindowEvent(e);
}

// The shown modal dialog of type T, or null.
template <class T>
T* Modal() {
    T* d = qeltest::TopDialog<T>();
    return d && d->IsShownOnScreen() ? d : nullptr;
}

// Runs act on the modal dialog of type T once it is there.
template <class T>
Step On(std::function<void(T*)> act) {
    return [act] {
        T* d = Modal<T>();
        if (!d) return false;
        act(d);
        return true;
    };
}

Step Until(std::function<bool()> cond) { return cond; }

Step Ticks(int n) {
    auto left = std::make_shared<int>(n);
    return [left] { return --*left <= 0; };
}

// A click into w with the pointer; then its keyboard focus.
void AddClickInto(std::vector<Step>& s, std::function<wxWindow*()> w) {
    s.push_back([w] {
        wxWindow* t = w();
        wxUIActionSimulator().MouseMove(
            t->ClientToScreen(wxPoint(t->GetClientSize().x / 2, t->GetClientSize().y / 2)));
        return true;
    });
    s.push_back(Ticks(3));
    s.push_back([] {
        wxUIActionSimulator().MouseClick();
        return true;
    });
    s.push_back([w] {
        const wxWindow* f = wxWindow::FindFocus();
        wxWindow* t = w();
        return f && (f == t || t->IsDescendant(const_cast<wxWindow*>(f)));
    });
}

// Keys typed into a spin control emptied first; then the keys shown.
void AddTypeInto(std::vector<Step>& s, std::function<wxSpinCtrl*()> spin, const char* keys) {
    AddClickInto(s, [spin] { return spin(); });
    s.push_back([spin, keys] {
        spin()->SetValue(wxString());
        wxUIActionSimulator().Text(keys);
        return true;
    });
    s.push_back([spin, keys] { return spin()->GetTextValue() == keys; });
}

// How "Применить" is pressed after typing.
enum class Confirm {
    kClick,      // a click on it: the focus leaves the field for the button
    kEnter,      // Enter in the field last typed into
    kOtherPage,  // a click on it with another page of the editor in view
    kKeptFocus,  // its press with the focus kept in the field (no change of the field emitted)
};
struct ConfirmCase {
    const char* name;
    Confirm confirm;
};
void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }
const ConfirmCase kConfirms[] = {{"Click", Confirm::kClick},
                                 {"Enter", Confirm::kEnter},
                                 {"OtherPage", Confirm::kOtherPage},
                                 {"KeptFocus", Confirm::kKeptFocus}};

void AddConfirm(std::vector<Step>& s, Confirm how, std::function<wxDialog*()> d) {
    if (how == Confirm::kEnter) {
        s.push_back([] {
            wxUIActionSimulator().Char(WXK_RETURN);
            return true;
        });
        return;
    }
    if (how == Confirm::kKeptFocus) {
        s.push_back([d] {
            Click(d()->FindWindow(wxID_OK));
            return true;
        });
        return;
    }
    AddClickInto(s, [d] { return d()->FindWindow(wxID_OK); });
}

class OkAfterTyping : public ConnectedFrameFixture {
  protected:
    void SetUp() override {
        m_oldFactory = SetFormatViewFactory([](wxWindow*) {
            struct Quiet : FormatProgressView {
                bool Update(int) override { return true; }
                void Resume() override {}
            };
            return std::make_unique<Quiet>();
        });
        wxValidator::SuppressBellOnError(true);
        ConnectedFrameFixture::SetUp();
    }
    void TearDown() override {
        ConnectedFrameFixture::TearDown();
        wxValidator::SuppressBellOnError(false);
        SetFormatViewFactory(m_oldFactory);
    }

    // The command run with the steps answering its dialogs; all of them taken.
    void Run(int tool, std::vector<Step> steps) {
        sim().ClearJournal();
        m_prompt.Clear();
        Steps script(std::move(steps));
        wxCommandEvent e(wxEVT_TOOL, tool);
        frame()->ProcessWindowEvent(e);
        EXPECT_TRUE(script.Finished()) << "steps done: " << script.Done();
    }
    static Step ChooseMode(int index) {
        return On<QelCfgDialog>(
            [index](QelCfgDialog* d) { Click(d->FindWindow(d->m_buttonIds[index])); });
    }
    // The device's profile, read from the simulator's registers.
    qelsim::SimProfile OnDevice() {
        return qelsim::SimProfile::FromRegisters([this](int r) { return sim().Reg(r); },
                                                 link().m_detectorCount);
    }
    size_t Writes() {
        size_t n = 0;
        for (const auto& a : sim().Journal())
            if (a.fc == 16 || a.fc == 6) ++n;
        return n;
    }
    // After a taken entry: the write's own success and nothing else told.
    void ExpectWritten() {
        EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 1u);
        ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 1u)
            << m_prompt.Last().text.utf8_string();
        EXPECT_EQ(m_prompt.Last().text, wxS("Форматирование завершено успешно."));
    }
    // After a refused entry: its one message, no password asked, nothing written.
    void ExpectRefused(const wxString& field, const char* keys) {
        EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 0u);
        ASSERT_EQ(m_prompt.Count(), 1u) << m_prompt.Last().text.utf8_string();
        EXPECT_TRUE(m_prompt.Last().text.StartsWith(field + wxS(": \"") + keys + wxS("\"")))
            << m_prompt.Last().text.utf8_string();
        EXPECT_EQ(m_prompt.Last().caption, wxS("Ошибка ввода"));
        EXPECT_EQ(Writes(), 0u);
    }
    // A refused entry leaves the editor open, its text as typed: it is then cancelled.
    template <class T>
    static Step CancelAfterRefusal(ScriptedPrompt& prompt, std::function<wxSpinCtrl*()> spin,
                                   const char* keys) {
        return [&prompt, spin, keys] {
            T* d = Modal<T>();
            if (!d || prompt.Count() == 0) return false;
            EXPECT_EQ(spin()->GetTextValue(), keys);
            d->EndModal(wxID_CANCEL);
            return true;
        };
    }

    FormatViewFactory m_oldFactory;
};

// One change of the device's profile in the full profile editor: the delays of both conditions
// of one detector typed; taken, or one of them refused.
enum class Refused { kNone, kOn, kOff };
struct DelayChange {
    int detector;
    const char* on;
    const char* off;
    Refused refused;
};

class DelaysConfirmed : public OkAfterTyping, public testing::WithParamInterface<ConfirmCase> {};

TEST_P(DelaysConfirmed, ReachTheDevice) {
    const Confirm how = GetParam().confirm;
    const DelayChange changes[] = {
        {0, "1200", "2200", Refused::kNone},
        {0, "1500", "2500", Refused::kNone},
        {1, "1400", "70000", Refused::kOff},
        {1, "65536", "0", Refused::kOn},
    };
    int change = 0;
    for (const DelayChange& c : changes) {
        SCOPED_TRACE(testing::Message() << "change " << ++change << ": " << c.on << " / " << c.off);
        const qelsim::SimDetector before = OnDevice().detectors[size_t(c.detector)];
        auto editor = [] { return Modal<ProfileFrame>(); };
        const std::function<wxSpinCtrl*()> onDelay = [editor] { return editor()->m_onDelay; };
        const std::function<wxSpinCtrl*()> offDelay = [editor] { return editor()->m_offDelay; };
        std::vector<Step> s;
        s.push_back(ChooseMode(1));
        s.push_back(On<ProfileFrame>([&c](ProfileFrame* d) {
            d->m_notebook->SetSelection(2);
            qeltest::Choose(d->m_detectorChoice, c.detector);
        }));
        s.push_back(Ticks(10));
        AddTypeInto(s, onDelay, c.on);
        AddTypeInto(s, offDelay, c.off);
        if (how == Confirm::kOtherPage)
            s.push_back(On<ProfileFrame>([](ProfileFrame* d) { d->m_notebook->SetSelection(1); }));
        AddConfirm(s, how, editor);
        const bool onRefused = c.refused == Refused::kOn;
        const char* refusedKeys = onRefused ? c.on : c.off;
        if (c.refused != Refused::kNone)
            s.push_back(CancelAfterRefusal<ProfileFrame>(m_prompt, onRefused ? onDelay : offDelay,
                                                         refusedKeys));
        else
            m_prompt.PlanPassword(0);
        Run(ID_CHANGE_CONFIG, std::move(s));
        const qelsim::SimDetector after = OnDevice().detectors[size_t(c.detector)];
        if (c.refused != Refused::kNone) {
            ExpectRefused(onRefused ? wxS("Условия включения: задержка (мс)")
                                    : wxS("Условия выключения: задержка (мс)"),
                          refusedKeys);
            EXPECT_EQ(after.onDelay, before.onDelay);
            EXPECT_EQ(after.offDelay, before.offDelay);
        } else {
            ExpectWritten();
            EXPECT_EQ(after.onDelay, std::stoi(c.on));
            EXPECT_EQ(after.offDelay, std::stoi(c.off));
        }
    }
}

// The modified report's days typed: the device's 10-second log is sized for them.
class DaysConfirmed : public OkAfterTyping, public testing::WithParamInterface<ConfirmCase> {};

TEST_P(DaysConfirmed, ReachTheDevice) {
    const Confirm how = GetParam().confirm;
    const struct {
        const char* days;
        bool taken;
    } changes[] = {{"12", true}, {"9", true}, {"40", false}};
    int change = 0;
    for (const auto& c : changes) {
        SCOPED_TRACE(testing::Message() << "change " << ++change << ": " << c.days);
        const uint32_t before = OnDevice().logs[3].recN;
        auto editor = [] { return Modal<ModRepFrame>(); };
        auto days = [editor] { return editor()->m_days; };
        std::vector<Step> s;
        s.push_back(ChooseMode(2));
        s.push_back(Until([editor] { return editor() != nullptr; }));
        s.push_back(Ticks(10));
        AddTypeInto(s, days, c.days);
        AddConfirm(s, how, editor);
        if (!c.taken)
            s.push_back(CancelAfterRefusal<ModRepFrame>(m_prompt, days, c.days));
        else
            m_prompt.PlanPassword(0);
        Run(ID_NEW_CONFIG, std::move(s));
        if (c.taken) {
            ExpectWritten();
            DeviceProfile back;
            link().InitProfile(&back);
            ASSERT_EQ(link().ReadProfile(&back), 0);
            EXPECT_EQ(ReportDaysOf(back), std::stoi(c.days));
        } else {
            ExpectRefused(wxS("Длительность отчета (суток)"), c.days);
            EXPECT_EQ(OnDevice().logs[3].recN, before);
        }
    }
}

std::string ConfirmName(const testing::TestParamInfo<ConfirmCase>& i) { return i.param.name; }
INSTANTIATE_TEST_SUITE_P(Confirms, DelaysConfirmed, testing::ValuesIn(kConfirms), ConfirmName);
// The report editor has one page.
INSTANTIATE_TEST_SUITE_P(Confirms, DaysConfirmed,
                         testing::Values(kConfirms[0], kConfirms[1], kConfirms[3]), ConfirmName);

// The settings editor's row typed into, its editor left open (Enter pressed or not): the
// device's register holds the typed number.
class SettingsConfirmed : public OkAfterTyping, public testing::WithParamInterface<ConfirmCase> {};

TEST_P(SettingsConfirmed, ReachTheDevice) {
    const Confirm how = GetParam().confirm;
    const wxString rowName = wxS("Сеть.Коэффициент передачи по току");
    const int kKtiRegister = 25010;
    int change = 0;
    for (const char* keys : {"7", "9"}) {
        SCOPED_TRACE(testing::Message() << "change " << ++change << ": " << keys);
        auto editor = [] { return Modal<SettingsFramePg>(); };
        auto field = [editor] { return editor()->m_grid->GetEditorControl(); };
        std::vector<Step> s;
        s.push_back(On<SettingsFramePg>([&rowName](SettingsFramePg* d) {
            d->m_grid->SelectProperty(d->m_grid->GetPropertyByName(rowName), true);
        }));
        s.push_back(Ticks(10));
        AddClickInto(s, field);
        s.push_back([field, keys] {
            auto* text = wxDynamicCast(field(), wxTextCtrl);
            if (!text) return false;
            text->ChangeValue(wxString());
            wxUIActionSimulator().Text(keys);
            return true;
        });
        s.push_back([field, keys] {
            auto* text = wxDynamicCast(field(), wxTextCtrl);
            return text && text->GetValue() == keys;
        });
        // The grid takes Enter for its row: the dialog's button is pressed after it.
        if (how == Confirm::kEnter) {
            s.push_back([] {
                wxUIActionSimulator().Char(WXK_RETURN);
                return true;
            });
            s.push_back(Ticks(5));
        }
        AddConfirm(s, how == Confirm::kEnter ? Confirm::kClick : how, editor);
        m_prompt.PlanPassword(0);
        Run(ID_DEVICE_SETTINGS, std::move(s));
        EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Password), 1u);
        ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 1u)
            << m_prompt.Last().text.utf8_string();
        EXPECT_EQ(m_prompt.Last().text, wxS("Настройки успешно сохранены в приборе"));
        EXPECT_EQ(sim().Reg(kKtiRegister), std::stoi(keys));
    }
}

INSTANTIATE_TEST_SUITE_P(Confirms, SettingsConfirmed,
                         testing::Values(kConfirms[0], kConfirms[1], kConfirms[3]), ConfirmName);

// The main window on a 1366 x 768 screen less its panel, the full profile editor opened over
// its page area and closed three times.
class WindowSizes : public ConnectedFrameFixture {
  protected:
    void SetUp() override {
        SetWorkArea(qeltest::kSmallScreens[0].WorkArea());
        KeepWindowsInWorkArea();
        ConnectedFrameFixture::SetUp();
    }
    void TearDown() override {
        ConnectedFrameFixture::TearDown();
        SetWorkArea(wxRect());
    }
};

// Each editor the main window opens over its page area, three times: the main window keeps
// the size it had, the editor lies inside the work area.
TEST_F(WindowSizes, MainWindowKeepsItsSizeUnderEachEditor) {
    qeltest::PumpFor(std::chrono::milliseconds(200));
    const wxRect area = WorkArea(frame());
    const struct {
        const char* name;
        std::function<void()> open;
    } editors[] = {
        {"full profile",
         [this] {
             DeviceProfile p;
             link().InitProfile(&p);
             ASSERT_EQ(link().ReadProfile(&p), 0);
             frame()->EditFullProfile(&p);
         }},
        {"simple profile",
         [this] {
             DeviceProfile p;
             frame()->BuildSimpleProfile(&p);
             frame()->EditSimpleProfile(&p);
         }},
        {"modified report",
         [this] {
             DeviceProfile base, p;
             link().InitProfile(&base);
             frame()->BuildReportProfile(&p, wxDateTime::Now(), 7, false, base);
             frame()->EditReportProfile(&p);
         }},
        {"settings",
         [this] {
             wxCommandEvent e(wxEVT_TOOL, ID_DEVICE_SETTINGS);
             frame()->ProcessWindowEvent(e);
         }},
    };
    for (const auto& editor : editors) {
        const wxSize before = frame()->GetSize();
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(testing::Message() << editor.name << ", round " << round);
            std::vector<Step> s;
            s.push_back(Until([] { return Modal<wxDialog>() != nullptr; }));
            // Laid out at the size its pages need, then closed.
            s.push_back(Ticks(30));
            s.push_back(On<wxDialog>([&](wxDialog* d) {
                EXPECT_TRUE(area.Contains(d->GetScreenRect()));
                d->EndModal(wxID_CANCEL);
            }));
            Steps script(std::move(s));
            editor.open();
            EXPECT_TRUE(script.Finished());
            qeltest::PumpFor(std::chrono::milliseconds(50));
            EXPECT_EQ(frame()->GetSize(), before);
        }
    }
}

}  // namespace
