// GLib's criticals (the toolkit's own assertions, GTK-CRITICAL) as test failures, as
// wx_assert.h does for wx assertions; the GUI test main installs it. Needs the GLib headers.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace qeltest {

// Criticals that came while no test ran (start-up, clean-up): the GUI main fails for them.
inline std::atomic<int>& CriticalsOutsideTests() {
    static std::atomic<int> count{0};
    return count;
}

inline std::string GLogFieldText(const GLogField* fields, gsize n, const char* key) {
    for (gsize i = 0; i < n; ++i)
        if (std::string(fields[i].key) == key && fields[i].value)
            return fields[i].length < 0 ? std::string(static_cast<const char*>(fields[i].value))
                                        : std::string(static_cast<const char*>(fields[i].value),
                                                      static_cast<size_t>(fields[i].length));
    return std::string();
}

// The log writer: a critical fails the running test (or, between tests, the program); every
// other message is written as GLib writes it.
inline GLogWriterOutput GLibCriticalToFailure(GLogLevelFlags level, const GLogField* fields,
                                              gsize n, gpointer) {
    if (!(level & G_LOG_LEVEL_CRITICAL)) return g_log_writer_default(level, fields, n, nullptr);
    const std::string domain = GLogFieldText(fields, n, "GLIB_DOMAIN");
    const std::string message = GLogFieldText(fields, n, "MESSAGE");
    if (testing::UnitTest::GetInstance()->current_test_info()) {
        ADD_FAILURE() << domain << "-CRITICAL: " << message;
    } else {
        ++CriticalsOutsideTests();
        std::fprintf(stderr, "%s-CRITICAL outside a test: %s\n", domain.c_str(), message.c_str());
    }
    return G_LOG_WRITER_HANDLED;
}

// Once per program, before the toolkit starts: GLib takes one writer only.
inline void FailOnGLibCriticals() {
    g_log_set_writer_func(GLibCriticalToFailure, nullptr, nullptr);
}

}  // namespace qeltest
