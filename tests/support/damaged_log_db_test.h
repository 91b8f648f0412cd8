// The test fixture of the damaged-database tables of the export and the report: a temporary
// folder, UTC and the case's name as the test name.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/test_support.h"

// After the database layer's header, whose names the plain SQLite header defines as macros.
#include "support/damaged_log_dbs.h"

namespace qeltest {

class DamagedLogDbTest : public ::testing::TestWithParam<DamagedLogDb> {
  protected:
    ScopedTz utc{"UTC"};
    TempDir dir;
};

// The case's name as a test name: letters and digits kept, every other character '_'.
inline std::string DamagedLogDbTestName(const ::testing::TestParamInfo<DamagedLogDb>& i) {
    std::string n;
    for (const char* p = i.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

}  // namespace qeltest
