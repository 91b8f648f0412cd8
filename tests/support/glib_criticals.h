// GLib's criticals (the toolkit's own assertions, GTK-CRITICAL) as test failures, as
// wx_assert.h does for wx assertions; the GUI test main installs it. Needs the GLib headers.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace qeltest {

// Criticals the toolkit prints whatever a program does; each entry with why it is harmless.
// A message matches when its domain is the same and its text contains the entry's text.
struct AllowedCritical {
    const char* domain;
    const char* text;
};
inline const std::vector<AllowedCritical>& AllowedCriticals() {
    static const std::vector<AllowedCritical> list = {
        // wx measures a spin control before GTK realises it some 14 pixels narrower than GTK
        // then asks for (wx 3.2, GTK 3.24), so one given just its measured width is allocated
        // short when first shown; the size event that follows gives it its full width.
        {"Gtk", "gtk_box_gadget_distribute: assertion 'size >= 0' failed in GtkSpinButton"},
    };
    return list;
}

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

inline bool AllowedCriticalMessage(const std::string& domain, const std::string& message) {
    for (const AllowedCritical& a : AllowedCriticals())
        if (domain == a.domain && message.find(a.text) != std::string::npos) return true;
    return false;
}

// The log writer: a critical not on the list fails the running test (or, between tests, the
// program); every other message is written as GLib writes it.
inline GLogWriterOutput GLibCriticalToFailure(GLogLevelFlags level, const GLogField* fields,
                                              gsize n, gpointer) {
    if (!(level & G_LOG_LEVEL_CRITICAL)) return g_log_writer_default(level, fields, n, nullptr);
    const std::string domain = GLogFieldText(fields, n, "GLIB_DOMAIN");
    const std::string message = GLogFieldText(fields, n, "MESSAGE");
    if (AllowedCriticalMessage(domain, message))
        return g_log_writer_default(level, fields, n, nullptr);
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
