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
#include "support/frame_fixture.h"
#include "support/sim_record.h"
#include "support/test_support.h"

namespace {

class BasePanelSimTest : public qeltest::ConnectedFrameFixture {
  protected:
    // Set in the constructor because the base fixture's SetUp() runs after it and could not see a
    // later change.
    BasePanelSimTest() { m_wantActiveLoop = true; }
};

TEST_F(BasePanelSimTest, PageShowsTheSimulatorsValues) {
    MyFrame* f = frame();
    BasePanel* page = f->m_basePanel;
    ASSERT_TRUE(page);
    // The page must be the notebook's first tab; the rest of the test reads it through this
    // pointer.
    ASSERT_EQ(f->m_notebook->GetPage(0), page);
    EXPECT_EQ(page->Row(1)[1]->GetLabel(), "0");  // nothing shown before online reading

    GoOnline();
    // Waits for the L1 voltage only. The checks below read the page without pumping events again,
    // so their values must already be there when this cell changes.
    ASSERT_TRUE(qeltest::PumpUntil([&] {
        return page->Row(1)[1]->GetLabel() == qeltest::LocaleNumber("220.5");
    })) << page->Row(1)[1]->GetLabel();

    auto text = [&](int row, int col) { return page->Row(row)[col]->GetLabel(); };
    EXPECT_EQ(text(1, 2), qeltest::LocaleNumber("219.8"));
    EXPECT_EQ(text(1, 3), qeltest::LocaleNumber("221.1"));
    EXPECT_EQ(text(3, 1), "5");
    EXPECT_EQ(text(3, 2), qeltest::LocaleNumber("4.8"));
    EXPECT_EQ(text(3, 3), qeltest::LocaleNumber("5.2"));
    EXPECT_EQ(text(10, 1), qeltest::LocaleNumber("50.012"));
    EXPECT_EQ(text(11, 1), qeltest::LocaleNumber("0.012"));
    // The deviation of L1 is 10^6 (220.5 - 220) / 220 in 1/10000 %, about +0.2273 %.
    EXPECT_NEAR(std::stod(text(4, 1).ToStdString()), 0.2273, 1e-3);

    EXPECT_NEAR(page->Dial(0)->GetValue(), 220.5, 1e-9);
    EXPECT_NEAR(page->Dial(2)->GetValue(), 221.1, 1e-9);
    EXPECT_EQ(page->Dial(0)->GetFullScale(), 500.0);  // the nominal 220 V

    // Three voltage angles come first, then the currents, so index 3 is the current of L1, 18
    // degrees behind its voltage.
    const wxVector<double>& angles = page->AngleBar()->GetValues();
    ASSERT_EQ(angles.size(), 6u);
    EXPECT_NEAR(angles[0], 0, 0.1);
    EXPECT_NEAR(angles[1], -120, 0.1);
    EXPECT_NEAR(angles[2], 120, 0.1);
    EXPECT_NEAR(angles[3], -18, 0.1);
    const wxVector<double>& currents = page->CurrentBar()->GetValues();
    ASSERT_EQ(currents.size(), 3u);
    EXPECT_NEAR(currents[1], 4.8, 1e-9);
    // Connecting and reading must have gone through without a single prompt to the user.
    EXPECT_EQ(m_prompt.Count(), 0u);
}

}  // namespace
