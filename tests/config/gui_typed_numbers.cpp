// Numbers typed with real keys into the number fields of the dialogs, under the run's locale:
// the level dialog, a settings row, the value dialogs, the normative dialogs, each by the table
// of typed texts; what a typed point or comma in the settings editor writes into the
// simulator's registers, and that a refused text writes nothing and says why.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/level_cfg_dialog.h"
#include "config/settings_frame_pg.h"
#include "config/value_dialogs.h"
#include "device/device_link.h"
#include "device/point_numbers.h"
#include "device/ui/number_entry.h"
#include "device/ui/scripted_prompt.h"
#include "report/ui/normative_dialogs.h"
#include "support/frame_fixture.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"

namespace {

using qeltest::NumberField;

// The rule a field's validator holds.
NumberRule RuleOf(wxWindow* w) {
    // A window without a validator, or with one of another kind, gives a null cast here and so a
    // default NumberRule instead of a failure.
    auto* v = dynamic_cast<NumberValidator*>(w->GetValidator());
    return v ? v->GetRule() : NumberRule{};
}

// The field shows that its text is wrong: its tooltip says what it takes.
bool Marked(wxWindow* w) { return w && w->GetToolTipText().StartsWith(wxS("Нужно ")); }

// A text field of the table: cleared, read and checked the same way everywhere.
NumberField TextField(const std::string& name, wxTextCtrl* text,
                      std::function<std::optional<double>()> read) {
    // The closures copy the control's pointer and ask the control afresh on each call, so the
    // NumberField may be passed about freely but must not be used after the dialog that owns the
    // control is gone.
    NumberField f;
    f.name = name;
    f.rule = RuleOf(text);
    f.window = [text] { return text; };
    f.text = [text] { return text->GetValue(); };
    // ChangeValue sends no text event, so the dialog does not take the clearing between two texts
    // for an edit by the user.
    f.clear = [text] { text->ChangeValue(wxString()); };
    f.read = std::move(read);
    f.marked = [text] { return Marked(text); };
    return f;
}

// A spin control's limits come from its own range and not from a validator, so the rule is built
// from GetMin and GetMax. Whatever range the dialog gave the control is then the range the table
// is judged by.
NumberField SpinField(const std::string& name, wxSpinCtrl* spin,
                      std::function<std::optional<double>()> read) {
    NumberField f;
    f.name = name;
    f.rule = WholeNumberRange(spin->GetMin(), spin->GetMax());
    f.window = [spin] { return spin; };
    // The raw text is read, not the control's number: a half-typed or wrong text has no number of
    // its own, and the refusal message has to quote it as it stands.
    f.text = [spin] { return spin->GetTextValue(); };
    // The string overload empties the text. Setting a number could only replace one number by
    // another and never leave the field blank.
    f.clear = [spin] { spin->SetValue(wxString()); };
    f.read = std::move(read);
    f.marked = [spin] { return Marked(spin); };
    return f;
}

// The same as above for a control with decimals. The digits the dialog set on the control also go
// into the rule, so how many decimals are allowed follows the control and is not repeated in the
// test.
NumberField SpinField(const std::string& name, wxSpinCtrlDouble* spin,
                      std::function<std::optional<double>()> read) {
    NumberField f;
    f.name = name;
    f.rule = RealNumberRule(int(spin->GetDigits()), spin->GetMin(), spin->GetMax());
    f.window = [spin] { return spin; };
    f.text = [spin] { return spin->GetTextValue(); };
    f.clear = [spin] { spin->SetValue(wxString()); };
    f.read = std::move(read);
    f.marked = [spin] { return Marked(spin); };
    return f;
}

// Dialogs are shown modeless under a bare frame, with no simulator behind them. The test keeps its
// own event loop active, so that shown windows, keys and focus changes are handled whenever a
// helper pumps events.
class TypedNumbers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The activator makes m_loop the active loop for the length of the test and puts the
        // former one back when it is reset. It must come before the frame is made and shown.
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        // This setting is static, shared by all validators of the process, which is why TearDown
        // puts it back.
        wxValidator::SuppressBellOnError(true);
        m_frame = new wxFrame(nullptr, wxID_ANY, "numbers", wxPoint(0, 0), wxSize(200, 100));
    }
    void TearDown() override {
        // Destroying a top-level window only queues it for deletion. The short pump lets the
        // deletion happen while m_loop is still the active loop, so the activator is reset last.
        m_frame->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(20));
        wxValidator::SuppressBellOnError(false);
        m_activator.reset();
    }
    // Shows the dialog without ShowModal, so that the test goes on running beside it. A failed
    // assertion in here returns from this helper only, and the calling test carries on.
    void ShowNow(wxDialog* d) {
        d->Move(40, 40);
        d->Show();
        ASSERT_TRUE(qeltest::PumpUntil([&] { return d->IsShownOnScreen(); }));
        qeltest::PumpFor(std::chrono::milliseconds(150));
    }

    // Declared before the activator that points at it, so that it is destroyed after it.
    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
    wxFrame* m_frame = nullptr;
    ScriptedPrompt m_prompt;
};

// A commit through check(): the value, or nothing when it was refused; a refusal shows one
// message of the field's name and its text, and a taken value none.
std::optional<double> Commit(ScriptedPrompt& prompt, const wxString& field, wxWindow* w,
                             const wxString& text, const std::function<bool()>& check,
                             const std::function<double()>& value) {
    // Earlier messages are dropped, so the counts below speak of this one commit.
    prompt.Clear();
    if (!check()) {
        EXPECT_EQ(prompt.Count(), 1u);
        // Only the start of the message is compared, since what follows "нужно" depends on the
        // field's rule. With the field "Значение" and the text "2,5" it has to begin: Значение:
        // "2,5" — нужно. The text was read before check() ran, so a field that changes its text
        // while refusing it would show up here.
        EXPECT_TRUE(prompt.Last().text.StartsWith(field + wxS(": \"") + text + wxS("\" — нужно ")))
            << prompt.Last().text.utf8_string();
        // After a refusal the focus has to be on the refused field itself, so that the user can
        // correct it without looking for it.
        EXPECT_EQ(wxWindow::FindFocus(), w);
        return std::nullopt;
    }
    EXPECT_EQ(prompt.Count(), 0u) << prompt.Last().text.utf8_string();
    // Asked for only after check() succeeded, because the variable behind it is filled by that
    // commit.
    return value();
}

TEST_F(TypedNumbers, LevelDialogRedLimit) {
    DeviceLink link;
    auto* d = new LevelCfgDialog(m_frame, &link, wxID_ANY, wxS("Выбор порогов подсветки значений"));
    d->TransferDataToWindow();
    ShowNow(d);
    wxTextCtrl* field = d->GetErrField(0);
    qeltest::TypeNumberTable(TextField("Красный", field, [&]() -> std::optional<double> {
        // The limit is set to an unlikely number before each commit. If a commit passes but writes
        // nothing, -12345 comes back and not the result of the text before it, which might happen
        // to be right.
        link.m_levels[0].err = -12345;
        return Commit(
            m_prompt, wxS("Напряжение, %, красный"), field, field->GetValue(),
            [&] { return d->Validate() && d->TransferDataFromWindow(); },
            [&] { return link.m_levels[0].err; });
    }));
    // A level left blank stays zero.
    field->ChangeValue(wxString());
    // The transfer runs only if Validate passed, the same order as in the commit above.
    ASSERT_TRUE(d->Validate() && d->TransferDataFromWindow());
    EXPECT_EQ(link.m_levels[0].err, 0);
    // No more digits than are kept: the largest level is kept as typed, a longer one refused.
    field->ChangeValue(wxS("-999999999999.999"));
    ASSERT_TRUE(d->Validate() && d->TransferDataFromWindow());
    // Compared as text with three decimals. The number has 15 significant digits, the most a
    // double is sure to give back unchanged, so each typed digit can still be checked.
    EXPECT_EQ(PointPrintf("%.3f", link.m_levels[0].err), "-999999999999.999");
    // The first is 2 to the power of 63, one more than a signed 64-bit integer holds. The second
    // has 25 digits, more than any 64-bit integer. The third is the smallest whole number of 13
    // digits, just above the 999999999999.999 taken before. Each has to be refused and not wrapped
    // or cut to something that fits.
    for (const char* big : {"9223372036854775808", "1234567890123456789012345", "1000000000000"}) {
        SCOPED_TRACE(big);
        field->ChangeValue(big);
        m_prompt.Clear();
        EXPECT_FALSE(d->Validate());
        ASSERT_EQ(m_prompt.Count(), 1u);
        EXPECT_TRUE(m_prompt.Last().text.StartsWith(wxString(wxS("Напряжение, %, красный: \"")) +
                                                    big + wxS("\" — нужно число от -")))
            << m_prompt.Last().text.utf8_string();
        // The refused text stays in the field whole, neither cut nor replaced by the nearest
        // limit.
        EXPECT_EQ(field->GetValue(), big);
    }
    // For a person: a typed point, as typed.
    if (qeltest::ClickInto(field)) {
        wxUIActionSimulator().Text("0.5");
        qeltest::PumpUntil([&] { return field->GetValue().length() == 3; });
    }
    qeltest::Screenshot("typed_point_level_dialog", d);
    d->Destroy();
}

TEST_F(TypedNumbers, ValueDialogsOfTheDetectorSetpoints) {
    // A setpoint with one decimal of an unsigned 16-bit register (0 to 6553.5).
    double setpoint = 0;
    auto* real = new wxEnterFloatNumberDlg(m_frame, wxS(" Редактор "), &setpoint, 2, 1);
    real->TransferDataToWindow();
    ShowNow(real);
    qeltest::TypeNumberTable(TextField("setpoint", real->GetText(), [&]() -> std::optional<double> {
        // -1 lies outside the field's range, so no accepted text can produce it, and a commit that
        // leaves setpoint untouched is told apart from each valid result.
        setpoint = -1;
        return Commit(
            m_prompt, wxS("Значение"), real->GetText(), real->GetText()->GetValue(),
            [&] { return real->Validate() && real->TransferDataFromWindow(); },
            [&] { return setpoint; });
    }));
    real->Destroy();

    // Whole setpoints of each register type: "2,5" is no 25.
    for (int type : {2, -4}) {
        SCOPED_TRACE(type);
        // The dialog writes into an unsigned 32-bit variable whichever register type it is given,
        // so for a signed type the sign has to be recovered when the value is read back.
        uint32_t whole = 7;
        auto* integer = new wxEnterNumberDlg(m_frame, wxS(" Редактор "), &whole, type);
        integer->TransferDataToWindow();
        ShowNow(integer);
        qeltest::TypeNumberTable(
            TextField("whole setpoint", integer->GetText(), [&]() -> std::optional<double> {
                // Reset before each text, so that the number from the text before cannot pass for
                // the result of this one.
                whole = 7;
                return Commit(
                    m_prompt, wxS("Значение"), integer->GetText(), integer->GetText()->GetValue(),
                    [&] { return integer->Validate() && integer->TransferDataFromWindow(); },
                    [&] {
                        // The bits are read as the register type means them. With type -4 a typed
                        // -1 is held in whole as 4294967295, and the cast to int32_t turns it back
                        // into -1. Without the cast the table would compare 4294967295 with -1.
                        return type == -2   ? double(int16_t(whole))
                               : type == -4 ? double(int32_t(whole))
                                            : double(whole);
                    });
            }));
        integer->Destroy();
    }
}

TEST_F(TypedNumbers, NormativeDialogs) {
    // Validate goes through the whole dialog, not just the control being typed into. The other
    // values therefore have to be ones their fields accept, or a message would name another field.
    std::vector<double> norms(12, 10.0);
    auto* minmax = new wxMinMaxDlg(m_frame, &norms);
    minmax->TransferDataToWindow();
    ShowNow(minmax);
    wxSpinCtrlDouble* first = minmax->m_controls[0];
    qeltest::TypeNumberTable(SpinField("norm", first, [&]() -> std::optional<double> {
        norms[0] = 10;
        // The expected name joins the group and the row, and so holds a colon of its own. The
        // whole message reads: the group, a colon, "Отрицательное L1", a colon, then the quoted
        // text.
        return Commit(
            m_prompt, wxS("Отклонение напряжения (мин. нагрузка): Отрицательное L1"), first,
            first->GetTextValue(),
            [&] { return minmax->Validate() && minmax->TransferDataFromWindow(); },
            [&] { return norms[0]; });
    }));
    minmax->Destroy();

    // The whole-number counterpart of the dialog above: these controls are wxSpinCtrl, so the rule
    // comes from the overload for whole numbers.
    std::vector<int32_t> corrections(16, 0);
    auto* offset = new wxOffsetDlg(m_frame, &corrections);
    offset->TransferDataToWindow();
    ShowNow(offset);
    wxSpinCtrl* spin = offset->m_controls[0];
    qeltest::TypeNumberTable(SpinField("correction", spin, [&]() -> std::optional<double> {
        corrections[0] = 0;
        return Commit(
            m_prompt, wxS("Отклонение напряжения: Отрицательное L1"), spin, spin->GetTextValue(),
            [&] { return offset->Validate() && offset->TransferDataFromWindow(); },
            [&] { return corrections[0]; });
    }));
    offset->Destroy();
}

// The settings editor's rows, typed for real in the grid's editor.
class TypedSettings : public ConnectedFrameFixture {
  protected:
    void SetUp() override {
        ConnectedFrameFixture::SetUp();
        // A fatal failure inside the base SetUp returns from that function only, so it has to be
        // asked about here before going on.
        if (HasFatalFailure()) return;
        wxValidator::SuppressBellOnError(true);
    }
    void TearDown() override {
        wxValidator::SuppressBellOnError(false);
        ConnectedFrameFixture::TearDown();
    }

    // Selecting a row is what makes the grid create its editor, so the control is looked up on
    // each call and not kept. A row already selected is left alone, which keeps the text typed so
    // far. The result is null when the row has no editor or one that is not a text field.
    static wxTextCtrl* Editor(wxPropertyGrid* grid, const wxString& name) {
        if (grid->GetSelection() != grid->GetPropertyByName(name)) grid->SelectProperty(name, true);
        return wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
    }

    // Like TextField, but the closures hold the grid and the row's name and not a control, because
    // the row's editor lives only while the row is selected.
    NumberField RowField(wxPropertyGrid* grid, const wxString& name) {
        NumberField f;
        f.name = std::string(name.utf8_str());
        wxPGProperty* p = grid->GetPropertyByName(name);
        // The rule comes from the property's validator, since the property outlives its editor. A
        // row without a NumberValidator keeps the default rule.
        if (auto* v = dynamic_cast<NumberValidator*>(p->GetValidator())) f.rule = v->GetRule();
        f.window = [grid, name] { return Editor(grid, name); };
        f.text = [grid, name] {
            wxTextCtrl* e = Editor(grid, name);
            return e ? e->GetValue() : wxString();
        };
        f.clear = [grid, name] {
            if (wxTextCtrl* e = Editor(grid, name)) e->ChangeValue(wxString());
        };
        f.marked = [grid, name] { return Marked(Editor(grid, name)); };
        // The commit goes through the grid, and the number is then taken from the property and not
        // from the editor. This checks what the row stored, not what is on the screen.
        f.read = [this, grid, name, p]() -> std::optional<double> {
            wxTextCtrl* e = Editor(grid, name);
            return Commit(
                m_prompt, p->GetLabel(), e, e->GetValue(),
                [&] { return grid->CommitChangesFromEditor(); },
                [&] { return p->GetValue().GetDouble(); });
        };
        return f;
    }

    // Types keys into the row and commits the entry.
    static void TypeRow(wxPropertyGrid* grid, const wxString& name, const char* keys) {
        wxTextCtrl* e = Editor(grid, name);
        ASSERT_NE(e, nullptr);
        e->ChangeValue(wxString());
        ASSERT_TRUE(qeltest::ClickInto(e));
        // Cleared again after the click, so that the keys make up the whole text. The wait below
        // compares the editor with exactly these keys.
        e->ChangeValue(wxString());
        // The simulator sends the keys to whatever has the focus, and they arrive only while
        // events are pumped. Hence the click before and the wait after; committing at once could
        // take half the text.
        wxUIActionSimulator().Text(keys);
        EXPECT_TRUE(
            qeltest::PumpUntil([&] { return e->GetValue() == keys; }, std::chrono::seconds(3)))
            << e->GetValue().utf8_string();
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
    // A row inside a collapsed group is not on the screen, so it could not be clicked or typed
    // into.
    d->m_grid->ExpandAll();
    // Two decimals, 0 to 650.
    qeltest::TypeNumberTable(RowField(d->m_grid, wxS("Сеть.Уставка для провала напряжения,%")));
    d->Destroy();
}

// A number row emptied and left is refused with its message and keeps its value.
TEST_F(TypedSettings, AnEmptiedNumberRowIsRefused) {
    for (const wchar_t* row :
         {L"Сеть.Коэффициент передачи напряжения", L"Сеть.Коэффициент передачи по току"}) {
        SCOPED_TRACE(row);
        // Settings and frame are made anew for each row, so the 7 committed in one round does not
        // carry over to the next.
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
        // Unlike ChangeValue, SetValue sends a text event, and by it the grid learns that the
        // editor holds something to commit.
        editor->SetValue(wxString());
        m_prompt.Clear();
        EXPECT_FALSE(grid->CommitChangesFromEditor());
        ASSERT_EQ(m_prompt.Count(), 1u);
        EXPECT_TRUE(m_prompt.Last().text.StartsWith(p->GetLabel() + wxS(": \"\" — нужно ")))
            << m_prompt.Last().text.utf8_string();
        EXPECT_EQ(p->GetValueAsString(), before);
        // A refusal must not block the row: the same editor, not selected again, takes a right
        // number straight after.
        editor->SetValue("7");
        EXPECT_TRUE(grid->CommitChangesFromEditor());
        EXPECT_EQ(p->GetValueAsString(), "7");
        d->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(20));
    }
}

TEST_F(TypedSettings, TypedPointsAndCommasReachTheRegisters) {
    // The answer is planned before the command is sent, because the whole exchange, from opening
    // the editor to the last message, runs inside the ProcessWindowEvent call below.
    m_prompt.PlanPassword(0);
    bool seen = false;
    // The settings editor is modal, so the command below does not return until it closes. The work
    // on it is queued first and runs from the dialog's own event loop. Its captures by reference
    // hold because the test is waiting in that call meanwhile.
    frame()->CallAfter([&] {
        SettingsFramePg* d = qeltest::FindTopLevel<SettingsFramePg>();
        ASSERT_NE(d, nullptr);
        seen = true;
        d->m_grid->ExpandAll();
        // The four rows mix both separators, a point in the first and third and a comma in the
        // others, so whichever one the locale uses, the other is tried as well.
        TypeRow(d->m_grid, wxS("Сеть.Коэффициент передачи напряжения"), "2.5");
        TypeRow(d->m_grid, wxS("Сеть.Уставка для провала напряжения,%"), "85,5");
        TypeRow(d->m_grid, wxS("Сеть.Уставка для перенапряжения,%"), "110.25");
        TypeRow(d->m_grid, wxS("Сеть.Номинальная частота сети,Гц"), "50,12345");
        wxCommandEvent e(wxEVT_BUTTON, wxID_OK);
        e.SetEventObject(d->FindWindow(wxID_OK));
        // The event is sent straight to the button, so saving does not depend on where the mouse
        // is or on what has the focus.
        d->FindWindow(wxID_OK)->ProcessWindowEvent(e);
    });
    wxCommandEvent e(wxEVT_TOOL, ID_DEVICE_SETTINGS);
    frame()->ProcessWindowEvent(e);
    // A failed assertion in the queued function ends only that function. This stops the test if
    // the dialog was never found, before results are read that nobody produced.
    ASSERT_TRUE(seen);
    EXPECT_EQ(m_prompt.Last().text, wxS("Настройки успешно сохранены в приборе"));
    // Not ten times larger: 2.5 is 25 tenths, 85.5 % is 8550 hundredths.
    EXPECT_EQ(sim().GetDevice().Applied(25009), 25);
    EXPECT_EQ(sim().GetDevice().Applied(25004), 8550);
    SettingsBlock back{};
    // Read back through the link into an empty block, so the whole way from typed text to register
    // and back is covered. 110.25 with two decimals is 11025, and 50.12345 with five decimals is
    // 5012345.
    ASSERT_EQ(link().ReadSettings(&back, true), 0);
    EXPECT_EQ(back.ktu, 25);
    EXPECT_EQ(back.dipset, 8550);
    EXPECT_EQ(back.swellset, 11025);
    EXPECT_EQ(back.fdin, 5012345u);
}

// "Применить" with a wrong text, however it got into the row: the message names the row and
// the text, nothing reaches the device and the editor stays open on that row.
TEST_F(TypedSettings, ARefusedRowWritesNothing) {
    // Each text is wrong in its own way: a fraction in a row that takes none, two separators,
    // letters, and a lone minus. "2,5" is wrong only for its row; the voltage ratio row takes such
    // a number.
    const struct {
        const wchar_t* row;
        const char* text;
    } cases[] = {{L"Сеть.Номинальное напряжение,В", "230,5"},
                 {L"Сеть.Коэффициент передачи по току", "2,5"},
                 {L"Сеть.Коэффициент передачи напряжения", "2,5,1"},
                 {L"Сеть.Уставка для провала напряжения,%", "abc"},
                 {L"Сеть.Уставка для провала напряжения,%", "-"}};
    SettingsBlock before{};
    ASSERT_EQ(link().ReadSettings(&before, true), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        m_prompt.Clear();
        m_prompt.PlanPassword(0);
        bool stayed = false;
        wxString message;
        frame()->CallAfter([&] {
            SettingsFramePg* d = qeltest::FindTopLevel<SettingsFramePg>();
            ASSERT_NE(d, nullptr);
            d->m_grid->ExpandAll();
            wxTextCtrl* e = Editor(d->m_grid, c.row);
            ASSERT_NE(e, nullptr);
            // Put in without a key, as a middle-click or a drop does.
            e->SetValue(wxString::FromUTF8(c.text));
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(d->FindWindow(wxID_OK));
            d->FindWindow(wxID_OK)->ProcessWindowEvent(ok);
            // Had the settings been accepted, the button would have closed the dialog. That it is
            // still modal shows that the save was stopped.
            EXPECT_TRUE(d->IsModal());
            EXPECT_EQ(d->m_grid->GetSelection(), d->m_grid->GetPropertyByName(c.row));
            stayed =
                d->IsModal() && d->m_grid->GetSelection() == d->m_grid->GetPropertyByName(c.row);
            // Message and state are copied out while the dialog is open, as they are checked only
            // after it is gone.
            message = m_prompt.Last().text;
            // The dialog stayed open because of the refusal, so it has to be closed here, or the
            // command that opened it would never return.
            d->EndModal(wxID_CANCEL);
        });
        wxCommandEvent e(wxEVT_TOOL, ID_DEVICE_SETTINGS);
        frame()->ProcessWindowEvent(e);
        EXPECT_TRUE(stayed);
        // The row's name carries its group, while the message uses the label alone:
        // "Сеть.Номинальное напряжение,В" becomes "Номинальное напряжение,В".
        const wxString label = wxString(c.row).AfterFirst('.');
        EXPECT_TRUE(message.StartsWith(label + wxS(": \"") + wxString::FromUTF8(c.text) +
                                       wxS("\" — нужно ")))
            << message.utf8_string();
        // All calls are searched, not just the last, so a success message followed by some other
        // one is found too.
        for (const ScriptedPrompt::Call& call : m_prompt.Calls())
            EXPECT_NE(call.text, wxS("Настройки успешно сохранены в приборе"));
        SettingsBlock back{};
        ASSERT_EQ(link().ReadSettings(&back, true), 0);
        EXPECT_EQ(back.udin, before.udin);
        EXPECT_EQ(back.kti, before.kti);
        EXPECT_EQ(back.ktu, before.ktu);
        EXPECT_EQ(back.dipset, before.dipset);
    }
}

// Each text of the table put into a whole-number row and a decimal one, then "Применить"
// without Enter: a text the row takes is the value written into the device; one it refuses
// writes nothing and is told in one message, the row left holding the text, marked and focused.
TEST_F(TypedSettings, EachTextOfTheTableIsWrittenAsTakenOrToldOnce) {
    // Each function turns the stored setting back into the unit the row is typed in: a dipset of
    // 8550 becomes 85.5, while udin is taken as it is.
    const struct {
        const wchar_t* row;
        double (*written)(const SettingsBlock&);
    } rows[] = {
        {L"Сеть.Номинальное напряжение,В", [](const SettingsBlock& b) { return double(b.udin); }},
        {L"Сеть.Уставка для провала напряжения,%",
         [](const SettingsBlock& b) { return b.dipset / 100.0; }}};
    for (const auto& row : rows) {
        for (const qeltest::TypedText& c : qeltest::kTypedTexts) {
            const wxString text = wxString::FromUTF8(c.text);
            SCOPED_TRACE(testing::Message()
                         << wxString(row.row).utf8_string() << " <- \"" << c.text << '"');
            SettingsBlock before{};
            ASSERT_EQ(link().ReadSettings(&before, true), 0);
            m_prompt.Clear();
            m_prompt.PlanPassword(0);
            // Copied out of the row's validator while the dialog lives, because the verdict on the
            // text is worked out after it has closed.
            NumberRule rule;
            bool refused = false, focused = false, marked = false;
            wxString kept;
            frame()->CallAfter([&] {
                SettingsFramePg* d = qeltest::FindTopLevel<SettingsFramePg>();
                ASSERT_NE(d, nullptr);
                d->m_grid->ExpandAll();
                wxPGProperty* p = d->m_grid->GetPropertyByName(row.row);
                ASSERT_NE(p, nullptr);
                rule = dynamic_cast<NumberValidator*>(p->GetValidator())->GetRule();
                wxTextCtrl* e = Editor(d->m_grid, row.row);
                ASSERT_NE(e, nullptr);
                e->SetValue(text);
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(d->FindWindow(wxID_OK));
                d->FindWindow(wxID_OK)->ProcessWindowEvent(ok);
                // A closed dialog means the text was taken. The flags then keep their false
                // values, and there is no editor left to look at.
                if (!d->IsModal()) return;
                refused = true;
                // Looked up again and not reused, so that the checks look at the editor the user
                // is left with after the refusal.
                e = Editor(d->m_grid, row.row);
                kept = e ? e->GetValue() : wxString();
                focused = e && wxWindow::FindFocus() == e;
                marked = Marked(e);
                d->EndModal(wxID_CANCEL);
            });
            wxCommandEvent e(wxEVT_TOOL, ID_DEVICE_SETTINGS);
            frame()->ProcessWindowEvent(e);
            SettingsBlock back{};
            ASSERT_EQ(link().ReadSettings(&back, true), 0);
            TypedNumber n;
            // The expected outcome is worked out from the row's own rule by ReadTypedNumber. The
            // same text may thus be right for one row and wrong for the other: with "85,5" the
            // decimal row takes it and the whole-number row refuses it.
            if (ReadTypedNumber(text, rule, &n)) {
                EXPECT_FALSE(refused);
                EXPECT_EQ(m_prompt.Last().text, wxS("Настройки успешно сохранены в приборе"));
                // A tolerance is needed because the stored hundredths are divided by 100.0, which
                // need not give exactly the double read from the text.
                EXPECT_NEAR(row.written(back), n.value, 1e-9);
            } else {
                EXPECT_TRUE(refused);
                // Only calls of the Message kind are counted, so a password question would not be
                // taken for a second message.
                ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 1u);
                EXPECT_TRUE(m_prompt.Last().text.StartsWith(
                    wxString(row.row).AfterFirst('.') + wxS(": \"") + text + wxS("\" — нужно ")))
                    << m_prompt.Last().text.utf8_string();
                EXPECT_EQ(kept, text);
                EXPECT_TRUE(focused);
                EXPECT_TRUE(marked);
                EXPECT_EQ(back.udin, before.udin);
                EXPECT_EQ(back.dipset, before.dipset);
            }
        }
    }
}

// The UDP time-out rows, which nothing reads or writes, take no text and say why.
TEST_F(TypedSettings, TheUdpTimeOutRowsAreReadOnly) {
    SettingsBlock block{};
    link().GetSettings(&block);
    ASSERT_TRUE(block.valid);
    auto* d = new SettingsFramePg(frame(), wxID_ANY, &block, wxS("Настройки QEL-500"));
    d->Show();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return d->IsShownOnScreen(); }));
    qeltest::PumpFor(std::chrono::milliseconds(150));
    d->m_grid->ExpandAll();
    for (const wchar_t* name : {L"Параметры UDP1.таймаут", L"Параметры UDP2.таймаут"}) {
        SCOPED_TRACE(wxString(name).utf8_string());
        wxPGProperty* p = d->m_grid->GetPropertyByName(name);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->HasFlag(wxPG_PROP_READONLY));
        // The rows still show a value, although it cannot be changed.
        EXPECT_FALSE(p->GetValueAsString().empty());
        EXPECT_EQ(p->GetHelpString(), wxS("Прибор не использует этот параметр"));
        d->m_grid->EnsureVisible(p);
        qeltest::PumpFor(std::chrono::milliseconds(20));
        d->m_grid->SelectProperty(p, true);
        // Its editor, if any, takes no key.
        if (auto* e = wxDynamicCast(d->m_grid->GetEditorControl(), wxTextCtrl)) {
            EXPECT_FALSE(e->IsEditable());
        }
    }
    d->Destroy();
}

// Each address of the table typed with real keys into the editor's address rows, then
// "Применить": the device's registers hold the address the row shows, every digit of it typed
// there, or the text is refused with one message naming the row and nothing is written.
TEST_F(TypedSettings, AddressRowsWriteWhatWasTypedOrRefuseIt) {
    // An address takes four registers in a row, one for each of its numbers, so the three rows
    // start four registers apart.
    const struct {
        const wchar_t* row;
        int first;  // the first of the four registers
    } rows[] = {{L"IP-адрес прибора", 24100}, {L"Маска подсети", 24104}, {L"Основной шлюз", 24108}};
    for (const auto& row : rows) {
        for (const qeltest::TypedAddress& c : qeltest::kTypedAddresses) {
            SCOPED_TRACE(testing::Message()
                         << wxString(row.row).utf8_string() << " <- \"" << c.keys << '"');
            std::vector<int> before;
            for (int k = 0; k < 4; ++k) before.push_back(sim().GetDevice().Applied(row.first + k));
            m_prompt.Clear();
            m_prompt.PlanPassword(0);
            bool refused = false, focused = false;
            wxString shown, kept;
            frame()->CallAfter([&] {
                SettingsFramePg* d = qeltest::FindTopLevel<SettingsFramePg>();
                ASSERT_NE(d, nullptr);
                wxTextCtrl* e = Editor(d->m_grid, row.row);
                ASSERT_NE(e, nullptr);
                ASSERT_TRUE(qeltest::ClickInto(e));
                e->ChangeValue(wxString());
                // For an accepted entry the row may show something other than the keys pressed, so
                // the wait is for the text the table expects. A refused entry has to appear key
                // for key.
                const wxString want = wxString::FromUTF8(c.taken ? c.taken : c.keys);
                wxUIActionSimulator().Text(c.keys);
                // The outcome of the wait is not asserted here, since shown is compared later with
                // a clearer failure. The short pump after it lets a late key still change the text
                // before it is read.
                qeltest::PumpUntil([&] { return e->GetValue() == want; }, std::chrono::seconds(3));
                qeltest::PumpFor(std::chrono::milliseconds(50));
                shown = e->GetValue();
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(d->FindWindow(wxID_OK));
                d->FindWindow(wxID_OK)->ProcessWindowEvent(ok);
                if (!d->IsModal()) return;
                refused = true;
                e = Editor(d->m_grid, row.row);
                kept = e ? e->GetValue() : wxString();
                focused = e && wxWindow::FindFocus() == e;
                d->EndModal(wxID_CANCEL);
            });
            wxCommandEvent e(wxEVT_TOOL, ID_DEVICE_SETTINGS);
            frame()->ProcessWindowEvent(e);
            std::vector<int> after;
            for (int k = 0; k < 4; ++k) after.push_back(sim().GetDevice().Applied(row.first + k));
            if (c.taken) {
                EXPECT_EQ(shown, wxString::FromUTF8(c.taken));
                EXPECT_FALSE(refused);
                EXPECT_EQ(m_prompt.Last().text, wxS("Настройки успешно сохранены в приборе"));
                wxString written;
                for (int k = 0; k < 4; ++k) written += wxString::Format(k ? ".%d" : "%d", after[k]);
                EXPECT_EQ(written, wxString::FromUTF8(c.taken));
            } else {
                EXPECT_TRUE(refused);
                ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 1u);
                // These rows have no group in front of their names, so the name is used whole. The
                // message is compared in full, as its ending is the same for every refused
                // address.
                EXPECT_EQ(m_prompt.Last().text, wxString(row.row) + wxS(": \"") +
                                                    wxString::FromUTF8(c.keys) +
                                                    wxS("\" — нужен адрес вида 192.168.0.10"));
                EXPECT_EQ(kept, wxString::FromUTF8(c.keys));
                EXPECT_TRUE(focused);
                // All four registers are compared, so an address written in part would be noticed.
                EXPECT_EQ(after, before);
            }
        }
    }
}

// A message box that takes the focus while it shows, as the toolkit's own does.
class FocusTakingPrompt : public ScriptedPrompt {
  public:
    int Message(const wxString& text, const wxString& caption, long style,
                wxWindow* parent) override {
        // The base class records the call and supplies the planned answer. The box shown
        // afterwards only disturbs the focus, and its own result is not used.
        const int answer = ScriptedPrompt::Message(text, caption, style, parent);
        wxDialog box(parent ? wxGetTopLevelParent(parent) : nullptr, wxID_ANY, caption);
        auto* ok = new wxButton(&box, wxID_OK, "OK");
        // The box closes itself once its button really has the focus. Idle events stop when
        // nothing happens, so RequestMore keeps them coming until then; without it the box could
        // stay open for good.
        box.Bind(wxEVT_IDLE, [&](wxIdleEvent& e) {
            e.RequestMore();
            if (box.IsModal() && wxWindow::FindFocus() == ok) box.EndModal(wxID_OK);
        });
        // Queued so that it runs once the box is up and its modal loop is working, when the focus
        // can really move to it.
        box.CallAfter([ok] { ok->SetFocus(); });
        box.ShowModal();
        return answer;
    }
};

// "230,5" typed with real keys into a whole-number row, and the row left: by Tab, or by the
// focus going to another control (a click there), told by a message box that takes the focus
// or not. One message names the row, and the row still holds the text as typed, marked and
// focused, so that it can be mended.
TEST_F(TypedSettings, ARefusedRowLeftKeepsTheText) {
    for (const bool tab : {true, false}) {
        for (const bool boxTakesFocus : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (tab ? "Tab" : "focus elsewhere")
                         << (boxTakesFocus ? ", a box that takes the focus" : ""));
            // Built only in the rounds that need it, and gone at the end of the round. The
            // reference below then picks the prompt whose messages are counted.
            std::optional<FocusTakingPrompt> focusTaking;
            if (boxTakesFocus) focusTaking.emplace();
            ScriptedPrompt& prompt = boxTakesFocus ? *focusTaking : m_prompt;
            SettingsBlock block{};
            link().GetSettings(&block);
            ASSERT_TRUE(block.valid);
            auto* d = new SettingsFramePg(frame(), wxID_ANY, &block, wxS("Настройки QEL-500"));
            d->Move(20, 20);
            d->Show();
            ASSERT_TRUE(qeltest::PumpUntil([&] { return d->IsShownOnScreen(); }));
            qeltest::PumpFor(std::chrono::milliseconds(150));
            d->m_grid->ExpandAll();
            const wxString row = wxS("Сеть.Номинальное напряжение,В");
            wxPGProperty* p = d->m_grid->GetPropertyByName(row);
            ASSERT_NE(p, nullptr);
            const wxString before = p->GetValueAsString();
            d->m_grid->EnsureVisible(p);
            wxTextCtrl* e = Editor(d->m_grid, row);
            ASSERT_NE(e, nullptr);
            ASSERT_TRUE(qeltest::ClickInto(e));
            e->ChangeValue(wxString());
            prompt.Clear();
            wxUIActionSimulator sim;
            sim.Text("230,5");
            ASSERT_TRUE(qeltest::PumpUntil([&] { return e->GetValue() == wxS("230,5"); }));
            // The second way only moves the focus to the button without pressing it, so the row is
            // left but no save is asked for.
            if (tab)
                sim.Char(WXK_TAB);
            else
                d->FindWindow(wxID_OK)->SetFocus();
            ASSERT_TRUE(qeltest::PumpUntil([&] { return prompt.Count() > 0; }));
            // The first message ends the wait above. Events are pumped a while longer so that a
            // second message, set off by the focus moving about, would have come before the count
            // is checked.
            qeltest::PumpFor(std::chrono::milliseconds(300));
            ASSERT_EQ(prompt.Count(), 1u);
            EXPECT_TRUE(prompt.Last().text.StartsWith(p->GetLabel() + wxS(": \"230,5\" — нужно ")))
                << prompt.Last().text.utf8_string();
            EXPECT_EQ(d->m_grid->GetSelection(), p);
            // Asked of the grid again, so that the text, focus and mark are checked on the editor
            // that is there after the message.
            auto* kept = wxDynamicCast(d->m_grid->GetEditorControl(), wxTextCtrl);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->GetValue(), wxS("230,5"));
            EXPECT_EQ(wxWindow::FindFocus(), kept);
            EXPECT_TRUE(Marked(kept));
            EXPECT_EQ(p->GetValueAsString(), before);
            // Tab again: told again, the text still kept.
            sim.Char(WXK_TAB);
            // The count runs on from the first refusal, so 2 means exactly one more message.
            EXPECT_TRUE(qeltest::PumpUntil([&] { return prompt.Count() == 2; }));
            qeltest::PumpFor(std::chrono::milliseconds(100));
            EXPECT_EQ(kept->GetValue(), wxS("230,5"));
            // From here on the count is for the corrected entry alone, which has to bring no
            // message.
            prompt.Clear();
            // Mended, the row takes it and Tab goes on.
            kept->SelectAll();
            // Typed over the selected text, so the row holds "231" and not "230,5231".
            sim.Text("231");
            EXPECT_TRUE(qeltest::PumpUntil([&] { return kept->GetValue() == wxS("231"); }));
            sim.Char(WXK_TAB);
            // The property's value changes only when the entry is committed, so this wait shows
            // that Tab stored the number and did not just move on.
            EXPECT_TRUE(qeltest::PumpUntil([&] { return p->GetValueAsString() == wxS("231"); }));
            EXPECT_EQ(prompt.Count(), 0u) << prompt.Last().text.utf8_string();
            d->Destroy();
            // Lets the destroyed frame really go while the block and the prompt of this round
            // still exist, and before the next round opens a new one.
            qeltest::PumpFor(std::chrono::milliseconds(20));
        }
    }
}

}  // namespace
