// The test runner's environment: every test program (its C and its ru_RU run alike) has a home,
// caches and a runtime folder inside the build folder, and GLib keeps settings in memory, so no
// test writes into the user's home (dconf's cache, fonts, LibreOffice's profile, recent files).
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The build folder: the one the programs are built into.
std::string BuildDir() {
    return fs::weakly_canonical(fs::path(QEL_BIN_DIR).parent_path()).string();
}

// A folder inside the build folder, existing, written by nobody but this user.
void ExpectInsideTheBuild(const char* what, const char* path) {
    SCOPED_TRACE(what);
    ASSERT_NE(path, nullptr) << what << " is not set (run the test through ctest)";
    std::error_code ec;
    const std::string real = fs::weakly_canonical(path, ec).string();
    EXPECT_EQ(real.rfind(BuildDir() + "/", 0), 0u) << path << " is outside " << BuildDir();
    struct stat st {};
    ASSERT_EQ(stat(path, &st), 0) << path << " does not exist";
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
    EXPECT_EQ(st.st_uid, getuid()) << path;
}

TEST(TestRunner, HomeAndCachesAreFoldersOfTheBuild) {
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        ExpectInsideTheBuild(name, std::getenv(name));
    // The runtime folder is private, as a desktop session's is.
    struct stat st {};
    ASSERT_EQ(stat(std::getenv("XDG_RUNTIME_DIR"), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// What the toolkit's library itself takes for the user's folders: the ones above.
TEST(TestRunner, GLibFindsTheUsersFoldersInTheBuild) {
    ExpectInsideTheBuild("g_get_home_dir", g_get_home_dir());
    ExpectInsideTheBuild("g_get_user_cache_dir", g_get_user_cache_dir());
    ExpectInsideTheBuild("g_get_user_config_dir", g_get_user_config_dir());
    ExpectInsideTheBuild("g_get_user_data_dir", g_get_user_data_dir());
    ExpectInsideTheBuild("g_get_user_runtime_dir", g_get_user_runtime_dir());
}

// Without a session bus, dconf fails each write with a warning and keeps its cache in the home;
// the memory backend touches no file.
TEST(TestRunner, SettingsStayInMemory) {
    ASSERT_STREQ(std::getenv("GSETTINGS_BACKEND"), "memory");
    GSettingsBackend* backend = g_settings_backend_get_default();
    ASSERT_NE(backend, nullptr);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend");
    g_object_unref(backend);
}

// A child that writes a setting, as a file dialog does when it closes, with the runner's choice
// of settings backend and folders of its own: no dconf, so no warning about its session bus and
// no file anywhere (dconf would leave its cache in the runtime folder, or the home's cache).
TEST(TestRunner, AChildWritingASettingWritesNoFile) {
    qeltest::TempDir home;
    for (const char* sub : {"cache", "config", "run"}) fs::create_directory(home.file(sub));
    const qeltest::ScopedEnv h("HOME", home.path().c_str());
    const qeltest::ScopedEnv cache("XDG_CACHE_HOME", home.file("cache").c_str());
    const qeltest::ScopedEnv config("XDG_CONFIG_HOME", home.file("config").c_str());
    const qeltest::ScopedEnv run("XDG_RUNTIME_DIR", home.file("run").c_str());
    std::string out;
    ASSERT_EQ(qeltest::RunProgram({"/usr/bin/gsettings", "set", "org.gtk.Settings.FileChooser",
                                   "show-hidden", "true"},
                                  &out),
              0)
        << out;
    EXPECT_EQ(out.find("dconf"), std::string::npos) << out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(home.path()))
        EXPECT_TRUE(e.is_directory()) << e.path() << " written";
}

}  // namespace
