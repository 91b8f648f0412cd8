// The full profile editor's detector page opened by the main window's command, on its page
// area and grown by itself, the main window keeping its size: on a 1280 x 1024 and on a
// 1366 x 768 screen less its 40-pixel panel every control in view without scrolling; on a
// lower screen every control reachable, the page scrolling with its bar drawn in a strip of its
// own.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>

#include "config/profile_frame.h"
#include "device/device_profile.h"
#include "device/ui/work_area.h"
#include "support/frame_fixture.h"
#include "support/layout_check.h"
#include "support/screenshot.h"
#include "tests/report/wizard_driver.h"

namespace {

struct Screen {
    const char* name;
    wxRect area;
    bool whole;  // every control in view without scrolling
};
inline void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }
const Screen kScreens[] = {{"1280x1024", wxRect(0, 40, 1280, 984), true},
                           {"1366x728", wxRect(0, 40, 1366, 728), true},
                           {"1366x560", wxRect(0, 40, 1366, 560), false}};

class DetectorPageScreens : public ConnectedFrameFixture,
                            public testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override {
        SetWorkArea(GetParam().area);
        KeepWindowsInWorkArea();
        ConnectedFrameFixture::SetUp();
    }
    void TearDown() override {
        ConnectedFrameFixture::TearDown();
        SetWorkArea(wxRect());
    }
};

TEST_P(DetectorPageScreens, EveryControlShownOrReachable) {
    const Screen& screen = GetParam();
    const wxSize frameSize = frame()->GetSize();
    DeviceProfile profile;
    link().InitProfile(&profile);
    ASSERT_EQ(link().ReadProfile(&profile), 0);
    bool checked = false;
    std::vector<std::function<void()>> steps;
    steps.push_back([] {});
    steps.push_back([] {
        if (auto* d = qeltest::TopOf<ProfileFrame>()) d->m_notebook->SetSelection(2);
    });
    for (int k = 0; k < 8; ++k) steps.push_back([] {});  // laid out at its new size and drawn
    steps.push_back([&] {
        ProfileFrame* d = qeltest::TopOf<ProfileFrame>();
        if (!d) return ADD_FAILURE() << "no editor";
        checked = true;
        // On the page area of the main window, at least as large, both inside the work area;
        // the main window as it was.
        // Where it would leave the work area downwards, it is moved up into it.
        const wxPoint pageArea = frame()->m_notebook->GetScreenPosition();
        EXPECT_EQ(d->GetScreenPosition().x, pageArea.x);
        if (screen.whole) {
            EXPECT_EQ(d->GetScreenPosition().y, pageArea.y);
        }
        EXPECT_GE(d->GetSize().x, frame()->m_notebook->GetSize().x);
        EXPECT_GE(d->GetSize().y, frame()->m_notebook->GetSize().y);
        EXPECT_EQ(frame()->GetSize(), frameSize);
        EXPECT_TRUE(screen.area.Contains(frame()->GetScreenRect()));
        qeltest::ExpectOnScreen(d, screen.area, true);
        auto* page = dynamic_cast<wxScrolledWindow*>(d->m_notebook->GetPage(2));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(d->m_notebook->GetCurrentPage(), page);
        const wxSize client = page->GetClientSize();
        const wxSize virt = page->GetVirtualSize();
        if (screen.whole) {
            EXPECT_LE(virt.x, client.x);
            EXPECT_LE(virt.y, client.y);
            std::vector<std::pair<wxWindow*, wxRect>> leaves;
            qeltest::LeafControls(page, page, &leaves);
            EXPECT_GT(leaves.size(), 40u);
            for (const auto& leaf : leaves)
                qeltest::ExpectInView(page, leaf.first, wxRect(leaf.first->GetClientSize()),
                                      leaf.first->GetName() + " " + leaf.first->GetLabel());
        } else {
            // Too low for the work area: it scrolls down, and the bar has a strip of its own
            // beside the controls rather than showing only under the pointer.
            EXPECT_GT(virt.y, client.y);
            EXPECT_LE(virt.x, client.x);
            EXPECT_GE(page->GetSize().x - client.x,
                      wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, page));
        }
        qeltest::Screenshot(wxString::Format("detector_page_%s", screen.name), d);
        d->EndModal(wxID_CANCEL);
    });
    auto script = qeltest::Script(steps);
    frame()->EditFullProfile(&profile);
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Screens, DetectorPageScreens, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<Screen>& i) {
                             return std::string("s") + i.param.name;
                         });

}  // namespace
