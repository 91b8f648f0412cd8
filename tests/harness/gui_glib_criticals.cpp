// The GUI test main's GLib log writer: a critical fails the test it comes in, through GLib's own
// logging and through one of its real assertions; a warning does not.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <glib.h>

#include "support/glib_criticals.h"

namespace {

TEST(GLibCriticals, ACriticalFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(g_log("Gtk", G_LOG_LEVEL_CRITICAL, "%s", "made for the check"),
                            "Gtk-CRITICAL: made for the check");
}

TEST(GLibCriticals, AFailedAssertionOfGLibFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(g_hash_table_insert(nullptr, nullptr, nullptr),
                            "GLib-CRITICAL: g_hash_table_insert");
}

TEST(GLibCriticals, AWarningPassesThrough) {
    g_log("Gtk", G_LOG_LEVEL_WARNING, "%s", "a warning made for the check");
}

}  // namespace
