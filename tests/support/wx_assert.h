// Turns wx assertions into test failures instead of dialogs or aborts.
#pragma once

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace qeltest {

inline void WxAssertToFailure(const wxString& file, int line, const wxString& func,
                              const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
        << msg.utf8_str().data();
}

}  // namespace qeltest
