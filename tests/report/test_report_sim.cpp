// End to end: the simulator's report profile read out through the real read-out code, then
// the statistics over two days of it, checked against plain SQL of the test's own.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string>

#include "device/device_link.h"
#include "device/readout_job.h"
#include "report/report_dictionary.h"
#include "report/report_messages.h"
#include "report/report_run.h"
#include "report/report_stats.h"
#include "sim/event_model.h"
#include "support/readout_fixtures.h"
#include "support/sim_record.h"

namespace {

class QuietSink : public ReadoutSink {
  public:
    void Report(int, const wxString&) override {}
    // Answering false keeps the read-out going to its end.
    bool StopRequested() override { return false; }
};

int64_t UtcSeconds(const std::string& t) {
    // strptime sets just the fields it reads, so the rest must start at zero.
    std::tm tm{};
    strptime(t.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    // timegm takes the fields as UTC, where mktime would use the process's time zone.
    return static_cast<int64_t>(timegm(&tm));
}

class ReportOverSimulator : public SimRecordFixture {
  protected:
    // Set before the simulator starts and kept until it has stopped.
    qeltest::ScopedTz m_tz{"UTC"};

    void ConfigureSim(qelsim::Options& o) override {
        o.profile = "report:3";
        // Three days back from the clock below reach 12:00 on 7 March, so 8 and 9 March are the
        // two whole days in the record.
        o.historyMs = int64_t{3} * 86400000;
        o.clock = "2024-03-10 12:00:00";
        // The tests build their own EventModel with the same 7. With another seed here they would
        // compare the report with other events.
        o.seed = 7;
        o.timeScale = 0.0;  // no record is added during the read-out
    }
    void SetUp() override {
        SimRecordFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the connection would be tried with no simulator ready.
        if (HasFatalFailure()) return;
        ASSERT_EQ(0, m_link.Connect(MakeRecord()));
        const std::string bin = m_dir.file("report.bin");
        ReadoutJob job(&m_link, wxString::FromUTF8(bin), &m_sink);
        // The device is read into report.bin first, and the database is then built from that file
        // beside it as report.db.
        ASSERT_EQ(0, job.ReadDeviceData()) << job.m_resultText;
        ASSERT_EQ(0, job.BuildLogDatabase()) << job.m_resultText;
        m_db = m_dir.file("report.db");
    }
    // The report's definitions over the two whole days the simulator recorded.
    static ReportSettings TwoDays() {
        ReportSettings s;
        LoadReportDefs(s);
        s.m_start = wxDateTime(8, wxDateTime::Mar, 2024, 0, 0, 0);
        // Index 1 means two days and has to agree with the end on the next line.
        s.m_periodIndex = 1;
        s.m_end = s.m_start + wxDateSpan::Days(2);
        return s;
    }
    std::vector<std::string> Sql(const std::string& q) { return qeltest::SqlRows(m_db, q); }
    double SqlNumber(const std::string& q) {
        const auto r = Sql(q);
        // MAX over no rows gives one row holding NULL, which counts as 0 here, the same as an
        // empty result.
        if (r.empty() || r[0] == "NULL") return 0.0;
        // SQLite prints a point whatever the test's locale; from_chars ignores it.
        double v = 0.0;
        std::from_chars(r[0].data(), r[0].data() + r[0].size(), v);
        return v;
    }

    qeltest::TempDir m_dir;
    QuietSink m_sink;
    DeviceLink m_link;
    std::string m_db;
};

TEST_F(ReportOverSimulator, TwoDaysOfStatisticsMatchPlainSql) {
    // Two whole days inside the read-out.
    const std::string first = Sql("SELECT MIN(Date_QEL) FROM QelLog0 WHERE Tag='MARKER_10M';")[0];
    const std::string last = Sql("SELECT MAX(Date_QEL) FROM QelLog0 WHERE Tag='MARKER_10M';")[0];
    ASSERT_LT(UtcSeconds(first), UtcSeconds("2024-03-08 00:00:00"));
    ASSERT_GE(UtcSeconds(last), UtcSeconds("2024-03-09 23:50:00"));
    ReportSettings s = TwoDays();

    RecordingReportMessages boxes;
    auto texts = ComputeReportTexts(m_db, s);
    // The streamed part is worked out only when the check fails, so element 0 is not read from an
    // empty list.
    EXPECT_TRUE(boxes.Calls().empty()) << boxes.Calls()[0].text;
    ASSERT_EQ(texts.size(), 1103u);
    for (const auto& t : texts) {
        const wxString& tag = t.first;
        const bool family = tag.StartsWith("duf") || tag.StartsWith("df") || tag.StartsWith("k2") ||
                            tag.StartsWith("k0");
        const bool verdict = tag == "resultdup" || tag == "resultdum" || tag == "resultdf" ||
                             tag == "resultk2" || tag == "resultk0";
        if (family || verdict) {
            EXPECT_EQ(t.second.Find(wxS("нет данных")), wxNOT_FOUND) << tag;
        }
    }

    // The same run on a context of our own, for the numbers.
    ReportContext c;
    // The path must be in the settings before the dictionary is built, because the build carries
    // it into the context the run works on.
    s.m_dbFile = m_db;
    BuildReportDictionary(c, s);
    ASSERT_TRUE(RunReportStatistics(c, nullptr));
    EXPECT_TRUE(boxes.Calls().empty());
    // The start belongs to the period and the end does not, so a row stamped 00:00:00 on 10 March
    // is left out.
    const std::string window =
        " AND t1.Date_QEL >= '2024-03-08 00:00:00' AND t1.Date_QEL < '2024-03-10 00:00:00'";
    // Joins each value to the ten-minute marker with the same Rec_id and keeps it when the
    // marker's Val1 is 0. The run writes Val1, so these queries mean something only after
    // RunReportStatistics.
    auto unflagged = [&](int log, const char* tag) {
        return std::string(" FROM QelLog") + std::to_string(log) +
               " t1 JOIN QelLog0 t2 ON t1.Rec_id = t2.Rec_id AND t2.Tag = 'MARKER_10M' AND "
               "t2.Val1 = 0 WHERE t1.Tag = '" +
               tag + "'" + window;
    };
    const double n = SqlNumber("SELECT COUNT(*)" + unflagged(2, "URMSUNDER_10M"));
    EXPECT_GT(n, 200);
    // Two days hold at most 288 ten-minute rows, so a higher count would mean that the join had
    // repeated some.
    EXPECT_LT(n, 289);  // some intervals are flagged
    const char* phases[3] = {"Val0", "Val1", "Val2"};
    for (int p = 0; p < 3; ++p) {
        const double under = SqlNumber(std::string("SELECT MAX(t1.") + phases[p] + ")" +
                                       unflagged(2, "URMSUNDER_10M"));
        const double over = SqlNumber(std::string("SELECT MAX(t1.") + phases[p] + ")" +
                                      unflagged(2, "URMSOVER_10M"));
        // A phase has five rows: the largest under-deviation is at 5 * p, the share at 5 * p + 2
        // and the largest over-deviation at 5 * p + 3. For p = 1 these are duf5, duf7 and duf8.
        EXPECT_DOUBLE_EQ(c.m_tags["duf" + std::to_string(5 * p)]->m_value, std::max(under, 0.0));
        EXPECT_DOUBLE_EQ(c.m_tags["duf" + std::to_string(5 * p + 3)]->m_value, std::max(over, 0.0));
        // N is the denominator of the shares.
        const double beyond =
            SqlNumber(std::string("SELECT COUNT(*)") + unflagged(2, "URMSUNDER_10M") + " AND t1." +
                      phases[p] + " > 10") +
            SqlNumber(std::string("SELECT COUNT(*)") + unflagged(2, "URMSOVER_10M") + " AND t1." +
                      phases[p] + " > 10");
        // Under and over counts are added and both divided by the one n: 7 rows beyond 10 out of
        // 280 give 2.5 percent.
        EXPECT_DOUBLE_EQ(c.m_tags["duf" + std::to_string(5 * p + 2)]->m_value, 100.0 * beyond / n);
    }
    for (auto k : {std::make_pair(2, "U2UNBALANCE_10M"), std::make_pair(0, "U0UNBALANCE_10M")}) {
        const double count = SqlNumber("SELECT COUNT(*)" + unflagged(k.first, k.second));
        // With a count of 1 the rank below would be 0 and the offset -1.
        ASSERT_GT(count, 1);
        // The rank is cut, not rounded. 250 rows give 237.5 and so rank 237, which is offset 236
        // in the sorted values.
        const long p95 = static_cast<long>(0.95 * count);
        const double v95 = SqlNumber("SELECT t1.Val0" + unflagged(k.first, k.second) +
                                     " ORDER BY t1.Val0 LIMIT 1 OFFSET " + std::to_string(p95 - 1));
        const std::string prefix = k.first == 2 ? "k2" : "k0";
        EXPECT_DOUBLE_EQ(c.m_tags[prefix + "0"]->m_value, v95) << prefix;
        EXPECT_DOUBLE_EQ(c.m_tags[prefix + "3"]->m_value,
                         SqlNumber("SELECT MAX(t1.Val0)" + unflagged(k.first, k.second)));
    }

    // Flags: Val1 = Val0 exactly on the listed rows, 0 elsewhere.
    for (auto m : {std::make_pair(0, "QelMarker10M"), std::make_pair(3, "QelMarker10S")}) {
        const std::string log = "QelLog" + std::to_string(m.first);
        const std::string tag = m.first == 0 ? "MARKER_10M" : "MARKER_10S";
        // IS NOT also counts a NULL flag as a difference, where <> would give NULL and pass over
        // the row. The expected count of differences is 0.
        EXPECT_EQ(Sql("SELECT COUNT(*) FROM " + log + " WHERE Tag='" + tag +
                      "' AND Val1 IS NOT (CASE WHEN Date_QEL IN (SELECT Date_QEL FROM " + m.second +
                      ") THEN Val0 ELSE 0 END);"),
                  (std::vector<std::string>{"0"}))
            << log;
    }
    // Every flagged interval lies within ten minutes of one of the simulator's events.
    const auto flagged =
        Sql("SELECT Date_QEL FROM QelLog0 WHERE Tag='MARKER_10M' AND Val1 <> 0 ORDER BY Date_QEL;");
    EXPECT_FALSE(flagged.empty());
    qelsim::EventModel events(7, simOptions().eventsPerDay);
    for (const std::string& f : flagged) {
        const int64_t m = UtcSeconds(f) * 1000;
        // A mark stands for the ten minutes before it, and 20 seconds are added on both sides: for
        // 12:10:00 the search runs from 11:59:40 to 12:10:20.
        const auto near = events.Overlapping(m - 620000, m + 20000);
        EXPECT_FALSE(near.empty()) << f;
    }
}

// The test's own classes of the event tables.
int DurationColumn(int64_t ms) {
    // A class leaves out its lower edge and takes in its upper one: 200 ms is column 0 and 201 ms
    // column 1. Up to 10 ms and above 60000 ms there is no column and the result is -1.
    const int64_t edges[7] = {10, 200, 500, 1000, 5000, 20000, 60000};
    for (int k = 0; k < 6; ++k)
        if (ms > edges[k] && ms <= edges[k + 1]) return k;
    return -1;
}

TEST_F(ReportOverSimulator, ARussianDesktopGivesTheSameTexts) {
    ReportSettings s = TwoDays();
    RecordingReportMessages boxes;
    std::vector<decltype(ComputeReportTexts(m_db, s))> runs;
    for (const char* locale : {"C", "ru_RU.UTF-8"}) {
        qeltest::ScopedLocale l(LC_ALL, locale);
        // Without this stop a missing locale would leave the C locale in place, and the two runs
        // would agree for the wrong reason.
        ASSERT_TRUE(l.ok()) << locale;
        runs.push_back(ComputeReportTexts(m_db, s));
        ASSERT_EQ(runs.back().size(), 1103u) << locale;
    }
    EXPECT_TRUE(boxes.Calls().empty());
    int fractions = 0;
    for (const auto& t : runs[0]) fractions += t.second.Find('.') != wxNOT_FOUND;
    // The comparison below says something about decimal signs only if many texts hold one, so at
    // least 101 texts with a point are required.
    EXPECT_GT(fractions, 100);
    EXPECT_TRUE(runs[0] == runs[1]);
}

TEST_F(ReportOverSimulator, EveryStepFilledAndEventsAsTheSimulatorMadeThem) {
    ReportSettings s = TwoDays();
    s.m_dbFile = m_db;
    RecordingReportMessages boxes;
    ReportContext c;
    BuildReportDictionary(c, s);
    ASSERT_TRUE(RunReportStatistics(c, nullptr));
    EXPECT_TRUE(boxes.Calls().empty());
    // Rows 147-1067 (steps 4-13) and the two days of step 14 are all filled.
    auto filled = [&c](int i) {
        // A number sets the kind, while a text result may leave it at 0, so either change counts
        // as filled.
        return c.m_rows[i].m_kind != 0 || c.m_rows[i].m_text != wxS(" #нет данных# ");
    };
    for (int i = 147; i <= 1067; ++i) EXPECT_TRUE(filled(i)) << c.m_rows[i].m_tag;
    // A day takes five rows, so two days end before row 1078. The rows up to 1102 belong to the
    // other days of a week.
    for (int i = 1068; i < 1078; ++i) EXPECT_TRUE(filled(i)) << c.m_rows[i].m_tag;
    for (const char* v : {"resultku", "resultkun", "resultpst", "resultplt"})
        EXPECT_NE(c.m_tags[v]->m_text, wxS(" #нет данных# ")) << v;

    // The event tables hold the simulator's own events that end in the period.
    int dips[30] = {}, swells[24] = {}, ints[7] = {};
    qelsim::EventModel model(7, simOptions().eventsPerDay);
    const int64_t from = UtcSeconds("2024-03-08 00:00:00"), to = UtcSeconds("2024-03-10 00:00:00");
    int events = 0;
    for (const qelsim::SimEvent& e :
         model.Overlapping((from - 86400) * 1000, (to + 86400) * 1000)) {
        const int64_t end = e.EndSecond();
        // The model is asked for a day more on both sides because it picks events by overlap. The
        // report goes by the second an event ends, so one that began before the period still
        // counts.
        if (end < from || end >= to) continue;
        ++events;
        if (e.kind == 0) {
            // The magnitude of a dip is its depth in hundredths of a percent, and r is the voltage
            // that remains: 2000 gives 80.
            const double r = 100.0 - e.magnitude / 100.0;
            // Values of 90 and more fail the first test but pass r >= 70, so the inner condition
            // has to send them to -1.
            const int row = r >= 85 && r < 90 ? 0
                            : r >= 70         ? (r < 85 ? 1 : -1)
                            : r >= 40         ? 2
                            : r >= 10         ? 3
                            : r >= 0          ? 4
                                              : -1;
            const int col = DurationColumn(e.durMs);
            // Row 1 and column 3 make index 9, which is the tag dp9. An event without a row or a
            // column is left out of the table.
            if (row >= 0 && col >= 0) ++dips[col + 6 * row];
        } else if (e.kind == 1) {
            // Swells use tenths of a percent of the full voltage: 1250 gives 125 and row 1. Here
            // the upper edge belongs to the row, so exactly 120 is still row 0.
            const double u = e.magnitude / 10.0;
            const int row = u > 110 && u <= 120   ? 0
                            : u > 120 && u <= 140 ? 1
                            : u > 140 && u <= 160 ? 2
                            : u > 160 && u <= 180 ? 3
                                                  : -1;
            const int col = DurationColumn(e.durMs);
            if (row >= 0 && col >= 0) ++swells[col + 6 * row];
        } else {
            const int64_t edges[6] = {500, 1000, 5000, 20000, 60000, 180000};
            // The column stays 6 when a duration is above the last edge. Interruptions have no
            // lower limit, so even the shortest falls into column 0.
            int col = 6;
            for (int k = 0; k < 6; ++k)
                if (e.durMs <= edges[k]) {
                    col = k;
                    break;
                }
            ++ints[col];
        }
    }
    // Without enough events the comparisons below would mostly be zero against zero.
    EXPECT_GE(events, 6);
    auto count = [&c](const std::string& tag) { return static_cast<int>(c.m_tags[tag]->m_value); };
    for (int i = 0; i < 30; ++i) EXPECT_EQ(count("dp" + std::to_string(i)), dips[i]) << i;
    for (int i = 0; i < 24; ++i) EXPECT_EQ(count("sw" + std::to_string(i)), swells[i]) << i;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(count("int" + std::to_string(i)), ints[i]) << i;

    // A few harmonic 95 % values and the Pst maxima against plain SQL.
    const std::string window =
        " AND t1.Date_QEL >= '2024-03-08 00:00:00' AND t1.Date_QEL < '2024-03-10 00:00:00'";
    auto unflagged = [&](const std::string& tag) {
        return " FROM QelLog0 t1 JOIN QelLog0 t2 ON t1.Rec_id = t2.Rec_id AND t2.Tag = "
               "'MARKER_10M' AND t2.Val1 = 0 WHERE t1.Tag = '" +
               tag + "'" + window;
    };
    for (int p = 0; p < 3; ++p) {
        const std::string tag = "UHARMSUBGROUP_L" + std::to_string(p + 1) + "_10M";
        const double n = SqlNumber("SELECT COUNT(*)" + unflagged(tag));
        ASSERT_GT(n, 1);
        for (int h : {3, 5, 7}) {
            // Columns count from 0 and harmonic orders from 1, so order 3 is in Val2.
            const std::string col = "t1.Val" + std::to_string(h - 1);
            const double v95 =
                SqlNumber("SELECT " + col + unflagged(tag) + " ORDER BY " + col +
                          " LIMIT 1 OFFSET " + std::to_string(static_cast<long>(0.95 * n) - 1));
            // The letter stands for the phase: p = 1 and h = 5 make k95b5.
            const std::string k = std::string("k95") + "abc"[p] + std::to_string(h);
            EXPECT_DOUBLE_EQ(c.m_tags[k]->m_value, v95) << k;
        }
        EXPECT_DOUBLE_EQ(
            c.m_tags["pst" + std::to_string(p)]->m_value,
            SqlNumber("SELECT MAX(t1.Val" + std::to_string(p) + ")" + unflagged("FLICKER_10M")));
    }
    // Each day's N: with no flagged share the day's rows still name its bounds.
    EXPECT_EQ(c.m_tags["md0"]->m_text, "08-03-2024 00:00:00");
    // The second day's rows start at md5, and the one after it is that day's end. It is midnight
    // of the day after, because the end is not part of the day.
    EXPECT_EQ(c.m_tags["md6"]->m_text, "10-03-2024 00:00:00");
    for (int d = 0; d < 2; ++d) {
        const std::string a = d == 0 ? "2024-03-08" : "2024-03-09";
        const std::string b = d == 0 ? "2024-03-09" : "2024-03-10";
        const double n = SqlNumber(
            "SELECT COUNT(*) FROM QelLog0 WHERE Tag='MARKER_10M' AND "
            "Date_QEL >= '" +
            a + " 00:00:00' AND Date_QEL < '" + b + " 00:00:00'");
        // 24 hours of six marks. This count takes in the flagged rows as well, unlike n above.
        EXPECT_EQ(n, 144);
        const double flaggedA = SqlNumber(
            "SELECT COUNT(*) FROM QelLog0 WHERE Tag='MARKER_10M' AND (Val0 & 15) <> 0 AND "
            "Date_QEL IN (SELECT Date_QEL FROM QelMarker10M) AND Date_QEL >= '" +
            a + " 00:00:00' AND Date_QEL < '" + b + " 00:00:00'");
        // The numerator needs one of the four lowest bits in Val0 and a mark listed in
        // QelMarker10M. 36 such rows of 144 would give 25 percent, in md2 for the first day and
        // md7 for the second.
        EXPECT_DOUBLE_EQ(c.m_tags["md" + std::to_string(5 * d + 2)]->m_value, 100.0 * flaggedA / n);
    }
}

}  // namespace
