// The update dialog for real under a display: its defaults, the file choice through the
// prompt, the refusal without a file, and its number fields as typed.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "device/ui/number_entry.h"

#include "support/sim_fixture.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"
#include "tests/updater/scripted_update_prompt.h"
#include "updater/my_frame.h"
#include "updater/update_sequence.h"

namespace {

wxString U(const char* s) { return wxString::FromUTF8(s); }

const char* kInitialLog =
    "Установите IP адрес прибора QEL-500\nВыберите файл с прошивкой \nИ нажмите Обновить... \n";

wxButton* FindButton(wxWindow* w, const wxString& label) {
    for (wxWindow* c : w->GetChildren()) {
        wxButton* b = wxDynamicCast(c, wxButton);
        if (b && b->GetLabel() == label) return b;
    }
    return nullptr;
}

void Click(wxButton* b) {
    wxCommandEvent ev(wxEVT_BUTTON, b->GetId());
    ev.SetEventObject(b);
    b->ProcessWindowEvent(ev);
}

TEST(UpdateDialog, OpensWithItsDefaults) {
    MyFrame* f = new MyFrame(nullptr, U("Обновление прошивки"));
    EXPECT_EQ(f->GetName(), "dialog");
    EXPECT_EQ(f->GetTitle(), U("Обновление прошивки"));
    EXPECT_FALSE(f->HasFlag(wxRESIZE_BORDER));
    EXPECT_TRUE(f->HasFlag(wxCAPTION));
    EXPECT_TRUE(f->HasFlag(wxCLOSE_BOX));
    EXPECT_EQ(f->GetBackgroundColour(), wxColour(213, 234, 240));
    const int octets[4] = {192, 168, 12, 247};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f->IpOctet(i)->GetValue(), octets[i]);
        EXPECT_EQ(f->IpOctet(i)->GetMin(), 0);
        EXPECT_EQ(f->IpOctet(i)->GetMax(), 255);
    }
    EXPECT_EQ(f->DeviceAddress(), "192.168.12.247");
    EXPECT_EQ(f->ModbusPortCtrl()->GetValue(), 502);
    EXPECT_EQ(f->ModbusPortCtrl()->GetMax(), 65535);
    EXPECT_EQ(f->TftpPortCtrl()->GetValue(), 69);
    EXPECT_EQ(f->TftpPortCtrl()->GetMax(), 65535);
    EXPECT_EQ(f->LogBox()->GetName(), "text");
    EXPECT_FALSE(f->LogBox()->IsEditable());
    EXPECT_TRUE(f->LogBox()->IsMultiLine());
    EXPECT_EQ(f->LogBox()->GetValue(), U(kInitialLog));
    EXPECT_NE(FindButton(f, U("Выбор файла")), nullptr);
    EXPECT_NE(FindButton(f, U("Обновить")), nullptr);
    EXPECT_FALSE(f->FileChosen());

    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    f->Show();
    qeltest::PumpFor(std::chrono::milliseconds(500));
    // Every control lies inside the dialog's client area.
    const wxSize client = f->GetClientSize();
    for (wxWindow* c : f->GetChildren()) {
        wxRect r = c->GetRect();
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.GetRight(), client.x);
        EXPECT_LE(r.GetBottom(), client.y);
    }
    qeltest::Screenshot("update_dialog");
    f->Destroy();
}

TEST(UpdateDialog, FileChoiceGoesThroughThePrompt) {
    qeltest::ScriptedUpdatePrompt prompt;
    MyFrame* f = new MyFrame(nullptr, "t");
    Click(FindButton(f, U("Выбор файла")));  // cancelled
    ASSERT_EQ(prompt.fileAsks.size(), 1u);
    EXPECT_EQ(prompt.fileAsks[0].message, U("Выберите имя файла с прошивкой"));
    EXPECT_TRUE(prompt.fileAsks[0].dir.EndsWith("/FW"));
    EXPECT_EQ(prompt.fileAsks[0].file, "qel500-cm3");
    EXPECT_EQ(prompt.fileAsks[0].wildcard, U("Файлы прошивки (*.bin)|*.bin"));
    EXPECT_EQ(prompt.fileAsks[0].name, "filedlg");
    EXPECT_FALSE(f->FileChosen());
    EXPECT_EQ(f->LogBox()->GetValue(), U(kInitialLog));

    prompt.fileAnswer = "/tmp/fw/qel500-cm3.bin";
    Click(FindButton(f, U("Выбор файла")));
    EXPECT_TRUE(f->FileChosen());
    EXPECT_EQ(f->FirmwareFile(), "/tmp/fw/qel500-cm3.bin");
    EXPECT_EQ(f->LogBox()->GetValue(),
              U(kInitialLog) + U("Файл прошивки : /tmp/fw/qel500-cm3.bin\n"));
    f->Destroy();
}

TEST(UpdateDialog, UpdateWithoutFileIsRefused) {
    qeltest::ScriptedUpdatePrompt prompt;
    MyFrame* f = new MyFrame(nullptr, "t");
    Click(FindButton(f, U("Обновить")));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, U("Не выбран файл прошивки!"));
    EXPECT_EQ(prompt.messages[0].caption, U("Ошибка"));
    EXPECT_EQ(f->LogBox()->GetValue(), U(kInitialLog));
    f->Destroy();
}

// The dialog updates the simulator's firmware end to end, the way a user does it.
TEST(UpdateDialog, UpdatesTheSimulatorFromTheDialog) {
    qelsim::Options o = qeltest::TestSimOptions();
    o.fwNewVersion = "3.2.0";
    auto sim = qelsim::Simulator::Start(o);
    ASSERT_TRUE(sim);
    const uint16_t tftpPort = FreeUdpPort();
    sim->SetTftpPort(tftpPort);
    qeltest::TempDir dir;
    qeltest::WriteFile(dir.file("qel500-cm3.bin"), std::string(3000, 'x'));

    qeltest::ScriptedUpdatePrompt prompt;
    prompt.fileAnswer = wxString::FromUTF8(dir.file("qel500-cm3.bin"));
    MyFrame* f = new MyFrame(nullptr, "t");
    const int octets[4] = {127, 0, 0, 1};
    for (int i = 0; i < 4; ++i) f->IpOctet(i)->SetValue(octets[i]);
    f->ModbusPortCtrl()->SetValue(sim->TcpPort());
    f->TftpPortCtrl()->SetValue(tftpPort);
    Click(FindButton(f, U("Выбор файла")));
    Click(FindButton(f, U("Обновить")));
    EXPECT_TRUE(prompt.messages.empty());
    const wxString log = f->LogBox()->GetValue();
    EXPECT_TRUE(log.EndsWith(U("OK, 3000 байт \nОбновление завершено \n"))) << log.utf8_string();
    EXPECT_TRUE(log.Contains(U("Текущая версия прошивки : 3.1.4\n")));
    ASSERT_TRUE(qeltest::WaitUntil([&] { return !sim->GetFirmwareLog().running; }));
    EXPECT_EQ(sim->GetFirmwareLog().fetches.size(), 2u);
    EXPECT_EQ(sim->Text(33, 16), "3.2.0");
    f->Destroy();
}

// The dialog's number fields: each spin control with its name in the refusal.
struct SpinUnderTest {
    const char* name;
    wxSpinCtrl* (*spin)(MyFrame*);
    // The field's number in what the fields give.
    int (*taken)(const UpdateParams&);
};

int Octet(const UpdateParams& p, int i) {
    long v = -1;
    wxStringTokenizer parts(p.address, ".");
    for (int k = 0; k <= i && parts.HasMoreTokens(); ++k) parts.GetNextToken().ToLong(&v);
    return int(v);
}

const SpinUnderTest kSpins[] = {
    {"IP адрес, октет 1", [](MyFrame* f) { return f->IpOctet(0); },
     [](const UpdateParams& p) { return Octet(p, 0); }},
    {"IP адрес, октет 2", [](MyFrame* f) { return f->IpOctet(1); },
     [](const UpdateParams& p) { return Octet(p, 1); }},
    {"IP адрес, октет 3", [](MyFrame* f) { return f->IpOctet(2); },
     [](const UpdateParams& p) { return Octet(p, 2); }},
    {"IP адрес, октет 4", [](MyFrame* f) { return f->IpOctet(3); },
     [](const UpdateParams& p) { return Octet(p, 3); }},
    {"Порт", [](MyFrame* f) { return f->ModbusPortCtrl(); },
     [](const UpdateParams& p) { return p.modbusPort; }},
    {"TFTP Порт", [](MyFrame* f) { return f->TftpPortCtrl(); },
     [](const UpdateParams& p) { return p.tftpPort; }},
};

class UpdateFields : public ::testing::Test {
  protected:
    void SetUp() override {
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        prompt.fileAnswer = "/tmp/fw/qel500-cm3.bin";
        frame = new MyFrame(nullptr, "t");
        Click(FindButton(frame, U("Выбор файла")));
        prompt.fileAnswer.clear();
        frame->Show();
        ASSERT_TRUE(qeltest::PumpUntil([&] { return frame->IsShownOnScreen(); }));
        qeltest::PumpFor(std::chrono::milliseconds(150));
        // The first click only makes the dialog the active window.
        ASSERT_TRUE(qeltest::ClickInto(frame->LogBox()));
    }
    void TearDown() override {
        frame->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(20));
        m_activator.reset();
    }
    // The fields taken as "Обновить" takes them: the field's number, or its refusal with one
    // message naming the field and its text, the text kept and the field focused.
    std::optional<int> Take(const SpinUnderTest& s) {
        wxSpinCtrl* spin = s.spin(frame);
        const wxString text = spin->GetTextValue();
        prompt.messages.clear();
        UpdateParams params;
        if (!frame->TakeNumberFields(&params)) {
            EXPECT_EQ(prompt.messages.size(), 1u);
            if (prompt.messages.empty()) return std::nullopt;
            EXPECT_EQ(prompt.messages[0].caption, U("Ошибка ввода"));
            EXPECT_TRUE(prompt.messages[0].text.StartsWith(U(s.name) + U(": \"") + text +
                                                           U("\" — нужно целое число от 0 до ")))
                << prompt.messages[0].text.utf8_string();
            EXPECT_EQ(spin->GetTextValue(), text);
            EXPECT_TRUE(spin->GetToolTipText().StartsWith(U("Нужно ")));
            EXPECT_EQ(wxWindow::FindFocus(), spin);
            return std::nullopt;
        }
        EXPECT_TRUE(prompt.messages.empty());
        return s.taken(params);
    }

    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
    qeltest::ScriptedUpdatePrompt prompt;
    MyFrame* frame = nullptr;
};

// Gives a field the keyboard (a click is not needed: the typing is with real keys).
bool FocusField(wxSpinCtrl* spin) {
    spin->SetFocus();
    return qeltest::PumpUntil([&] { return wxWindow::FindFocus() == spin; });
}

// Sets the field's number and text back.
void Restore(wxSpinCtrl* spin, int value) {
    spin->SetValue(wxString::Format("%d", value));
    spin->SetValue(value);
}

// The table of typed texts with real keys into an octet and a port (the other fields are the
// same code): the text stays as typed (letters too), shows at once whether it is wrong, and
// "Обновить" takes its number or refuses it.
TEST_F(UpdateFields, TakeTheTypedTable) {
    for (const SpinUnderTest* s : {&kSpins[0], &kSpins[4]}) {
        wxSpinCtrl* spin = s->spin(frame);
        const int before = spin->GetValue();
        qeltest::NumberField f;
        f.name = s->name;
        f.rule = WholeNumberRule(spin->GetMin(), std::uint64_t(spin->GetMax()));
        f.window = [spin] {
            FocusField(spin);
            return spin;
        };
        f.text = [spin] { return spin->GetTextValue(); };
        f.clear = [spin] { spin->SetValue(wxString()); };
        f.read = [&]() -> std::optional<double> {
            const std::optional<int> v = Take(*s);
            if (!v) return std::nullopt;
            return double(*v);
        };
        f.marked = [spin] { return spin->GetToolTipText().StartsWith(U("Нужно ")); };
        qeltest::TypeNumberTable(f);
        Restore(spin, before);
    }
}

// What keys cannot tell apart (blanks at the ends), and the edges of the ranges: nothing is
// clamped, an empty field is refused.
TEST_F(UpdateFields, TakeTheirRangeAsTyped) {
    const struct {
        const char* text;
        std::optional<int> octet, port;
    } cases[] = {
        {" 12 ", 12, 12},  {"12 ", 12, 12},  {" 12", 12, 12},         {"0", 0, 0},
        {"255", 255, 255}, {"256", {}, 256}, {"65535", {}, 65535},    {"65536", {}, {}},
        {"", {}, {}},      {" ", {}, {}},    {"-1", {}, {}},          {"12a", {}, {}},
        {"1.0", {}, {}},   {"1e2", {}, {}},  {"99999999999", {}, {}},
    };
    for (const SpinUnderTest& s : kSpins) {
        wxSpinCtrl* spin = s.spin(frame);
        const int before = spin->GetValue();
        const bool octet = spin->GetMax() == 255;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(s.name) + " <- \"" + c.text + "\"");
            qeltest::PutIntoSpin(spin, U(c.text));
            ASSERT_EQ(spin->GetTextValue(), U(c.text));
            EXPECT_EQ(Take(s), octet ? c.octet : c.port);
        }
        Restore(spin, before);
    }
}

// A wrong octet typed and left, then "Обновить": one message, nothing logged or sent, and the
// field still holds the text typed, marked and focused.
TEST_F(UpdateFields, UpdateRefusesAWrongOctetOnceAndKeepsIt) {
    wxSpinCtrl* octet = frame->IpOctet(1);
    ASSERT_TRUE(FocusField(octet));
    octet->SetValue(wxString());
    wxUIActionSimulator sim;
    sim.Text("256");
    ASSERT_TRUE(qeltest::PumpUntil([&] { return octet->GetTextValue() == "256"; }));
    // Left for the next field: the text stays as typed, not its nearest number.
    ASSERT_TRUE(FocusField(frame->IpOctet(2)));
    qeltest::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(octet->GetTextValue(), "256");
    EXPECT_TRUE(octet->GetToolTipText().StartsWith(U("Нужно ")));
    const wxString log = frame->LogBox()->GetValue();
    prompt.messages.clear();
    Click(FindButton(frame, U("Обновить")));
    qeltest::PumpFor(std::chrono::milliseconds(50));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text,
              U("IP адрес, октет 2: \"256\" — нужно целое число от 0 до 255"));
    EXPECT_EQ(frame->LogBox()->GetValue(), log);
    EXPECT_EQ(octet->GetTextValue(), "256");
    EXPECT_EQ(wxWindow::FindFocus(), octet);
    EXPECT_TRUE(octet->GetToolTipText().StartsWith(U("Нужно ")));
    // Put right, it is taken as typed.
    qeltest::PutIntoSpin(octet, "168");
    EXPECT_FALSE(octet->GetToolTipText().StartsWith(U("Нужно ")));
    UpdateParams params;
    prompt.messages.clear();
    EXPECT_TRUE(frame->TakeNumberFields(&params));
    EXPECT_EQ(params.address, "192.168.12.247");
    EXPECT_TRUE(prompt.messages.empty());
}

}  // namespace
