// Layout of the full profile editor's three pages on the main window's page area (the editor
// grown to what they need), on the simulator's demo profile, with 16 and with 8 detectors:
// every control of the shown page inside the dialog, none overlapping, the texts not cut. With
// QEL_SCREENSHOT_DIR set, each page is also saved as a picture for a person to look at.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstdlib>

#include "config/page_area_place.h"
#include "config/profile_frame.h"
#include "device/device_profile.h"
#include "support/frame_fixture.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

namespace {

using qeltest::ExpectTidy;

class ProfileFrameScreens : public ConnectedFrameFixture {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        o.sdMode = 0;
        o.profile = "demo";
    }
};

TEST_F(ProfileFrameScreens, ThreePagesOverThePageArea) {
    frame()->SetSize(1024, 768);
    qeltest::PumpFor(std::chrono::milliseconds(200));
    const wxPoint pos = frame()->m_notebook->GetScreenPosition();
    const wxSize size = frame()->m_notebook->GetSize();
    for (bool old : {false, true}) {
        SCOPED_TRACE(old ? "8 detectors" : "16 detectors");
        DeviceProfile p;
        link().InitProfile(&p);
        ASSERT_EQ(link().ReadProfile(&p), 0);
        frame()->m_fwOld = old;
        ProfileFrame d(frame(), -1, &p, wxS("Настройки QEL-500"), pos, size);
        KeepAtPlace(&d, frame()->m_notebook);  // as the command places it
        d.Show();
        d.TransferDataToWindow();
        // On the page area, grown by itself to what its pages need; the main window as it was.
        wxNotebook* area = frame()->m_notebook;
        qeltest::PumpUntil([&] { return d.GetSize() != size; });
        EXPECT_EQ(d.GetScreenPosition(), area->GetScreenPosition());
        EXPECT_EQ(area->GetSize(), size);
        EXPECT_GE(d.GetSize().x, size.x);
        EXPECT_GE(d.GetSize().y, size.y);
        const wxString suffix = old ? wxS("_8") : wxS("_16");
        const wxString names[3] = {wxS("profile_frame_sizes"), wxS("profile_frame_maps"),
                                   wxS("profile_frame_detectors")};
        for (int page = 0; page < 3; ++page) {
            if (old && page == 1) continue;  // the same page either way
            d.m_notebook->SetSelection(size_t(page));
            if (page == 1) {
                wxCommandEvent jump(wxEVT_BUTTON, ID_PF_GOTO_MAP);
                d.ProcessWindowEvent(jump);
            }
            qeltest::PumpFor(std::chrono::milliseconds(200));
            SCOPED_TRACE(page);
            ExpectTidy(&d);
            qeltest::Screenshot(names[page] + suffix);
        }
        // The nine log rows and the detector buttons are there.
        for (int i = 0; i < kLogCount; ++i) EXPECT_NE(d.m_countText[i], nullptr);
        EXPECT_NE(d.FindWindow(ID_PF_GOTO_DETECTOR + 7), nullptr);
        EXPECT_EQ(d.FindWindow(ID_PF_GOTO_DETECTOR + 15) != nullptr, !old);
    }
}

}  // namespace
