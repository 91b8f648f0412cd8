// A main window connected to the in-process simulator through its own connect command, for
// GUI tests of the handlers that need a device. Header only: it needs the application
// libraries, which only the GUI test folders link.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "app/cmdline.h"
#include "app/main_frame.h"
#include "app/scripted_prompt.h"
#include "device/device_link.h"
#include "device/device_record.h"
#include "device/register_table.h"
#include "support/sim_fixture.h"
#include "support/sim_record.h"
#include "support/test_support.h"
#include "support/top_level.h"

namespace qeltest {

// Selects entry n of a choice and sends the event a user's pick sends.
inline void Choose(wxChoice* c, int n) {
    c->SetSelection(n);
    wxCommandEvent e(wxEVT_CHOICE, c->GetId());
    e.SetEventObject(c);
    e.SetInt(n);
    c->ProcessWindowEvent(e);
}

// SimFixture plus a MyFrame connected to the simulator over TCP (HOME is a temporary folder
// with qelcenter2/devlist.xml naming it). The scripted prompt m_prompt answers every box;
// override ConfigureSim to change the simulator before it starts. A test that needs the
// toolkit's timers (online reading) sets m_wantActiveLoop in its constructor, one whose link
// needs another Modbus time-out m_linkTimeoutMs.
class ConnectedFrameFixture : public SimFixture {
  protected:
    void SetUp() override {
        SimFixture::SetUp();
        if (HasFatalFailure()) return;
        if (m_wantActiveLoop) {
            // An active loop, so that pumping also dispatches the toolkit's timers.
            m_loop = std::make_unique<wxGUIEventLoop>();
            m_activator = std::make_unique<wxEventLoopActivator>(m_loop.get());
        }
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        m_xdgEnv.emplace("XDG_CONFIG_HOME", nullptr);
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
        RegisterTable::Build();
        mkdir(m_home.file("qelcenter2").c_str(), 0777);
        mkdir(m_home.file("dev").c_str(), 0777);
        WriteDevList(wxString::FromUTF8(m_home.file("qelcenter2/devlist.xml")),
                     {MakeRecord(sim(), m_home.file("dev"), m_linkTimeoutMs)});
        m_frame = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
        m_frame->Show();
        ASSERT_TRUE(ConnectFrame());
    }

    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        PumpUntil([&] { return !m_frame; });
        m_activator.reset();
        m_loop.reset();
        m_xdgEnv.reset();
        m_homeEnv.reset();
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
        SimFixture::TearDown();
    }

    // Runs the connect command for device 0 of the list, as the command line does, and waits
    // for the timer that a successful connection starts.
    bool ConnectFrame() {
        wxCommandEvent connect(wxEVT_CMDLINE_ACTION, ID_CONNECT);
        connect.SetString(wxS("CmdConnect"));
        connect.SetInt(0);
        m_frame->ProcessWindowEvent(connect);
        return Connected() && PumpUntil([&] { return m_frame->m_timer.IsRunning(); });
    }

    // Starts online reading as the tool button does.
    void GoOnline() {
        m_frame->m_toolBar->ToggleTool(ID_ONLINE_START_STOP, true);
        wxCommandEvent online(wxEVT_TOOL, ID_ONLINE_START_STOP);
        m_frame->ProcessWindowEvent(online);
    }

    bool Connected() {
        wxCriticalSectionLocker io(m_frame->m_device->m_ioLock);
        return m_frame->m_device->m_connected;
    }

    MyFrame* frame() { return m_frame; }
    DeviceLink& link() { return *m_frame->m_device; }

    TempDir m_home;
    std::optional<qeltest::ScopedEnv> m_homeEnv, m_xdgEnv;
    ScriptedPrompt m_prompt;
    wxWeakRef<MyFrame> m_frame;
    bool m_wantActiveLoop = false;
    uint32_t m_linkTimeoutMs = 300;
    std::unique_ptr<wxGUIEventLoop> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
};

}  // namespace qeltest

using qeltest::ConnectedFrameFixture;
