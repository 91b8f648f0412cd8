// The register catalogue: table integrity, lookups and labels.
#include <gtest/gtest.h>

#include "device/register_table.h"

TEST(RegisterTable, Sizes) {
    EXPECT_EQ(RegisterTable::m_regRows.size(), 1528u);
    EXPECT_EQ(RegisterTable::m_grouped.size(), 119u);
    EXPECT_EQ(RegisterTable::m_regRows[2].tag, L"URMS_L2");
    EXPECT_EQ(RegisterTable::m_regRows[2].desc, L"Действующее значение фазного напряжения L2, В");
    EXPECT_EQ(RegisterTable::m_regRows[60].desc, L"Действующие напряжения гармонических подгрупп (L1) H2, %");
    EXPECT_EQ(RegisterTable::m_regRows[1527].tag, L"NTP_TIME");
}
