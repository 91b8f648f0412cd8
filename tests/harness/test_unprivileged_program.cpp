// A program of the build run as the unprivileged user: a build in a folder closed to others (a
// private home, a 0700 temporary folder) is out of that user's reach, so the run goes through a
// copy it can reach, with the build's locale folder that LOCPATH names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

TEST(UnprivilegedProgram, AProgramOfAClosedBuildRunsFromItsCopyWithItsLocale) {
    if (qeltest::RunsUnprivileged())
        GTEST_SKIP() << "only a run as root runs a program as another user";
    namespace fs = std::filesystem;
    // A build inside a folder of mode 0700: a program that prints the decimal point of the
    // ru_RU.UTF-8 locale of the build's own locale folder.
    qeltest::TempDir closed;
    ASSERT_EQ(0, chmod(closed.path().c_str(), 0700));
    const std::string build = closed.file("build"), program = build + "/decimal-point";
    ASSERT_TRUE(fs::create_directory(build));
    fs::copy_file("/usr/bin/locale", program);
    fs::copy(QEL_LOCALE_DIR, build + "/locale", fs::copy_options::recursive);
    const qeltest::ScopedEnv loc("LOCPATH", (build + "/locale").c_str());

    const qeltest::ReachableProgram copy(program);
    ASSERT_FALSE(copy.path().empty()) << copy.why();
    ASSERT_NE(nullptr, copy.locPath());
    EXPECT_NE(0u, copy.path().rfind(closed.path(), 0)) << copy.path();
    const struct Case {
        const char* name;
        std::string program, locPath;
        int code;
    } cases[] = {
        {"run where it lies", program, build + "/locale", 127},
        {"run from its copy", copy.path(), copy.locPath(), 0},
    };
    qeltest::RunUnprivileged([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const qeltest::ScopedEnv l("LOCPATH", c.locPath.c_str()), a("LC_ALL", "ru_RU.UTF-8");
            std::string out;
            EXPECT_EQ(c.code, qeltest::RunProgram({c.program, "decimal_point"}, &out, 60000))
                << out;
            if (c.code == 0) {
                EXPECT_EQ(",\n", out);
            }
        }
    });
}
