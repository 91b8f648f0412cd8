// The test fixture of the damaged-database tables of the export and the report: a temporary
// folder, UTC, the case's name as the test name, and the names of the files a reader left.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include <wx/dir.h>

#include "support/test_support.h"

// After the database layer's header, whose names the plain SQLite header defines as macros.
#include "support/damaged_log_dbs.h"

namespace qeltest {

class DamagedLogDbTest : public ::testing::TestWithParam<DamagedLogDb> {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
    TempDir dir;
};

// The case's name as a test name: letters and digits kept, every other character '_'.
inline std::string DamagedLogDbTestName(const ::testing::TestParamInfo<DamagedLogDb>& i) {
    std::string n;
    for (const char* p = i.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

// The names of the files in folder dir.
inline std::set<std::string> FileNamesIn(const std::string& dir) {
    std::set<std::string> out;
    wxDir d(wxString::FromUTF8(dir.c_str()));
    wxString name;
    for (bool ok = d.GetFirst(&name); ok; ok = d.GetNext(&name)) out.insert(name.ToStdString());
    return out;
}

}  // namespace qeltest
