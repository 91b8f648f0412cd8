// The main window against the in-process simulator: the command-line connect with its title,
// status line, timer and exit codes, online reading and registration into qel<serial>.db,
// the choice of registered parameters, the switches without a device, and a failed reconnect
// that leaves the window as at the start.
#include <gtest/gtest.h>

#include <wx/checklst.h>
#include <wx/evtloop.h>
// The toolkit's static text before the generic one, which hides it otherwise.
#include <wx/stattext.h>
#include <wx/generic/stattextg.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/socket.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>
#include <wx/wxsqlite3.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/bar_kym.h"
#include "app/base_panel.h"
#include "app/cmdline.h"
#include "app/h_panel.h"
#include "app/harmonic_pages.h"
#include "app/led_kym.h"
#include "app/main_frame.h"
#include "app/meter_kym.h"
#include "app/other_panel.h"
#include "app/table_panel.h"
#include "app/scripted_prompt.h"
#include "app/sel_view_reg_dialog.h"
#include "device/db_thread.h"
#include "device/device_link.h"
#include "device/device_record.h"
#include "device/register_table.h"
#include "device/ui/conn_frame_pg.h"
#include "support/screenshot.h"
#include "support/sim_record.h"
#include "support/test_support.h"

namespace {

// A TCP port on 127.0.0.1 where nothing listens (bound, read and closed).
uint16_t FreeTcpPort() {
    // The socket is bound but does not listen, so a connect to its port after the close is refused
    // at once. Nothing reserves the number afterwards, so it suits a device entry that has to fail
    // to connect.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose an unused port. getsockname then reads the choice back in
    // network byte order, which is why the return value goes through ntohs.
    a.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Gives the first open top-level window of type T, or nullptr when there is none. The tests call
// it from functions queued with CallAfter, when the dialog they look for is already on the screen.
template <class T>
T* FindTopLevel() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* t = dynamic_cast<T*>(w)) return t;
    return nullptr;
}

// Acts as a click on a toggle button. ToggleTool changes the state without sending an event, so
// the event is sent by hand, and in this order a handler that asks the toolbar sees the new state.
// The handler has finished when this returns, so callers can check its effects in the next line.
void Tool(MyFrame* f, int id, bool pressed) {
    f->m_toolBar->ToggleTool(id, pressed);
    wxCommandEvent ev(wxEVT_TOOL, id);
    f->ProcessWindowEvent(ev);
}

// What the window shows of a device: status fields 1 to 3 and everything the pages draw.
std::vector<std::string> Look(MyFrame* f) {
    // Everything is flattened to lines of text in a fixed order, so two windows, or one window at
    // two moments, compare with a plain ==, and a failed comparison prints the entries that
    // differ.
    std::vector<std::string> out;
    auto add = [&](const wxString& what, const wxString& text) {
        out.push_back(std::string((what + ": " + text).utf8_str()));
    };
    // Field 0 is left out, so a text there does not count as a difference between two looks.
    for (int field = 1; field <= 3; ++field)
        add(wxString::Format("status %d", field), f->GetStatusBar()->GetStatusText(field));
    const BasePanel* base = f->m_basePanel;
    // The background colour goes in with the label, so a cell that got its text back but kept a
    // signal colour still counts as changed.
    for (int row = 0; row < BasePanel::kRowCount; ++row)
        for (wxGenericStaticText* cell : base->Row(row))
            add(wxString::Format("base row %d", row),
                cell->GetLabel() + " " + cell->GetBackgroundColour().GetAsString());
    for (int i = 0; i < 3; ++i)
        add("dial",
            wxString::Format("%g of %g", base->Dial(i)->GetValue(), base->Dial(i)->GetFullScale()));
    for (wxBARkym* bar : {base->AngleBar(), base->DeviationBar(), base->CurrentBar()}) {
        wxString values;
        for (double v : bar->GetValues()) values += wxString::Format("%g ", v);
        add("bar", values);
    }
    for (int row = 0; row < OtherPanel::kRowCount; ++row)
        for (wxStaticText* cell : f->m_otherPanel->Row(row)) add("other", cell->GetLabel());
    for (HarmonicPage* page :
         {static_cast<HarmonicPage*>(f->m_huPanel), static_cast<HarmonicPage*>(f->m_hiPanel)})
        for (HPanel* chart : {page->EvenChart(), page->OddChart()}) {
            // The scale is recorded with the bars because equal bar values on another scale are
            // drawn at another height.
            wxString bars = wxString::Format("scale %d:", chart->GetScaleMax());
            for (int i = 0; i < HPanel::kBars; ++i)
                bars += wxString::Format(" %d", chart->GetBars()[i]);
            add("harmonics", bars);
        }
    // For the two tables just the number of rows counts, not the content of their cells.
    add("table rows", wxString::Format("%d %d", f->m_tablePanel->m_commonGrid->GetNumberRows(),
                                       f->m_tablePanel->m_harmonicGrid->GetNumberRows()));
    return out;
}

// Devices of the list: 0 the simulator, 1 nothing listening, 2 the simulator with a missing
// folder, 3 a simulator that rejects the identification, 4 one with old firmware and a serial
// that is no file name.
class ConnectTest : public testing::Test {
  protected:
    void SetUp() override {
        // The environment comes first: the list written below and the windows made later have to
        // find the same temporary home.
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        m_xdgEnv.emplace("XDG_CONFIG_HOME", nullptr);
        // The options and the exit code are globals of the test process. They are reset here and
        // again in TearDown, so no test starts with the connect request or the failure code of
        // another.
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
        RegisterTable::Build();

        qelsim::Options good = qeltest::TestSimOptions();
        good.liveDrift = true;  // values move from cycle to cycle
        m_sim = qelsim::Simulator::Start(good);
        ASSERT_TRUE(m_sim);
        m_badIdent = qelsim::Simulator::Start(qeltest::TestSimOptions());
        ASSERT_TRUE(m_badIdent);
        // Registers 1 to 97 answer with Modbus exception 2, illegal data address. The TCP connect
        // therefore succeeds and the failure comes with the first reads, which is what separates
        // exit code 10 from 9.
        ASSERT_TRUE(m_badIdent->AddFault("mb-exc:reg=1-97,code=2"));
        qelsim::Options old = qeltest::TestSimOptions();
        old.ident.fw = "2.2.16";
        old.ident.serial = "../x";
        m_oldFw = qelsim::Simulator::Start(old);
        ASSERT_TRUE(m_oldFw);

        mkdir(Home("qelcenter2").c_str(), 0777);
        // The folder "missing" is not created, because entry 2 of the list needs a working folder
        // that does not exist.
        for (const char* d : {"dev0", "dev1", "dev3", "dev4"}) mkdir(Home(d).c_str(), 0777);
        std::vector<DeviceRecord> list;
        // The order of the pushes fixes the index that a test passes to ConnectFrame. There are
        // five entries, 0 to 4, so the tests can use 7 and -1 as invalid indexes.
        list.push_back(MakeRecord(*m_sim, Home("dev0")));
        DeviceRecord none = MakeRecord(*m_sim, Home("dev1"));
        // Just the TCP port differs from the working entry, apart from the folder, so a failure of
        // entry 1 comes from the connect and not from another setting.
        none.address.Service(FreeTcpPort());
        list.push_back(none);
        list.push_back(MakeRecord(*m_sim, Home("missing")));
        list.push_back(MakeRecord(*m_badIdent, Home("dev3")));
        list.push_back(MakeRecord(*m_oldFw, Home("dev4")));
        WriteDevList(Home("qelcenter2/devlist.xml"), list);
    }
    void TearDown() override {
        // A window whose connect failed has closed itself by now, and its weak reference is null.
        for (auto& f : m_frames)
            if (f) f->Close(true);
        // Close on a frame defers the deletion to the event loop. Pumping until the references are
        // null makes sure that no window outlives the environment and the simulators it works
        // with.
        qeltest::PumpUntil([&] {
            for (auto& f : m_frames)
                if (f) return false;
            return true;
        });
        // Restored after the last window is gone, so a closing window still sees the temporary
        // home.
        m_xdgEnv.reset();
        m_homeEnv.reset();
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
    }

    std::string Home(const std::string& rel) const { return m_home.path() + "/" + rel; }

    // Starts a window that connects to entry `index` as if the command line had asked for it. The
    // result is not there on return: it arrives while the test pumps events. The toolkit deletes
    // the frame when it closes, so where a connect may fail the caller must keep a weak reference,
    // not the plain pointer. The options stay set, and a later window without a connect needs them
    // reset first.
    MyFrame* ConnectFrame(int index) {
        CmdLineOptions.connect = true;
        CmdLineOptions.connectIndex = index;
        MyFrame* f = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
        m_frames.emplace_back(f);
        f->Show();
        return f;
    }
    static bool Connected(MyFrame* f) {
        // The flag is read under the device's I/O lock, so the answer does not fall into the
        // middle of a change made under that lock.
        wxCriticalSectionLocker io(f->m_device->m_ioLock);
        return f->m_device->m_connected;
    }
    static wxString Status(MyFrame* f, int field) {
        return f->GetStatusBar()->GetStatusText(field);
    }
    // The toolkit clears a weak reference when it destroys the window, so this turns true after
    // the actual deletion and not already at the request to close.
    static bool Gone(const wxWeakRef<MyFrame>& f) { return !f; }

    // Members are destroyed in reverse order, so the temporary home is removed after the
    // simulators and the saved environment are gone.
    qeltest::TempDir m_home;
    std::optional<qeltest::ScopedEnv> m_homeEnv, m_xdgEnv;
    std::unique_ptr<qelsim::Simulator> m_sim, m_badIdent, m_oldFw;
    // Frames belong to the toolkit, not to the test. Weak references let TearDown go over all of
    // them without touching one that has closed itself.
    std::vector<wxWeakRef<MyFrame>> m_frames;
    // Takes the messages that would otherwise open a box and wait for a user. The tests read their
    // number and the last text from it.
    ScriptedPrompt m_prompt;
    // An active loop, so that pumping also dispatches the toolkit's timers.
    wxGUIEventLoop m_loop;
    // Declared after m_loop, which it points to. In the reverse order of destruction it gives up
    // the active loop while m_loop still exists.
    wxEventLoopActivator m_activeLoop{&m_loop};
};

}  // namespace

TEST_F(ConnectTest, CommandLineConnectSetsTitleStatusTimerAndDatabase) {
    MyFrame* f = ConnectFrame(0);
    // The running timer is the sign of a finished connect that the tests wait for. Title, status
    // line and database are checked after it.
    ASSERT_TRUE(qeltest::PumpUntil([&] { return f->m_timer.IsRunning(); }));
    EXPECT_EQ(f->GetTitle(),
              wxS(" QELCenter II подключен-> QEL-500-7 №0123 sw:3.1.4 hw:2.0 (qel-sim)"));
    EXPECT_EQ(Status(f, 1), wxS("  (IP: 127.0.0.1) ( 4L3U3I )"));
    EXPECT_EQ(f->m_timer.GetInterval(), 1000);
    EXPECT_EQ(AppExitCode, 0);
    EXPECT_TRUE(f->m_fwReportOk);
    EXPECT_FALSE(f->m_fwOld);
    EXPECT_EQ(f->m_device->m_detectorCount, 16);
    // The name is built from the serial number of the device: 0123 gives qel0123.db, in the folder
    // of the list entry.
    EXPECT_EQ(f->m_device->m_dbFileName, "qel0123.db");
    EXPECT_TRUE(qeltest::FileExists(Home("dev0/qel0123.db")));
    EXPECT_EQ(m_prompt.Count(), 0u);
    // Offline the status line still follows the device clock and GPS state every cycle.
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Status(f, 2).StartsWith("QEL: "); }));
    EXPECT_EQ(Status(f, 3), "GPS: UART > ANT > PPS > SYNC_OK");
    EXPECT_FALSE(f->m_device->m_online);
    EXPECT_EQ(f->m_dataLed->GetState(), 0);
    EXPECT_EQ(f->m_dbLed->GetState(), 0);
}

TEST_F(ConnectTest, OnlineReadingChangesTheSnapshotAndRegistrationWritesRecords) {
    MyFrame* f = ConnectFrame(0);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return f->m_timer.IsRunning(); }));

    // Choose URMS and IRMS for registration through the dialog, with an interval of 1 s.
    f->CallAfter([] {
        SelViewRegDialog* d = FindTopLevel<SelViewRegDialog>();
        ASSERT_NE(d, nullptr);
        // The list starts at 0 and the family rows at 1, so entry 0 is row 1 and entry 9 is row
        // 10.
        d->GetList()->Check(0);  // URMS
        d->GetList()->Check(9);  // IRMS, family row 10
        d->GetInterval()->SetValue(1);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        d->ProcessWindowEvent(ok);
    });
    // The handler shows the dialog modally and returns when it has closed. The function above runs
    // in the dialog's own loop, so it has to be queued before this event; queued later it would
    // wait behind a dialog that nobody closes.
    wxCommandEvent choose(wxEVT_TOOL, ID_SELECT_DB_PARAMS);
    f->ProcessWindowEvent(choose);
    // The choice is made by family row, but the resulting list holds other numbers: row 1 becomes
    // 1 and row 10 becomes 24. The window and the database thread must hold the same list.
    EXPECT_EQ(f->m_regParams, (std::vector<int32_t>{1, 24}));
    EXPECT_EQ(f->m_device->m_dbDivider.load(), 1);
    EXPECT_EQ(f->m_dbThread->RegParams(), (std::vector<int32_t>{1, 24}));

    Tool(f, ID_ONLINE_START_STOP, true);
    EXPECT_TRUE(f->m_device->m_online);
    EXPECT_EQ(f->m_dataLed->GetState(), 1);
    // Block 5 (URMS) is polled now; its words move from cycle to cycle.
    uint16_t first[6] = {};
    // The copy is made on each try, so `first` ends up as the earliest sample with data in it.
    // That sample is the baseline for the next wait.
    ASSERT_TRUE(qeltest::PumpUntil([&] {
        std::copy_n(f->m_device->m_uiSnapshot.blocks[5].data, 6, first);
        return first[1] != 0;
    }));
    // A difference in one of the six words is enough. It shows that reading goes on, where a
    // single poll would leave the snapshot as it was.
    ASSERT_TRUE(qeltest::PumpUntil(
        [&] { return !std::equal(first, first + 6, f->m_device->m_uiSnapshot.blocks[5].data); }));

    Tool(f, ID_REG_START_STOP, true);
    EXPECT_EQ(f->m_device->m_dbRecording.load(), 1);
    EXPECT_EQ(f->m_dbLed->GetState(), 1);
    wxSQLite3Database db;
    db.Open(wxString(Home("dev0/qel0123.db")));
    // This is a second connection to a file that the program is writing. The timeout makes a query
    // wait up to 5 s for a lock instead of failing with a busy error.
    db.SetBusyTimeout(5000);
    // Two different Rec_id values mean two separate registrations, not two parameters of one. At
    // an interval of 1 s they need a few seconds, and 15 s leaves room for a slow machine.
    ASSERT_TRUE(qeltest::PumpUntil(
        [&] { return db.ExecuteScalar("SELECT count(DISTINCT Rec_id) FROM Qel") >= 2; },
        std::chrono::seconds(15)))
        << (m_prompt.Count() ? m_prompt.Last().text : wxString("no message"));
    Tool(f, ID_REG_START_STOP, false);
    EXPECT_EQ(f->m_dbLed->GetState(), 0);

    wxSQLite3ResultSet rs =
        db.ExecuteQuery("SELECT Tag, Len, Val0, Val1, Val2, Date_QEL FROM Qel ORDER BY Base_id");
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetAsString(0), "URMS");
    EXPECT_EQ(rs.GetInt(1), 3);
    // The simulator's 220.50, 219.80 and 221.10 V with at most 0.3 % drift and noise.
    EXPECT_NEAR(rs.GetDouble(2), 220.5, 1.0);
    // The tolerance covers the largest of the three: 0.3 % of 221.1 V is about 0.66 V, below the
    // 1.0 allowed.
    EXPECT_NEAR(rs.GetDouble(3), 219.8, 1.0);
    EXPECT_NEAR(rs.GetDouble(4), 221.1, 1.0);
    EXPECT_FALSE(rs.GetAsString(5).empty());
    ASSERT_TRUE(rs.NextRow());
    EXPECT_EQ(rs.GetAsString(0), "IRMS");
    EXPECT_NEAR(rs.GetDouble(2), 5.0, 0.05);
}

TEST_F(ConnectTest, ExitCodesOfTheCommandLineConnect) {
    struct Case {
        int index;
        int code;
        const wchar_t* message;  // nullptr: connected, no message, the window stays
    } cases[] = {
        {0, 0, nullptr},
        {1, 9, L"Ошибка подключения"},
        {3, 10, L"Ошибка чтения регистров MODBUS"},
        {7, 11, L"Неверный индекс в списке приборов!"},
        {-1, 11, L"Неверный индекс в списке приборов!"},
        {2, 14, L"Рабочая папка прибора не существует!"},
    };
    for (const Case& c : cases) {
        // Message and exit code are cleared for each case; otherwise the result of the case before
        // could pass for this one.
        m_prompt.Clear();
        AppExitCode = 0;
        // Held weakly because every case with a message ends with the window destroying itself,
        // and a plain pointer would then dangle.
        wxWeakRef<MyFrame> f = ConnectFrame(c.index);
        if (c.message) {
            EXPECT_TRUE(qeltest::PumpUntil([&] { return Gone(f); })) << c.index;
            ASSERT_EQ(m_prompt.Count(), 1u) << c.index;
            EXPECT_EQ(m_prompt.Last().text, wxString(c.message));
            EXPECT_EQ(m_prompt.Last().caption, wxS("Ошибка"));
        } else {
            // Case 0 runs first and its window stays open during the others, until TearDown closes
            // it.
            ASSERT_TRUE(qeltest::PumpUntil([&] { return f->m_timer.IsRunning(); }));
            EXPECT_EQ(m_prompt.Count(), 0u);
            EXPECT_FALSE(Gone(f));
        }
        // Read after the wait, since the connect sets the code while events are pumped and not
        // within ConnectFrame.
        EXPECT_EQ(AppExitCode, c.code) << c.index;
    }
}

TEST_F(ConnectTest, QuietCommandLineProgramExitCodes) {
    // The program itself, as a laboratory script runs it: no box, only the exit code.
    struct Case {
        // Index 0 is absent: with a device that answers, the program would go on to read it out.
        int index;
        int code;
    } cases[] = {{1, 9}, {3, 10}, {7, 11}, {2, 14}};
    for (const Case& c : cases) {
        // The separate process finds the list through HOME, which SetUp has pointed to the
        // temporary folder, and reaches the simulators of this test process over TCP.
        const int rc = qeltest::RunProgram(
            {qeltest::BinPath("qelcenter"), "-c", std::to_string(c.index), "-d", Home("out"), "-q"},
            nullptr, 60000);
        EXPECT_EQ(rc, c.code) << "index " << c.index;
    }
}

TEST_F(ConnectTest, OldFirmwareAndASerialThatIsNoFileName) {
    MyFrame* f = ConnectFrame(4);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return f->m_timer.IsRunning(); }));
    // Old firmware brings a notice, not a failure: the connect is complete and the window stays
    // open with fewer functions.
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text,
              wxS("Прибор работает под устаревшей версией прошивки. \nОбновите ее с помощью "
                  "утилиты обновления на актуальную. \nДо момента обновления функционал "
                  "программы будет ограничен (отключен режим модифицированного отчета)"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
    EXPECT_FALSE(f->m_fwReportOk);
    EXPECT_TRUE(f->m_fwOld);
    // Firmware 2.2.16 gives 8 detectors, where the 3.1.4 of entry 0 gives 16.
    EXPECT_EQ(f->m_device->m_detectorCount, 8);
    // Both dots and the slash of "../x" become underscores, so "../x" turns into "___x". With the
    // slash kept, the name would point into another folder.
    EXPECT_EQ(f->m_device->m_dbFileName, "qel___x.db");
    EXPECT_TRUE(qeltest::FileExists(Home("dev4/qel___x.db")));
    EXPECT_FALSE(qeltest::FileExists(Home("x.db")));
}

TEST_F(ConnectTest, ConnectionManagerCancelKeepsTheConnection) {
    MyFrame* f = ConnectFrame(0);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return f->m_timer.IsRunning(); }));
    const wxString title = f->GetTitle();
    Tool(f, ID_ONLINE_START_STOP, true);
    f->CallAfter([] {
        // The search goes by modality, not by type, so it finds the connection manager without
        // naming its class.
        wxDialog* d = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsModal()) d = dlg;
        ASSERT_NE(d, nullptr);
        d->EndModal(wxID_CANCEL);
    });
    wxCommandEvent tool(wxEVT_TOOL, ID_CONNECT);
    f->ProcessWindowEvent(tool);
    // Opening the manager must not drop the link in advance, because a cancel has to leave
    // connection, timer, online reading and title as they were.
    EXPECT_TRUE(Connected(f));
    EXPECT_TRUE(f->m_timer.IsRunning());
    EXPECT_TRUE(f->m_device->m_online);
    EXPECT_EQ(f->GetTitle(), title);
}

TEST_F(ConnectTest, SwitchesWithoutADeviceAndACancelledChoice) {
    MyFrame* f = ConnectFrame(1);  // nothing listens: unconnected, window closes
    wxWeakRef<MyFrame> ref = f;
    ASSERT_TRUE(qeltest::PumpUntil([&] { return Gone(ref); }));
    // ConnectFrame left the connect request set. Without the reset the next window would try entry
    // 1 again and close as well.
    CmdLineOptions = CmdLineRecord();
    m_prompt.Clear();
    f = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    m_frames.emplace_back(f);

    for (int id : {ID_ONLINE_START_STOP, ID_REG_START_STOP}) {
        // The press is refused without a device, so the handler has to release the button that
        // Tool has just pressed. Otherwise the toolbar would show a mode that is not running.
        Tool(f, id, true);
        EXPECT_FALSE(f->m_toolBar->GetToolState(id));
        ASSERT_GE(m_prompt.Count(), 1u);
        EXPECT_EQ(m_prompt.Last().text, wxS("Не выбран прибор!"));
        EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
    }
    EXPECT_FALSE(f->m_device->m_online);
    EXPECT_EQ(f->m_device->m_dbRecording.load(), 0);

    // A cancelled choice brings the old selection and interval back and hands the list over.
    f->m_device->m_dbSelection[10] = 1;  // IRMS
    // The starting values, interval 5 and one family, differ from those the dialog sets below, so
    // a restore that did not happen would show.
    f->m_device->m_dbDivider = 5;
    f->CallAfter([] {
        SelViewRegDialog* d = FindTopLevel<SelViewRegDialog>();
        ASSERT_NE(d, nullptr);
        wxCommandEvent all(wxEVT_BUTTON, ID_SELVIEW_ALL);
        // Sent to the button's own handler, as a real click would be, and not to the dialog.
        d->FindWindow(ID_SELVIEW_ALL)->GetEventHandler()->ProcessEvent(all);
        d->GetInterval()->SetValue(9);
        d->TransferDataFromWindow();  // as a save would have done
        d->EndModal(wxID_CANCEL);
    });
    wxCommandEvent choose(wxEVT_TOOL, ID_SELECT_DB_PARAMS);
    f->ProcessWindowEvent(choose);
    // The dialog has already written 9 and the full selection into the data, so 5 here and the
    // single 24 below prove a real restore and not just that nothing was saved.
    EXPECT_EQ(f->m_device->m_dbDivider.load(), 5);
    EXPECT_EQ(f->m_regParams, (std::vector<int32_t>{24}));
    // A cancel requests a rebuild of the poll list too, just as an accepted choice would need.
    EXPECT_EQ(f->m_pollRebuild, 1);
    EXPECT_EQ(f->m_dbThread->RegParams(), (std::vector<int32_t>{24}));
}

// A reconnect that fails, to a port where nothing listens (9) or to a device that does not
// identify (10), leaves no trace of the device before: status line, title and pages as a
// window shows them before its first connect.
TEST_F(ConnectTest, AFailedReconnectLeavesTheWindowAsAtTheStart) {
    CmdLineOptions = CmdLineRecord();
    MyFrame* fresh = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    m_frames.emplace_back(fresh);
    // The reference comes from a window that has not connected to a device, so the test needs no
    // fixed list of start texts.
    const std::vector<std::string> start = Look(fresh);

    const struct Case {
        int index;
        const wchar_t* message;
    } cases[] = {{1, L"Ошибка подключения"}, {3, L"Ошибка чтения регистров MODBUS"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Each case starts from a new connected window, so the second does not profit from what
        // the first failure cleared.
        MyFrame* f = ConnectFrame(0);
        ASSERT_TRUE(qeltest::PumpUntil([&] { return f->m_timer.IsRunning(); }));
        ASSERT_TRUE(qeltest::PumpUntil([&] { return Status(f, 3).Contains("SYNC_OK"); }));
        // Every page shows the device's values, the table one family.
        std::vector<int32_t> table(RegisterTable::m_grouped.size(), 0);
        // The index is the family row, in a vector as long as the grouped register table; the
        // other families stay off.
        table[1] = 1;  // URMS
        f->m_tablePanel->RebuildTables(table);
        Tool(f, ID_ONLINE_START_STOP, true);
        ASSERT_TRUE(
            qeltest::PumpUntil([&] { return f->m_device->m_uiSnapshot.blocks[5].data[1] != 0; }));
        // Look reads every page, also those behind the selected one, so each is filled by hand
        // here. The cast is used without a check and requires every notebook page to be a
        // PollPage.
        for (size_t i = 0; i < f->m_notebook->GetPageCount(); ++i)
            dynamic_cast<PollPage*>(f->m_notebook->GetPage(i))->UpdateValues();
        const std::vector<std::string> live = Look(f);
        // Without this check the comparison after the failure would also hold for a window that
        // had shown no values in the first place.
        ASSERT_NE(live, start);
        ASSERT_NE(f->m_basePanel->Row(BasePanel::kRowPhaseVoltage)[1]->GetLabel(), "0");
        ASSERT_TRUE(Status(f, 1).Contains("IP: 127.0.0.1"));

        m_prompt.Clear();
        f->CallAfter([c] {
            ConnFramePg* d = FindTopLevel<ConnFramePg>();
            ASSERT_NE(d, nullptr);
            // The entry is selected by its label, which is derived from its index in the list, and
            // OK then connects to the selected entry.
            d->GetGrid()->SelectProperty(ConnFramePg::TitleLabel(static_cast<size_t>(c.index)));
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            d->ProcessWindowEvent(ok);
        });
        // Returns after the dialog has closed and the connect attempt has failed, so the message
        // can be checked without pumping.
        wxCommandEvent tool(wxEVT_TOOL, ID_CONNECT);
        f->ProcessWindowEvent(tool);
        ASSERT_GE(m_prompt.Count(), 1u);
        EXPECT_EQ(m_prompt.Last().text, wxString(c.message));

        EXPECT_EQ(f->GetTitle(), wxS(" QELCenter II"));
        EXPECT_EQ(Look(f), start);
        EXPECT_FALSE(f->m_timer.IsRunning());
        qeltest::Screenshot(wxString::Format("main-after-failed-connect-%d", c.index), f);
        // The wait of 1500 ms is longer than the 1000 ms period of the timer, so a tick left over
        // from the old connection would fall into it and change the window.
        if (c.index == 1) {
            // Nothing of the old connection comes back later either.
            qeltest::PumpFor(std::chrono::milliseconds(1500));
            EXPECT_EQ(Look(f), start);
            EXPECT_EQ(f->GetTitle(), wxS(" QELCenter II"));
        }
        // The device that does not identify keeps its link open, as the link does after such a
        // failure: its clock may be shown, never the address of the device before.
        qeltest::PumpFor(std::chrono::milliseconds(300));
        EXPECT_FALSE(Status(f, 1).Contains("IP")) << Status(f, 1);
        // Closed before the next case, so its search for the connection dialog and its polling do
        // not meet a window of this one.
        f->Close(true);
    }
}
