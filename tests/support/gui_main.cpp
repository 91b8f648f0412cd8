// Main of GUI test programs: a bare wxApp on the display (make check runs under xvfb-run),
// wx assertions are test failures. Listing tests needs no display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <memory>

#include "support/wx_assert.h"

namespace {
class TestApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};
}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (!wxEntryStart(argc, argv)) return 1;
    wxSetAssertHandler(qeltest::WxAssertToFailure);
    if (!wxTheApp || !wxTheApp->CallOnInit()) return 1;
    // An active event loop, so that pumping in a test delivers display events too.
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopBase::SetActive(loop.get());
    int rc = RUN_ALL_TESTS();
    wxEventLoopBase::SetActive(nullptr);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
