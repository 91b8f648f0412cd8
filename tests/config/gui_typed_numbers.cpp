// Numbers typed with real keys into the number fields of the dialogs, under the run's locale:
// the level dialog, a settings row, the value dialogs, the normative dialogs; and what a typed
// point or comma in the settings editor writes into the simulator's registers.
#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <memory>
#include <vector>

#include "app/level_cfg_dialog.h"
#include "config/settings_frame_pg.h"
#include "config/value_dialogs.h"
#include "device/device_link.h"
#include "device/ui/number_entry.h"
#include "device/ui/scripted_prompt.h"
#include "report/ui/normative_dialogs.h"
#include "support/frame_fixture.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"

namespace {

using qeltest::NumberField;

// A text field of the table: cleared, read and counted the same way everywhere.
NumberField TextField(const std::string& name, wxTextCtrl* text,
                      std::function<std::optional<double>()> read) {
    NumberField f;
    f.name = name;
    f.window = [text] { return text; };
    f.text = [text] { return text->GetValue(); };
    f.clear = [text] { text->ChangeValue(wxString()); };
    f.read = std::move(read);
    f.refusals = [] { return RefusedNumberKeys(); };
    return f;
}

template <typename Spin>
NumberField SpinField(const std::string& name, Spin* spin,
                      std::function<std::optional<double>()> read) {
    NumberField f;
    f.name = name;
    f.window = [spin] { return spin; };
    f.text = [spin] { return spin->GetTextValue(); };
    f.clear = [spin] { spin->SetValue(wxString()); };
    f.read = std::move(read);
    f.refusals = [] { return RefusedNumberKeys(); };
    f.max = spin->GetMax();
    return f;
}

class TypedNumbers : public ::testing::Test {
  protected:
    void SetUp() override {
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        wxValidator::SuppressBellOnError(true);
        m_frame = new wxFrame(nullptr, wxID_ANY, "numbers", wxPoint(0, 0), wxSize(200, 100));
    }
    void TearDown() override {
        m_frame->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(20));
        wxValidator::SuppressBellOnError(false);
        m_activator.reset();
    }
    void ShowNow(wxDialog* d) {
        d->Move(40, 40);
        d->Show();
        ASSERT_TRUE(qeltest::PumpUntil([&] { return d->IsShownOnScreen(); }));
        qeltest::PumpFor(std::chrono::milliseconds(150));
    }

    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
    wxFrame* m_frame = nullptr;
    ScriptedPrompt m_prompt;
};

TEST_F(TypedNumbers, LevelDialogRedLimit) {
    DeviceLink link;
    auto* d = new LevelCfgDialog(m_frame, &link, wxID_ANY, wxS("Выбор порогов подсветки значений"));
    d->TransferDataToWindow();
    ShowNow(d);
    qeltest::TypeNumberTable(
        TextField("Красный", d->GetErrField(0), [&]() -> std::optional<double> {
            if (!d->TransferDataFromWindow()) return std::nullopt;
            return link.m_levels[0].err;
        }));
    // For a person: a typed point, shown as the desktop writes numbers.
    d->GetErrField(0)->ChangeValue(wxString());
    if (qeltest::ClickInto(d->GetErrField(0))) {
        wxUIActionSimulator().Text("0.5");
        qeltest::PumpUntil([&] { return d->GetErrField(0)->GetValue().length() == 3; });
    }
    qeltest::Screenshot("typed_point_level_dialog", d);
    d->Destroy();
    EXPECT_EQ(m_prompt.Count(), 0u);
}

TEST_F(TypedNumbers, ValueDialogsOfTheDetectorSetpoints) {
    // A setpoint with one decimal of an unsigned 16-bit register (0 to 6553.5).
    double setpoint = 0;
    auto* real = new wxEnterFloatNumberDlg(m_frame, wxS(" Редактор "), &setpoint, 2, 1);
    real->TransferDataToWindow();
    ShowNow(real);
    qeltest::TypeNumberTable(TextField("setpoint", real->GetText(), [&]() -> std::optional<double> {
        if (!(real->Validate() && real->TransferDataFromWindow())) return std::nullopt;
        return setpoint;
    }));
    real->Destroy();

    uint32_t whole = 7;
    auto* integer = new wxEnterNumberDlg(m_frame, wxS(" Редактор "), &whole, 2);
    integer->TransferDataToWindow();
    ShowNow(integer);
    NumberField f = TextField("whole setpoint", integer->GetText(), [&]() -> std::optional<double> {
        if (!(integer->Validate() && integer->TransferDataFromWindow())) return std::nullopt;
        return whole;
    });
    f.integer = true;
    qeltest::TypeNumberTable(f);
    integer->Destroy();
}

TEST_F(TypedNumbers, NormativeDialogs) {
    std::vector<double> norms(12, 10.0);
    auto* minmax = new wxMinMaxDlg(m_frame, &norms);
    minmax->TransferDataToWindow();
    ShowNow(minmax);
    wxSpinCtrlDouble* first = minmax->m_controls[0];
    // Limits within -100 to 100: "230.5" cannot be typed whole.
    qeltest::TypeNumberTable(SpinField("norm", first, [&]() -> std::optional<double> {
        minmax->TransferDataFromWindow();
        return norms[0];
    }));
    minmax->Destroy();

    std::vector<int32_t> corrections(16, 0);
    auto* offset = new wxOffsetDlg(m_frame, &corrections);
    offset->TransferDataToWindow();
    ShowNow(offset);
    NumberField f = SpinField("correction", offset->m_controls[0], [&]() -> std::optional<double> {
        offset->TransferDataFromWindow();
        return corrections[0];
    });
    f.integer = true;
    qeltest::TypeNumberTable(f);
    offset->Destroy();
}

// The settings editor's rows, typed for real in the grid's editor.
class TypedSettings : public ConnectedFrameFixture {
  protected:
    void SetUp() override {
        ConnectedFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        wxValidator::SuppressBellOnError(true);
    }
    void TearDown() override {
        wxValidator::SuppressBellOnError(false);
        ConnectedFrameFixture::TearDown();
    }

    static NumberField RowField(wxPropertyGrid* grid, const wxString& name) {
        auto editor = [grid, name]() -> wxTextCtrl* {
            if (grid->GetSelection() != grid->GetPropertyByName(name))
                grid->SelectProperty(name, true);
            return wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
        };
        NumberField f;
        f.name = std::string(name.utf8_str());
        f.window = [editor] { return editor(); };
        f.text = [editor] { return editor() ? editor()->GetValue() : wxString(); };
        f.clear = [editor] {
            if (editor()) editor()->ChangeValue(wxString());
        };
        f.read = [grid, name]() -> std::optional<double> {
            if (!grid->CommitChangesFromEditor()) return std::nullopt;
            return grid->GetPropertyByName(name)->GetValue().GetDouble();
        };
        f.refusals = [] { return RefusedNumberKeys(); };
        return f;
    }

    // Types keys into the row and commits the entry.
    static void TypeRow(wxPropertyGrid* grid, const wxString& name, const char* keys) {
        NumberField f = RowField(grid, name);
        f.clear();
        ASSERT_TRUE(qeltest::ClickInto(f.window()));
        f.clear();
        const unsigned long before = RefusedNumberKeys();
        wxUIActionSimulator().Text(keys);
        EXPECT_TRUE(qeltest::PumpUntil(
            [&] { return f.text().length() + (RefusedNumberKeys() - before) == strlen(keys); },
            std::chrono::seconds(3)))
            << f.text().utf8_string();
        EXPECT_EQ(RefusedNumberKeys(), before) << keys;
        EXPECT_TRUE(grid->CommitChangesFromEditor()) << keys;
    }
};

TEST_F(TypedSettings, SetpointRowTakesAPointOrAComma) {
    SettingsBlock block{};
    link().GetSettings(&block);
    ASSERT_TRUE(block.valid);
    auto* d = new SettingsFramePg(frame(), wxID_ANY, &block, wxS("Настройки QEL-500"));
    d->Move(20, 20);
    d->Show();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return d->IsShownOnScreen(); }));
    qeltest::PumpFor(std::chrono::milliseconds(150));
    d->m_grid->ExpandAll();
    // Two decimals, 0 to 650.
    qeltest::TypeNumberTable(RowField(d->m_grid, wxS("Сеть.Уставка для провала напряжения,%")));
    d->Destroy();
}

// A number row emptied and left is refused with the bell and keeps its value (the grid would
// otherwise take the empty text to its range check).
TEST_F(TypedSettings, AnEmptiedNumberRowIsRefused) {
    for (const wchar_t* row :
         {L"Сеть.Коэффициент передачи напряжения", L"Сеть.Коэффициент передачи по току"}) {
        SCOPED_TRACE(row);
        SettingsBlock block{};
        link().GetSettings(&block);
        auto* d = new SettingsFramePg(frame(), wxID_ANY, &block, wxS("Настройки QEL-500"));
        d->Show();
        ASSERT_TRUE(qeltest::PumpUntil([&] { return d->IsShownOnScreen(); }));
        qeltest::PumpFor(std::chrono::milliseconds(150));
        wxPropertyGrid* grid = d->m_grid;
        wxPGProperty* p = grid->GetPropertyByName(row);
        ASSERT_NE(p, nullptr);
        const wxString before = p->GetValueAsString();
        ASSERT_TRUE(grid->SelectProperty(p, true));
        auto* editor = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
        ASSERT_NE(editor, nullptr);
        editor->SetValue(wxString());
        const unsigned long refused = RefusedNumberKeys();
        EXPECT_FALSE(grid->CommitChangesFromEditor());
        EXPECT_EQ(RefusedNumberKeys(), refused + 1);
        EXPECT_EQ(p->GetValueAsString(), before);
        editor->SetValue("7");
        EXPECT_TRUE(grid->CommitChangesFromEditor());
        EXPECT_EQ(p->GetValueAsString(), "7");
        d->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(20));
    }
}

TEST_F(TypedSettings, TypedPointsAndCommasReachTheRegisters) {
    m_prompt.PlanPassword(0);
    bool seen = false;
    frame()->CallAfter([&] {
        SettingsFramePg* d = qeltest::FindTopLevel<SettingsFramePg>();
        ASSERT_NE(d, nullptr);
        seen = true;
        d->m_grid->ExpandAll();
        TypeRow(d->m_grid, wxS("Сеть.Коэффициент передачи напряжения"), "2.5");
        TypeRow(d->m_grid, wxS("Сеть.Уставка для провала напряжения,%"), "85,5");
        TypeRow(d->m_grid, wxS("Сеть.Уставка для перенапряжения,%"), "110.25");
        TypeRow(d->m_grid, wxS("Сеть.Номинальная частота сети,Гц"), "50,12345");
        wxCommandEvent e(wxEVT_BUTTON, wxID_OK);
        e.SetEventObject(d->FindWindow(wxID_OK));
        d->FindWindow(wxID_OK)->ProcessWindowEvent(e);
    });
    wxCommandEvent e(wxEVT_TOOL, ID_DEVICE_SETTINGS);
    frame()->ProcessWindowEvent(e);
    ASSERT_TRUE(seen);
    EXPECT_EQ(m_prompt.Last().text, wxS("Настройки успешно сохранены в приборе"));
    // Not ten times larger: 2.5 is 25 tenths, 85.5 % is 8550 hundredths.
    EXPECT_EQ(sim().GetDevice().Applied(25009), 25);
    EXPECT_EQ(sim().GetDevice().Applied(25004), 8550);
    SettingsBlock back{};
    ASSERT_EQ(link().ReadSettings(&back, true), 0);
    EXPECT_EQ(back.ktu, 25);
    EXPECT_EQ(back.dipset, 8550);
    EXPECT_EQ(back.swellset, 11025);
    EXPECT_EQ(back.fdin, 5012345u);
}

}  // namespace
