// Connection manager on a real property grid: the rows of each device, add / change / delete
// with devlist.xml on disk after each, the choice of a device, and a screenshot on request.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "device/device_record.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "device/ui/conn_frame_pg.h"
#include "device/ui/picture_validator.h"
#include "device/ui/scripted_prompt.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"

namespace {

// Starts from DeviceRecord::NewDevice(), so whatever is not passed in keeps the default of a new
// device: UDP port 4000, time-out 3000, COM3, 19200 baud. OpeningShowsEveryDeviceCollapsed relies
// on these defaults for its first device. The comment is taken as UTF-8 because the tests use
// Cyrillic texts.
DeviceRecord Device(const char* comment, const char* ip, unsigned short port,
                    const wxString& path) {
    DeviceRecord r = DeviceRecord::NewDevice();
    r.comment = wxString::FromUTF8(comment);
    r.address.Hostname(ip);
    r.address.Service(port);
    r.path = path;
    return r;
}

// Compares field by field with non-fatal checks, so one run reports every field that differs. The
// text in where goes into each message and tells which step and which copy of the record, on disk
// or in memory, was compared.
void ExpectSameRecord(const DeviceRecord& a, const DeviceRecord& b, const std::string& where) {
    EXPECT_EQ(a.comment, b.comment) << where;
    EXPECT_EQ(a.path, b.path) << where;
    EXPECT_EQ(a.ctyp, b.ctyp) << where;
    EXPECT_EQ(a.address.IPAddress(), b.address.IPAddress()) << where;
    EXPECT_EQ(a.address.Service(), b.address.Service()) << where;
    EXPECT_EQ(a.udp, b.udp) << where;
    EXPECT_EQ(a.to, b.to) << where;
    EXPECT_EQ(a.ser, b.ser) << where;
    EXPECT_EQ(a.baud, b.baud) << where;
    EXPECT_EQ(a.seradr, b.seradr) << where;
    EXPECT_EQ(a.parity, b.parity) << where;
}

// Each test first puts a list on disk with WriteTwoDevices, then calls Open, which creates the
// dialog and fetches its grid; m_grid, Row, Click and TypeInto are usable only after that. A test
// that opens a second dialog must destroy the first one and set m_dlg to null, since Open
// overwrites the pointer.
class ConnFrameTest : public ::testing::Test {
  protected:
    // The tests run no main loop, so m_loop is made the active one here and the qeltest pump calls
    // have a loop to work with. The bell is switched off because several tests enter text that the
    // validators refuse. HOME points into the temporary folder until TearDown resets it.
    void SetUp() override {
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        wxValidator::SuppressBellOnError(true);
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        m_listPath = m_home.file("devlist.xml");
        m_folderA = m_home.file("dev_a");
        m_folderB = m_home.file("dev_b");
        wxFileName::Mkdir(m_folderA);
        wxFileName::Mkdir(m_folderB);
    }
    // The order matters. File faults go first, because a test that stopped at a failed ASSERT may
    // have left one armed. Destroy() on a top-level window only queues the deletion, so events are
    // pumped while the loop is still active, and the activator is released last.
    void TearDown() override {
        ClearFileFaults();
        if (m_dlg) m_dlg->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(10));
        m_homeEnv.reset();
        wxValidator::SuppressBellOnError(false);
        m_activator.reset();
    }

    // A list of two devices on disk, the second with serial settings the choices lack.
    void WriteTwoDevices() {
        // The two records differ in every field the grid shows, so a row filled from the wrong
        // device is noticed.
        std::vector<DeviceRecord> list;
        list.push_back(Device("Подстанция 1", "192.168.0.10", 502, m_folderA));
        DeviceRecord b = Device("Цех & склад", "10.0.0.7", 1502, m_folderB);
        // Type 0 is shown as RS-232/RS-485, while the first device keeps the default that is shown
        // as Ethernet.
        b.ctyp = 0;
        b.ser = "COM12";
        b.baud = 14400;
        b.parity = 'M';
        b.seradr = 17;
        b.udp = 4001;
        // 70000 is more than the time-out row accepts when typed, but a value that comes from the
        // file is still shown as it is.
        b.to = 70000;
        list.push_back(b);
        WriteDevList(m_listPath, list);
    }

    // The dialog reads the list at m_listPath while it is being shown, so the file must be as the
    // test wants it before this call. Property pointers taken from an earlier dialog are worthless
    // afterwards, because m_grid now belongs to the new one.
    void Open(const wxSize& size = wxSize(520, 560)) {
        m_dlg = new ConnFramePg(nullptr, wxID_ANY, m_listPath, &m_chosen, wxS("Выбор прибора"),
                                wxPoint(20, 20), size);
        m_dlg->Show();  // fills the window (TransferDataToWindow)
        qeltest::PumpFor(std::chrono::milliseconds(50));
        m_grid = m_dlg->GetGrid();
    }

    // Parses the file anew at each call, so the tests compare what was really written and not the
    // dialog's own copy, which GetDevices() returns.
    std::vector<DeviceRecord> OnDisk() const {
        std::vector<DeviceRecord> list;
        ReadDevList(m_listPath, list);
        return list;
    }

    // Hands the button event straight to the dialog. No mouse moves and the focus stays where it
    // is, so an open editor does not lose the focus as it would with a real click;
    // ChooseTakesTheTextOfTheOpenNumberRow uses the simulator for that case.
    void Click(int id) {
        wxCommandEvent ev(wxEVT_BUTTON, id);
        ev.SetEventObject(m_dlg->FindWindow(id));
        m_dlg->GetEventHandler()->ProcessEvent(ev);
        qeltest::PumpFor(std::chrono::milliseconds(10));
    }

    // Joins the title and the row path with a dot, as in "0 QEL-500." plus kRowIp. Rows below the
    // serial row need both parts in the path: kRowSerial + "." + kRowBaud. The result is null when
    // there is no such row.
    wxPGProperty* Row(size_t device, const wxString& path) {
        return m_grid->GetPropertyByName(ConnFramePg::TitleLabel(device) + "." + path);
    }

    // Types into the editor of a row as the user would, then commits. Each character goes
    // to the editor as a character event; one that the handlers leave to the control (the
    // number filters do so with what they accept) is inserted as the native control would.
    void TypeInto(wxPGProperty* row, const wxString& text) {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(row);
        m_grid->SelectProperty(row, true);
        auto* editor = wxDynamicCast(m_grid->GetEditorControl(), wxTextCtrl);
        ASSERT_TRUE(editor);
        // ChangeValue sends no text event, unlike SetValue, so emptying the editor is not
        // announced as an edit.
        editor->ChangeValue("");
        for (wxUniChar ch : text) {
            wxKeyEvent ev(wxEVT_CHAR);
            ev.m_uniChar = static_cast<wxChar>(ch.GetValue());
            ev.m_keyCode = static_cast<int>(ch.GetValue());
            ev.SetEventObject(editor);
            ev.SetId(editor->GetId());
            // A filter that swallows a character handles the event without skipping it, and then
            // nothing is inserted. An event made here does not reach the native control by itself,
            // so an accepted character has to be written by hand in the next line.
            const bool handled = editor->GetEventHandler()->ProcessEvent(ev);
            if (!handled || ev.GetSkipped()) editor->WriteText(wxString(ch));
        }
        // Read before the commit, so that it holds what the filters let through, whatever the
        // commit then does to the editor.
        m_lastTyped = editor->GetValue();
        m_grid->CommitChangesFromEditor();
        qeltest::PumpFor(std::chrono::milliseconds(10));
    }

    // Declared before the activator that points to it; members are destroyed in reverse order, so
    // the loop outlives its user.
    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
    // Answers the dialog's questions with replies planned beforehand and records each call, so no
    // message box blocks a test.
    ScriptedPrompt m_prompt;
    qeltest::TempDir m_home;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    wxString m_listPath, m_folderA, m_folderB;
    // The dialog gets a pointer to this record and copies the chosen device into it.
    DeviceRecord m_chosen;
    // Deleted through Destroy(), as wxWidgets windows are. It is set to null after each Destroy()
    // inside a test, or TearDown would destroy the same dialog again.
    ConnFramePg* m_dlg = nullptr;
    wxPropertyGrid* m_grid = nullptr;
    wxString m_lastTyped;
};

}  // namespace

// Covers the way from the file to the grid: titles, states, colours and the text of each row for a
// device with default settings and for one whose serial settings are not among the choices.
TEST_F(ConnFrameTest, OpeningShowsEveryDeviceCollapsed) {
    WriteTwoDevices();
    Open();
    ASSERT_EQ(m_dlg->GetDevices().size(), 2u);
    EXPECT_EQ(m_dlg->GetName(), "dialog");
    EXPECT_EQ(m_grid->GetName(), "wxPropertyGrid");
    EXPECT_EQ(m_dlg->GetTitle(), wxString::FromUTF8("Выбор прибора"));
    for (int id : {int(ConnFramePg::ID_ADD_DEVICE), int(ConnFramePg::ID_DELETE_DEVICE),
                   int(wxID_OK), int(wxID_CANCEL)})
        EXPECT_TRUE(m_dlg->FindWindow(id)) << id;
    EXPECT_EQ(static_cast<wxButton*>(m_dlg->FindWindow(wxID_OK))->GetLabel(),
              wxString::FromUTF8("Выбрать"));

    wxPGProperty* t0 = m_grid->GetPropertyByName("0 QEL-500");
    wxPGProperty* t1 = m_grid->GetPropertyByName("1 QEL-500");
    ASSERT_TRUE(t0 && t1);
    EXPECT_FALSE(t0->IsExpanded());
    EXPECT_FALSE(t1->IsExpanded());
    EXPECT_FALSE(Row(0, ConnFramePg::kRowSerial)->IsExpanded());
    EXPECT_FALSE(Row(1, ConnFramePg::kRowSerial)->IsExpanded());
    EXPECT_EQ(t0->GetValueAsString(), wxString::FromUTF8("Подстанция 1"));
    EXPECT_EQ(t1->GetValueAsString(), wxString::FromUTF8("Цех & склад"));
    EXPECT_TRUE(t0->HasFlag(wxPG_PROP_READONLY));
    EXPECT_FALSE(Row(0, ConnFramePg::kRowComment)->HasFlag(wxPG_PROP_READONLY));
    EXPECT_TRUE(Row(0, ConnFramePg::kRowSerial)->HasFlag(wxPG_PROP_READONLY));
    EXPECT_FALSE(Row(0, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowComPort)
                     ->HasFlag(wxPG_PROP_READONLY));
    // The hidden row carries the index of its device in the list, here 1 for the second title.
    EXPECT_FALSE(Row(1, ConnFramePg::kRowId)->IsVisible());
    EXPECT_EQ(Row(1, ConnFramePg::kRowId)->GetValue().GetLong(), 1);

    // Odd title rows only are light grey.
    EXPECT_EQ(t1->GetCell(0).GetBgCol(), wxColour(250, 250, 250));
    // The colour belongs to the title row alone: neither an even title nor a child of the grey
    // title has it.
    EXPECT_NE(t0->GetCell(0).GetBgCol(), wxColour(250, 250, 250));
    EXPECT_NE(Row(1, ConnFramePg::kRowComment)->GetCell(0).GetBgCol(), wxColour(250, 250, 250));

    // For device 0, everything except comment, address, port and folder is a default of
    // NewDevice(). For device 1 the values come from WriteTwoDevices.
    struct {
        size_t device;
        wxString row;
        const char* shows;
    } cases[] = {
        {0, ConnFramePg::kRowComment, "Подстанция 1"},
        {0, ConnFramePg::kRowConnType, "Ethernet"},
        {0, ConnFramePg::kRowIp, "192.168.0.10"},
        {0, ConnFramePg::kRowTcpPort, "502"},
        {0, ConnFramePg::kRowUdpPort, "4000"},
        {0, ConnFramePg::kRowTimeout, "3000"},
        {0, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowComPort, "COM3"},
        {0, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowBaud, "19200"},
        {0, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowParity, "чётность: чёт"},
        {0, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowModbusAddress, "10"},
        {1, ConnFramePg::kRowConnType, "RS-232/RS-485"},
        {1, ConnFramePg::kRowIp, "10.0.0.7"},
        {1, ConnFramePg::kRowTcpPort, "1502"},
        {1, ConnFramePg::kRowUdpPort, "4001"},
        {1, ConnFramePg::kRowTimeout, "70000"},
        // Values the choices lack show no item.
        {1, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowComPort, ""},
        {1, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowBaud, ""},
        {1, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowParity, ""},
        {1, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowModbusAddress, "17"},
    };
    for (const auto& c : cases) {
        wxPGProperty* p = Row(c.device, c.row);
        ASSERT_TRUE(p) << c.device << " " << c.row.utf8_string();
        EXPECT_EQ(p->GetValueAsString(), wxString::FromUTF8(c.shows))
            << c.device << " " << c.row.utf8_string();
    }
    // The folder is checked outside the table because its path is known only at run time.
    EXPECT_EQ(Row(0, ConnFramePg::kRowFolder)->GetValueAsString(), m_folderA);
    // The serial row has no value of its own to edit; its text joins its children with "; " in the
    // order port, baud rate, parity, Modbus address.
    EXPECT_EQ(Row(0, ConnFramePg::kRowSerial)->GetValueAsString(),
              wxString::FromUTF8("COM3; 19200; чётность: чёт; 10"));

    // The address row carries the picture validator with the address picture.
    auto* v = dynamic_cast<wxPXPictureValidator*>(Row(0, ConnFramePg::kRowIp)->GetValidator());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetPicture(), AddressPicture());
    EXPECT_FALSE(v->GetAutoFill());
    // Opening a readable list must not ask or report anything.
    EXPECT_EQ(m_prompt.Count(), 0u);
}

// With wxDefaultCoord the dialog chooses its own width, and that width must hold all four buttons;
// the given height of 500 must still leave the whole grid inside.
TEST_F(ConnFrameTest, DefaultWidthKeepsEveryButtonInside) {
    WriteTwoDevices();
    Open(wxSize(wxDefaultCoord, 500));
    for (int id : {int(ConnFramePg::ID_ADD_DEVICE), int(ConnFramePg::ID_DELETE_DEVICE),
                   int(wxID_OK), int(wxID_CANCEL)}) {
        const wxRect r = m_dlg->FindWindow(id)->GetRect();
        EXPECT_LE(r.GetRight(), m_dlg->GetClientSize().x) << id;
    }
    EXPECT_LE(m_grid->GetRect().GetBottom(), m_dlg->GetClientSize().y);
}

// A new device goes to index 0, so the devices already there move up by one and so do their
// titles: what was "0 QEL-500" becomes "1 QEL-500". Only the new one is expanded.
TEST_F(ConnFrameTest, AddPutsTheNewDeviceFirstAndWritesTheList) {
    WriteTwoDevices();
    Open();
    Click(ConnFramePg::ID_ADD_DEVICE);
    ASSERT_EQ(m_dlg->GetDevices().size(), 3u);
    const std::vector<DeviceRecord> disk = OnDisk();
    ASSERT_EQ(disk.size(), 3u);
    // The new record on disk has to equal a fresh NewDevice() in every field, which shows that the
    // defaults survive writing and reading.
    ExpectSameRecord(disk[0], DeviceRecord::NewDevice(), "new device on disk");
    EXPECT_EQ(disk[1].comment, wxString::FromUTF8("Подстанция 1"));
    EXPECT_EQ(disk[2].comment, wxString::FromUTF8("Цех & склад"));

    wxPGProperty* t0 = m_grid->GetPropertyByName("0 QEL-500");
    ASSERT_TRUE(t0);
    EXPECT_EQ(t0->GetValueAsString(), wxString::FromUTF8("новый QEL-500"));
    EXPECT_TRUE(t0->IsExpanded());
    EXPECT_FALSE(m_grid->GetPropertyByName("1 QEL-500")->IsExpanded());
    EXPECT_EQ(m_grid->GetPropertyByName("1 QEL-500")->GetValueAsString(),
              wxString::FromUTF8("Подстанция 1"));
    EXPECT_EQ(m_grid->GetPropertyByName("2 QEL-500")->GetValueAsString(),
              wxString::FromUTF8("Цех & склад"));
    EXPECT_EQ(Row(0, ConnFramePg::kRowIp)->GetValueAsString(), "127.0.0.1");
    // The colour follows the new index, not the device: the second device was a grey title at
    // index 1 and at index 2 has to look like title 0.
    EXPECT_EQ(m_grid->GetPropertyByName("2 QEL-500")->GetCell(0).GetBgCol(),
              m_grid->GetPropertyByName("0 QEL-500")->GetCell(0).GetBgCol());

    // Adding to a missing list creates the file.
    wxRemoveFile(m_listPath);
    // The open dialog still has the three devices in memory, so a new one is needed to see how a
    // missing file is read.
    m_dlg->Destroy();
    m_dlg = nullptr;
    Open();
    // A missing file counts as an empty list.
    EXPECT_EQ(m_dlg->GetDevices().size(), 0u);
    Click(ConnFramePg::ID_ADD_DEVICE);
    EXPECT_EQ(OnDisk().size(), 1u);
}

// The changes add up. After each one, every field of both devices is compared on disk and in
// memory, so a change that reaches the wrong field or the wrong device fails at the step that
// caused it.
TEST_F(ConnFrameTest, EveryChangeIsWrittenAtOnce) {
    WriteTwoDevices();
    Open();
    const wxString serial = ConnFramePg::kRowSerial + ".";
    struct {
        size_t device;
        wxString row;
        wxVariant value;
    } changes[] = {
        {1, ConnFramePg::kRowComment, wxVariant(wxString::FromUTF8("Лаборатория \"Север\""))},
        {1, ConnFramePg::kRowConnType, wxVariant(1L)},
        {0, ConnFramePg::kRowTcpPort, wxVariant(1503L)},
        {0, ConnFramePg::kRowUdpPort, wxVariant(4100L)},
        {1, ConnFramePg::kRowTimeout, wxVariant(65535L)},
        {1, serial + ConnFramePg::kRowComPort, wxVariant(wxS("COM8"))},
        {1, serial + ConnFramePg::kRowBaud, wxVariant(wxS("115200"))},
        {1, serial + ConnFramePg::kRowParity, wxVariant(wxS("чётность: нечёт"))},
        {0, serial + ConnFramePg::kRowModbusAddress, wxVariant(247L)},
        {0, ConnFramePg::kRowFolder, wxVariant(m_folderB)},
    };
    // The expected list starts as a copy of the file and gets the same single change as the grid
    // in each round.
    std::vector<DeviceRecord> want = OnDisk();
    ASSERT_EQ(want.size(), 2u);
    for (const auto& c : changes) {
        const wxString name = ConnFramePg::TitleLabel(c.device) + "." + c.row;
        // Changes the value as an edit in the grid would, with validation and the change events,
        // and returns false if the value is refused. The dialog writes the file from there,
        // without any button.
        ASSERT_TRUE(m_grid->ChangePropertyValue(name, c.value)) << name.utf8_string();
        DeviceRecord& r = want[c.device];
        if (c.row == ConnFramePg::kRowComment) r.comment = c.value.GetString();
        if (c.row == ConnFramePg::kRowConnType) r.ctyp = 1;
        if (c.row == ConnFramePg::kRowTcpPort) r.address.Service(1503);
        if (c.row == ConnFramePg::kRowUdpPort) r.udp = 4100;
        if (c.row == ConnFramePg::kRowTimeout) r.to = 65535;
        // Serial rows are compared by their ending because their path begins with kRowSerial and a
        // dot.
        if (c.row.EndsWith(ConnFramePg::kRowComPort)) r.ser = "COM8";
        if (c.row.EndsWith(ConnFramePg::kRowBaud)) r.baud = 115200;
        // The row takes the text of the choice, while the record keeps a letter: odd parity is
        // 'O'.
        if (c.row.EndsWith(ConnFramePg::kRowParity)) r.parity = 'O';
        if (c.row.EndsWith(ConnFramePg::kRowModbusAddress)) r.seradr = 247;
        if (c.row == ConnFramePg::kRowFolder) r.path = m_folderB;
        const std::vector<DeviceRecord> disk = OnDisk();
        ASSERT_EQ(disk.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            ExpectSameRecord(disk[i], want[i], "on disk after " + name.utf8_string());
            ExpectSameRecord(m_dlg->GetDevices()[i], want[i],
                             "in memory after " + name.utf8_string());
        }
    }
    // The comment is the title at once.
    EXPECT_EQ(m_grid->GetPropertyByName("1 QEL-500")->GetValueAsString(),
              wxString::FromUTF8("Лаборатория \"Север\""));

    // Cancel keeps what was written.
    Click(wxID_CANCEL);
    EXPECT_EQ(OnDisk()[1].comment, wxString::FromUTF8("Лаборатория \"Север\""));
}

// Two stages guard a typed row. The character filter drops single characters while typing, and the
// validator judges the whole text at the commit. What the filter cannot decide from the beginning
// of a text, such as a short address or a number out of range, is refused by the second stage.
TEST_F(ConnFrameTest, TypedRowsKeepOnlyWhatTheirValidatorsAllow) {
    WriteTwoDevices();
    Open();
    m_grid->Expand("0 QEL-500");
    m_grid->Expand("0 QEL-500." + ConnFramePg::kRowSerial);

    TypeInto(Row(0, ConnFramePg::kRowIp), "10.2x.3.256");
    EXPECT_EQ(m_lastTyped, "10.2.3.25");
    EXPECT_EQ(OnDisk()[0].address.IPAddress(), "10.2.3.25");
    EXPECT_EQ(m_dlg->GetDevices()[0].address.IPAddress(), "10.2.3.25");

    // An incomplete address is refused with the validator's message and changes nothing.
    m_prompt.Clear();
    // Each character is a valid beginning of an address, so the filter lets all of "10.2" through
    // and the refusal comes at the commit.
    TypeInto(Row(0, ConnFramePg::kRowIp), "10.2");
    EXPECT_EQ(OnDisk()[0].address.IPAddress(), "10.2.3.25");
    ASSERT_EQ(m_prompt.Count(), 1u);  // the validator's message only
    EXPECT_EQ(m_prompt.Calls()[0].text, wxS("IP адрес: \"10.2\" — нужен адрес вида 192.168.0.10"));
    // The grid stays in the refused row until the text is fixed.
    EXPECT_EQ(m_grid->GetSelection(), Row(0, ConnFramePg::kRowIp));
    // Completing the address in the same row ends the refusal, and the value is written.
    TypeInto(Row(0, ConnFramePg::kRowIp), "10.2.3.4");
    EXPECT_EQ(OnDisk()[0].address.IPAddress(), "10.2.3.4");

    // An emptied address row passes the picture but keeps the address.
    TypeInto(Row(0, ConnFramePg::kRowIp), "");
    EXPECT_EQ(OnDisk()[0].address.IPAddress(), "10.2.3.4");
    EXPECT_EQ(m_dlg->GetDevices()[0].address.IPAddress(), "10.2.3.4");

    // Numbers stay as typed; one beyond the row's range is refused with its message and the
    // list keeps its value.
    const uint16_t timeout = OnDisk()[0].to;
    m_prompt.Clear();
    // The filter does not cut the number at the limit: all five digits stay in the editor, and the
    // range is checked at the commit.
    TypeInto(Row(0, ConnFramePg::kRowTimeout), "70000");
    EXPECT_EQ(m_lastTyped, "70000");
    EXPECT_EQ(OnDisk()[0].to, timeout);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_TRUE(m_prompt.Last().text.StartsWith(ConnFramePg::kRowTimeout + wxS(": \"70000\"")))
        << m_prompt.Last().text.utf8_string();
    // An accepted number has to go in before another row is selected, since the grid does not
    // leave a refused row.
    TypeInto(Row(0, ConnFramePg::kRowTimeout), "7000");
    EXPECT_EQ(OnDisk()[0].to, 7000u);

    const unsigned seradr = OnDisk()[0].seradr;
    m_prompt.Clear();
    // 300 is out of range for this row, whereas EveryChangeIsWrittenAtOnce stores 247 through it.
    TypeInto(Row(0, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowModbusAddress), "300");
    EXPECT_EQ(m_lastTyped, "300");
    EXPECT_EQ(OnDisk()[0].seradr, seradr);
    EXPECT_EQ(m_prompt.Count(), 1u);

    // A leading 0 changes no number.
    TypeInto(Row(0, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowModbusAddress), "05");
    EXPECT_EQ(m_lastTyped, "05");
    EXPECT_EQ(OnDisk()[0].seradr, 5u);
    EXPECT_EQ(m_dlg->GetDevices()[0].seradr, 5u);
}

TEST_F(ConnFrameTest, FolderButtonAsksThroughPrompt) {
    WriteTwoDevices();
    Open();
    m_grid->Expand("0 QEL-500");
    // The button exists only while the row is selected, as the second control of its editor, so
    // the selection must come before the button is fetched.
    m_grid->SelectProperty(Row(0, ConnFramePg::kRowFolder), true);
    wxWindow* button = m_grid->GetEditorControlSecondary();
    ASSERT_TRUE(button);
    // Sends the event through the button's own handlers and then pumps, so that the reply to the
    // folder question has been applied when press returns.
    auto press = [&] {
        wxCommandEvent ev(wxEVT_BUTTON, button->GetId());
        ev.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(ev);
        qeltest::PumpFor(std::chrono::milliseconds(10));
    };

    // One reply is planned for one question. The second press below has none left, and the prompt
    // then behaves as if the user had cancelled.
    m_prompt.PlanFolder(m_folderB);
    press();
    ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Folder), 1u);
    // The question starts in the folder the row holds at that moment.
    EXPECT_EQ(m_prompt.Last().defaultDir, m_folderA);
    EXPECT_EQ(OnDisk()[0].path, m_folderB);
    EXPECT_EQ(Row(0, ConnFramePg::kRowFolder)->GetValueAsString(), m_folderB);

    // Cancelled: nothing changes.
    press();
    // The calls were not cleared in between, so the second question makes two.
    EXPECT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Folder), 2u);
    EXPECT_EQ(OnDisk()[0].path, m_folderB);
}

TEST_F(ConnFrameTest, DeleteAsksFirst) {
    WriteTwoDevices();
    Open();
    // Kept as raw text, so that the later rewrite of the unchanged list can be compared byte for
    // byte.
    const std::string before = qeltest::ReadFile(m_listPath.utf8_string());

    // Declined: nothing changes and nothing is written (the file, once removed, stays away).
    wxRemoveFile(m_listPath);
    m_grid->SelectProperty(Row(1, ConnFramePg::kRowComment));
    // The reply has to be planned before the click, because the question is asked while Click is
    // still running.
    m_prompt.PlanMessage(wxNO);
    Click(ConnFramePg::ID_DELETE_DEVICE);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxString::FromUTF8("Удалить прибор из списка?"));
    EXPECT_EQ(m_prompt.Last().caption, wxString::FromUTF8("Подтверждение"));
    // The mask ignores other style bits, such as an icon; both buttons have to be offered.
    EXPECT_EQ(m_prompt.Last().style & wxYES_NO, wxYES_NO);
    EXPECT_EQ(m_prompt.Last().parent, m_dlg);
    EXPECT_EQ(m_dlg->GetDevices().size(), 2u);
    EXPECT_FALSE(qeltest::FileExists(m_listPath.utf8_string()));

    // Confirmed without a selection: the same list is written again, every device collapsed.
    m_grid->Expand("0 QEL-500");
    // Without a selection there is no device to remove, but the question is still asked and a yes
    // still rewrites the list and fills the grid anew. The argument false skips the validation of
    // an open editor.
    m_grid->ClearSelection(false);
    m_prompt.PlanMessage(wxYES);
    Click(ConnFramePg::ID_DELETE_DEVICE);
    EXPECT_EQ(m_dlg->GetDevices().size(), 2u);
    EXPECT_EQ(qeltest::ReadFile(m_listPath.utf8_string()), before);
    // Device 0 was expanded just before, so its being collapsed shows that the rows were built
    // again.
    EXPECT_FALSE(m_grid->GetPropertyByName("0 QEL-500")->IsExpanded());

    // Confirmed on a row of the second device: that device goes.
    m_grid->SelectProperty(Row(1, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowParity));
    // The selected row lies two levels below its title, inside the serial row, and still stands
    // for the second device.
    m_prompt.PlanMessage(wxYES);
    Click(ConnFramePg::ID_DELETE_DEVICE);
    ASSERT_EQ(m_dlg->GetDevices().size(), 1u);
    std::vector<DeviceRecord> disk = OnDisk();
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0].comment, wxString::FromUTF8("Подстанция 1"));
    EXPECT_FALSE(m_grid->GetPropertyByName("1 QEL-500"));
    // Nothing stays selected after a delete, so a further delete cannot hit the next device by
    // accident.
    EXPECT_FALSE(m_grid->GetSelection());

    // And on its title row: the list is empty.
    m_grid->SelectProperty("0 QEL-500");
    m_prompt.PlanMessage(wxYES);
    Click(ConnFramePg::ID_DELETE_DEVICE);
    EXPECT_EQ(m_dlg->GetDevices().size(), 0u);
    EXPECT_EQ(OnDisk().size(), 0u);
    // An empty list is written as a file without devices; the file itself is not removed.
    EXPECT_TRUE(qeltest::FileExists(m_listPath.utf8_string()));
}

// The choice goes through stages, each with its own message: first a selected row, then a folder
// that exists on disk. Only when both hold does the dialog close.
TEST_F(ConnFrameTest, ChooseNeedsASelectedDeviceWithAFolder) {
    WriteTwoDevices();
    Open();
    // A copy, to show that a choice without a selection leaves the caller's record alone.
    DeviceRecord untouched = m_chosen;

    // No selection: a message, and the dialog stays open with the caller's record as it was.
    Click(wxID_OK);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxString::FromUTF8("Не выбран прибор!"));
    EXPECT_EQ(m_prompt.Last().caption, "Message");
    EXPECT_TRUE(m_dlg->IsShown());
    ExpectSameRecord(m_chosen, untouched, "no selection");

    // A device whose folder is gone: its message, the dialog stays, the record is copied.
    wxFileName::Rmdir(m_folderB);
    // The record still names the folder, so what counts is whether it exists on disk, not whether
    // the path is filled in.
    m_prompt.Clear();
    m_grid->SelectProperty(Row(1, ConnFramePg::kRowIp));
    Click(wxID_OK);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxString::FromUTF8("Не выбрана рабочая папка для прибора!"));
    EXPECT_EQ(m_prompt.Last().caption, "Message");
    EXPECT_EQ(m_prompt.Last().parent, nullptr);
    EXPECT_TRUE(m_dlg->IsShown());
    // The record is copied before the folder is judged. A caller must therefore go by the result
    // of the dialog and not by a filled record.
    EXPECT_EQ(m_chosen.comment, wxString::FromUTF8("Цех & склад"));

    // An empty folder row is no folder either.
    m_grid->ChangePropertyValue("0 QEL-500." + ConnFramePg::kRowFolder, wxString());
    m_prompt.Clear();
    m_grid->SelectProperty("0 QEL-500");
    // Called directly here; on OK it is this false that keeps the dialog open.
    EXPECT_FALSE(m_dlg->TransferDataFromWindow());
    EXPECT_EQ(m_prompt.Count(), 1u);

    // A device with its folder: the dialog ends with OK and the caller has the record.
    m_grid->ChangePropertyValue("0 QEL-500." + ConnFramePg::kRowFolder, m_folderA);
    m_prompt.Clear();
    // Any row of a device, nested ones included, chooses that device, just as it does for a
    // delete.
    m_grid->SelectProperty(Row(0, ConnFramePg::kRowSerial + "." + ConnFramePg::kRowBaud));
    Click(wxID_OK);
    EXPECT_EQ(m_prompt.Count(), 0u);
    EXPECT_FALSE(m_dlg->IsShown());
    ExpectSameRecord(m_chosen, m_dlg->GetDevices()[0], "chosen");
}

// Each text of the table put into the time-out row, and some into the other number rows, then
// "Выбрать" clicked without Enter: a text the row takes is in the list file; one it refuses is
// told in one message, and the row keeps the text, focused, with the dialog open.
TEST_F(ConnFrameTest, ChooseTakesTheTextOfTheOpenNumberRow) {
    WriteTwoDevices();
    const wxString serial = ConnFramePg::kRowSerial + ".";
    // Each entry pairs a number row with the record field behind it. The value is returned as
    // double so that fields of different integer types can be compared with TypedNumber's value in
    // the same way.
    const struct {
        wxString row;
        double (*stored)(const DeviceRecord&);
    } rows[] = {{ConnFramePg::kRowTcpPort,
                 [](const DeviceRecord& r) { return double(r.address.Service()); }},
                {ConnFramePg::kRowUdpPort, [](const DeviceRecord& r) { return double(r.udp); }},
                {ConnFramePg::kRowTimeout, [](const DeviceRecord& r) { return double(r.to); }},
                {serial + ConnFramePg::kRowModbusAddress,
                 [](const DeviceRecord& r) { return double(r.seradr); }}};
    for (const auto& row : rows) {
        for (const qeltest::TypedText& c : qeltest::kTypedTexts) {
            // The time-out row runs through the whole table. The other rows take only these texts,
            // among them plain numbers, spaces around a number, a fraction, a negative zero and
            // 4294967296, which is one more than 32 bits hold.
            const std::string some[] = {" 12 ", "12 ", "17", "2,5", "-0", "4294967296"};
            if (row.row != ConnFramePg::kRowTimeout &&
                std::find(std::begin(some), std::end(some), c.text) == std::end(some))
                continue;
            const wxString text = wxString::FromUTF8(c.text);
            SCOPED_TRACE(row.row.utf8_string() + " <- \"" + c.text + "\"");
            // Taken from the file in every round, because an accepted text of an earlier round has
            // already changed it.
            const double before = row.stored(OnDisk()[0]);
            Open();
            m_grid->Expand("0 QEL-500");
            m_grid->Expand("0 QEL-500." + ConnFramePg::kRowSerial);
            wxPGProperty* p = Row(0, row.row);
            ASSERT_TRUE(p);
            // The limits come from the row's own validator, so the expected outcome below follows
            // the rule that the row itself applies.
            const NumberRule rule = dynamic_cast<NumberValidator*>(p->GetValidator())->GetRule();
            m_grid->SelectProperty(p, true);
            auto* editor = wxDynamicCast(m_grid->GetEditorControl(), wxTextCtrl);
            ASSERT_TRUE(editor);
            ASSERT_TRUE(qeltest::ClickInto(editor));
            // Puts the text in at once and so goes past the character filter; a text that the row
            // refuses reaches the commit whole. SetValue sends a text event, by which the grid
            // learns that the row was edited.
            editor->SetValue(text);
            m_prompt.Clear();
            // "Выбрать" clicked: the focus leaves the row, then the button ends the dialog.
            wxWindow* choose = m_dlg->FindWindow(wxID_OK);
            bool clicked = false;
            // Only notes that the click arrived. Without Skip() the dialog's own handling of the
            // button would not run.
            choose->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
                clicked = true;
                e.Skip();
            });
            wxUIActionSimulator sim;
            sim.MouseMove(choose->ClientToScreen(
                wxPoint(choose->GetClientSize().x / 2, choose->GetClientSize().y / 2)));
            qeltest::PumpFor(std::chrono::milliseconds(30));
            sim.MouseClick();
            // Simulated mouse input comes back through the window system at a time of its own, so
            // the test waits for the click instead of assuming it.
            ASSERT_TRUE(qeltest::PumpUntil([&] { return clicked; }, std::chrono::seconds(5)));
            TypedNumber n;
            // The same text and rule decide which of the two outcomes is expected, so kTypedTexts
            // needs no result for each row here.
            if (ReadTypedNumber(text, rule, &n)) {
                EXPECT_EQ(m_prompt.Count(), 0u) << m_prompt.Last().text.utf8_string();
                EXPECT_FALSE(m_dlg->IsShown());
                EXPECT_EQ(row.stored(OnDisk()[0]), n.value);
                // An accepted text must be in the caller's record too, so the row has to be
                // committed before the record is copied.
                EXPECT_EQ(row.stored(m_chosen), n.value);
            } else {
                // Leaving the row and pressing the button can both lead to a check of the same
                // text, yet the user must see one message, not two.
                EXPECT_EQ(m_prompt.Count(), 1u);
                EXPECT_TRUE(
                    m_prompt.Last().text.StartsWith(p->GetLabel() + wxS(": \"") + text + "\""))
                    << m_prompt.Last().text.utf8_string();
                EXPECT_TRUE(m_dlg->IsShown());
                EXPECT_EQ(m_grid->GetSelection(), p);
                auto* kept = wxDynamicCast(m_grid->GetEditorControl(), wxTextCtrl);
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->GetValue(), text);
                EXPECT_EQ(wxWindow::FindFocus(), kept);
                EXPECT_TRUE(kept->GetToolTipText().StartsWith(wxS("Нужно ")));  // marked
                EXPECT_EQ(row.stored(OnDisk()[0]), before);
            }
            // Each round opens a new dialog; the old one is destroyed and pumped away first so
            // that it cannot keep the focus or cover the button.
            m_dlg->Destroy();
            m_dlg = nullptr;
            qeltest::PumpFor(std::chrono::milliseconds(10));
        }
    }
}

// Each address of the table typed with real keys into the IP row and Enter pressed: the list
// file holds the address the row shows, every digit of it typed there, or the text is refused
// with one message naming the row and the file keeps the address.
TEST_F(ConnFrameTest, TypedAddressIsWrittenAsShownOrRefused) {
    WriteTwoDevices();
    Open();
    m_grid->Expand("0 QEL-500");
    wxPGProperty* p = Row(0, ConnFramePg::kRowIp);
    ASSERT_TRUE(p);
    // In the table, keys is what gets typed and taken is the address expected from it; a null
    // taken means that the text is refused.
    for (const qeltest::TypedAddress& c : qeltest::kTypedAddresses) {
        SCOPED_TRACE(std::string("\"") + c.keys + "\"");
        const wxString before = OnDisk()[0].address.IPAddress();
        m_grid->SelectProperty(p, true);
        auto* editor = wxDynamicCast(m_grid->GetEditorControl(), wxTextCtrl);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(qeltest::ClickInto(editor));
        // Emptied with keys, as a user does.
        wxUIActionSimulator sim;
        // The whole text is selected first, so a single Backspace empties the row.
        editor->SelectAll();
        sim.Char(WXK_BACK);
        ASSERT_TRUE(qeltest::PumpUntil([&] { return editor->GetValue().empty(); }));
        // For a refused address the editor is expected to keep every key as typed; for an accepted
        // one it shows the text left after filtering.
        const wxString want = wxString::FromUTF8(c.taken ? c.taken : c.keys);
        sim.Text(c.keys);
        // The result is not checked here: if an accepted address does not appear in time, the
        // comparison of shown below reports it with both texts.
        qeltest::PumpUntil([&] { return editor->GetValue() == want; }, std::chrono::seconds(3));
        qeltest::PumpFor(std::chrono::milliseconds(50));
        // Read before Enter, since the commit may change what the editor shows.
        const wxString shown = editor->GetValue();
        m_prompt.Clear();
        sim.Char(WXK_RETURN);
        // Waits for either outcome, a message or a changed file. An accepted address equal to the
        // one already stored causes neither, so that round waits the full three seconds and goes
        // on.
        qeltest::PumpUntil(
            [&] { return m_prompt.Count() > 0 || OnDisk()[0].address.IPAddress() != before; },
            std::chrono::seconds(3));
        qeltest::PumpFor(std::chrono::milliseconds(50));
        if (c.taken) {
            EXPECT_EQ(shown, wxString::FromUTF8(c.taken));
            EXPECT_EQ(m_prompt.Count(), 0u) << m_prompt.Last().text.utf8_string();
            EXPECT_EQ(OnDisk()[0].address.IPAddress(), wxString::FromUTF8(c.taken));
        } else {
            ASSERT_EQ(m_prompt.Count(), 1u);
            // Compares the whole message: the row's name, the text in quotes as typed, and the
            // hint with a sample address.
            EXPECT_EQ(m_prompt.Last().text, ConnFramePg::kRowIp + wxS(": \"") +
                                                wxString::FromUTF8(c.keys) +
                                                wxS("\" — нужен адрес вида 192.168.0.10"));
            EXPECT_EQ(OnDisk()[0].address.IPAddress(), before);
            EXPECT_EQ(m_grid->GetSelection(), p);
            // Put back, the entry leaves the row.
            editor->SetValue(before);
            // The commit must succeed here, otherwise the grid would hold on to the refused row in
            // the next round.
            EXPECT_TRUE(m_grid->CommitChangesFromEditor());
        }
    }
}

// A refused number typed with real keys and the row left, by Tab or by the focus going to
// another control: one message, the row keeps the text as typed, focused, and the list file
// keeps its value; mended, Tab takes it.
TEST_F(ConnFrameTest, ARefusedRowLeftKeepsTheText) {
    WriteTwoDevices();
    // Both rounds expect the same result; they differ only in how the focus leaves the editor.
    for (const bool tab : {false, true}) {
        SCOPED_TRACE(tab ? "Tab" : "focus elsewhere");
        Open();
        m_grid->Expand("0 QEL-500");
        wxPGProperty* p = Row(0, ConnFramePg::kRowTimeout);
        ASSERT_TRUE(p);
        const uint16_t before = OnDisk()[0].to;
        m_grid->SelectProperty(p, true);
        auto* editor = wxDynamicCast(m_grid->GetEditorControl(), wxTextCtrl);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(qeltest::ClickInto(editor));
        editor->ChangeValue("");
        wxUIActionSimulator sim;
        // The comma gets past the character filter, so "2,5" is refused as a whole only when the
        // row is left.
        sim.Text("2,5");
        ASSERT_TRUE(qeltest::PumpUntil([&] { return editor->GetValue() == "2,5"; }));
        m_prompt.Clear();
        if (tab)
            sim.Char(WXK_TAB);
        else
            m_dlg->FindWindow(ConnFramePg::ID_ADD_DEVICE)->SetFocus();
        ASSERT_TRUE(qeltest::PumpUntil([&] { return m_prompt.Count() > 0; }));
        // Leaves time for a second message to appear; only then does the count of one in the next
        // line mean something.
        qeltest::PumpFor(std::chrono::milliseconds(200));
        ASSERT_EQ(m_prompt.Count(), 1u);
        EXPECT_TRUE(m_prompt.Last().text.StartsWith(ConnFramePg::kRowTimeout + wxS(": \"2,5\"")))
            << m_prompt.Last().text.utf8_string();
        // The editor is fetched again instead of reusing the old pointer, because the grid may
        // have created a new control.
        auto* kept = wxDynamicCast(m_grid->GetEditorControl(), wxTextCtrl);
        ASSERT_TRUE(kept);
        EXPECT_EQ(m_grid->GetSelection(), p);
        EXPECT_EQ(kept->GetValue(), "2,5");
        EXPECT_EQ(wxWindow::FindFocus(), kept);
        EXPECT_EQ(OnDisk()[0].to, before);
        kept->SelectAll();
        sim.Text("2500");
        ASSERT_TRUE(qeltest::PumpUntil([&] { return kept->GetValue() == "2500"; }));
        // The same key that was refused with "2,5" now commits 2500.
        sim.Char(WXK_TAB);
        EXPECT_TRUE(qeltest::PumpUntil([&] { return OnDisk()[0].to == 2500; }));
        EXPECT_EQ(m_prompt.Count(), 1u);
        m_dlg->Destroy();
        m_dlg = nullptr;
        qeltest::PumpFor(std::chrono::milliseconds(10));
        // Puts the old time-out back for the next round. With 2500 already in the file, the wait
        // for 2500 would succeed at once and prove nothing.
        std::vector<DeviceRecord> list = OnDisk();
        list[0].to = before;
        WriteDevList(m_listPath, list);
    }
}

// As the connect sequence runs it: modal, ending with wxID_OK on "Выбрать".
TEST_F(ConnFrameTest, ModalChoiceEndsWithOk) {
    WriteTwoDevices();
    // Open is not used here because it shows the dialog modeless; ShowModal below does the showing
    // itself.
    m_dlg = new ConnFramePg(nullptr, wxID_ANY, m_listPath, &m_chosen, wxS("Выбор прибора"));
    // ShowModal does not return until the dialog ends, so the choice is queued beforehand and runs
    // inside the modal loop, when the list has been read.
    m_dlg->CallAfter([this] {
        m_grid = m_dlg->GetGrid();
        m_grid->SelectProperty("1 QEL-500");
        Click(wxID_OK);
        // If the click left the dialog open, this ends it with another code, and the test fails at
        // ShowModal's result instead of hanging.
        if (m_dlg->IsModal()) m_dlg->EndModal(wxID_ABORT);  // "Выбрать" did not end it
    });
    EXPECT_EQ(m_dlg->ShowModal(), wxID_OK);
    EXPECT_EQ(m_chosen.comment, wxString::FromUTF8("Цех & склад"));
    EXPECT_EQ(m_chosen.address.IPAddress(), "10.0.0.7");
    EXPECT_EQ(m_prompt.Count(), 0u);
}

// Uses the dialog purely as an object around the list. It is never shown, so nothing loads the
// file until ReadDevList is called, and it can live on the stack.
TEST_F(ConnFrameTest, ListOperationsWithoutShowing) {
    WriteTwoDevices();
    ConnFramePg dlg(nullptr, wxID_ANY, m_listPath, &m_chosen, wxS("Выбор прибора"));
    EXPECT_EQ(dlg.GetDevices().size(), 0u);  // the constructor does not read the list
    EXPECT_EQ(dlg.ReadDevList(), 0);
    ASSERT_EQ(dlg.GetDevices().size(), 2u);
    DeviceRecord out;
    // The list has the indexes 0 and 1, so 2 is the first one past the end and gives code 11; 0
    // means success.
    EXPECT_EQ(dlg.GetDevice(2, &out), 11);
    EXPECT_EQ(dlg.GetDevice(0, &out), 0);
    EXPECT_EQ(out.comment, wxString::FromUTF8("Подстанция 1"));
    wxFileName::Rmdir(m_folderB);
    // Code 1 reports the missing folder, but the record is filled in all the same, which is why
    // the choice above leaves m_chosen changed.
    EXPECT_EQ(dlg.GetDevice(1, &out), 1);
    EXPECT_EQ(out.comment, wxString::FromUTF8("Цех & склад"));
    wxRemoveFile(m_listPath);
    // The file is gone, so what is read back can only come from the dialog's memory.
    EXPECT_TRUE(dlg.WriteDevList());
    EXPECT_EQ(OnDisk().size(), 2u);
}

// A list that cannot be written: every kind of change shows "Ошибка записи" under the list
// file's name, the file on disk stays the one before the change, and the change is kept in the
// dialog (the next write that succeeds stores it).
TEST_F(ConnFrameTest, AFailedListWriteIsShownAndKeepsTheOldFile) {
    WriteTwoDevices();
    Open();
    // The cases build on each other and must stay in this order. op and n name the file operation
    // that fails and which call of it, here the first; devicesAfter counts the devices in memory,
    // which go from 2 to 3 and back to 2 while the file keeps its first two records.
    struct Case {
        const char* name;
        FileOp op;
        int n;
        size_t devicesAfter;
        std::function<void()> change;
    } cases[] = {
        {"add, open fails", FileOp::Open, 1, 3, [&] { Click(ConnFramePg::ID_ADD_DEVICE); }},
        {"change, write fails", FileOp::Write, 1, 3,
         [&] {
             // After the failed add, index 1 is the device that used to be first. The ASSERT
             // inside the lambda leaves only the lambda.
             ASSERT_TRUE(m_grid->ChangePropertyValue(
                 ConnFramePg::TitleLabel(1) + "." + ConnFramePg::kRowComment,
                 wxVariant(wxString::FromUTF8("Новое имя"))));
         }},
        {"delete, rename fails", FileOp::Rename, 1, 2,
         [&] {
             // Index 2 is the former second device, so the new device and the renamed one remain
             // in memory.
             m_grid->SelectProperty(Row(2, ConnFramePg::kRowComment));
             m_prompt.PlanMessage(wxYES);
             Click(ConnFramePg::ID_DELETE_DEVICE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = qeltest::ReadFile(m_listPath.utf8_string());
        m_prompt.Clear();
        // Armed right before the change and cleared right after it, so that the test's own reading
        // of the list is not disturbed. ENOSPC is the error of a full disk.
        FailFileOp(c.op, c.n, ENOSPC);
        c.change();
        ClearFileFaults();
        ASSERT_FALSE(m_prompt.Calls().empty());
        // The delete asks for confirmation first, so the error box is the last call and not
        // necessarily the only one.
        const ScriptedPrompt::Call box = m_prompt.Last();
        EXPECT_EQ(box.text, wxString::FromUTF8("Ошибка записи"));
        EXPECT_EQ(box.caption, "devlist.xml");
        EXPECT_EQ(box.style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
        EXPECT_EQ(box.parent, m_dlg);
        EXPECT_EQ(qeltest::ReadFile(m_listPath.utf8_string()), before);
        EXPECT_EQ(m_dlg->GetDevices().size(), c.devicesAfter);
        wxArrayString files;
        // Without wxDIR_DIRS the search stays out of the subfolders, so the two device folders add
        // nothing and the list file is the single hit.
        wxDir::GetAllFiles(m_home.path(), &files, wxEmptyString, wxDIR_FILES);
        EXPECT_EQ(files.size(), 1u) << "a temporary file is left beside the list";
    }
    // The next change that can be written stores every change kept in memory.
    m_prompt.Clear();
    // One successful write stores the whole list: this new port together with the add, the rename
    // and the delete whose own writes failed.
    ASSERT_TRUE(m_grid->ChangePropertyValue(
        ConnFramePg::TitleLabel(0) + "." + ConnFramePg::kRowTcpPort, wxVariant(1504L)));
    EXPECT_EQ(m_prompt.Count(), 0u);
    const std::vector<DeviceRecord> disk = OnDisk();
    ASSERT_EQ(disk.size(), 2u);
    EXPECT_EQ(disk[0].address.Service(), 1504);
    EXPECT_EQ(disk[1].comment, wxString::FromUTF8("Новое имя"));
}

// With QEL_SCREENSHOT_DIR set, saves pictures of the manager with two devices, as opened and
// with every row open (xvfb-run ... import -window root).
TEST_F(ConnFrameTest, Screenshot) {
    // The skip also returns from the test, so no window is opened unless pictures are wanted.
    if (!qeltest::ScreenshotsWanted()) GTEST_SKIP() << "QEL_SCREENSHOT_DIR not set";
    WriteTwoDevices();
    Open(wxSize(wxDefaultCoord, 860));  // default width, as the connect sequence asks
    m_dlg->Raise();
    qeltest::Screenshot("conn_manager_closed");
    m_grid->ExpandAll();
    // Selecting the address row of the second device puts an open editor into the second picture.
    m_grid->SelectProperty(Row(1, ConnFramePg::kRowIp));
    qeltest::Screenshot("conn_manager_open");
}
