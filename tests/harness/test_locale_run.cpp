// The run under ru_RU.UTF-8 (QEL_LOCALE_RUN) proves it is one: a test program whose locale does
// not load, or loads with a decimal point, stops before any test instead of passing as a second
// run in C. Both mains are tried, each as a child with the locale folder it is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

std::string ThisProgram() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The headless main (this program) and the GUI main (a small GUI test program beside it).
std::vector<std::string> Programs() {
    const std::string self = ThisProgram();
    const std::string dir = std::filesystem::path(self).parent_path().string();
    return {self, dir + "/harness_gui_glib_criticals"};
}

TEST(LocaleRun, AProgramWhoseLocaleIsNotInForceStopsBeforeAnyTest) {
    qeltest::TempDir scratch;
    // No locale at all, and one named ru_RU.UTF-8 that writes numbers as C does.
    const std::string none = scratch.file("none");
    const std::string dotted = scratch.file("dotted");
    std::filesystem::create_directories(none);
    std::filesystem::create_directories(dotted);
    std::error_code ec;
    std::filesystem::copy("/usr/lib/locale/C.utf8", dotted + "/ru_RU.UTF-8",
                          std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "the C.UTF-8 locale folder: " << ec.message();
    struct Case {
        const char* what;
        std::string locpath;
        bool starts;
        const char* reason;
    };
    const Case cases[] = {
        {"the build's locale", QEL_LOCALE_DIR, true, ""},
        {"no locale", none, false, "the locale cannot be loaded"},
        {"a decimal point", dotted, false, "its decimal point is \".\", not \",\""},
    };
    const qeltest::ScopedEnv run("QEL_LOCALE_RUN", "ru_RU.UTF-8");
    for (const std::string& program : Programs()) {
        ASSERT_TRUE(qeltest::FileExists(program)) << program;
        for (const Case& c : cases) {
            SCOPED_TRACE(program + ", " + c.what);
            const qeltest::ScopedEnv locpath("LOCPATH", c.locpath.c_str());
            std::string output;
            const int rc = qeltest::RunProgram({program, "--gtest_filter=-*"}, &output, 60000);
            if (c.starts) {
                EXPECT_EQ(rc, 0) << output;
                EXPECT_NE(output.find("[==========] Running 0 tests"), std::string::npos) << output;
            } else {
                EXPECT_NE(rc, 0) << output;
                EXPECT_NE(output.find(std::string("QEL_LOCALE_RUN=ru_RU.UTF-8: ") + c.reason),
                          std::string::npos)
                    << output;
                EXPECT_EQ(output.find("[==========]"), std::string::npos) << output;
            }
        }
    }
}

}  // namespace
