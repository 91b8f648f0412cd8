// The main window when the device stops answering: muted, paused or killed while online and
// recording; the lost link shown within a cycle, no registration row from a stale cycle, and
// polling and registration back by themselves. Also the interactive reconnect after a
// command-line start, and an outside program that cannot be started.
#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>
#include <wx/wxsqlite3.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/cmdline.h"
#include "app/led_kym.h"
#include "app/main_frame.h"
#include "app/scripted_prompt.h"
#include "device/db_thread.h"
#include "device/device_link.h"
#include "device/device_record.h"
#include "device/register_table.h"
#include "device/ui/conn_frame_pg.h"
#include "support/sim_record.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

const wxString kLostStatus = wxS("  Прибор не отвечает");

void Tool(MyFrame* f, int id, bool pressed) {
    f->m_toolBar->ToggleTool(id, pressed);
    wxCommandEvent ev(wxEVT_TOOL, id);
    f->ProcessWindowEvent(ev);
}

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The record's time-out; QEL_MEASURE_TO raises it to measure the waits of a real record.
uint32_t RecordTimeout() {
    const char* v = std::getenv("QEL_MEASURE_TO");
    return v && std::atoi(v) > 0 ? static_cast<uint32_t>(std::atoi(v)) : 300u;
}

class LinkLostTest : public testing::Test {
  protected:
    void SetUp() override {
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        m_xdgEnv.emplace("XDG_CONFIG_HOME", nullptr);
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
        RegisterTable::Build();
        mkdir(Home("qelcenter2").c_str(), 0777);
        mkdir(Home("dev0").c_str(), 0777);
    }
    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        qeltest::PumpUntil([&] { return !m_frame; });
        m_xdgEnv.reset();
        m_homeEnv.reset();
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
    }

    std::string Home(const std::string& rel) const { return m_home.path() + "/" + rel; }

    // Connects a main window to list entry 0 (as `-c 0` does) and waits for the timer.
    MyFrame* Connect(std::vector<DeviceRecord> list) {
        for (DeviceRecord& r : list) r.to = RecordTimeout();
        WriteDevList(Home("qelcenter2/devlist.xml"), list);
        CmdLineOptions.connect = true;
        CmdLineOptions.connectIndex = 0;
        MyFrame* f = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
        m_frame = f;
        f->Show();
        EXPECT_TRUE(qeltest::PumpUntil([&] { return f->m_timer.IsRunning(); }));
        return f;
    }

    // URMS recorded at every tick, online reading and registration on.
    void StartRecording(MyFrame* f) {
        {
            wxCriticalSectionLocker lists(f->m_device->m_listLock);
            f->m_regParams = {1};
            f->m_pollRebuild = 1;
        }
        ASSERT_TRUE(RequestDbReply(f->m_device, kDbCmdTakeList, kDbReplyListTaken));
        f->m_device->m_dbDivider = 1;
        Tool(f, ID_ONLINE_START_STOP, true);
        Tool(f, ID_REG_START_STOP, true);
    }

    static bool Lost(MyFrame* f) {
        return f->GetTitle() == wxS(" QELCenter II") &&
               f->GetStatusBar()->GetStatusText(1) == kLostStatus;
    }
    static bool Live(MyFrame* f, const wxString& title) {
        return f->GetTitle() == title && f->m_dataLed->GetState() == 1;
    }

    qeltest::TempDir m_home;
    std::optional<qeltest::ScopedEnv> m_homeEnv, m_xdgEnv;
    wxWeakRef<MyFrame> m_frame;
    ScriptedPrompt m_prompt;
    wxGUIEventLoop m_loop;
    wxEventLoopActivator m_activeLoop{&m_loop};
};

// Rows of the registration database: count, and the distinct and highest record numbers.
struct Rows {
    int count = 0, distinct = 0, maxId = -1;
};

Rows ReadRows(const std::string& path) {
    Rows r;
    wxSQLite3Database db;
    db.Open(wxString::FromUTF8(path.c_str()));
    db.SetBusyTimeout(5000);
    r.count = db.ExecuteScalar("SELECT count(*) FROM Qel");
    r.distinct = db.ExecuteScalar("SELECT count(DISTINCT Rec_id) FROM Qel");
    r.maxId = r.count ? db.ExecuteScalar("SELECT max(Rec_id) FROM Qel") : -1;
    return r;
}

// The device either stays in-process (muted, killed and restarted on its port) or runs as a
// program (paused with SIGSTOP as a pulled cable would leave it).
enum class Outage { Mute, Kill, Pause };

}  // namespace

TEST_F(LinkLostTest, ADeviceThatStopsAnsweringIsShownAndRecoveredWithoutAClick) {
    const struct Case {
        const char* name;
        Outage outage;
    } cases[] = {{"muted", Outage::Mute}, {"killed", Outage::Kill}, {"paused", Outage::Pause}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qelsim::Options opts = qeltest::TestSimOptions();
        opts.liveDrift = true;
        std::unique_ptr<qelsim::Simulator> sim;
        std::unique_ptr<ExternalSim> program;
        DeviceRecord rec;
        if (c.outage == Outage::Pause) {
            program = std::make_unique<ExternalSim>();
            ASSERT_TRUE(program->ready());
            rec = DeviceRecord::NewDevice();
            rec.comment = "qel-sim";
            rec.address.Hostname("127.0.0.1");
            rec.address.Service(program->tcpPort());
            rec.udp = program->udpPort();
            rec.path = wxString::FromUTF8(Home("dev0").c_str());
        } else {
            sim = qelsim::Simulator::Start(opts);
            ASSERT_TRUE(sim);
            rec = MakeRecord(*sim, Home("dev0"));
        }
        MyFrame* f = Connect({rec});
        ASSERT_TRUE(f);
        const wxString title = f->GetTitle();
        ASSERT_TRUE(title.Contains(wxS("подключен->")));
        const wxString db = wxString::FromUTF8(Home("dev0/").c_str()) + f->m_device->m_dbFileName;
        StartRecording(f);
        ASSERT_TRUE(qeltest::PumpUntil([&] { return ReadRows(db.ToStdString()).distinct >= 2; },
                                       std::chrono::seconds(15)));

        // The outage, with the worst wait of GUI-thread calls that take the device's locks.
        const uint16_t port = rec.address.Service();
        if (c.outage == Outage::Mute) {
            ASSERT_TRUE(sim->AddFault("tcp-mute"));
        } else if (c.outage == Outage::Kill) {
            sim.reset();
        } else {
            ASSERT_EQ(kill(program->pid(), SIGSTOP), 0);
        }
        ASSERT_TRUE(qeltest::PumpUntil([&] { return Lost(f); }, std::chrono::seconds(20)));
        EXPECT_EQ(f->m_dataLed->GetState(), 0);
        EXPECT_TRUE(f->m_device->m_online);

        // No record from a cycle that did not answer: the last good cycle may still give one,
        // then the timer's ticks write nothing. The window goes on pumping meanwhile.
        const Rows before = ReadRows(db.ToStdString());
        qeltest::PumpFor(std::chrono::milliseconds(1500));
        const Rows mid = ReadRows(db.ToStdString());
        EXPECT_LE(mid.distinct, before.distinct + 1);
        qeltest::PumpFor(std::chrono::milliseconds(2500));
        const Rows during = ReadRows(db.ToStdString());
        EXPECT_EQ(during.count, mid.count);
        EXPECT_TRUE(Lost(f));

        // Back on the same port: polling, title, lamp and registration return by themselves.
        if (c.outage == Outage::Mute) sim->ClearFaults();
        if (c.outage == Outage::Kill) {
            opts.port = port;
            opts.udpPort = rec.udp;
            // Another test's socket may hold the freed port a moment: try again until it is free.
            ASSERT_TRUE(qeltest::PumpUntil(
                [&] { return (sim = qelsim::Simulator::Start(opts)) != nullptr; },
                std::chrono::seconds(20)));
        }
        if (c.outage == Outage::Pause) {
            ASSERT_EQ(kill(program->pid(), SIGCONT), 0);
        }
        // What the window and the link show when the device is not back, to tell a poller
        // that never reconnected from a window that missed the news.
        ASSERT_TRUE(qeltest::PumpUntil([&] { return Live(f, title); }, std::chrono::seconds(20)))
            << "title \"" << f->GetTitle() << "\", status \"" << f->GetStatusBar()->GetStatusText(1)
            << "\", lamp " << f->m_dataLed->GetState() << ", link lost "
            << f->m_device->m_linkLost.load() << ", connected " << f->m_device->m_connected.load()
            << ", online " << f->m_device->m_online;
        EXPECT_EQ(f->GetStatusBar()->GetStatusText(1), wxS("  (IP: 127.0.0.1) ( 4L3U3I )"));
        ASSERT_TRUE(qeltest::PumpUntil(
            [&] { return ReadRows(db.ToStdString()).distinct >= during.distinct + 2; },
            std::chrono::seconds(15)));
        const Rows after = ReadRows(db.ToStdString());
        // Record numbers go on without a gap or a repeat.
        EXPECT_EQ(after.maxId + 1, after.distinct);
        EXPECT_EQ(after.count, after.distinct);
        EXPECT_EQ(m_prompt.Count(), 0u) << m_prompt.Last().text;

        f->Close(true);
        ASSERT_TRUE(qeltest::PumpUntil([&] { return !m_frame; }));
    }
}

// Opens the connection manager with the tool and presses "Выбрать" on entry `index`; gives
// how long the window took to show the dialog and to come back from the choice.
void ChooseWithTheTool(MyFrame* f, int index, long long* openMs, long long* chooseMs) {
    const Clock::time_point start = Clock::now();
    Clock::time_point pressed = start;
    f->CallAfter([&, index] {
        *openMs = MsSince(start);
        ConnFramePg* d = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<ConnFramePg*>(w)) d = dlg;
        ASSERT_NE(d, nullptr);
        d->GetGrid()->SelectProperty(ConnFramePg::TitleLabel(static_cast<size_t>(index)));
        pressed = Clock::now();
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        d->ProcessWindowEvent(ok);
    });
    wxCommandEvent tool(wxEVT_TOOL, ID_CONNECT);
    f->ProcessWindowEvent(tool);
    *chooseMs = MsSince(pressed);
}

// The waits are printed for the note, never asserted. The reconnect to the silent device
// reports its failure and leaves the program running.
TEST_F(LinkLostTest, WindowActionsWhileTheDeviceIsSilent) {
    const struct Case {
        const char* name;
        bool pause;
    } cases[] = {{"muted", false}, {"paused", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<qelsim::Simulator> sim;
        std::unique_ptr<ExternalSim> program;
        DeviceRecord rec;
        if (c.pause) {
            program = std::make_unique<ExternalSim>();
            ASSERT_TRUE(program->ready());
            rec = DeviceRecord::NewDevice();
            rec.address.Hostname("127.0.0.1");
            rec.address.Service(program->tcpPort());
            rec.udp = program->udpPort();
            rec.path = wxString::FromUTF8(Home("dev0").c_str());
        } else {
            sim = qelsim::Simulator::Start(qeltest::TestSimOptions());
            ASSERT_TRUE(sim);
            rec = MakeRecord(*sim, Home("dev0"));
        }
        rec.to = RecordTimeout();
        MyFrame* f = Connect({rec});
        ASSERT_TRUE(f);
        StartRecording(f);
        m_prompt.Clear();
        // Right after the device falls silent, while the poller waits for its answer.
        qeltest::PumpFor(std::chrono::milliseconds(1200));
        if (c.pause) {
            ASSERT_EQ(kill(program->pid(), SIGSTOP), 0);
        } else {
            ASSERT_TRUE(sim->AddFault("tcp-mute"));
        }
        qeltest::PumpFor(std::chrono::milliseconds(50));
        long long open1 = 0, choose1 = 0, open2 = 0, choose2 = 0;
        ChooseWithTheTool(f, 0, &open1, &choose1);
        ASSERT_GE(m_prompt.Count(), 1u);
        EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка чтения регистров MODBUS"));
        // Once more, with the link already found lost.
        ASSERT_TRUE(qeltest::PumpUntil([&] { return Lost(f); }, std::chrono::seconds(20)));
        ChooseWithTheTool(f, 0, &open2, &choose2);
        EXPECT_EQ(AppExitCode, 0);
        EXPECT_TRUE(m_frame);
        std::printf(
            "[ measure ] %s, to %u ms: manager opens in %lld / %lld ms, "
            "\"Выбрать\" answers in %lld / %lld ms (silence starting / lost)\n",
            c.name, rec.to, open1, open2, choose1, choose2);
        if (c.pause) {
            EXPECT_EQ(kill(program->pid(), SIGCONT), 0);
        }
        f->Close(true);
        ASSERT_TRUE(qeltest::PumpUntil([&] { return !m_frame; }));
    }
}

TEST_F(LinkLostTest, AFailedReconnectFromTheToolLeavesTheProgramRunning) {
    std::unique_ptr<qelsim::Simulator> sim = qelsim::Simulator::Start(qeltest::TestSimOptions());
    ASSERT_TRUE(sim);
    DeviceRecord none = MakeRecord(*sim, Home("dev0"));
    none.address.Service(sim->UdpPort());  // a UDP port: nothing listens on TCP there
    MyFrame* f = Connect({MakeRecord(*sim, Home("dev0")), none});
    ASSERT_TRUE(f);
    ASSERT_EQ(AppExitCode, 0);

    f->CallAfter([] {
        ConnFramePg* d = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dlg = dynamic_cast<ConnFramePg*>(w)) d = dlg;
        ASSERT_NE(d, nullptr);
        d->GetGrid()->SelectProperty(ConnFramePg::TitleLabel(1));
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        d->ProcessWindowEvent(ok);
    });
    wxCommandEvent tool(wxEVT_TOOL, ID_CONNECT);
    f->ProcessWindowEvent(tool);

    ASSERT_GE(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка подключения"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Ошибка"));
    EXPECT_EQ(AppExitCode, 0);
    qeltest::PumpFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_frame);
    EXPECT_TRUE(f->IsShown());
    EXPECT_EQ(f->GetTitle(), wxS(" QELCenter II"));
    EXPECT_FALSE(f->m_device->m_connected);
}

TEST_F(LinkLostTest, AnOutsideProgramThatCannotStartIsNamedInOneBox) {
    MyFrame* f = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    m_frame = f;
    f->m_programDir = wxString::FromUTF8(Home("nothing-here").c_str());
    for (int id : {ID_RUN_VIEWER, ID_RUN_XLSJOIN}) {
        m_prompt.Clear();
        wxCommandEvent ev(wxEVT_TOOL, id);
        f->ProcessWindowEvent(ev);
        ASSERT_EQ(m_prompt.Count(), 1u) << id;
        const wxString program =
            f->m_programDir + (id == ID_RUN_VIEWER ? "/qel_viewer" : "/xlsjoin");
        EXPECT_TRUE(m_prompt.Last().text.Contains(program)) << m_prompt.Last().text;
        EXPECT_TRUE(m_prompt.Last().text.Contains(wxSysErrorMsgStr(ENOENT)))
            << m_prompt.Last().text;
        EXPECT_EQ(m_prompt.Last().caption, wxS("Ошибка"));
    }
}
