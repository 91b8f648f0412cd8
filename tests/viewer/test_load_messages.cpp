// What the status box says when a file gives nothing to show: the reason in the user's words,
// the database's own text after it, and never the success line.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "support/log_db_builder.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/viewer_main.h"

using qeltest::TestDb;

namespace {

// The three lines are compared as exact text, newline included. In the table loop kStart has to
// open what a load adds, kFailed is expected after a database error only, and kLoaded must not
// occur at all.
const char kStart[] = "Начата загрузка пакетного файла.\n";
const char kFailed[] = "Загрузка не выполнена из-за ошибки.\n";
const char kLoaded[] = "Загрузка и анализ закончены успешно.\n";

bool EndsWith(const std::string& s, const std::string& tail) {
    // The length test has to come first: with a shorter s the unsigned subtraction would wrap
    // round and compare would throw out_of_range.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One file that gives nothing to show. The name also becomes the file name, so two cases must not
// share one; tail leaves out kFailed, which the test adds itself for database errors.
struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
    const char* tail;  // how the status box ends
};

// The builder is created and destroyed with no row added between, so the file holds only what the
// builder makes by itself.
void AllLogsEmpty(const std::string& path) { qeltest::LogDbBuilder db(path); }

const Case kCases[] = {
    {"0 bytes", [](const std::string& p) { qeltest::WriteFile(p, ""); },
     "Ошибка базы данных: файл пуст (no such table: Qel)\n"},
    {"random bytes",
     [](const std::string& p) {
         // A fixed seed gives the same bytes on each run, because the standard fixes the output
         // sequence of mt19937.
         std::mt19937 gen(49);
         std::string bytes(8192, 0);
         for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
         qeltest::WriteFile(p, bytes);
     },
     "Ошибка базы данных: файл не является базой данных (file is not a database)\n"},
    {"unrelated tables",
     [](const std::string& p) {
         TestDb db(p);
         db.Exec("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);");
         db.Exec("INSERT INTO people (name) VALUES ('Ivanov');");
     },
     "Ошибка базы данных: в базе нет журналов прибора (no such table: Qel)\n"},
    {"parameters without log tables",
     [](const std::string& p) {
         TestDb db(p);
         // Unlike the case before, the expected text ends without the database's own words in
         // brackets.
         db.LogParams();
     },
     "Ошибка базы данных: в базе нет журналов прибора\n"},
    {"every log empty", AllLogsEmpty,
     "Загрузка журнала закончена.\nЗагрузка закончена. Начат анализ журнала.\n"
     "Анализ не выполнен: в базе нет ни одной записи журналов.\n"},
    {"registration database without rows",
     [](const std::string& p) {
         TestDb db(p);
         db.RegTables();
     },
     "Загрузка закончена. Начат анализ журнала.\n"
     "Анализ не выполнен: в базе нет ни одной записи журналов.\n"},
    {"only records no page shows",
     [](const std::string& p) {
         qeltest::LogDbBuilder db(p);
         // The log holds a record here, so the expected reason is that no parameter can be shown,
         // not that the logs are empty.
         db.Marker10S(1, "2024-01-10 00:00:00");
     },
     "Загрузка закончена. Начат анализ журнала.\n"
     "Анализ не выполнен: в журналах нет ни одного показываемого параметра.\n"},
};

// The members are built before SetUp runs, so the scripted popups are already in place when the
// viewer starts.
class LoadMessages : public ::testing::Test {
  protected:
    void SetUp() override { qeltest::StartViewerTabs(); }
    int Pages() {
        // Starting at -1 keeps a count that was never filled in from passing as an empty tab
        // control.
        int n = -1;
        GetNumTabPages(panelHandle, kMainTab, &n);
        return n;
    }
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
};

TEST_F(LoadMessages, SayWhyNothingIsShown) {
    // A sound log first: its pages must go with the failed loads after it.
    const std::string sound = tmp.file("sound.db");
    {
        // The inner block ends the builder's life before the load opens the same file.
        qeltest::LogDbBuilder db(sound);
        db.Values(0, 1, "URMS", "2024-01-10 00:00:00", {230, 231, 232});
    }
    ASSERT_EQ(0, LoadLodFile(sound.c_str()));
    ASSERT_TRUE(EndsWith(qeltest::StatusText(), kLoaded));
    ASSERT_EQ(1, Pages());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(std::string(c.name) + ".db");
        c.write(path);
        const size_t before = qeltest::StatusText().size();  // the box keeps every load's lines
        EXPECT_EQ(1, LoadLodFile(path.c_str()));
        const std::string status = qeltest::StatusText().substr(before);
        EXPECT_EQ(0u, status.find(kStart)) << status;
        // rfind with position 0 can match only at the start, so this is a prefix test. It picks
        // the cases whose last line must be kFailed: "0 bytes" ends with its database error and
        // then kFailed, while "every log empty" ends with its own tail.
        const bool dbError = std::string(c.tail).rfind("Ошибка базы данных", 0) == 0;
        EXPECT_TRUE(EndsWith(status, std::string(c.tail) + (dbError ? kFailed : ""))) << status;
        EXPECT_EQ(std::string::npos, status.find(kLoaded)) << status;
        // In the first round this shows that the page of the sound log was removed; in later
        // rounds, that a failed load adds none.
        EXPECT_EQ(0, Pages());
        EXPECT_TRUE(popups.messages.empty());
    }
}

}  // namespace
