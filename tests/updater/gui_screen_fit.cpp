// The update dialog on the common small screens: with the work area of a 1366 x 768 and of a
// 1024 x 768 screen less a 40-pixel panel it lies inside the work area with every button
// reachable.
#include <gtest/gtest.h>

#include "device/ui/work_area.h"
#include "support/layout_check.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "updater/my_frame.h"

namespace {

TEST(UpdateDialogScreenFit, InsideTheWorkArea) {
    KeepWindowsInWorkArea();
    for (const qeltest::SmallScreen& screen : qeltest::kSmallScreens) {
        SCOPED_TRACE(screen.name);
        const wxRect area = screen.WorkArea();
        SetWorkArea(area);
        MyFrame* f = new MyFrame(nullptr, wxString::FromUTF8("Обновление прошивки"));
        f->Show();
        qeltest::PumpFor(std::chrono::milliseconds(150));
        qeltest::ExpectOnScreen(f, area);
        qeltest::Screenshot(wxString::Format("fit_%s_update_dialog", screen.name), f);
        f->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(20));
    }
    SetWorkArea(wxRect());
}

}  // namespace
