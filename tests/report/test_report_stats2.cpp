// Harmonic distortion, interharmonics, flicker, the event tables and the daily markers over
// fixture log databases, and the steps they add to the run.
#include "report_db_fixture.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "report/report_run.h"
#include "report/report_stats.h"

namespace {

using qeltest::LogDbBuilder;
using qeltest::SqlTime;

// One day of 10-minute records: the marker and the rows a case adds, with events that flag
// chosen intervals (an event ending five minutes into the interval before the stamp).
class TenMinuteDay : public qeltest::ReportDbTest {
  protected:
    using RowFn = std::function<void(LogDbBuilder&, int rec, int i, const std::string& t)>;
    static std::string At(int i) { return SqlTime(2024, 3, 6, i / 6, (i % 6) * 10, 0); }
    // Flagging takes both parts: the marker on the row and an event inside the interval that the
    // stamp closes. The rows callback runs for flagged intervals too, so their values are in the
    // database and have to be left out by the calculation.
    void Build(int count, const RowFn& rows, const std::vector<int>& flagged = {},
               int marker = 0x111) {
        LogDbBuilder db(Db());
        for (int i = 0; i < count; ++i) {
            const bool f = std::find(flagged.begin(), flagged.end(), i) != flagged.end();
            db.Marker10M(i + 1, At(i), f ? marker : 0);
            rows(db, i + 1, i, At(i));
            // The first interval of the day cannot be flagged: its events end before the period.
            if (f && i > 0) {
                const int m = i * 10 - 5;  // minutes since midnight
                // Numbers from 10000 keep the events apart from the interval records, which start
                // at 1.
                db.Event(10000 + i, SqlTime(2024, 3, 6, m / 60, m % 60, 0), 0, 1000, 2000);
            }
        }
    }
    // Settings and rows must be in place before this call, and the calculations come after it,
    // since they read the period and the marker tables from m_ctx.
    void Prepare() {
        Period(2024, 3, 6);
        BuildMarkerTables(m_ctx);
    }
};

TEST_F(TenMinuteDay, ThdPerPhaseAndItsLimits) {
    struct Case {
        const char* name;
        int voltageClass;
        std::function<double(int i)> a;
        bool result;
        double v95, largest, share95, share100;
    };
    // Class 0 has the limits 8 and 12, class 1 has 5 and 8. Values from index 136 on are 8 of 144
    // or 5.6 % and fail, from 137 on they are 7 or 4.9 % and pass; in both cases position 136
    // still holds 1.0. One value beyond the upper limit is enough to fail, while 5.5 in class 1
    // only adds to the 95 % share.
    const Case cases[] = {
        {"8.0 in", 0, [](int) { return 8.0; }, true, 8.0, 8.0, 0, 0},
        {"8.01 beyond 95 %", 0, [](int i) { return i >= 136 ? 8.01 : 1.0; }, false, 1.0, 8.01,
         800.0 / 144, 0},
        {"7 of 144 above", 0, [](int i) { return i >= 137 ? 8.01 : 1.0; }, true, 1.0, 8.01,
         700.0 / 144, 0},
        {"12.01 beyond 100 %", 0, [](int i) { return i == 5 ? 12.01 : 1.0; }, false, 1.0, 12.01,
         100.0 / 144, 100.0 / 144},
        {"class 1", 1, [](int i) { return i == 5 ? 5.5 : 1.0; }, true, 1.0, 5.5, 100.0 / 144, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(144, [&](LogDbBuilder& db, int rec, int i, const std::string& t) {
            db.Values(1, rec, "UTHD_10M", t, {c.a(i), 1.0, 2.0});
        });
        m_settings.m_voltageClass = c.voltageClass;
        Prepare();
        EXPECT_EQ(CalcThdPhase(0, m_ctx), c.result);
        EXPECT_DOUBLE_EQ(Value("ku0"), c.v95);
        EXPECT_DOUBLE_EQ(Value("ku3"), c.largest);
        EXPECT_DOUBLE_EQ(Value("ku2"), c.share95);
        EXPECT_DOUBLE_EQ(Value("ku5"), c.share100);
        EXPECT_EQ(Text("ku1"), c.voltageClass == 0 ? "8.00" : "5.00");
        EXPECT_EQ(Text("ku4"), c.voltageClass == 0 ? "12.00" : "8.00");
    }
    m_settings.m_voltageClass = 0;
    // Phase B is ordered by its own column.
    Build(3, [](LogDbBuilder& db, int rec, int i, const std::string& t) {
        // Phase A falls 5, 4, 3 while B is 1, 3, 2. Sorted by A, the B column would read 2, 3, 1
        // and give 3.0 at position 2 and 1.0 as the largest, so the expected 2.0 and 3.0 need a
        // separate sort for each phase.
        const double b[3] = {1, 3, 2};
        db.Values(1, rec, "UTHD_10M", t, {5.0 - i, b[i], 0.5});
    });
    Prepare();
    EXPECT_TRUE(CalcThd(m_ctx));
    EXPECT_DOUBLE_EQ(Value("ku9"), 3.0);
    EXPECT_DOUBLE_EQ(Value("ku6"), 2.0);  // position int(2.85) = 2 of 1, 2, 3
    EXPECT_DOUBLE_EQ(Value("ku3"), 5.0);
    // The uncertainty is 5 % of the largest value of the three phases, here 0.05 * 5.0.
    EXPECT_EQ(Text("kun"), "0.25");
}

TEST_F(TenMinuteDay, ThdWithoutDataStillWritesKun) {
    Build(0, [](LogDbBuilder&, int, int, const std::string&) {});
    Prepare();
    // kun is derived from the tags ku3, ku9 and ku15 and not from the rows. With 4.0 and 6.0
    // planted it becomes 0.05 * 6.0 = 0.30, even though the calculation returns false for lack of
    // data.
    m_ctx.m_tags["ku9"]->m_value = 4.0;  // whatever the rows hold
    m_ctx.m_tags["ku15"]->m_value = 6.0;
    EXPECT_FALSE(CalcThd(m_ctx));
    EXPECT_TRUE(Fresh("ku0"));
    EXPECT_TRUE(Fresh("ku5"));
    EXPECT_EQ(Text("kun"), "0.30");
}

// Harmonic subgroups of one phase: a distinct small value per column, then a change.
void Harmonics(LogDbBuilder& db, int rec, const std::string& t, int phase,
               const std::function<void(std::vector<std::optional<double>>&)>& change) {
    std::vector<std::optional<double>> v(50);
    // Column j holds order j + 1, so index 4 is the 5th harmonic. The distinct values reveal a
    // column that is read one place off.
    for (int j = 0; j < 50; ++j) v[j] = 0.001 * j;
    change(v);
    db.Values(0, rec, "UHARMSUBGROUP_L" + std::to_string(phase + 1) + "_10M", t, v);
}

TEST_F(TenMinuteDay, HarmonicComponents) {
    struct Case {
        const char* name;
        std::function<void(int i, std::vector<std::optional<double>>&)> change;
        bool result;
        const char* kan;
    };
    // The 5th order has the limits 6 and 9, the 3rd has 5 % and accepts 7 but not 8 of 144
    // intervals above it. The uncertainty is 2.5 % of the largest component, with 0.025 as the
    // floor: 9.0 gives 0.225 and 4.0 gives 0.100, while 0.8 would give 0.020 and is raised to
    // 0.025.
    const Case cases[] = {
        {"every order from its own column", [](int, auto&) {}, true, "0.025"},
        {"5th 6.0 in", [](int, auto& v) { v[4] = 6.0; }, true, "0.150"},
        {"5th 9.0 in the 100 % limit", [](int i, auto& v) { v[4] = i == 3 ? 9.0 : 1.0; }, true,
         "0.225"},
        {"5th 9.01 fails", [](int i, auto& v) { v[4] = i == 3 ? 9.01 : 1.0; }, false, "0.225"},
        {"3rd: 7 of 144 above 5 %", [](int i, auto& v) { v[2] = i < 7 ? 5.6 : 1.0; }, true,
         "0.140"},
        {"3rd: 8 of 144 above 5 %", [](int i, auto& v) { v[2] = i < 8 ? 5.6 : 1.0; }, false,
         "0.140"},
        {"largest 0.8", [](int i, auto& v) { v[6] = i == 0 ? 0.8 : 0.1; }, true, "0.025"},
        {"largest 4.0", [](int i, auto& v) { v[6] = i == 0 ? 4.0 : 0.1; }, true, "0.100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(144, [&](LogDbBuilder& db, int rec, int i, const std::string& t) {
            Harmonics(db, rec, t, 0, [&](auto& v) { c.change(i, v); });
        });
        Prepare();
        EXPECT_EQ(CalcHarmonicsPhase(0, m_ctx), c.result);
        EXPECT_EQ(Text("kan"), c.kan);
        EXPECT_EQ(Text("kad"), c.kan);
        // Only the first case leaves the columns unchanged, so the check of each order applies to
        // it alone.
        if (std::string(c.name).rfind("every", 0) == 0) {
            for (int h = 2; h <= 40; ++h) {
                const std::string n = std::to_string(h);
                // Each column is constant over the day, so the 95 % value and the largest are
                // equal. Order h sits in column h - 1, and the 100 % limit is 1.5 times the 95 %
                // limit.
                EXPECT_DOUBLE_EQ(Value(("k100a" + n).c_str()), 0.001 * (h - 1)) << h;
                EXPECT_DOUBLE_EQ(Value(("k95a" + n).c_str()), 0.001 * (h - 1)) << h;
                EXPECT_DOUBLE_EQ(Value(("k95na" + n).c_str()), HarmonicLimit95(h, 0)) << h;
                EXPECT_DOUBLE_EQ(Value(("k100na" + n).c_str()), 1.5 * HarmonicLimit95(h, 0)) << h;
            }
            EXPECT_EQ(Text("k95na5"), "6.00");
            EXPECT_EQ(Text("k100na5"), "9.00");
            EXPECT_EQ(Text("k95na40"), "0.20");
        }
    }
    // A missing value reads as 0 but orders before every number: eight missing 5th orders
    // among -1.0 leave -1.0 at the 95 % position and as the largest.
    Build(144, [&](LogDbBuilder& db, int rec, int i, const std::string& t) {
        Harmonics(db, rec, t, 0,
                  [&](auto& v) { v[4] = i < 8 ? std::nullopt : std::optional<double>(-1.0); });
    });
    Prepare();
    EXPECT_TRUE(CalcHarmonicsPhase(0, m_ctx));
    // The missing values take positions 1 to 8 and the -1.0 values follow up to 144. The largest
    // is taken from the end of that order; a numeric maximum that counted the missing ones as 0
    // would give 0.
    EXPECT_DOUBLE_EQ(Value("k95a5"), -1.0);
    EXPECT_DOUBLE_EQ(Value("k100a5"), -1.0);
    EXPECT_DOUBLE_EQ(Value("k100a6"), 0.005);
    EXPECT_TRUE(m_boxes.Calls().empty());
    // Phase B without data fails with the floor uncertainty.
    EXPECT_FALSE(CalcHarmonicsPhase(1, m_ctx));
    EXPECT_EQ(Text("kbn"), "0.025");
    EXPECT_EQ(Text("kbd"), "0.025");
    EXPECT_TRUE(Fresh("k95b2"));
}

TEST_F(TenMinuteDay, OneFailingPhaseFailsTheHarmonicVerdict) {
    Build(144, [](LogDbBuilder& db, int rec, int i, const std::string& t) {
        for (int p = 0; p < 3; ++p)
            Harmonics(db, rec, t, p, [&](auto& v) {
                // 9.5 is beyond the 100 % limit 9.0 of the 5th order, so one interval in phase B
                // is enough to fail. The distortion rows stay at 1.0, which shows that the two
                // verdicts are independent.
                if (p == 1 && i == 0) v[4] = 9.5;
            });
        db.Values(1, rec, "UTHD_10M", t, {1.0, 1.0, 1.0});
    });
    Period(2024, 3, 6);
    RunReportStatistics(m_ctx, nullptr);
    EXPECT_EQ(Text("resultkun"), "не соответствует");
    EXPECT_EQ(Text("resultku"), "соответствует");
}

TEST_F(TenMinuteDay, Interharmonics) {
    Build(144, [](LogDbBuilder& db, int rec, int i, const std::string& t) {
        for (int p = 0; p < 3; ++p) {
            std::vector<std::optional<double>> v(50);
            // The offset p keeps the phases apart and the step keeps the orders apart: order 40 of
            // phase C is 0.01 * 39 + 2 = 2.39.
            for (int j = 0; j < 50; ++j) v[j] = 0.01 * j + p;
            // The reported figure is the largest of the day, so this single 2.5 replaces the usual
            // 1.01 of order 2 in phase B.
            if (p == 1 && i == 7) v[1] = 2.5;
            db.Values(1, rec, "UIHARMSUBGROUP_L" + std::to_string(p + 1) + "_10M", t, v);
        }
    });
    Prepare();
    EXPECT_TRUE(CalcInterharmonics(m_ctx));
    EXPECT_EQ(Text("kib2"), "2.50");
    EXPECT_EQ(Text("kia2"), "0.01");
    EXPECT_EQ(Text("kic40"), "2.39");

    // Flags every interval that can be flagged. The first one cannot, so it gets no row below, and
    // no usable value is left.
    std::vector<int> all;
    for (int i = 1; i < 144; ++i) all.push_back(i);
    Build(
        144,
        [](LogDbBuilder& db, int rec, int i, const std::string& t) {
            if (i > 0) db.Values(1, rec, "UIHARMSUBGROUP_L1_10M", t, {1.0, 1.0, 1.0});
        },
        all);
    Prepare();
    // Interharmonics have no verdict to fail: without data the result is still true and all 117
    // tags read 0.00. The 1.0 in the flagged rows would show up here if those rows were counted.
    EXPECT_TRUE(CalcInterharmonics(m_ctx));
    for (int h = 2; h <= 40; ++h)
        for (const char* l : {"a", "b", "c"})
            EXPECT_EQ(Text(("ki" + std::string(l) + std::to_string(h)).c_str()), "0.00");
}

TEST_F(TenMinuteDay, Flicker) {
    struct Case {
        const char* name;
        int rows;
        std::function<double(int i)> a;
        std::vector<int> flagged;
        int c14;
        bool pst, plt;
        const char* pst0;
        const char* plt0;
    };
    // Pst is checked per interval against 1.38. Plt is the cube root of the mean cube of 12
    // intervals and is checked against 1.0: one 2.0 among eleven 1.0 gives (8 + 11) / 12 = 1.583,
    // whose cube root is 1.17. One flagged interval discards its whole block of 12, and the 6 rows
    // left over from 30 count for Pst but form no block for Plt.
    const Case cases[] = {
        {"Pst 1.38",
         12,
         [](int i) { return i == 3 ? 1.38 : 1.0; },
         {},
         0,
         true,
         false,
         "1.38",
         "1.04"},
        {"Pst 1.39",
         12,
         [](int i) { return i == 3 ? 1.39 : 0.5; },
         {},
         0,
         false,
         true,
         "1.39",
         "0.70"},
        {"c14 = 10",
         12,
         [](int i) { return i == 3 ? 1.5 : 0.5; },
         {},
         10,
         true,
         true,
         "1.50",
         "0.73"},
        {"12 x 1.0", 12, [](int) { return 1.0; }, {}, 0, true, true, "1.00", "1.00"},
        {"2.0 among eleven 1.0",
         12,
         [](int i) { return i == 4 ? 2.0 : 1.0; },
         {},
         0,
         false,
         false,
         "2.00",
         "1.17"},
        {"a flagged interval drops its block",
         24,
         [](int i) { return i == 4 ? 2.0 : 1.0; },
         {4},
         0,
         true,
         true,
         "1.00",
         "1.00"},
        {"30 rows, 2 blocks",
         30,
         [](int i) { return i >= 24 ? 3.0 : 1.0; },
         {},
         0,
         false,
         true,
         "3.00",
         "1.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(
            c.rows,
            [&](LogDbBuilder& db, int rec, int i, const std::string& t) {
                db.Values(0, rec, "FLICKER_10M", t, {c.a(i), 0.2, 0.3});
            },
            c.flagged);
        m_settings.m_useCorrections = c.c14 != 0;
        // Correction 14 widens the Pst limit alone: 1.38 * 1.10 = 1.518, shown as 1.52, so 1.5
        // passes while the Plt limit stays 1.00.
        m_settings.m_corrections[14] = std::to_string(c.c14);
        Prepare();
        // Both flags start as true, so the calculations have to clear them when data exists.
        bool noPst = true, noPlt = true;
        EXPECT_EQ(CalcPst(m_ctx, &noPst), c.pst);
        EXPECT_EQ(CalcPlt(m_ctx, &noPlt), c.plt);
        EXPECT_FALSE(noPst);
        EXPECT_FALSE(noPlt);
        EXPECT_EQ(Text("pst0"), c.pst0);
        EXPECT_EQ(Text("plt0"), c.plt0);
        EXPECT_EQ(Text("pst3"), c.c14 ? "1.52" : "1.38");
        EXPECT_EQ(Text("plt3"), "1.00");
    }
    m_settings.m_useCorrections = false;
    Build(12, [](LogDbBuilder& db, int rec, int, const std::string& t) {
        db.Values(0, rec, "FLICKER_10M", t, {0.4, 0.9, 0.6});
    });
    Prepare();
    EXPECT_TRUE(CalcPst(m_ctx));
    // 2.5 % of the largest phase value, 0.9 in phase B. The text has two decimals, which is why
    // the exact number is checked as well.
    EXPECT_DOUBLE_EQ(Value("pstn"), 0.0225);
    EXPECT_EQ(Text("pstn"), "0.02");
    EXPECT_EQ(Text("pstd"), "0.02");

    Build(0, [](LogDbBuilder&, int, int, const std::string&) {});
    Period(2024, 3, 6);
    RunReportStatistics(m_ctx, nullptr);
    // Without rows the flicker figures are written as 0.00, unlike the distortion tags, which stay
    // untouched. The empty verdicts are what tells no data from a true zero.
    for (const char* t : {"pst0", "pst1", "pst2", "plt0", "plt2", "pstn", "pltd"})
        EXPECT_EQ(Text(t), "0.00") << t;
    EXPECT_TRUE(Fresh("resultpst"));
    EXPECT_TRUE(Fresh("resultplt"));
}

TEST_F(TenMinuteDay, EventTables) {
    {
        LogDbBuilder db(Db());
        int rec = 1;
        // v4 is the magnitude as an integer: hundredths of a percent for dips, so 1500 is 15 %,
        // and thousandths for swells, so 1250 is 1.25. Each event gets its own minute from 01:01
        // on, inside the period.
        auto ev = [&](int kind, int64_t ms, int64_t v4, int64_t flag = 0) {
            db.Event(rec, SqlTime(2024, 3, 6, 1 + rec / 60, rec % 60, 0), kind, ms, v4, flag);
            ++rec;
        };
        ev(0, 150, 1500);                                   // dp0
        ev(0, 10, 1500);                                    // 10 ms: not counted
        ev(0, 3000, 9500);                                  // dp27
        ev(0, 3000, 9500);                                  // dp27 again
        ev(0, 3000, 800);                                   // 8 %: not counted
        ev(0, 60001, 3000);                                 // too long: not counted
        ev(0, 150, 1500, 1);                                // Val1 = 1: ignored
        ev(1, 600, 1250);                                   // sw8
        ev(1, 600, 1100);                                   // 1.1: not counted
        ev(2, 200000, 0);                                   // int6
        ev(2, 500, 0);                                      // int0
        ev(2, int64_t{40000} * 65536, 0);                   // int6, the longest
        db.Event(99, "2024-03-07 00:00:00", 0, 150, 1500);  // at the end: next period
    }
    Period(2024, 3, 6);
    EXPECT_TRUE(CountDips(m_ctx));
    EXPECT_TRUE(CountSwells(m_ctx));
    EXPECT_TRUE(CountInterruptions(m_ctx));
    for (int i = 0; i < 30; ++i) {
        // The 30 tags are five depth classes of six durations each. 95 % is class 4 and 3000 ms is
        // column 3, so 4 * 6 + 3 = 27.
        const std::string t = "dp" + std::to_string(i);
        EXPECT_EQ(Text(t.c_str()), i == 0 ? "1" : i == 27 ? "2" : "0") << t;
    }
    for (int i = 0; i < 24; ++i) {
        // Swells follow the same scheme with four classes of six durations: 1.25 is class 1 and
        // 600 ms is column 2, so 1 * 6 + 2 = 8.
        const std::string t = "sw" + std::to_string(i);
        EXPECT_EQ(Text(t.c_str()), i == 8 ? "1" : "0") << t;
    }
    for (int i = 0; i < 7; ++i) {
        const std::string t = "int" + std::to_string(i);
        EXPECT_EQ(Text(t.c_str()), i == 0 ? "1" : i == 6 ? "2" : "0") << t;
    }
    // int7 holds the longest interruption in milliseconds. This one exceeds the signed 32-bit
    // range, so a narrower type on the way would spoil it.
    EXPECT_DOUBLE_EQ(Value("int7"), 40000.0 * 65536);
    EXPECT_EQ(Text("dpn"), "0.1");
    EXPECT_EQ(Text("swn"), "0.1");
    EXPECT_EQ(Text("intn"), "0.1");

    { LogDbBuilder db(Db()); }
    Period(2024, 3, 6);
    // No events is a valid outcome: the counters read 0 instead of staying empty, and the result
    // is true.
    EXPECT_TRUE(CountDips(m_ctx));
    EXPECT_TRUE(CountInterruptions(m_ctx));
    EXPECT_EQ(Text("dp29"), "0");
    EXPECT_EQ(Text("int6"), "0");
    EXPECT_EQ(Text("int7"), "0.0");

    {
        LogDbBuilder db(Db());
        db.Event(1, "2024-03-06 01:00:00", 2, 200000, 0);
    }
    Period(2024, 3, 6);
    EXPECT_TRUE(CountInterruptions(m_ctx));
    EXPECT_EQ(Text("int6"), "1");
    EXPECT_EQ(Text("int7"), "200000.0");
}

TEST_F(TenMinuteDay, DailyMarkers) {
    Build(
        144,
        [](LogDbBuilder& db, int rec, int, const std::string& t) {
            db.Values(2, rec, "URMSUNDER_10M", t, {1.0, 1.0, 1.0});
        },
        {20, 40, 60}, 0x001);
    // A day takes five tags: start, end and three shares. One day therefore ends at md4 and leaves
    // md5 untouched. Marker 0x001 counts towards md2 alone, with 3 of 144 intervals.
    Period(2024, 3, 6);
    BuildMarkerTables(m_ctx);
    EXPECT_TRUE(CalcDailyMarkers(m_ctx));
    EXPECT_EQ(Text("md0"), "06-03-2024 00:00:00");
    EXPECT_EQ(Text("md1"), "07-03-2024 00:00:00");
    EXPECT_DOUBLE_EQ(Value("md2"), 100.0 * 3 / 144);
    EXPECT_EQ(Text("md2"), "2.1");
    EXPECT_EQ(Text("md3"), "0.0");
    EXPECT_EQ(Text("md4"), "0.0");
    EXPECT_TRUE(Fresh("md5"));

    Build(
        144,
        [](LogDbBuilder& db, int rec, int, const std::string& t) {
            db.Values(2, rec, "URMSUNDER_10M", t, {1.0, 1.0, 1.0});
        },
        {20}, 0x300);
    Period(2024, 3, 6);
    BuildMarkerTables(m_ctx);
    EXPECT_TRUE(CalcDailyMarkers(m_ctx));
    EXPECT_EQ(Text("md2"), "0.0");
    EXPECT_EQ(Text("md3"), "0.0");
    // Marker 0x300 has two bits set but counts its interval once in md4, so the share is 1 of 144
    // and not 2.
    EXPECT_DOUBLE_EQ(Value("md4"), 100.0 / 144);
}

TEST_F(TenMinuteDay, DailyMarkersDayWithoutMarkersAndDst) {
    {
        LogDbBuilder db(Db());
        // Days 1 and 3 of three have markers.
        for (int day : {5, 7})
            for (int i = 0; i < 6; ++i) {
                const std::string t = SqlTime(2024, 3, day, 12, i * 10, 0);
                // The record numbers combine day and index, 500 to 505 and 700 to 705, so the two
                // days do not collide.
                db.Marker10M(day * 100 + i, t);
                db.Values(2, day * 100 + i, "URMSUNDER_10M", t, {1.0});
            }
    }
    Period(2024, 3, 5, 0, 0, 0, 3);
    BuildMarkerTables(m_ctx);
    // One day without markers makes the whole result false, but the remaining days are still
    // computed. The empty day keeps its five tags, so the third day starts at md10 and does not
    // move up to md5.
    EXPECT_FALSE(CalcDailyMarkers(m_ctx));
    EXPECT_EQ(Text("md0"), "05-03-2024 00:00:00");
    for (int k = 5; k < 10; ++k) EXPECT_TRUE(Fresh(("md" + std::to_string(k)).c_str())) << k;
    EXPECT_EQ(Text("md10"), "07-03-2024 00:00:00");
    EXPECT_EQ(Text("md12"), "0.0");

    // The zone must be set before the dates below are built, because wxDateTime converts local
    // time with the zone in force.
    UseTz("Europe/Berlin");
    {
        LogDbBuilder db(Db());
        // Every 10 minutes of local time from 2024-03-30 00:00 to 04-01 00:00 (the hour
        // 02:00-03:00 of 31 March does not exist).
        wxDateTime t(30, wxDateTime::Mar, 2024, 0, 0, 0);
        const wxDateTime end(1, wxDateTime::Apr, 2024, 0, 0, 0);
        int rec = 1;
        // Adding a time span moves by elapsed time, so the loop steps from 01:50 straight to 03:00
        // on 31 March and writes no stamp that does not exist.
        for (; t < end; t += wxTimeSpan::Minutes(10), ++rec) {
            const std::string s = t.Format("%Y-%m-%d %H:%M:%S").utf8_string();
            db.Marker10M(rec, s);
            db.Values(2, rec, "URMSUNDER_10M", s, {1.0});
        }
    }
    Period(2024, 3, 30, 0, 0, 0, 2);
    BuildMarkerTables(m_ctx);
    EXPECT_TRUE(CalcDailyMarkers(m_ctx));
    // The short day has 23 hours of 6 intervals, hence 138 rows.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM QelLog0 WHERE Date_QEL >= '2024-03-31 00:00:00' AND "
                   "Date_QEL < '2024-04-01 00:00:00';"),
              (std::vector<std::string>{"138"}));
    EXPECT_EQ(Text("md5"), "31-03-2024 00:00:00");
    // The day ends at local midnight. Adding 24 hours to its start would give 01:00 on 1 April.
    EXPECT_EQ(Text("md6"), "01-04-2024 00:00:00");
    EXPECT_EQ(Text("md7"), "0.0");
    EXPECT_EQ(Text("md1"), "31-03-2024 00:00:00");
}

}  // namespace
