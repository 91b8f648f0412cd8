// The arithmetic of the harmonic charts without a window: bars and limits from the phase
// vectors, the scale that rises at once and falls on the third update, the limit tables, and
// the split of a family into even and odd orders.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "app/h_panel.h"
#include "app/harmonic_pages.h"

namespace {

constexpr double kScale = 10000.0;

struct Bars {
    int32_t bars[HPanel::kBars];
    int32_t thresholds[HPanel::kBars];
    int32_t scaleMax = 0;
    int32_t scaleAge = 0;
    ChartAxis Update(int kind, const std::vector<double>& l1, const std::vector<double>& l2,
                     const std::vector<double>& l3, int limitKind) {
        return HPanel::ComputeBars(kind, l1, l2, l3, kScale, limitKind, bars, thresholds, scaleMax,
                                   scaleAge);
    }
    ChartAxis Update(int kind, double all, int limitKind) {
        const std::vector<double> v(HPanel::kGroups, all);
        return Update(kind, v, v, v, limitKind);
    }
};

// Distinct per phase and group, exact in binary halves so truncation is predictable.
std::vector<double> Phase(int p) {
    std::vector<double> v;
    for (int k = 0; k < HPanel::kGroups; ++k) v.push_back(k + 0.25 * p + 0.5);
    return v;
}

TEST(HarmonicBars, BarsAreTruncatedPercentOfTheirOwnPhaseAndGroup) {
    Bars b;
    std::vector<double> l1 = Phase(1), l2 = Phase(2), l3 = Phase(3);
    l1[3] = 1.23456789;  // 12345.6789 raw: truncated, not rounded
    l3[7] = -0.00019;    // -1.9 raw: toward zero
    b.Update(HPanel::kOdd, l1, l2, l3, 0);
    for (int k = 0; k < HPanel::kGroups; ++k) {
        EXPECT_EQ(b.bars[4 * k], 0) << k;
        EXPECT_EQ(b.bars[4 * k + 1], static_cast<int32_t>(l1[k] * kScale)) << k;
        EXPECT_EQ(b.bars[4 * k + 2], static_cast<int32_t>(l2[k] * kScale)) << k;
        EXPECT_EQ(b.bars[4 * k + 3], static_cast<int32_t>(l3[k] * kScale)) << k;
    }
    EXPECT_EQ(b.bars[13], 12345);
    EXPECT_EQ(b.bars[31], -1);
    // Short vectors read as 0 where they end.
    b.Update(HPanel::kEven, {1.0}, {}, {2.0, 3.0}, 0);
    EXPECT_EQ(b.bars[1], 10000);
    EXPECT_EQ(b.bars[2], 0);
    EXPECT_EQ(b.bars[7], 30000);
    EXPECT_EQ(b.bars[99], 0);
}

TEST(HarmonicBars, ScaleRisesAtOnceAndFallsOnTheThirdUpdate) {
    // Largest percent of each update (no limits) and the scale top it leaves.
    const struct {
        double percent;
        int32_t top;
    } steps[] = {
        {2.0, 30000},                              // rise from 0 at once
        {1.0, 30000}, {1.0, 30000}, {1.0, 15000},  // fall on the third update
        {1.0, 15000}, {4.0, 60000},                // rise at once, age restarts
        {0.5, 60000}, {3.0, 60000}, {0.5, 7500},   // a fall right after a rise: third update
        {0.5, 7500},  {0.5, 7500},  {0.5, 7500},   // the same top again on the third
        {0.0, 7500},  {0.0, 7500},  {0.0, 1},      // all zero: one raw unit, never 0
    };
    Bars b;
    int n = 0;
    for (const auto& s : steps) {
        const ChartAxis axis = b.Update(HPanel::kOdd, s.percent, 0);
        ++n;
        EXPECT_EQ(b.scaleMax, s.top) << "update " << n;
        EXPECT_EQ(axis.rawMax, static_cast<float>(s.top)) << "update " << n;
        EXPECT_EQ(axis.rawMin, 0.0f);
        EXPECT_FLOAT_EQ(axis.yMax, static_cast<float>(s.top / kScale)) << "update " << n;
        EXPECT_EQ(axis.yMin, 0.0f);
        EXPECT_EQ(axis.xMin, 0.0f);
        EXPECT_EQ(axis.xMax, 25.0f);
        EXPECT_EQ(axis.labelChars, 10);
        EXPECT_STREQ(axis.format, "10.2f");
    }
}

TEST(HarmonicBars, AllZeroFromTheStartGivesOneRawUnit) {
    Bars b;
    const ChartAxis axis = b.Update(HPanel::kEven, 0.0, 0);
    EXPECT_EQ(b.scaleMax, 1);
    EXPECT_EQ(axis.rawMax - axis.rawMin, 1.0f);
    EXPECT_GT(axis.yMax - axis.yMin, 0.0f);
}

TEST(HarmonicBars, LimitsSetTheTopWhateverTheValues) {
    // 0.38 kV: 1.5 x 6.0 % (odd, order 5) and 1.5 x 2.0 % (even, order 2).
    for (double v : {0.0, 0.1, 5.0, 50.0}) {
        Bars odd, even;
        const ChartAxis a = odd.Update(HPanel::kOdd, v, 1);
        const ChartAxis e = even.Update(HPanel::kEven, v, 1);
        EXPECT_EQ(odd.scaleMax, 90000) << v;
        EXPECT_EQ(even.scaleMax, 30000) << v;
        EXPECT_FLOAT_EQ(a.yMax, 9.0f) << v;
        EXPECT_FLOAT_EQ(e.yMax, 3.0f) << v;
    }
    // Without limits the same values set their own top.
    Bars b;
    b.Update(HPanel::kOdd, 50.0, 0);
    EXPECT_EQ(b.scaleMax, 750000);
}

TEST(HarmonicBars, LimitTablesByOrderAndClass) {
    // The limit tables in percent, by order, for 0.38, 6-25, 35, 110-220 kV.
    const struct {
        int order;
        double l[4];
    } odd[] = {{1, {0, 0, 0, 0}},          {3, {5.0, 3.0, 3.0, 1.5}},  {5, {6.0, 4.0, 3.0, 1.5}},
               {7, {5.0, 3.0, 2.5, 1.0}},  {9, {1.5, 1.0, 1.0, 0.4}},  {11, {3.5, 2.0, 2.0, 1.0}},
               {13, {3.0, 2.0, 1.5, 0.7}}, {15, {0.3, 0.3, 0.3, 0.2}}, {17, {2.0, 1.5, 1.0, 0.5}},
               {19, {1.5, 1.0, 1.0, 0.4}}, {21, {0.2, 0.2, 0.2, 0.2}}, {23, {1.5, 1.0, 1.0, 0.4}},
               {25, {1.5, 1.0, 1.0, 0.4}}};
    const struct {
        int order;
        double l[4];
    } even[] = {{2, {2.0, 1.5, 1.0, 0.5}},
                {4, {1.0, 0.7, 0.5, 0.3}},
                {6, {0.5, 0.3, 0.3, 0.2}},
                {8, {0.5, 0.3, 0.3, 0.2}},
                {10, {0.5, 0.3, 0.3, 0.2}}};
    for (int set = 1; set <= 4; ++set) {
        for (const auto& r : odd)
            EXPECT_EQ(HPanel::Limit(HPanel::kOdd, set, (r.order - 1) / 2), r.l[set - 1])
                << "order " << r.order << " set " << set;
        for (const auto& r : even)
            EXPECT_EQ(HPanel::Limit(HPanel::kEven, set, (r.order - 2) / 2), r.l[set - 1])
                << "order " << r.order << " set " << set;
        // Above orders 25 and 12 the tables hold constants, not a formula.
        const double other[4] = {1.5, 1.0, 1.0, 0.4};
        for (int order = 27; order <= 49; order += 2)
            EXPECT_EQ(HPanel::Limit(HPanel::kOdd, set, (order - 1) / 2),
                      order % 3 == 0 ? 0.2 : other[set - 1])
                << "order " << order << " set " << set;
        for (int order = 12; order <= 50; order += 2)
            EXPECT_EQ(HPanel::Limit(HPanel::kEven, set, (order - 2) / 2), 0.2)
                << "order " << order << " set " << set;
    }
    // Kind 0 and unknown kinds take the 0.38 kV tables.
    for (int kind : {0, 5, -1, 100})
        for (int k = 0; k < HPanel::kGroups; ++k) {
            EXPECT_EQ(HPanel::Limit(HPanel::kOdd, kind, k), HPanel::Limit(HPanel::kOdd, 1, k));
            EXPECT_EQ(HPanel::Limit(HPanel::kEven, kind, k), HPanel::Limit(HPanel::kEven, 1, k));
        }
}

TEST(HarmonicBars, ThresholdsFollowTheKindAndOrderOneIsZero) {
    for (int kind : {0, 1, 2, 3, 4, 5}) {
        Bars b;
        b.Update(HPanel::kOdd, 1.0, kind);
        for (int k = 0; k < HPanel::kGroups; ++k) {
            const int32_t expected =
                static_cast<int32_t>(HPanel::Limit(HPanel::kOdd, kind, k) * kScale);
            EXPECT_EQ(b.thresholds[4 * k], 0);
            for (int p = 1; p <= 3; ++p) EXPECT_EQ(b.thresholds[4 * k + p], expected) << kind;
        }
        for (int p = 0; p < 4; ++p) EXPECT_EQ(b.thresholds[p], 0) << "order 1, kind " << kind;
    }
    Bars five;
    five.Update(HPanel::kEven, 0.0, 5);
    EXPECT_EQ(five.scaleMax, 30000);  // 0.38 kV
    EXPECT_EQ(five.thresholds[1], 20000);
}

TEST(HarmonicBars, HugePercentsStayInside32Bits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bars b;
    std::vector<double> l1(HPanel::kGroups, 1.0), l2 = l1, l3 = l1;
    l1[4] = 1e9;  // far above what 32 bits hold in raw units
    l2[4] = -1e9;
    l3[4] = nan;
    l3[5] = 214748.3647;  // 2147483647 raw: the largest that fits
    b.Update(HPanel::kOdd, l1, l2, l3, 0);
    EXPECT_EQ(b.bars[17], INT32_MAX);
    EXPECT_EQ(b.bars[18], INT32_MIN);
    EXPECT_EQ(b.bars[19], 0);
    EXPECT_GT(b.bars[23], 2147483000);
    // 1.5 x the largest bar saturates instead of wrapping negative.
    EXPECT_EQ(b.scaleMax, INT32_MAX);
}

TEST(HarmonicPages, SplitOrdersPutsEachOrderInItsGroupAndNoFundamental) {
    std::vector<double> family;
    for (int order = 1; order <= 50; ++order) family.push_back(order * 100.0 + 0.5);
    std::vector<double> even, odd;
    HarmonicPage::SplitOrders(family, even, odd);
    ASSERT_EQ(even.size(), 25u);
    ASSERT_EQ(odd.size(), 25u);
    EXPECT_EQ(odd[0], 0.0);  // H1 is volts or amperes: never shown
    for (int k = 0; k < 25; ++k) {
        EXPECT_EQ(even[k], (2 * k + 2) * 100.0 + 0.5) << k;
        if (k > 0) {
            EXPECT_EQ(odd[k], (2 * k + 1) * 100.0 + 0.5) << k;
        }
    }
    // A short family leaves the rest at 0.
    HarmonicPage::SplitOrders({220.0, 1.0, 2.0}, even, odd);
    EXPECT_EQ(even[0], 1.0);
    EXPECT_EQ(odd[0], 0.0);
    EXPECT_EQ(odd[1], 2.0);
    EXPECT_EQ(even[1], 0.0);
    EXPECT_EQ(odd[24], 0.0);
}

}  // namespace
