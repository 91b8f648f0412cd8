// Main of GUI test programs: a bare wxApp on the display (make check runs under xvfb-run),
// wx assertions and the toolkit's criticals are test failures, the locale set up as the programs
// do. Listing tests needs no display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "device/desktop_locale.h"
#include "support/glib_criticals.h"
#include "support/test_support.h"
#include "support/wx_assert.h"

namespace {
class TestApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    if (!qeltest::EnterLocaleRun(nullptr)) return 1;
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // make check gives each lane of GUI programs, in each locale, an X server of its own
    // (scripts/check.sh); without them the program stays on DISPLAY.
    const bool ru = std::getenv("QEL_LOCALE_RUN") != nullptr;
    const char* lane = std::getenv("QEL_DISPLAY_LANE");
    const bool second = lane && std::strcmp(lane, "1") == 0;
    const char* display =
        std::getenv(ru ? (second ? "QEL_RU1_DISPLAY" : "QEL_RU_DISPLAY")
                       : (second ? "QEL_C1_DISPLAY" : "QEL_C_DISPLAY"));
    if (display && *display) setenv("DISPLAY", display, 1);
    qeltest::FailOnGLibCriticals();
    if (!wxEntryStart(argc, argv)) return 1;
    wxSetAssertHandler(qeltest::WxAssertToFailure);
    if (!wxTheApp || !wxTheApp->CallOnInit()) return 1;
    if (!qeltest::LocaleRunInForce(UseDesktopLocale(), "UseDesktopLocale()")) {
        wxTheApp->OnExit();
        wxEntryCleanup();
        return 1;
    }
    // An active event loop, so that pumping in a test delivers display events too.
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopBase::SetActive(loop.get());
    int rc = RUN_ALL_TESTS();
    wxEventLoopBase::SetActive(nullptr);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return qeltest::CriticalsOutsideTests() ? 1 : rc;
}
