// Main of headless test programs: wx base initialised, wx assertions are test failures.
#include <gtest/gtest.h>
#include <wx/init.h>

#include "support/wx_assert.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk()) return 1;
    wxSetAssertHandler(qeltest::WxAssertToFailure);
    return RUN_ALL_TESTS();
}
