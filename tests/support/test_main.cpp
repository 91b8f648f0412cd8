// Main of headless test programs: wx base initialised, wx assertions are test failures, the
// environment's locale in force (make check runs them under C and under ru_RU.UTF-8).
#include <gtest/gtest.h>
#include <wx/init.h>

#include <clocale>

#include "support/test_support.h"
#include "support/wx_assert.h"

int main(int argc, char** argv) {
    if (!qeltest::EnterLocaleRun("Asia/Kolkata")) return 1;  // a half-hour zone
    testing::InitGoogleTest(&argc, argv);
    // The whole locale, numbers included: the libraries must not depend on it.
    if (!qeltest::LocaleRunInForce(std::setlocale(LC_ALL, "") != nullptr, "setlocale")) return 1;
    wxInitializer init;
    if (!init.IsOk()) return 1;
    wxSetAssertHandler(qeltest::WxAssertToFailure);
    return RUN_ALL_TESTS();
}
