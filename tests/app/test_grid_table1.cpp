// The table page's grid table without a grid: cell texts from a synthetic snapshot in both
// modes and every harmonic choice, labels, and the row and column counts.
#include <gtest/gtest.h>

#include "app/grid_table1.h"
#include "app/table_panel.h"
#include "device/live_snapshot.h"
#include "device/register_table.h"
#include "device/settings_block.h"
#include "support/snapshot_writer.h"
#include "support/test_support.h"

namespace {

// Builds a snapshot with known values, then asks GridTable1 for cell texts, labels and counts as a
// grid would. The fixture owns the snapshot, scales, parameter list and mode, and each table holds
// pointers to them. A test can therefore change m_params or m_mode and see the effect in the next
// query without building a new table. Row and column counts are kept by the table itself and have
// to be set through the Append and Delete calls.
constexpr int32_t kFreq = 1453, kURms = 1, kActPower = 37, kUHarmL1 = 59, kEvent = 1491;

class GridTable1Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // The scales are set first because every Put below hands them to PutFamily.
        qeltest::UseTestScales(m_settings);
        LayOutLiveSnapshot(&m_snap);
        // The three families have one, three and four values because the size decides the columns
        // in the common grid: one value goes under the last column, three fill L1 to L3, and four
        // also fill SUM.
        Put(kFreq, {50.012});
        Put(kURms, {220.5, 219.8, 221.1});
        Put(kActPower, {1047.4, -1002.3, 1086.5, 1131.6});
        // H1 in volts, then order k as k + 0.25 percent: every order its own value.
        std::vector<double> h = {220.5};
        // Quarters are exact in binary, so %g prints them without rounding noise: order 2 reads
        // 2.25. Order k lands at index k - 1, after the volts of H1.
        for (int k = 2; k <= 50; ++k) h.push_back(k + 0.25);
        Put(kUHarmL1, h);
    }
    void Put(int head, const std::vector<double>& v) {
        qeltest::PutFamily(m_snap, m_settings.scales, head, v);
    }

    SettingsBlock m_settings{};
    LiveSnapshot m_snap{};
    // The list starts empty, which the first checks of the common grid rely on. Like the other
    // members it outlives the tables, which are locals of the test bodies and keep its address.
    std::vector<int32_t> m_params;
    int32_t m_mode = kGridModeCommon;
};

TEST_F(GridTable1Test, CommonGridCellsAndLabels) {
    GridTable1 table(5, &m_snap, &m_settings.scales, &m_params, &m_mode);
    EXPECT_EQ(table.GetNumberRows(), 0);
    EXPECT_EQ(table.GetNumberCols(), 5);
    // One blank means there is no such row in the list. A listed row with no value for a column
    // gives two blanks instead, and the checks below keep the two apart.
    EXPECT_EQ(table.GetValue(0, 4), " ");  // empty list
    EXPECT_EQ(table.GetRowLabelValue(0), " ");

    m_params = {kFreq, kURms, kActPower};
    ASSERT_TRUE(table.AppendRows(3));
    EXPECT_EQ(table.GetNumberRows(), 3);

    const wchar_t* labels[5] = {L" L1", L" L2", L" L3", L" SUM", L" Общее"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(table.GetColLabelValue(c), labels[c]);

    const struct {
        int row;
        const char* cells[5];
    } rows[] = {
        {0, {"  ", "  ", "  ", "  ", " 50.012"}},  // a single value stands under "Общее"
        {1, {" 220.5", " 219.8", " 221.1", "  ", "  "}},
        {2, {" 1047.4", " -1002.3", " 1086.5", " 1131.6", "  "}},
    };
    // The expected texts are written with a decimal point, and LocaleNumber adapts them to the
    // run's locale before the comparison.
    for (const auto& r : rows)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(table.GetValue(r.row, c), qeltest::LocaleNumber(r.cells[c]))
                << r.row << "," << c;
    EXPECT_EQ(table.GetValue(3, 0), " ");  // past the list
    EXPECT_EQ(table.GetValue(-1, 0), " ");

    EXPECT_EQ(table.GetRowLabelValue(0), wxS(" Частота тока в сети (10 сек.), Гц"));
    EXPECT_EQ(table.GetRowLabelValue(2), wxS(" Активная мощность (L1, L2, L3, SUM), Вт"));
    EXPECT_EQ(table.GetRowLabelValue(3), " ");

    // Read-only: a value set is ignored; no cell counts as empty.
    table.SetValue(1, 0, "999");
    EXPECT_EQ(table.GetValue(1, 0), qeltest::LocaleNumber(" 220.5"));
    EXPECT_FALSE(table.IsEmptyCell(0, 0));
    EXPECT_FALSE(table.IsEmptyCell(5, 7));
}

TEST_F(GridTable1Test, CountsAreSetNotAdded) {
    GridTable1 table(50, &m_snap, &m_settings.scales, &m_params, &m_mode);
    EXPECT_EQ(table.GetNumberCols(), 50);
    EXPECT_TRUE(table.AppendRows(4));
    // A second append of 2 after 4 leaves 2 rows, not 6: the argument is the new count.
    EXPECT_TRUE(table.AppendRows(2));
    EXPECT_EQ(table.GetNumberRows(), 2);
    EXPECT_TRUE(table.DeleteRows(0, 2));
    EXPECT_EQ(table.GetNumberRows(), 0);
    EXPECT_TRUE(table.AppendCols(25));
    EXPECT_EQ(table.GetNumberCols(), 25);
    EXPECT_TRUE(table.DeleteCols(0, 25));
    EXPECT_EQ(table.GetNumberCols(), 0);
}

TEST_F(GridTable1Test, HarmonicGridFollowsTheChoice) {
    m_params = {kUHarmL1, kEvent};
    GridTable1 table(50, &m_snap, &m_settings.scales, &m_params, &m_mode);
    table.AppendRows(2);

    // Orders of the columns of every choice.
    const std::vector<std::vector<int>> orders = [] {
        std::vector<std::vector<int>> o(10);
        for (int k = 1; k <= 50; ++k) o[0].push_back(k);
        for (int k = 2; k <= 50; k += 2) o[1].push_back(k);
        for (int k = 1; k <= 49; k += 2) o[2].push_back(k);
        const int firsts[7] = {1, 2, 3, 5, 10, 15, 30};
        for (int i = 0; i < 7; ++i)
            for (int k = 1; k <= firsts[i]; ++k) o[3 + i].push_back(k);
        return o;
    }();
    for (int choice = 0; choice < 10; ++choice) {
        SCOPED_TRACE(choice);
        m_mode = kGridModeHarmonic + choice;
        // This stops the test on a mismatch, because the column loop indexes orders[choice] up to
        // the table's count and a larger count would read past the vector.
        ASSERT_EQ(harmonicColumnCounts[choice], static_cast<int>(orders[choice].size()));
        table.DeleteCols(0, table.GetNumberCols());
        table.AppendCols(harmonicColumnCounts[choice]);
        ASSERT_EQ(table.GetNumberCols(), harmonicColumnCounts[choice]);
        for (int col = 0; col < table.GetNumberCols(); ++col) {
            const int order = orders[choice][col];
            EXPECT_EQ(table.GetColLabelValue(col), wxString::Format(" H%d", order)) << col;
            // Order 1 is the voltage put in SetUp. The other orders are formatted here in the
            // current locale, so only the literal needs LocaleNumber.
            const wxString expected = order == 1 ? wxString(qeltest::LocaleNumber(" 220.5"))
                                                 : wxString::Format(" %g", order + 0.25);
            EXPECT_EQ(table.GetValue(0, col), expected) << col;
        }
    }
    // The examples, spelled out.
    m_mode = kGridModeHarmonic + 1;
    EXPECT_EQ(table.GetColLabelValue(0), " H2");
    EXPECT_EQ(table.GetValue(0, 0), qeltest::LocaleNumber(" 2.25"));
    m_mode = kGridModeHarmonic + 2;
    // In the odd choice column c stands for order 2c + 1, so column 24 is H49. The mode is read at
    // each call, with no column call in between.
    EXPECT_EQ(table.GetColLabelValue(24), " H49");
    m_mode = kGridModeHarmonic + 6;
    EXPECT_EQ(table.GetColLabelValue(4), " H5");

    // A family of fewer members leaves the columns past its size blank.
    m_mode = kGridModeHarmonic;
    // Nothing was put into this family, so its members read 0. It has six of them: column 5 is the
    // last with a number and column 6 the first blank one.
    EXPECT_EQ(table.GetValue(1, 5), " 0");
    EXPECT_EQ(table.GetValue(1, 6), "  ");
    EXPECT_EQ(table.GetValue(1, 49), "  ");
    EXPECT_EQ(table.GetValue(2, 0), " ");
}

}  // namespace
