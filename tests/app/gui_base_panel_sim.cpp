// The main parameters page end to end: the main window connects to the in-process simulator,
// online reading starts, and the page shows the simulator's values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include <wx/evtloop.h>
#include <wx/generic/stattextg.h>
#include <wx/notebook.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "app/bar_kym.h"
#include "app/base_panel.h"
#include "app/cmdline.h"
#include "app/main_frame.h"
#include "app/meter_kym.h"
#include "app/scripted_prompt.h"
#include "device/device_link.h"
#include "device/device_record.h"
#include "support/sim_record.h"
#include "support/test_support.h"

namespace {

class BasePanelSimTest : public testing::Test {
  protected:
    void SetUp() override {
        m_oldHome = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", m_home.path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
        m_sim = qelsim::Simulator::Start(qeltest::TestSimOptions());  // static live values
        ASSERT_TRUE(m_sim);
        mkdir((m_home.path() + "/qelcenter2").c_str(), 0777);
        mkdir((m_home.path() + "/dev0").c_str(), 0777);
        WriteDevList(m_home.path() + "/qelcenter2/devlist.xml",
                     {qeltest::MakeRecord(*m_sim, m_home.path() + "/dev0")});
    }
    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        qeltest::PumpUntil([&] { return !m_frame; });
        setenv("HOME", m_oldHome.c_str(), 1);
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
    }

    qeltest::TempDir m_home;
    std::string m_oldHome;
    std::unique_ptr<qelsim::Simulator> m_sim;
    wxWeakRef<MyFrame> m_frame;
    ScriptedPrompt m_prompt;
    // An active loop, so that pumping also dispatches the toolkit's timers.
    wxGUIEventLoop m_loop;
    wxEventLoopActivator m_activeLoop{&m_loop};
};

TEST_F(BasePanelSimTest, PageShowsTheSimulatorsValues) {
    CmdLineOptions.connect = true;
    CmdLineOptions.connectIndex = 0;
    MyFrame* f = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    m_frame = f;
    f->Show();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return f->m_timer.IsRunning(); }));
    BasePanel* page = f->m_basePanel;
    ASSERT_TRUE(page);
    ASSERT_EQ(f->m_notebook->GetPage(0), page);
    EXPECT_EQ(page->Row(1)[1]->GetLabel(), "0");  // nothing shown before online reading

    f->m_toolBar->ToggleTool(ID_ONLINE_START_STOP, true);
    wxCommandEvent online(wxEVT_TOOL, ID_ONLINE_START_STOP);
    f->ProcessWindowEvent(online);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return page->Row(1)[1]->GetLabel() == "220.5"; }))
        << page->Row(1)[1]->GetLabel();

    auto text = [&](int row, int col) { return page->Row(row)[col]->GetLabel(); };
    EXPECT_EQ(text(1, 2), "219.8");
    EXPECT_EQ(text(1, 3), "221.1");
    EXPECT_EQ(text(3, 1), "5");
    EXPECT_EQ(text(3, 2), "4.8");
    EXPECT_EQ(text(3, 3), "5.2");
    EXPECT_EQ(text(10, 1), "50.012");
    EXPECT_EQ(text(11, 1), "0.012");
    // The deviation of L1 is 10^6 (220.5 - 220) / 220 in 1/10000 %, about +0.2273 %.
    EXPECT_NEAR(std::stod(text(4, 1).ToStdString()), 0.2273, 1e-3);

    EXPECT_NEAR(page->Dial(0)->GetValue(), 220.5, 1e-9);
    EXPECT_NEAR(page->Dial(2)->GetValue(), 221.1, 1e-9);
    EXPECT_EQ(page->Dial(0)->GetFullScale(), 500.0);  // the nominal 220 V

    const wxVector<double>& angles = page->AngleBar()->GetValues();
    ASSERT_EQ(angles.size(), 6u);
    EXPECT_NEAR(angles[0], 0, 0.1);
    EXPECT_NEAR(angles[1], -120, 0.1);
    EXPECT_NEAR(angles[2], 120, 0.1);
    EXPECT_NEAR(angles[3], -18, 0.1);
    const wxVector<double>& currents = page->CurrentBar()->GetValues();
    ASSERT_EQ(currents.size(), 3u);
    EXPECT_NEAR(currents[1], 4.8, 1e-9);
    EXPECT_EQ(m_prompt.Count(), 0u);
}

}  // namespace
