// The shared helpers and the statistics of voltage deviation, frequency and unbalance over
// fixture log databases, and the headless run.
#include "report_db_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "device/int_pow.h"
#include "report/report_run.h"
#include "report/report_stats.h"

namespace {

using qeltest::LogDbBuilder;
using qeltest::SqlTime;

// The window leaves out 5 % of the n values. Values beyond the limits use up that allowance first,
// and the rest is split evenly between both ends: with n = 1000 and 20 above, 30 of the 50 remain,
// so lo = 15 and hi = 1000 - 20 - 15 = 965.
TEST(ReportHelpers, Window95Bounds) {
    struct Case {
        int n, below, above, lo, hi;
    };
    // Outliers beyond the allowance share it in proportion: 30 below and 70 above split the 50
    // into 15 and 35, giving 15 and 965. With all of them on one side the other end stays at the
    // extreme, so 80 above gives 1 and 950. For n = 10 the allowance is 0.5 and the bounds
    // truncate to 0 and 9, so whoever uses lo as a position from 1 must cope with 0.
    const Case cases[] = {
        {1000, 0, 0, 25, 975},   {1000, 0, 20, 15, 965},   {1000, 30, 70, 15, 965},
        {1000, 0, 80, 1, 950},   {1000, 80, 0, 50, 1000},  {8640, 0, 0, 216, 8424},
        {8640, 0, 500, 1, 8208}, {8640, 0, 300, 66, 8274}, {1000, 20, 0, 35, 985},
        {1000, 10, 20, 20, 970}, {10, 0, 0, 0, 9}};
    for (const Case& c : cases) {
        // No case expects -7, so a bound that is left unwritten shows up as a mismatch.
        int lo = -7, hi = -7;
        Window95Bounds(c.n, c.below, c.above, lo, hi);
        EXPECT_EQ(lo, c.lo) << c.n << " " << c.below << " " << c.above;
        EXPECT_EQ(hi, c.hi) << c.n << " " << c.below << " " << c.above;
    }
}

TEST(ReportHelpers, ClassesAndPowers) {
    // The range is open below and closed above: 10.0 has no class but 10.01 is class 0, and 100.0
    // is still class 4 but 100.01 has none. -1 stands for no class.
    const std::pair<double, int> dips[] = {{15.0, 0},    {10.0, -1}, {10.01, 0}, {30.0, 1},
                                           {60.0, 2},    {90.0, 3},  {95.0, 4},  {100.0, 4},
                                           {100.01, -1}, {8.0, -1}};
    for (auto d : dips) EXPECT_EQ(DipResidualClass(d.first), d.second) << d.first;
    // The same rule holds for swells: 1.1 is still outside and 1.8 is the last value inside. 1.2
    // and 1.25 lie on the two sides of the border between classes 0 and 1.
    const std::pair<double, int> swells[] = {{1.1, -1}, {1.2, 0}, {1.25, 1}, {1.4, 1},
                                             {1.55, 2}, {1.8, 3}, {1.81, -1}};
    for (auto s : swells) EXPECT_EQ(SwellClass(s.first), s.second) << s.first;
    // Durations in milliseconds, where each class includes its upper bound: 500 is class 0 and 501
    // is class 1. Zero and negative durations fall into class 0, and nothing is too long for class
    // 6. The last entry is 2621440000, more than a signed 32-bit integer holds, so the argument
    // has to stay 64 bits wide.
    const std::pair<int64_t, int> ints[] = {{-5, 0},
                                            {0, 0},
                                            {500, 0},
                                            {501, 1},
                                            {1000, 1},
                                            {5000, 2},
                                            {20000, 3},
                                            {60000, 4},
                                            {180000, 5},
                                            {180001, 6},
                                            {int64_t{40000} * 65536, 6}};
    for (auto i : ints) EXPECT_EQ(InterruptionClass(i.first), i.second) << i.first;
    // Exact comparison works here because all these results are exact binary fractions. A negative
    // exponent gives the reciprocal, and exponent 0 gives 1 even for base 0.
    EXPECT_EQ(IntPow(2.0, -3), 0.125);
    EXPECT_EQ(IntPow(7.5, 0), 1.0);
    EXPECT_EQ(IntPow(0.0, 0), 1.0);
    EXPECT_EQ(IntPow(1.5, 3), 3.375);
    EXPECT_EQ(IntPow(-2.0, 5), -32.0);
    // The correction is a signed percentage of the limit: 10.0 with 5 becomes 10.5, and with -10
    // it becomes 9.0.
    EXPECT_EQ(CorrectedLimit(10.0, 5), 10.5);
    EXPECT_EQ(CorrectedLimit(10.0, -10), 9.0);
}

// Ten-minute intervals: the marker row (log 0) and the δU rows (log 2) of one record.
struct Interval {
    std::string date;
    double under[3];
    double over[3];
    // A nonzero marker alone does not take the interval out; an event must also fall into it.
    int marker = 0;
};

// Build writes the log database and Run computes from it, with m_ctx and m_settings as the shared
// state. Settings therefore have to be changed before Run, and Build has to finish first, so that
// its builder is gone when the calculation reads the file.
class VoltageDeviation : public qeltest::ReportDbTest {
  protected:
    // 144 intervals of 2024-03-06 with the given values, then the changes.
    void Build(const std::function<void(std::vector<Interval>&)>& change,
               const std::vector<std::pair<std::string, int64_t>>& events = {}) {
        std::vector<Interval> v;
        for (int i = 0; i < 144; ++i)
            v.push_back({SqlTime(2024, 3, 6, i / 6, (i % 6) * 10, 0), {5, 4, 3}, {2, 1, 0.5}});
        // The change sees the finished default day, so it can overwrite single intervals or append
        // rows outside the period.
        change(v);
        LogDbBuilder db(Db());
        int rec = 1;
        for (const Interval& x : v) {
            db.Marker10M(rec, x.date, x.marker);
            db.Values(2, rec, "URMSUNDER_10M", x.date, {x.under[0], x.under[1], x.under[2]});
            db.Values(2, rec, "URMSOVER_10M", x.date, {x.over[0], x.over[1], x.over[2]});
            ++rec;
        }
        // Events continue the record numbers of the intervals, so no number is used twice.
        for (const auto& e : events) db.Event(rec++, e.first, 0, e.second, 3000);
    }
    // The marker tables depend on the period and the calculation depends on the marker tables, so
    // the three calls must keep this order.
    bool Run(int& under, int& over) {
        Period(2024, 3, 6);
        BuildMarkerTables(m_ctx);
        return CalcVoltageDeviation(m_ctx, under, over);
    }
};

TEST_F(VoltageDeviation, AllInRange) {
    Build([](std::vector<Interval>&) {});
    // Starting at 9 proves that the calculation writes both counts, even when they are zero.
    int u = 9, o = 9;
    EXPECT_TRUE(Run(u, o));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(o, 0);
    // Each phase takes five tags: the largest under-deviation, its limit, the share beyond the
    // limits, the largest over-deviation and its limit. Phase A starts at duf0, phase B at duf5
    // and phase C at duf10.
    const std::pair<const char*, const char*> want[] = {
        {"duf0", "5.0"},  {"duf1", "10.0"},  {"duf2", "0.0"}, {"duf3", "2.0"},
        {"duf4", "10.0"}, {"duf5", "4.0"},   {"duf8", "1.0"}, {"duf10", "3.0"},
        {"duf13", "0.5"}, {"duf14", "10.0"}, {"dufn", "0.1"}};
    for (auto w : want) EXPECT_EQ(Text(w.first), w.second) << w.first;
    // Without the split by load, the maximum-load and minimum-load tags stay untouched.
    EXPECT_TRUE(Fresh("duma0"));
    EXPECT_TRUE(Fresh("dumi0"));
    EXPECT_TRUE(m_boxes.Calls().empty());
}

TEST_F(VoltageDeviation, CasesOfTheWholePeriod) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Interval>&)> change;
        std::vector<std::pair<std::string, int64_t>> events;
        bool result;
        int under, over;
        std::vector<std::pair<const char*, double>> values;
    };
    // The limit itself is allowed: 10.0 gives no violation, while 10.01 gives one and a share of
    // 100 / 144. The two cases with an event at 01:35 differ in the device marker alone, which
    // shows that an interval is left out when it has both the marker and an event.
    const Case cases[] = {
        {"on the limit",
         [](auto& v) { v[3].under[0] = 10.0; },
         {},
         true,
         0,
         0,
         {{"duf0", 10.0}, {"duf2", 0.0}}},
        {"one beyond",
         [](auto& v) { v[3].under[0] = 10.01; },
         {},
         false,
         1,
         0,
         {{"duf0", 10.01}, {"duf2", 100.0 / 144}}},
        {"over in phase C",
         [](auto& v) {
             // Two intervals of phase C go beyond the limit, so its own share is 200 / 144 while
             // phase A keeps 0.
             v[7].over[2] = 11;
             v[8].over[2] = 12;
         },
         {},
         false,
         0,
         2,
         {{"duf13", 12.0}, {"duf12", 200.0 / 144}, {"duf2", 0.0}}},
        {"a flagged interval",
         [](auto& v) {
             v[10].under[0] = 20;  // 01:40:00, flagged by an event in the interval before it
             v[10].marker = 1;
         },
         {{"2024-03-06 01:35:00", 1000}},
         true,
         0,
         0,
         {{"duf0", 5.0}, {"duf2", 0.0}}},
        {"a listed interval without a device marker stays",
         [](auto& v) { v[10].under[0] = 20; },
         {{"2024-03-06 01:35:00", 1000}},
         false,
         1,
         0,
         {{"duf0", 20.0}}},
        {"row at the start in, at the end out",
         [](auto& v) {
             // The period is half open. Index 0 is stamped with the start and counts, so 9.5
             // becomes the largest value of phase B; the appended row is stamped with the end, and
             // its 50s must not appear anywhere.
             v[0].under[1] = 9.5;
             v.push_back({"2024-03-07 00:00:00", {50, 50, 50}, {50, 50, 50}});
         },
         {},
         true,
         0,
         0,
         {{"duf5", 9.5}, {"duf0", 5.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.change, c.events);
        int u = 9, o = 9;
        EXPECT_EQ(Run(u, o), c.result);
        EXPECT_EQ(u, c.under);
        EXPECT_EQ(o, c.over);
        // Value gives the unrounded number, so shares such as 100 / 144 can be compared without
        // the one-decimal rounding of the text.
        for (auto v : c.values) EXPECT_DOUBLE_EQ(Value(v.first), v.second) << v.first;
    }
}

TEST_F(VoltageDeviation, CorrectionWidensTheLimit) {
    // 10.5 lies between the plain limit 10.0 and the corrected 11.0, so the run passes only if the
    // correction is applied. Correction 0 affects the under-deviation; the over-deviation limit
    // stays 10.0.
    Build([](auto& v) { v[0].under[0] = 10.5; });
    m_settings.m_useCorrections = true;
    m_settings.m_corrections[0] = "10";
    int u, o;
    EXPECT_TRUE(Run(u, o));
    EXPECT_EQ(Text("duf1"), "11.0");
    EXPECT_EQ(Text("duf4"), "10.0");
}

TEST_F(VoltageDeviation, MaximumAndMinimumLoad) {
    Build([](auto& v) {
        v[48].under[0] = 7;   // 08:00:00: maximum load
        v[72].under[0] = 8;   // 12:00:00: minimum load
        v[60].over[0] = 9.5;  // 10:00:00: beyond the maximum-load norm 9
    });
    m_settings.m_useMinMaxLoad = true;
    // Equal start and end make a window empty. All four are emptied first and then the first one
    // is opened from 08:00 to 12:00.
    for (int i = 0; i < 4; ++i)
        m_settings.m_maxLoadStart[i] = m_settings.m_maxLoadEnd[i] =
            wxDateTime(1, wxDateTime::Jan, 2000, 0, 0, 0);
    m_settings.m_maxLoadStart[0].SetHour(8);
    m_settings.m_maxLoadEnd[0].SetHour(12);
    // 9.5 is above this norm but below the 10.0 used elsewhere, so the violation proves that the
    // norm is read from the settings.
    m_settings.m_norms[7] = "9";
    int u = 9, o = 9;
    EXPECT_FALSE(Run(u, o));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(o, 1);
    EXPECT_DOUBLE_EQ(Value("duma0"), 7.0);
    EXPECT_DOUBLE_EQ(Value("duma3"), 9.5);
    EXPECT_DOUBLE_EQ(Value("duma4"), 9.0);
    // The window holds the 24 stamps from 08:00 to 11:50. 12:00 already belongs to the minimum
    // load, which is why its 8.0 appears in dumi0.
    EXPECT_DOUBLE_EQ(Value("duma2"), 100.0 / 24);
    EXPECT_DOUBLE_EQ(Value("dumi0"), 8.0);
    EXPECT_DOUBLE_EQ(Value("dumi3"), 2.0);
    // With the split the whole-period tags stay untouched, but the uncertainty dufn is still
    // written.
    EXPECT_TRUE(Fresh("duf0"));
    EXPECT_EQ(Text("dufn"), "0.1");
}

TEST_F(VoltageDeviation, NoRowsAndNoTable) {
    { LogDbBuilder db(Db()); }
    int u = 9, o = 9;
    // An existing but empty table counts as no data: the result is false, yet no message appears
    // and no tag is written.
    EXPECT_FALSE(Run(u, o));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(o, 0);
    EXPECT_TRUE(Fresh("duf0"));
    EXPECT_TRUE(Fresh("dufn"));
    EXPECT_TRUE(m_boxes.Calls().empty());
    // The run tells no data from a failure by leaving the verdict empty, although the calculation
    // itself returned false.
    RunReportStatistics(m_ctx, nullptr);
    EXPECT_TRUE(Fresh("resultdup"));
    EXPECT_TRUE(Fresh("resultdum"));

    { LogDbBuilder db(Db(), {0, 3, 7}); }
    // The builder now creates logs 0, 3 and 7 without log 2. Unlike missing rows, a missing table
    // is reported to the user, in one message that names it.
    m_boxes.Clear();
    Period(2024, 3, 6);
    u = o = 9;
    EXPECT_FALSE(CalcVoltageDeviation(m_ctx, u, o));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(o, 0);
    ASSERT_EQ(m_boxes.Calls().size(), 1u);
    EXPECT_EQ(m_boxes.Calls()[0].caption, "Message");
    EXPECT_NE(m_boxes.Calls()[0].text.Find("QelLog2"), wxNOT_FOUND);
    m_boxes.Clear();
    RunReportStatistics(m_ctx, nullptr);
    EXPECT_TRUE(Fresh("resultdup"));
    EXPECT_TRUE(Fresh("resultdum"));
}

// 10-second values of the frequency deviation (log 3), each with its marker row.
class Frequency : public qeltest::ReportDbTest {
  protected:
    // Index -1 flags nothing. A flagged index must be at least 1, because the event is placed five
    // seconds before the stamp and would otherwise fall before midnight.
    void Build(const std::vector<double>& values, int flaggedIndex = -1) {
        LogDbBuilder db(Db());
        for (size_t i = 0; i < values.size(); ++i) {
            const int s = static_cast<int>(i) * 10;
            const std::string t = SqlTime(2024, 3, 6, s / 3600, (s / 60) % 60, s % 60);
            const int rec = static_cast<int>(i) + 1;
            db.Marker10S(rec, t, static_cast<int>(i) == flaggedIndex ? 1 : 0);
            db.Values(3, rec, "DFREQ_10S", t, {values[i]});
            if (static_cast<int>(i) == flaggedIndex) {
                // An event that ends 5 s before the stamp flags it.
                const int e = s - 5;
                // Record 100000 stays clear of the value rows, which number at most 8640 for a
                // full day.
                db.Event(100000, SqlTime(2024, 3, 6, e / 3600, (e / 60) % 60, e % 60), 0, 1000,
                         2000);
            }
        }
    }
    bool Run() {
        Period(2024, 3, 6);
        BuildMarkerTables(m_ctx);
        return CalcFrequencyDeviation(m_ctx);
    }
};

// 8640 distinct values in (-0.1, 0.1), ascending, with k of them replaced by x; all exact in
// the five decimals the read-out stores.
std::vector<double> Day(int k = 0, double x = 0) {
    std::vector<double> v(8640);
    // The values run from -0.08639 to 0.08639 in steps of 0.00002. As no two are equal, a value
    // identifies its position in the sorted order.
    for (int i = 0; i < 8640; ++i) v[i] = (-8639 + 2 * i) * 1e-5;
    // Replacements fill the end backwards and also stay distinct: 500 from 0.25 upwards reach
    // 0.25499, beyond 0.2 but within 0.4.
    for (int i = 0; i < k; ++i) v[8639 - i] = x + 1e-5 * i;
    return v;
}

// A value as the database gives it back.
double Stored(double x) {
    // The same rounding to five decimals and parsing back yields the double that the calculation
    // reads, which can differ in the last bit from the computed one.
    char b[64];
    std::snprintf(b, sizeof b, "%.5f", x);
    return std::strtod(b, nullptr);
}

TEST_F(Frequency, CasesOfADay) {
    struct Case {
        const char* name;
        std::vector<double> values;
        bool result;
        int lo, hi;  // positions (from 1) in the ascending values
        double share95, share100;
    };
    std::vector<double> low = Day();
    low[100] = -0.41;
    std::vector<double> edge = Day();
    edge[8639] = 0.2;
    // The 5 % of 8640 values are 432. 500 above 0.2 Hz exceed that and fail, while 300 leave 132
    // to split, giving positions 66 and 8640 - 300 - 66 = 8274. A single value beyond 0.4 Hz fails
    // the day at once, and exactly 0.2 Hz is still inside.
    const Case cases[] = {
        {"all within", Day(), true, 216, 8424, 0, 0},
        {"500 above", Day(500, 0.25), false, 1, 8208, 100.0 * 500 / 8640, 0},
        {"300 above", Day(300, 0.25), true, 66, 8274, 100.0 * 300 / 8640, 0},
        {"one at -0.41 Hz", low, false, 0, 0, 100.0 / 8640, 100.0 / 8640},
        {"exactly 0.2 Hz", edge, true, 216, 8424, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.values);
        EXPECT_EQ(Run(), c.result);
        std::vector<double> sorted;
        for (double x : c.values) sorted.push_back(Stored(x));
        std::sort(sorted.begin(), sorted.end());
        // Position 0 marks a case that does not check the window.
        if (c.lo) {
            EXPECT_DOUBLE_EQ(Value("df0"), sorted[c.lo - 1]);
            EXPECT_DOUBLE_EQ(Value("df3"), sorted[c.hi - 1]);
        }
        EXPECT_DOUBLE_EQ(Value("df5"), sorted.front());
        EXPECT_DOUBLE_EQ(Value("df8"), sorted.back());
        EXPECT_DOUBLE_EQ(Value("df2"), c.share95);
        EXPECT_DOUBLE_EQ(Value("df7"), c.share100);
        EXPECT_EQ(Text("df1"), "-0.20");
        EXPECT_EQ(Text("df4"), "0.20");
        EXPECT_EQ(Text("df6"), "-0.40");
        EXPECT_EQ(Text("df9"), "0.40");
        EXPECT_EQ(Text("dfn"), "0.01");
    }
    EXPECT_TRUE(m_boxes.Calls().empty());
}

TEST_F(Frequency, FewValuesFlaggedAndNone) {
    Build({0.05, -0.03, 0.01, 0.3, 0.02}, 3);  // the 0.3 Hz value is flagged
    EXPECT_TRUE(Run());
    // Four values: window positions 0 and 3; position 0 takes the smallest.
    EXPECT_DOUBLE_EQ(Value("df0"), -0.03);
    EXPECT_DOUBLE_EQ(Value("df3"), 0.02);
    EXPECT_DOUBLE_EQ(Value("df8"), 0.05);
    EXPECT_EQ(Text("df2"), "0.0");

    // With one value the window collapses, and both bounds must still return that value instead of
    // reading outside the list.
    Build({0.5});
    EXPECT_FALSE(Run());
    EXPECT_DOUBLE_EQ(Value("df0"), 0.5);
    EXPECT_DOUBLE_EQ(Value("df3"), 0.5);

    Build({});
    EXPECT_FALSE(Run());
    EXPECT_TRUE(Fresh("df0"));
    EXPECT_TRUE(Fresh("dfn"));
}

class Unbalance : public qeltest::ReportDbTest {
  protected:
    // 144 intervals (or values.size()) of K2 (log 2) and K0 (log 0).
    void Build(const std::vector<double>& k2, const std::vector<double>& k0) {
        LogDbBuilder db(Db());
        // The series may differ in length; a record gets a row for each series that still has a
        // value and has its marker in either case.
        for (size_t i = 0; i < std::max(k2.size(), k0.size()); ++i) {
            const int m = static_cast<int>(i) * 10;
            const std::string t = SqlTime(2024, 3, 6, m / 60, m % 60, 0);
            const int rec = static_cast<int>(i) + 1;
            db.Marker10M(rec, t);
            if (i < k2.size()) db.Values(2, rec, "U2UNBALANCE_10M", t, {k2[i]});
            if (i < k0.size()) db.Values(0, rec, "U0UNBALANCE_10M", t, {k0[i]});
        }
    }
};

// The ramp makes the value show its position: entry 136 is 1.36. The last entries, as many as
// above says, are replaced by x.
std::vector<double> Ramp(int n, int above, double x) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(i < n - above ? 0.01 * (i + 1) : x);
    return v;
}

TEST_F(Unbalance, CasesOfK2AndK0) {
    struct Case {
        const char* name;
        std::vector<double> values;
        bool result;
        double v95, largest, share95, share100;
    };
    // The 95 % value sits at position int(0.95 * 144) = 136. The verdict follows the share, not
    // this value: 7 above 2 % are 4.9 % and pass, 8 are 5.6 % and fail, although both cases show
    // 1.36. For N = 1 the position truncates to 0 and the one value is taken.
    const Case cases[] = {
        {"position 136 of 144", Ramp(144, 0, 0), true, 1.36, 1.44, 0, 0},
        {"exactly 2.0", Ramp(144, 8, 2.0), true, 1.36, 2.0, 0, 0},
        {"7 above 2 %", Ramp(144, 7, 3.0), true, 1.36, 3.0, 700.0 / 144, 0},
        {"8 above 2 %", Ramp(144, 8, 3.0), false, 1.36, 3.0, 800.0 / 144, 0},
        {"one above 4 %", Ramp(144, 1, 4.01), false, 1.36, 4.01, 100.0 / 144, 100.0 / 144},
        {"N = 1", {1.5}, true, 1.5, 1.5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.values, c.values);
        Period(2024, 3, 6);
        BuildMarkerTables(m_ctx);
        EXPECT_EQ(CalcUnbalanceK2(m_ctx), c.result);
        EXPECT_EQ(CalcUnbalanceK0(m_ctx), c.result);
        // Both coefficients use the same tag layout and limits, so one set of expectations serves
        // both prefixes.
        for (const char* p : {"k2", "k0"}) {
            auto t = [p](const char* s) { return std::string(p) + s; };
            EXPECT_DOUBLE_EQ(Value(t("0").c_str()), c.v95);
            EXPECT_EQ(Text(t("1").c_str()), "2.0");
            EXPECT_DOUBLE_EQ(Value(t("2").c_str()), c.share95);
            EXPECT_DOUBLE_EQ(Value(t("3").c_str()), c.largest);
            EXPECT_EQ(Text(t("4").c_str()), "4.0");
            EXPECT_DOUBLE_EQ(Value(t("5").c_str()), c.share100);
            EXPECT_EQ(Text(t("n").c_str()), "0.1");
        }
    }
    // K0 comes from log 0 alone.
    Build(Ramp(144, 0, 0), Ramp(144, 10, 5.0));
    Period(2024, 3, 6);
    BuildMarkerTables(m_ctx);
    // K2 tops out at 1.44 while ten K0 values are 5.0, so mixing up the two sources would change
    // one of the verdicts.
    EXPECT_TRUE(CalcUnbalanceK2(m_ctx));
    EXPECT_FALSE(CalcUnbalanceK0(m_ctx));
    Build({}, {});
    Period(2024, 3, 6);
    EXPECT_FALSE(CalcUnbalanceK2(m_ctx));
    EXPECT_TRUE(Fresh("k20"));
    EXPECT_TRUE(m_boxes.Calls().empty());
}

class RecordingProgress : public ReportProgress {
  public:
    bool Step(int step, const wxString& text) override {
        steps.push_back(step);
        texts.push_back(text);
        // The step is recorded before the comparison, so the refused step is the last one in the
        // list.
        return step != abortAt;
    }
    // Steps count from 0, so -1 matches none and the run goes through.
    int abortAt = -1;
    std::vector<int> steps;
    std::vector<wxString> texts;
};

TEST_F(VoltageDeviation, RunAnnouncesTheStepsAndStopsWhenAborted) {
    Build([](auto&) {});
    Period(2024, 3, 6);
    RecordingProgress p;
    EXPECT_TRUE(RunReportStatistics(m_ctx, &p));
    // Stops the test here if there are too few steps, because texts[3] is read below.
    ASSERT_GE(p.steps.size(), 4u);
    for (size_t i = 0; i < p.steps.size(); ++i) {
        EXPECT_EQ(p.steps[i], static_cast<int>(i));
        EXPECT_EQ(p.texts[i], kReportStepTexts[i]);
    }
    EXPECT_EQ(p.texts[0], wxS("Обрабатывается: отклонение напряжения"));
    EXPECT_EQ(p.texts[3],
              wxS("Обрабатывается: коэффициент несимметрии по нулевой последовательности"));
    EXPECT_EQ(Text("resultdup"), "соответствует");
    EXPECT_EQ(Text("resultdum"), "соответствует");
    EXPECT_TRUE(Fresh("resultdf"));  // no frequency rows: no data, not a failure

    Period(2024, 3, 6);
    RecordingProgress a;
    // Refusing step 2 keeps the calculation of that step from starting, which is why k2n stays
    // untouched. The voltage verdict from the earlier step remains in the tags, so an aborted run
    // leaves a partial result.
    a.abortAt = 2;
    ReportRunOutcome outcome;
    EXPECT_FALSE(RunReportStatistics(m_ctx, &a, &outcome));
    EXPECT_TRUE(outcome.aborted);
    EXPECT_EQ(a.steps, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Text("resultdum"), "соответствует");
    EXPECT_TRUE(Fresh("resultdf"));
    EXPECT_TRUE(Fresh("resultk2"));
    EXPECT_TRUE(Fresh("resultk0"));
    EXPECT_TRUE(Fresh("k2n"));
}

TEST_F(VoltageDeviation, ComputeReportTextsRefusesBadSettings) {
    Build([](auto&) {});
    Period(2024, 3, 6);
    auto texts = ComputeReportTexts(Db(), m_settings);
    EXPECT_EQ(texts.size(), 1103u);
    EXPECT_EQ(texts["duf0"], "5.0");
    EXPECT_EQ(texts["resultdum"], wxS("соответствует"));
    struct Bad {
        const char* name;
        std::function<void(ReportSettings&)> change;
    };
    // The values lie just outside the accepted ranges on both sides, or are invalid dates. Each
    // entry changes one field of a copy of the settings that gave a full result above, so the
    // empty map can be traced to that field.
    const Bad bad[] = {{"period 7", [](auto& s) { s.m_periodIndex = 7; }},
                       {"period -1", [](auto& s) { s.m_periodIndex = -1; }},
                       {"class 4", [](auto& s) { s.m_voltageClass = 4; }},
                       {"class -1", [](auto& s) { s.m_voltageClass = -1; }},
                       {"no start", [](auto& s) { s.m_start = wxDateTime(); }},
                       {"no end", [](auto& s) { s.m_end = wxDateTime(); }}};
    for (const Bad& b : bad) {
        ReportSettings s = m_settings;
        b.change(s);
        EXPECT_TRUE(ComputeReportTexts(Db(), s).empty()) << b.name;
    }
}

}  // namespace
