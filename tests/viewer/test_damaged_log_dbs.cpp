// Damaged log databases through the viewer's load and analysis: each ends with its status
// line (a read error with the database's reason, whatever was loaded before it), the records
// stay within their rows, and the file is read without a byte changed.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "support/damaged_log_dbs.h"
#include "support/hostile_dbs.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/report_data.h"
#include "viewer/viewer_main.h"

using qeltest::DamagedLogDb;

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The load's result and, for a failure, the database's reason shown before the failure line.
struct Outcome {
    int rc;
    const char* reason;
};

const std::map<std::string, Outcome> kOutcomes = {
    {"sound", {0, nullptr}},
    {"Len negative", {0, nullptr}},
    {"Len 0", {0, nullptr}},
    {"Len 2^31-1 newest record", {0, nullptr}},
    {"Len 2^31-3", {0, nullptr}},
    {"Len 2^32", {0, nullptr}},
    {"Len huge", {0, nullptr}},
    {"wrong column types", {0, nullptr}},
    {"NULLs", {0, nullptr}},
    {"+-Inf values", {0, nullptr}},
    {"event durations beyond 16-bit words", {0, nullptr}},
    {"quotes in tags and serials", {0, nullptr}},
    {"tag repeated in the newest record", {0, nullptr}},
    {"no QelParams", {1, "в базе нет журналов прибора (no such table: Qel)"}},
    {"no log tables", {1, "в базе нет журналов прибора"}},
    {"logs 3 and 7 missing", {0, nullptr}},
    {"missing columns", {0, nullptr}},
    {"not SQLite", {1, "файл не является базой данных (file is not a database)"}},
    {"empty file", {1, "файл пуст (no such table: Qel)"}},
    {"truncated", {1, "файл базы данных повреждён (database disk image is malformed)"}},
    {"header overwritten", {1, "файл не является базой данных (file is not a database)"}},
    {"corrupted pages", {1, "файл базы данных повреждён (database disk image is malformed)"}},
};

class ViewerDamagedLogDbs : public ::testing::TestWithParam<DamagedLogDb> {
  protected:
    void SetUp() override { qeltest::StartViewerTabs(); }
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
    qeltest::ScopedTz tz{"UTC"};
};

TEST_P(ViewerDamagedLogDbs, EndWithTheirStatusAndLeaveTheFileAsItWas) {
    const DamagedLogDb& c = GetParam();
    ASSERT_TRUE(kOutcomes.count(c.name)) << c.name;
    const Outcome& want = kOutcomes.at(c.name);
    const std::string db = tmp.file("dev.db");
    qeltest::WriteDamagedLogDb(c, db);
    const std::string before = qeltest::DamagedFileBytes(db);

    const int rc = LoadLodFile(db.c_str());
    const std::string status = qeltest::StatusText();
    EXPECT_EQ(rc, want.rc) << status;
    if (want.rc == 0) {
        EXPECT_TRUE(EndsWith(status, "Загрузка и анализ закончены успешно.\n")) << status;
        EXPECT_EQ(status.find("Ошибка базы данных"), std::string::npos) << status;
    } else {
        const std::string tail = std::string("Ошибка базы данных: ") + want.reason +
                                 "\nЗагрузка не выполнена из-за ошибки.\n";
        EXPECT_TRUE(EndsWith(status, tail)) << status;
    }
    for (int i = 0; i < ReportDataN; ++i) {
        const ReportRec& r = ReportData[i];
        EXPECT_GE(r.valuesPerRow, 0);
        EXPECT_LE(r.valuesPerRow, kMaxValuesPerRow);
        EXPECT_EQ(r.times.size(), static_cast<size_t>(r.rowCount));
        EXPECT_EQ(r.values.size(), static_cast<size_t>(r.rowCount) * r.valuesPerRow);
    }
    EXPECT_TRUE(popups.messages.empty()) << popups.messages[0];
    EXPECT_EQ(qeltest::DamagedFileBytes(db), before);
    EXPECT_EQ(qeltest::FileNames(tmp.path()), std::vector<std::string>{"dev.db"});
}

INSTANTIATE_TEST_SUITE_P(Table, ViewerDamagedLogDbs, ::testing::ValuesIn(qeltest::DamagedLogDbs()),
                         [](const ::testing::TestParamInfo<DamagedLogDb>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// A database whose schema attacks its reader (a view that hands the full-text module an
// address before an FTS4 log table is read, an ATTACH in a trigger, a view that loads a library):
// the load ends with its read error and the failure line, no crash, the file as it was, and no
// file attached.
class ViewerHostileDbs : public ::testing::TestWithParam<qeltest::HostileDb> {
  protected:
    void SetUp() override { qeltest::StartViewerTabs(); }
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
    qeltest::ScopedTz tz{"UTC"};
};

TEST_P(ViewerHostileDbs, AreRefusedWithTheirStatus) {
    const std::string db = tmp.file("dev.db");
    ASSERT_NO_THROW(qeltest::WriteHostileDb(GetParam(), db));
    const std::string before = qeltest::DamagedFileBytes(db);

    const int rc = LoadLodFile(db.c_str());
    const std::string status = qeltest::StatusText();
    EXPECT_EQ(rc, 1) << status;
    const std::string reason = std::string(GetParam().name).find("ATTACH") == 0
                                   ? "Ошибка базы данных: файл базы данных повреждён ("
                                   : "Ошибка базы данных: в базе есть недопустимый вызов (";
    EXPECT_NE(status.find(reason), std::string::npos) << status;
    EXPECT_TRUE(EndsWith(status, "\nЗагрузка не выполнена из-за ошибки.\n")) << status;
    EXPECT_TRUE(popups.messages.empty()) << popups.messages[0];
    EXPECT_EQ(qeltest::DamagedFileBytes(db), before);
    EXPECT_EQ(qeltest::FileNames(tmp.path()), std::vector<std::string>{"dev.db"});
}

INSTANTIATE_TEST_SUITE_P(Table, ViewerHostileDbs, ::testing::ValuesIn(qeltest::HostileDbs()),
                         [](const ::testing::TestParamInfo<qeltest::HostileDb>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace
