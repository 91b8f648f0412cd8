// The headless run over whole log databases: verdicts only over data, the steps that stopped
// on a database error, a run the marker tables stop, and files that are no database.
#include "report_db_fixture.h"

#include <sqlite3.h>

#include <functional>
#include <optional>

#include "report/report_run.h"
#include "report/report_stats.h"

namespace {

using qeltest::LogDbBuilder;
using qeltest::SqlTime;

// Nine tags, the same number as the verdicts the full day must reach, so a verdict counted but not
// written shows up in the loops below.
const char* const kVerdicts[9] = {"resultdup", "resultdum", "resultdf",  "resultk2", "resultk0",
                                  "resultku",  "resultkun", "resultpst", "resultplt"};

// Records the steps; at step `at` runs `hook` first (a change to the database between steps).
class HookProgress : public ReportProgress {
  public:
    bool Step(int step, const wxString&) override {
        steps.push_back(step);
        // The hook runs inside the call that announces the step, so its change to the database is
        // in place before that step's statistic reads anything.
        if (step == at && hook) hook();
        return true;
    }
    // Steps count from 0, so -1 matches none and the object just records.
    int at = -1;
    std::function<void()> hook;
    std::vector<int> steps;
};

class ReportRunTest : public qeltest::ReportDbTest {
  protected:
    // 2024-03-05, every indicator of every verdict well inside its limits.
    void BuildDay() {
        LogDbBuilder db(Db());
        const std::vector<std::optional<double>> harmonics(40, 0.1);
        // 144 marks of ten minutes fill the day from 00:00 to 23:50. The hour is i / 6 and the
        // minute (i % 6) * 10, so i = 75 gives 12:30.
        for (int i = 0; i < 144; ++i) {
            const std::string t = SqlTime(2024, 3, 5, i / 6, (i % 6) * 10, 0);
            // The marker and the values of one interval share this number. The statistics pair a
            // value with its marker by Rec_id, so differing numbers would leave the values out.
            const int rec = i + 1;
            db.Marker10M(rec, t);
            db.Values(0, rec, "U0UNBALANCE_10M", t, {0.4});
            db.Values(0, rec, "FLICKER_10M", t, {0.3, 0.3, 0.3});
            for (int p = 1; p <= 3; ++p)
                db.Values(0, rec, "UHARMSUBGROUP_L" + std::to_string(p) + "_10M", t, harmonics);
            db.Values(1, rec, "UTHD_10M", t, {1.5, 1.5, 1.5});
            db.Values(1, rec, "UIHARMSUBGROUP_L1_10M", t, harmonics);
            db.Values(2, rec, "URMSUNDER_10M", t, {1.0, 1.2, 0.8});
            db.Values(2, rec, "URMSOVER_10M", t, {0.5, 0.6, 0.4});
            db.Values(2, rec, "U2UNBALANCE_10M", t, {0.6});
            for (int k = 0; k < 60; ++k) {
                // k / 6 adds whole minutes and (k % 6) * 10 gives the seconds: i = 75 and k = 7
                // make 12:31:10.
                const std::string ts =
                    SqlTime(2024, 3, 5, i / 6, (i % 6) * 10 + k / 6, (k % 6) * 10);
                // The values go round from -0.02 to 0.02. The record numbers run from 1 to 8640
                // without a repeat, well below the event's 100000.
                db.Values(3, i * 60 + k + 1, "DFREQ_10S", ts, {0.01 * ((k % 5) - 2)});
                db.Marker10S(i * 60 + k + 1, ts);
            }
        }
        db.Event(100000, SqlTime(2024, 3, 5, 12, 0, 8), 0, 3000, 2000);
    }
    void Exec(const std::string& sql) {
        sqlite3* db = nullptr;
        // A failed ASSERT leaves just this helper, not the test that called it; the test is still
        // marked as failed.
        ASSERT_EQ(sqlite3_open(Db().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }
};

TEST_F(ReportRunTest, VerdictsOnlyOverDataAndAnEmptyPeriodSaysSo) {
    BuildDay();
    struct Case {
        int day;
        int verdicts;
        const wchar_t* closing;
    };
    // Day 6 has no rows in the database built for day 5. That is no error: the run succeeds
    // without a box, but gives no verdict and closes with a different message.
    const Case cases[] = {
        {5, 9, L"Построение отчета успешно завершено!"},
        {6, 0, L"Построение отчета завершено: в выбранном периоде нет данных измерений!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        Period(2024, 3, c.day);
        ReportRunOutcome o;
        EXPECT_TRUE(RunReportStatistics(m_ctx, nullptr, &o));
        EXPECT_FALSE(o.aborted);
        EXPECT_FALSE(o.markersFailed);
        EXPECT_TRUE(o.failedSteps.empty());
        EXPECT_EQ(o.verdicts, c.verdicts);
        EXPECT_EQ(m_ctx.m_dbErrors, 0);
        EXPECT_TRUE(m_boxes.Calls().empty());
        for (const char* v : kVerdicts) {
            if (c.verdicts) {
                EXPECT_EQ(Text(v), "соответствует") << v;
            } else {
                EXPECT_TRUE(Fresh(v)) << v;
            }
        }
        EXPECT_EQ(ReportClosingMessage(o, 0), c.closing);
        // The writer's failure says so first.
        EXPECT_EQ(ReportClosingMessage(o, 1), wxS("Ошибка построения отчета!"));
    }
}

TEST_F(ReportRunTest, StepsThatStopOnADatabaseErrorKeepTheirRowsAndAreNamed) {
    BuildDay();
    Period(2024, 3, 5);
    HookProgress p;
    p.at = 0;  // after the marker tables, before the first statistic
    // The marker tables have been built by now, so the run is past the point where it could still
    // be refused and each statistic meets the missing table by itself.
    p.hook = [this] { Exec("DROP TABLE QelLog0;"); };
    ReportRunOutcome o;
    EXPECT_TRUE(RunReportStatistics(m_ctx, &p, &o));
    // A failed step does not end the run: all fifteen are still announced, and the later ones get
    // their chance.
    EXPECT_EQ(p.steps.size(), 15u);
    // Only the frequency (log 3) and the event tables (log 7) do without log 0.
    EXPECT_EQ(o.failedSteps, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14}));
    // A step that fails gives no verdict, so of the nine just the frequency's is left.
    EXPECT_EQ(o.verdicts, 1);
    EXPECT_EQ(Text("resultdf"), "соответствует");
    for (const char* v : kVerdicts)
        if (std::string(v) != "resultdf") {
            EXPECT_TRUE(Fresh(v)) << v;
        }
    for (const char* t : {"k95a2", "k100c40", "kan", "kad", "kbn", "kbd", "kcn", "kcd", "kun",
                          "ku3", "kia2", "pst0", "pstn", "plt0", "duf0", "dufn", "k2n", "md0"})
        EXPECT_TRUE(Fresh(t)) << t;
    EXPECT_EQ(Text("dp0"), "0");  // the events were counted
    // Each counted error has shown exactly one box, so no failure is silent and none is reported
    // twice.
    EXPECT_EQ(static_cast<int>(m_boxes.Calls().size()), m_ctx.m_dbErrors);
    const wxString closing = ReportClosingMessage(o, 0);
    EXPECT_TRUE(closing.StartsWith(wxS("Построение отчета завершено с ошибками!"))) << closing;
    for (int s : o.failedSteps) {
        // The prefix is 14 letters, a colon and a space, so the step's own name starts at
        // character 16.
        const wxString name = wxString(kReportStepTexts[s]).Mid(16);  // "Обрабатывается: "
        EXPECT_NE(closing.Find("\n" + name), wxNOT_FOUND) << name;
    }
    EXPECT_EQ(closing.Find(wxS("отклонение частоты")), wxNOT_FOUND);
}

TEST_F(ReportRunTest, FailedMarkerTablesStopTheRunBeforeTheStatistics) {
    BuildDay();
    // A log 3 without the flag column the marker rows need.
    Exec(
        "DROP TABLE QelLog3; CREATE TABLE QelLog3 (Base_id INTEGER PRIMARY KEY, Rec_id INTEGER, "
        "Tag CHAR(256), Date_QEL DATETIME, Val0 NUMERIC);");
    Period(2024, 3, 5);
    HookProgress p;
    ReportRunOutcome o;
    EXPECT_FALSE(RunReportStatistics(m_ctx, &p, &o));
    EXPECT_TRUE(o.markersFailed);
    EXPECT_FALSE(o.aborted);
    // The marker tables come before the first step, so a failure there leaves no step announced
    // and no row changed.
    EXPECT_TRUE(p.steps.empty());
    ASSERT_EQ(m_boxes.Calls().size(), 1u);
    // The box passes on the database's own words, which name the missing column.
    EXPECT_NE(m_boxes.Calls()[0].text.Find("Val1"), wxNOT_FOUND) << m_boxes.Calls()[0].text;
    for (const char* v : kVerdicts) EXPECT_TRUE(Fresh(v)) << v;
    EXPECT_TRUE(Fresh("duf0"));
    EXPECT_EQ(ReportClosingMessage(o, 0), kReportMarkersFailedText);
}

TEST_F(ReportRunTest, AMissingOrEmptyFileIsNotMadeADatabase) {
    struct Case {
        const char* name;
        bool exists;
        const wchar_t* box;
    };
    const Case cases[] = {{"missing.db", false, L"Ошибка: файл БД не найден - "},
                          {"empty.db", true, L"Ошибка: файл БД пуст - "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.file(c.name);
        if (c.exists) qeltest::WriteFile(path, "");
        Period(2024, 3, 5);
        m_ctx.m_dbFile = wxString::FromUTF8(path);
        // The boxes add up over the cases, and the count of two below is for one case.
        m_boxes.Clear();
        ReportRunOutcome o;
        EXPECT_FALSE(RunReportStatistics(m_ctx, nullptr, &o));
        EXPECT_TRUE(o.markersFailed);
        // A statistic on its own refuses the file as well.
        EXPECT_FALSE(CalcPst(m_ctx));
        // One box comes from the whole run and one from the single statistic, both with the same
        // text and the full path.
        ASSERT_EQ(m_boxes.Calls().size(), 2u);
        for (const auto& b : m_boxes.Calls()) {
            EXPECT_EQ(b.text, wxString(c.box) + wxString::FromUTF8(path));
            EXPECT_EQ(b.caption, "Message");
        }
        // SQLite creates a missing file when it opens one for writing, so a mistyped path would
        // otherwise leave a new file behind.
        EXPECT_EQ(qeltest::FileExists(path), c.exists);
        if (c.exists) {
            // SQLite takes a file of zero bytes for a new database and fills it on the first
            // write. Its size must still be zero.
            EXPECT_EQ(qeltest::ReadFile(path), "");
        }
        EXPECT_TRUE(Fresh("pst0"));
    }
}

}  // namespace
