// The harmonic pages end to end: the main window connects to the in-process simulator, online
// reading starts, and pages 2 and 3 show the simulator's harmonics.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/evtloop.h>
#include <wx/notebook.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "app/cmdline.h"
#include "app/h_panel.h"
#include "app/harmonic_pages.h"
#include "app/main_frame.h"
#include "app/scripted_prompt.h"
#include "device/device_link.h"
#include "device/device_record.h"
#include "support/frame_fixture.h"
#include "support/sim_record.h"
#include "support/test_support.h"

namespace {

// Every caption and the choice get at least the room they ask for.
void ExpectUnclipped(wxWindow* page) {
    for (wxWindow* w : page->GetChildren()) {
        if (!dynamic_cast<wxStaticTextBase*>(w) && !dynamic_cast<wxChoice*>(w)) continue;
        const wxString label = w->GetLabel();
        EXPECT_GE(w->GetSize().x, w->GetBestSize().x) << label;
        EXPECT_GE(w->GetSize().y, w->GetBestSize().y) << label;
        EXPECT_GE(w->GetSize().x, w->GetTextExtent(label).x) << label << " " << w->GetSize().x;
    }
}

constexpr auto kDeadline = std::chrono::seconds(20);

class HarmonicPagesSimTest : public qeltest::ConnectedFrameFixture {
  protected:
    HarmonicPagesSimTest() { m_wantActiveLoop = true; }

    MyFrame* ConnectOnline() {
        GoOnline();
        return frame();
    }
};

TEST_F(HarmonicPagesSimTest, PagesShowTheSimulatorsHarmonics) {
    MyFrame* f = ConnectOnline();
    if (HasFatalFailure()) return;
    HUPanel* hu = f->m_huPanel;
    HIPanel* hi = f->m_hiPanel;
    ASSERT_TRUE(hu && hi);
    ASSERT_EQ(f->m_notebook->GetPage(2), hu);
    ASSERT_EQ(f->m_notebook->GetPage(3), hi);
    EXPECT_EQ(f->m_notebook->GetPageText(2), wxS("Гармоники напряжения"));
    EXPECT_EQ(f->m_notebook->GetPageText(3), wxS("Гармоники тока"));

    // Voltage H3 is 4000/3 thousandths of a percent on every phase: 1.333 %.
    const int32_t h3 = static_cast<int32_t>(1333 / 1000.0 * 10000.0);
    ASSERT_EQ(h3, 13330);
    f->m_notebook->SetSelection(2);
    const int32_t* odd = hu->OddChart()->GetBars();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return odd[5] == h3; }, kDeadline)) << odd[5];
    EXPECT_EQ(odd[6], h3);
    EXPECT_EQ(odd[7], h3);
    EXPECT_EQ(odd[1] | odd[2] | odd[3], 0);  // order 1
    EXPECT_EQ(hu->OddChart()->GetScaleMax(), static_cast<int32_t>(h3 * 1.5));
    EXPECT_EQ(hu->EvenChart()->GetBars()[1], 1000);  // even orders: 0.1 %
    EXPECT_EQ(hu->OddChart()->GetChart()->GetShowLimits(), 0);
    ExpectUnclipped(hu);

    // The 0.38 kV limits from the next refresh on.
    wxChoice* choice = hu->ThresholdChoice();
    choice->SetSelection(1);
    wxCommandEvent ev(wxEVT_CHOICE, choice->GetId());
    ev.SetEventObject(choice);
    ev.SetInt(1);
    choice->GetEventHandler()->ProcessEvent(ev);
    ASSERT_TRUE(qeltest::PumpUntil(
        [&] {
            return hu->OddChart()->GetScaleMax() == 90000 &&
                   hu->EvenChart()->GetScaleMax() == 30000;
        },
        kDeadline))
        << hu->OddChart()->GetScaleMax() << " " << hu->EvenChart()->GetScaleMax();
    EXPECT_EQ(hu->OddChart()->GetChart()->GetShowLimits(), 1);
    EXPECT_EQ(odd[5], h3);

    // Current H3 is 15000/3 thousandths: 5 %.
    f->m_notebook->SetSelection(3);
    const int32_t* iOdd = hi->OddChart()->GetBars();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return iOdd[5] == 50000; }, kDeadline)) << iOdd[5];
    EXPECT_EQ(iOdd[6], 50000);
    EXPECT_EQ(iOdd[7], 50000);
    EXPECT_EQ(hi->EvenChart()->GetBars()[1], 3000);  // even orders: 0.3 %
    EXPECT_EQ(hi->OddChart()->GetChart()->GetShowLimits(), 0);
    ExpectUnclipped(hi);
    EXPECT_EQ(hi->OddChart()->GetScaleMax(), 75000);
    EXPECT_EQ(m_prompt.Count(), 0u);
}

}  // namespace
