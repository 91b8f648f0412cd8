// The register catalogue: table integrity, the rows other code relies on, lookups and labels.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <set>

#include "device/live_snapshot.h"
#include "device/register_table.h"

namespace {

// The row number used across the tests is simply the position in this vector. The reference is to
// the table's own storage, so its contents change when Build() runs again.
const std::vector<RegisterInfo>& Rows() { return RegisterTable::m_regRows; }
const std::vector<RegisterInfo>& Families() { return RegisterTable::m_grouped; }

}  // namespace

// The sizes are asserted rather than expected because the code further down indexes these vectors
// with fixed row, family and block numbers. Both index tables need 65536 entries so that a 16-bit
// number can be used as an index directly.
TEST(RegisterTable, IntegrityAndQuotedRows) {
    ASSERT_EQ(Families().size(), 119u);
    ASSERT_EQ(Rows().size(), 1528u);
    ASSERT_EQ(RegisterTable::m_regIndex.size(), 65536u);
    ASSERT_EQ(RegisterTable::m_headIndex.size(), 65536u);
    ASSERT_EQ(RegisterTable::m_groupNames.size(), 54u);
    ASSERT_EQ(RegisterTable::m_groupSizes.size(), 54u);

    // Families follow one another without gaps; every member copies its family's fields.
    int next = 0;
    // Tags must be unique over the whole catalogue, not just within a family, because RowOfTag()
    // finds a row by its tag alone.
    std::set<wxString> tags;
    std::map<int, uint32_t> rowsPerBlock;
    for (size_t j = 0; j < Families().size(); ++j) {
        const RegisterInfo& f = Families()[j];
        SCOPED_TRACE(f.tag.ToStdString());
        // A family's head is the row number of its first member. Since next grows by each family's
        // size, equality here proves that the families tile the rows without overlap: a family
        // with head 1 and size 3 forces the next head to be 4.
        ASSERT_EQ(f.head, next);
        // This index goes from a head row to the family's position in m_grouped. The two numbers
        // differ soon after the start: head 1527 belongs to family 118.
        EXPECT_EQ(RegisterTable::m_headIndex[f.head], static_cast<int>(j));
        // The larger sizes follow the member lists in the texts: 3 for L1 to L3, 4 when SUM is
        // added, 6 for the event data and 50 for harmonics H1 to H50.
        EXPECT_TRUE(f.size == 1 || f.size == 3 || f.size == 4 || f.size == 6 || f.size == 50);
        EXPECT_TRUE(f.type == 4 || f.type == -4 || f.type == 2 || f.type == -2);
        // The block number is used as an index into kLiveBlockLayout just below, so a value out of
        // range has to end the test here.
        ASSERT_GE(f.block, 4);
        ASSERT_LE(f.block, 53);
        const LiveBlockLayout& blk = kLiveBlockLayout[f.block];
        EXPECT_EQ(static_cast<uint32_t>(f.blockStart), blk.first);
        // The size of type is a width in bytes and a register holds two, so types 4 and -4 take
        // two registers per member and types 2 and -2 take one. The sign plays no part in the
        // step.
        const int step = std::abs(f.type) / 2;
        // Inside its block: the last word of the last member is one the block read fetches.
        EXPECT_GE(static_cast<uint32_t>(f.reg), blk.first);
        // The left side is one past the last word, so it may equal the end of the block. For URMS
        // it is 1000 + 3 * 2 = 1006, the last word fetched being 1005.
        EXPECT_LE(static_cast<uint32_t>(f.reg + f.size * step), blk.first + blk.count);
        EXPECT_EQ(f.reserved, 0);
        // A head whose scale differs from that of its members is allowed in harmonic families
        // only, where H1 is given in volts or amperes and H2 to H50 in per cent.
        if (f.memberScale != f.scale) {
            EXPECT_EQ(f.size, 50);
        }
        for (int k = 0; k < f.size; ++k) {
            const RegisterInfo& r = Rows()[f.head + k];
            EXPECT_EQ(r.block, f.block);
            EXPECT_EQ(r.head, f.head);
            EXPECT_EQ(r.blockStart, f.blockStart);
            EXPECT_EQ(r.reg, f.reg + k * step);
            EXPECT_EQ(r.size, f.size);
            EXPECT_EQ(r.type, f.type);
            // The head keeps its own scale and the other members take memberScale. In
            // UHARMSUBGROUP_L1 row 59 (H1) has scale 1, while row 60 (H2) has 11.
            EXPECT_EQ(r.scale, k == 0 ? f.scale : f.memberScale);
            EXPECT_EQ(r.memberScale, f.memberScale);
            EXPECT_EQ(r.service, f.service);
            // Only the first register of a member leads to its row. The second word of a
            // two-register value has no row, which is why looking up 1001 fails later on.
            EXPECT_EQ(RegisterTable::m_regIndex[r.reg], f.head + k);
            // Rows inside a family carry -1, so asking for a family by a row that is not its head
            // is refused instead of giving the enclosing family.
            if (k > 0) {
                EXPECT_EQ(RegisterTable::m_headIndex[f.head + k], -1);
            }
            // The member list has been replaced in every member's text.
            if (f.size > 1) {
                EXPECT_NE(r.desc, f.desc);
                // The searched piece includes the comma because a plain "(L1)" may stay: harmonic
                // families belong to one phase and keep it in the text, as in "(L1) H1".
                EXPECT_EQ(r.desc.Find(L"(L1, L2"), wxNOT_FOUND);
                EXPECT_EQ(r.desc.Find(L"H50)"), wxNOT_FOUND);
                EXPECT_EQ(r.desc.Find(L"(E0"), wxNOT_FOUND);
            }
            EXPECT_TRUE(tags.insert(r.tag).second) << r.tag;
            ++rowsPerBlock[r.block];
        }
        next += f.size;
    }
    EXPECT_EQ(next, 1528);

    // Within a block each register follows the previous one by that one's word count, and
    // only the twelve harmonic-subgroup families scale their members apart from the head.
    int splitScales = 0;
    // Starts at 1 because each row is compared with the one before it. This also covers the step
    // from one family to the next, which the loop above checks only by row number and not by
    // register.
    for (size_t i = 1; i < Rows().size(); ++i) {
        const RegisterInfo& prev = Rows()[i - 1];
        const RegisterInfo& r = Rows()[i];
        if (r.block == prev.block) {
            EXPECT_EQ(r.reg, prev.reg + std::abs(prev.type) / 2) << "row " << i;
        } else {
            // Block numbers rise by exactly one and a new block opens at its own start register,
            // so a skipped block or a stray first register shows up here.
            EXPECT_EQ(r.block, prev.block + 1) << "row " << i;
            EXPECT_EQ(r.reg, r.blockStart) << "row " << i;
        }
    }
    // The comparison adds 0 or 1, which makes the sum a count of families with two scales.
    for (const RegisterInfo& f : Families()) splitScales += f.memberScale != f.scale;
    EXPECT_EQ(splitScales, 12);

    // Group sizes equal the rows of each block; names exist for blocks 5 to 53 only.
    for (int b = 0; b < 54; ++b) {
        // The vectors have 54 entries so that a block number is the index itself, with the unnamed
        // low blocks as empty places at the front.
        SCOPED_TRACE(b);
        if (b < 5) {
            EXPECT_TRUE(RegisterTable::m_groupNames[b].empty());
            EXPECT_EQ(RegisterTable::m_groupSizes[b], 0u);
        } else {
            EXPECT_FALSE(RegisterTable::m_groupNames[b].empty());
            EXPECT_EQ(RegisterTable::m_groupSizes[b], rowsPerBlock[b]);
        }
    }
    // Block 4 holds the single EMPTY row, yet its entry in m_groupSizes is 0, so group sizes
    // cannot be summed to get the number of rows: they come to 1527.
    EXPECT_EQ(rowsPerBlock[4], 1u);
    // The stored names keep their double blanks. ShownText() collapses them for display, so a
    // change to these strings would not be noticed on the screen.
    EXPECT_EQ(RegisterTable::m_groupNames[10], L"Гармоники  напряжения L1 (10T)");
    EXPECT_EQ(RegisterTable::m_groupNames[11], L"Интергармоники  напряжения  L1 (10T)");
    EXPECT_EQ(RegisterTable::m_groupNames[28], L"Параметры напряжения  (3 сек.)");
    EXPECT_EQ(RegisterTable::m_groupNames[50], L"Оптические вход/выход, реле,битовый регистр");
    EXPECT_EQ(RegisterTable::m_groupNames[53], L"NTP метка времени");

    // The block table and the snapshot layout agree.
    for (int i = 0; i < 50; ++i) {
        // kCatalogueBlocks starts at block 4, hence the offset between the two indexes: entry 0 is
        // block 4 and entry 49 is block 53. Its sizes are in bytes, two to a register.
        EXPECT_EQ(kLiveBlockLayout[4 + i].first, kCatalogueBlocks[i].first);
        EXPECT_EQ(kLiveBlockLayout[4 + i].count, kCatalogueBlocks[i].sizeBytes / 2);
        EXPECT_LE(kLiveBlockLayout[4 + i].count, 120u);
    }
    LiveSnapshot snap;
    // Blocks 1 to 3 lie below the catalogue's blocks, so their ranges are checked with literal
    // numbers. The layout also has to leave useCount at 0.
    LayOutLiveSnapshot(&snap);
    EXPECT_EQ(snap.blocks[1].first, 1u);
    EXPECT_EQ(snap.blocks[1].count, 97u);
    EXPECT_EQ(snap.blocks[2].first, 19000u);
    EXPECT_EQ(snap.blocks[2].count, 7u);
    EXPECT_EQ(snap.blocks[3].first, 25800u);
    EXPECT_EQ(snap.blocks[3].count, 6u);
    EXPECT_EQ(snap.blocks[5].first, 1000u);
    EXPECT_EQ(snap.blocks[5].count, 31u);
    EXPECT_EQ(snap.blocks[5].useCount, 0u);

    // Rows that the pages, levels, profiles and report name by number.
    struct Quoted {
        // The row is a position in the catalogue. Inserting a row shifts the numbers of those
        // after it, and this list then fails for the code that refers to rows by number.
        int row;
        const wchar_t* tag;
        int reg;
    };
    const Quoted quoted[] = {
        {0, L"EMPTY", 0},
        {27, L"ITHD_L1", 1106},
        {37, L"ACTPWR_PHASE_L1", 1200},
        {41, L"REACTPWR_PHASE_L1", 1208},
        {45, L"FULLPWR_PHASE_L1", 1216},
        {56, L"COSPHI_L1", 1234},
        {59, L"UHARMSUBGROUP_L1_H1", 2000},
        {60, L"UHARMSUBGROUP_L1_H2", 2002},
        {108, L"UHARMSUBGROUP_L1_H50", 2098},
        {159, L"UPHASEHARM_L1_H1", 2300},
        {209, L"UHARMSUBGROUP_L2_H1", 2450},
        {309, L"UPHASEHARM_L2_H1", 2750},
        {359, L"UHARMSUBGROUP_L3_H1", 2900},
        {459, L"UPHASEHARM_L3_H1", 3200},
        {509, L"IHARMSUBGROUP_L1_H1", 4000},
        {609, L"IPHASEHARM_L1_H1", 4300},
        {659, L"IHARMSUBGROUP_L2_H1", 4450},
        {759, L"IPHASEHARM_L2_H1", 4750},
        {809, L"IHARMSUBGROUP_L3_H1", 4900},
        {909, L"IPHASEHARM_L3_H1", 5200},
        {959, L"URMS_3S_L1", 6000},
        {962, L"IURMS_3S_L1", 6006},
        {965, L"DU_3S_L1", 6012},
        {968, L"UTHD_3S_L1", 6018},
        {971, L"U0UNBALANCE_3S", 6024},
        {972, L"U2UNBALANCE_3S", 6026},
        {973, L"IRMS_3S_L1", 6100},
        {1126, L"DU_1M_L1", 8000},
        {1453, L"FREQ_10S", 16000},
        {1454, L"DFREQ_10S", 16002},
        {1476, L"MARKER_10M", 16155},
        {1491, L"EVT_DATA_E1", 16240},
        {1496, L"EVT_DATA_E6", 16245},
        {1497, L"WPIMP_L1", 17000},
        {1498, L"WPIMP_L2", 17002},
        {1499, L"WPIMP_L3", 17004},
        {1500, L"WPIMP_SUM", 17006},
        {1501, L"WPEXP_L1", 17008},
        {1502, L"WPEXP_L2", 17010},
        {1503, L"WPEXP_L3", 17012},
        {1504, L"WPEXP_SUM", 17014},
        {1505, L"WQIMP_L1", 17016},
        {1506, L"WQIMP_L2", 17018},
        {1507, L"WQIMP_L3", 17020},
        {1508, L"WQIMP_SUM", 17022},
        {1509, L"WQEXP_L1", 17024},
        {1510, L"WQEXP_L2", 17026},
        {1511, L"WQEXP_L3", 17028},
        {1512, L"WQEXP_SUM", 17030},
        {1513, L"WS_L1", 17032},
        {1527, L"NTP_TIME", 19040},
    };
    for (const Quoted& q : quoted) {
        SCOPED_TRACE(q.row);
        EXPECT_EQ(Rows()[q.row].tag, q.tag);
        EXPECT_EQ(Rows()[q.row].reg, q.reg);
    }
    EXPECT_EQ(Rows()[1527].type, 4);
    EXPECT_EQ(Rows()[1527].scale, 100);
    // H2 and H1 of the same family, which shows the member scale next to the head scale with real
    // values.
    EXPECT_EQ(Rows()[60].scale, 11);
    EXPECT_EQ(Rows()[59].scale, 1);

    // Texts exactly as written, including their double blanks and the ", " of an empty unit.
    struct Text {
        int row;
        const wchar_t* desc;
    };
    const Text texts[] = {
        {0, L"Пусто, "},
        {2, L"Действующее значение фазного напряжения L2, В"},
        {21, L"Минимальное  значение действующего напряжения L1, %"},
        {59, L"Действующие напряжения гармонических подгрупп (L1) H1, В"},
        {60, L"Действующие напряжения гармонических подгрупп (L1) H2, %"},
        {159, L"Углы сдвига фаз U (L1) H1, deg"},
        {510, L"Действующие токи гармонических подгрупп (L1) H2, %"},
        {976, L"Действующие напряжения гармонических подгрупп (L1) (3 сек.) H1, В"},
        {1129, L"Отклонение прямой последовательности u1  (1 мин.), "},
        {1149, L"Установившееся положительное отклонение фазного напряжения (10 мин.) L3, %"},
        {1491, L"Данные описывающие событие E1, "},
        {1496, L"Данные описывающие событие E6, "},
        {1500, L"Активная энергия прямого направления SUM, кВт*час"},
        {1527, L"NTP метка времени, "},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.row);
        EXPECT_EQ(Rows()[t.row].desc, t.desc);
    }
    EXPECT_EQ(Rows()[509].desc, L"Действующие токи гармонических подгрупп (L1) H1, A");
    // The family text counts its members from E0 to E5, while the six rows are labelled E1 to E6.
    // Member names therefore cannot be cut out of the family text.
    EXPECT_EQ(Families()[102].desc, L"Данные описывающие событие (E0, E1, E2, E3, E4, E5), ");
    // The family shows both units as "В(%)" and each member gets one of them: "В" for H1 and "%"
    // from H2 on, matching scale and memberScale.
    EXPECT_EQ(Families()[21].desc,
              L"Действующие напряжения гармонических подгрупп (L1) (H1...H50), В(%)");
    EXPECT_EQ(Families()[21].memberScale, 11);
    EXPECT_EQ(Families()[5].tag, L"UUNBALANCE_U0");
}

TEST(RegisterTable, LookupsByRegister) {
    struct Case {
        int reg;
        // The family is the row number of the head, not a position in m_grouped: 2002 is row 60
        // and gives 59. An unknown register gives scale -1 and zeros. Register 0 also has family
        // 0, so only its scale, type and block set it apart from an unknown one.
        int scale, type, family, block, blockStart;
    };
    const Case cases[] = {
        {0, 0, 2, 0, 4, 0},               // the EMPTY row
        {1000, 1, 4, 1, 5, 1000},         // URMS_L1
        {1001, -1, 0, 0, 0, 0},           // low word of URMS_L1, not a register of its own
        {1004, 1, 4, 1, 5, 1000},         // URMS_L3
        {1012, 14, -4, 7, 5, 1000},       // DU_L1
        {2002, 11, 4, 59, 10, 2000},      // a harmonic member takes the member scale
        {16004, 11, 2, 1455, 42, 16000},  // FLICKER_10M_L1
        {19040, 100, 4, 1527, 53, 19040},
        {65535, -1, 0, 0, 0, 0},
        // Outside the index: refused, never used as an index.
        {-1, -1, 0, 0, 0, 0},
        {65536, -1, 0, 0, 0, 0},
        {INT_MIN, -1, 0, 0, 0, 0},
        {INT_MAX, -1, 0, 0, 0, 0},
    };
    // Each getter is called for the same register, so one with its own missing range check is
    // noticed even when the others refuse the number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        EXPECT_EQ(RegisterTable::GetScaleCode(c.reg), c.scale);
        EXPECT_EQ(RegisterTable::GetType(c.reg), c.type);
        EXPECT_EQ(RegisterTable::GetFamily(c.reg), c.family);
        EXPECT_EQ(RegisterTable::GetBlock(c.reg), c.block);
        EXPECT_EQ(RegisterTable::GetBlockStart(c.reg), c.blockStart);
    }
}

TEST(RegisterTable, LabelsAndDescriptions) {
    // Labels take a register and put it in front of the text. GetParamDescription() below takes
    // the row number of a family head instead, so 1000 and 1 lead to the same quantity.
    EXPECT_EQ(RegisterTable::GetRegisterLabel(1000),
              L"(1000) Действующее значение фазного напряжения L1, В");
    EXPECT_EQ(RegisterTable::GetRegisterLabel(1001), L"(1001) Unknown register");
    EXPECT_EQ(RegisterTable::GetRegisterLabel(-5), L"(-5) Unknown register");
    EXPECT_EQ(RegisterTable::GetRegisterLabel(70000), L"(70000) Unknown register");
    EXPECT_EQ(RegisterTable::GetParamDescription(1),
              L"Действующее значение фазного напряжения (L1, L2, L3), В");
    // Row 2 exists, but it is the second member of the family headed by row 1, so it has no family
    // description.
    EXPECT_EQ(RegisterTable::GetParamDescription(2), L"Unknown register");
    EXPECT_EQ(RegisterTable::GetParamDescription(1527), L"NTP метка времени");
    EXPECT_EQ(RegisterTable::GetRegisterLabel(0), L"(0) Пусто");
    EXPECT_EQ(RegisterTable::GetParamDescription(1528), L"Unknown register");
    EXPECT_EQ(RegisterTable::GetParamDescription(-1), L"Unknown register");
    EXPECT_EQ(RegisterTable::GetParamDescription(65536), L"Unknown register");
    EXPECT_EQ(RegisterTable::RowOfTag(L"MARKER_10M"), 1476);
    EXPECT_EQ(RegisterTable::RowOfTag(L"NO_SUCH_TAG"), -1);
    EXPECT_EQ(RegisterTable::FamilyOfHead(1527), 118);
    // The sum is 1528, one past the last row, and must give -1 like a member row does.
    EXPECT_EQ(RegisterTable::FamilyOfHead(1526 + 2), -1);
}

TEST(RegisterTable, RebuildGivesTheSameCatalogue) {
    // This has to be a copy. A reference would follow the rebuilt vector and the test would
    // compare it with itself.
    const std::vector<RegisterInfo> before = RegisterTable::m_regRows;
    // Building over a filled table must replace it. If rows were appended, the count would go from
    // 1528 to 3056.
    RegisterTable::Build();
    ASSERT_EQ(RegisterTable::m_regRows.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(RegisterTable::m_regRows[i].tag, before[i].tag);
        EXPECT_EQ(RegisterTable::m_regRows[i].desc, before[i].desc);
    }
    EXPECT_EQ(RegisterTable::m_grouped.size(), 119u);
    EXPECT_EQ(RegisterTable::m_groupNames.size(), 54u);
}

// The catalogue as the user reads it: every description, family and group name in its shown
// form (trees, lists, grid rows, tool tips, the detector tab's "(reg) description").
TEST(RegisterTable, ShownTextsAreTidyAndSpeltRight) {
    // These pieces must not turn up anywhere in a shown text. They are matched as substrings, so
    // any ending or unit around them is covered.
    const wchar_t* const misspelt[] = {L"положитнльное", L"Действующие значение", L"кВА*ч)"};
    std::vector<wxString> shown;
    for (const RegisterInfo& r : Rows()) {
        shown.push_back(RegisterTable::ShownText(r.desc));
        shown.push_back(RegisterTable::GetRegisterLabel(r.reg));
    }
    for (const RegisterInfo& f : Families())
        shown.push_back(RegisterTable::GetParamDescription(f.head));
    for (const wxString& g : RegisterTable::m_groupNames)
        if (!g.empty()) shown.push_back(RegisterTable::ShownText(g));
    // Two texts per row, one per family and one per named group: 3056 + 119 + 49 = 3224. The check
    // makes sure that the loop below does not pass on a shortened list.
    ASSERT_EQ(shown.size(), 2 * 1528u + 119u + 49u);
    for (const wxString& t : shown) {
        SCOPED_TRACE(t.utf8_string());
        EXPECT_FALSE(t.Contains("  "));
        EXPECT_FALSE(t.EndsWith(","));
        EXPECT_FALSE(t.StartsWith(" ") || t.EndsWith(" "));
        for (const wchar_t* m : misspelt) EXPECT_FALSE(t.Contains(m));
    }
    // Units: the apparent power in В*А, the others as before.
    EXPECT_EQ(RegisterTable::GetParamDescription(45), L"Полная мощность (L1, L2, L3, SUM), В*А");
    EXPECT_EQ(RegisterTable::GetParamDescription(37), L"Активная мощность (L1, L2, L3, SUM), Вт");

    // The shown form of texts with an empty unit, double blanks and padding.
    const struct {
        // Runs of blanks become one, the ends are trimmed and a comma at the end is dropped, while
        // the comma before a real unit stays. The input " , " must end up empty, so blanks around
        // the dropped comma have to go too.
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        {L"Пусто, ", L"Пусто"},
        {L"Крест фактор фазного напряжения (L1, L2, L3), ",
         L"Крест фактор фазного напряжения (L1, L2, L3)"},
        {L"Коэффициент несимметрии по нулевой последовательности, ",
         L"Коэффициент несимметрии по нулевой последовательности"},
        {L"Готовность данных (10 мин.), ", L"Готовность данных (10 мин.)"},
        {L"Гармоники  напряжения L1 (10T)", L"Гармоники напряжения L1 (10T)"},
        {L"Минимальное  значение действующего напряжения L1, %",
         L"Минимальное значение действующего напряжения L1, %"},
        {L"Отклонение прямой последовательности u1  (1 мин.), ",
         L"Отклонение прямой последовательности u1 (1 мин.)"},
        {L"  Углы гармоник тока  L1 (10T) ", L"Углы гармоник тока L1 (10T)"},
        {L"Частота тока в сети (10 сек.), Гц", L"Частота тока в сети (10 сек.), Гц"},
        {L"", L""},
        {L" , ", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(RegisterTable::ShownText(c.text), c.shown) << c.text;
}
