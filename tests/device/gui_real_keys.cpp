// Real key presses through the display server: a validated text control and the number rows
// of the connection manager keep only what their validators allow.
#include <memory>

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "device/device_record.h"
#include "device/picture_mask.h"
#include "device/ui/conn_frame_pg.h"
#include "device/ui/picture_validator.h"
#include "device/ui/scripted_prompt.h"
#include "support/test_support.h"

namespace {

class RealKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        wxValidator::SuppressBellOnError(true);
    }
    void TearDown() override {
        for (wxWindow* w : m_windows) w->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(10));
        wxValidator::SuppressBellOnError(false);
        m_activator.reset();
    }

    // Clicks into ctrl (without a window manager a click gives it the keyboard) and types.
    // Returns the control's text once it shows want, or what it holds after the deadline.
    wxString ClickAndType(wxTextCtrl* ctrl, const char* keys, const wxString& want) {
        wxUIActionSimulator sim;
        ctrl->ChangeValue("");
        const wxSize size = ctrl->GetSize();
        sim.MouseMove(ctrl->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
        sim.MouseClick();
        qeltest::PumpUntil([&] { return ctrl->HasFocus(); }, std::chrono::seconds(3));
        ctrl->ChangeValue("");
        sim.Text(keys);
        qeltest::PumpUntil([&] { return ctrl->GetValue() == want; }, std::chrono::seconds(5));
        return ctrl->GetValue();
    }

    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
    ScriptedPrompt m_prompt;
    std::vector<wxWindow*> m_windows;
};

}  // namespace

TEST_F(RealKeysTest, AddressFieldDropsWhatThePictureRefuses) {
    wxString value;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "validator", wxPoint(40, 40), wxSize(260, 80));
    m_windows.push_back(frame);
    auto* text = new wxTextCtrl(frame, wxID_ANY);
    text->SetValidator(wxPXPictureValidator(AddressPicture(), &value, false));
    frame->Show();
    qeltest::PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(ClickAndType(text, "1a92.16x8.0.1", "192.168.0.1"), "192.168.0.1");
    // "6", "7" and "1" break the octet; the blank becomes the literal 0 of "250".
    EXPECT_EQ(ClickAndType(text, "2567 1", "250"), "250");
    EXPECT_EQ(m_prompt.Count(), 0u);
}

TEST_F(RealKeysTest, ManagerNumberRowsKeepTheirRange) {
    qeltest::TempDir home;
    const wxString listPath = home.file("devlist.xml");
    std::vector<DeviceRecord> list{DeviceRecord::NewDevice()};
    WriteDevList(listPath, list);
    DeviceRecord chosen;
    auto* dlg = new ConnFramePg(nullptr, wxID_ANY, listPath, &chosen, wxS("Выбор прибора"),
                                wxPoint(40, 40), wxSize(520, 520));
    m_windows.push_back(dlg);
    dlg->Show();
    qeltest::PumpFor(std::chrono::milliseconds(200));
    wxPropertyGrid* grid = dlg->GetGrid();
    grid->ExpandAll();

    // The keys stay as typed; a text beyond the row's range is refused at commit with its
    // message and the list keeps its value, a right one lands.
    struct {
        wxString row;
        const char* keys;
        bool taken;
    } cases[] = {
        {ConnFramePg::kRowTimeout, "70000", false},
        {ConnFramePg::kRowTcpPort, "6x5536", false},
        {ConnFramePg::kRowSerial + "." + ConnFramePg::kRowModbusAddress, "300", false},
        {ConnFramePg::kRowTimeout, "7000", true},
        {ConnFramePg::kRowTcpPort, "6553", true},
        {ConnFramePg::kRowSerial + "." + ConnFramePg::kRowModbusAddress, "30", true},
    };
    std::vector<DeviceRecord> before;
    ReadDevList(listPath, before);
    ASSERT_EQ(before.size(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        wxPGProperty* row = grid->GetPropertyByName(ConnFramePg::TitleLabel(0) + "." + c.row);
        ASSERT_TRUE(row);
        grid->SelectProperty(row, true);
        auto* editor = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
        ASSERT_TRUE(editor);
        EXPECT_EQ(ClickAndType(editor, c.keys, c.keys), c.keys) << c.row.utf8_string();
        m_prompt.Clear();
        // A refused text stays in the row as typed, the row keeping its value.
        EXPECT_EQ(grid->CommitChangesFromEditor(), c.taken);
        if (c.taken) {
            EXPECT_EQ(m_prompt.Count(), 0u);
        } else {
            ASSERT_EQ(m_prompt.Count(), 1u);
            EXPECT_TRUE(m_prompt.Last().text.StartsWith(row->GetLabel() + wxS(": \"") + c.keys))
                << m_prompt.Last().text.utf8_string();
            std::vector<DeviceRecord> disk;
            ReadDevList(listPath, disk);
            ASSERT_EQ(disk.size(), 1u);
            EXPECT_EQ(disk[0].to, before[0].to);
            EXPECT_EQ(disk[0].address.Service(), before[0].address.Service());
            EXPECT_EQ(disk[0].seradr, before[0].seradr);
            EXPECT_EQ(editor->GetValue(), c.keys);
            // Put back to the row's value, the entry leaves the row.
            editor->SetValue(row->GetValueAsString());
            EXPECT_TRUE(grid->CommitChangesFromEditor());
        }
    }
    std::vector<DeviceRecord> disk;
    ReadDevList(listPath, disk);
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0].to, 7000u);
    EXPECT_EQ(disk[0].address.Service(), 6553);
    EXPECT_EQ(disk[0].seradr, 30u);
}
