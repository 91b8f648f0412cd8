// The update dialog for real under a display: its defaults, the file choice through the
// prompt, the refusal without a file.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstdlib>

#include "support/sim_fixture.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "tests/updater/scripted_update_prompt.h"
#include "updater/my_frame.h"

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

}  // namespace
