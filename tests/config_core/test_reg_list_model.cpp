// The register list model: reading and writing maps, adding against the capacity, moving and
// removing rows, unknown registers and the rows that end behind rec_s.
#include <gtest/gtest.h>

#include "config/core/reg_list_model.h"
#include "device/device_profile.h"
#include "device/register_table.h"

namespace {

class RegList : public testing::Test {
  protected:
    void SetUp() override { RegisterTable::Build(); }
    // First register of a live block.
    static int BlockStart(int block) {
        for (const RegisterInfo& r : RegisterTable::m_regRows)
            if (r.block == block) return r.reg;
        return 0;
    }
    static std::vector<RegListEntry> Group(int block) {
        return ExpandRegisters(BlockStart(block), int(RegisterTable::m_groupSizes[block]));
    }
    static int Words(const std::vector<RegListEntry>& e) {
        int n = 0;
        for (const RegListEntry& x : e) n += x.count;
        return n;
    }
    static std::vector<uint16_t> Regs(const std::vector<RegListEntry>& e) {
        std::vector<uint16_t> v;
        for (const RegListEntry& x : e) v.push_back(x.reg);
        return v;
    }
};

TEST_F(RegList, AddingGroupsAgainstTheCapacity) {
    // Harmonic groups: 50 parameters of two words each.
    const auto harm = Group(10);
    ASSERT_EQ(harm.size(), 50u);
    ASSERT_EQ(Words(harm), 100);
    struct Case {
        int capacity;
        std::vector<int> blocks;
        std::vector<size_t> appended;
    } cases[] = {
        {246, {10, 11, 12}, {50, 50, 23}},
        {118, {10, 11}, {50, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        std::vector<RegListEntry> list;
        for (size_t i = 0; i < c.blocks.size(); ++i)
            EXPECT_EQ(AppendFitting(&list, Group(c.blocks[i]), c.capacity), c.appended[i]);
        EXPECT_LE(Words(list), c.capacity);
        LogSetup log;
        log.rec_s = uint16_t(c.capacity);
        WriteRegList(list, &log, c.capacity);
        EXPECT_EQ(Regs(ReadRegList(log, c.capacity)), Regs(list));
        for (int i = Words(list); i < kMaxMapRegs; ++i) ASSERT_EQ(log.reg[i], 0) << i;
    }
    // A group's parameters follow each other by their word count, in register order.
    EXPECT_EQ(harm[1].reg, harm[0].reg + 2);
    // Block 5 mixes one- and two-word parameters; its walk visits exactly its 17 rows.
    const auto volts = Group(5);
    ASSERT_EQ(volts.size(), 17u);
    for (const RegListEntry& e : volts) EXPECT_EQ(RegisterTable::GetBlock(e.reg), 5) << e.reg;
}

TEST_F(RegList, EndAtTheCapacityFitsOneMoreWordDoesNot) {
    auto harm = Group(10);  // two words each
    const auto more = Group(11);
    harm.insert(harm.end(), more.begin(), more.end());
    std::vector<RegListEntry> list(harm.begin(), harm.begin() + 58);  // 116 words
    EXPECT_EQ(AppendFitting(&list, {harm[58]}, 118), 1u);             // ends at 118
    EXPECT_EQ(AppendFitting(&list, {harm[59]}, 118), 0u);             // would end at 120
    // One word left: a two-word parameter does not fit, a one-word one behind it is not tried.
    list.pop_back();
    const RegListEntry one = ExpandRegisters(16013, 1)[0];  // T_AIR, one word
    ASSERT_EQ(one.count, 1);
    list.push_back(one);  // 117 words
    EXPECT_EQ(AppendFitting(&list, {harm[59], one}, 118), 0u);
    EXPECT_EQ(AppendFitting(&list, {one, harm[59]}, 118), 1u);
}

TEST_F(RegList, MovesAndRemovalsAtTheEdges) {
    auto make = [] { return ExpandRegisters(16013, 2); };  // T_AIR, U_POWER
    bool changed = true;
    struct Case {
        const char* what;
        int (*op)(std::vector<RegListEntry>*, int, bool*);
        int selected;
        int row;
        bool changed;
        std::vector<uint16_t> regs;
    } cases[] = {
        {"up first", MoveEntryUp, 0, 0, false, {16013, 16014}},
        {"up last", MoveEntryUp, 1, 0, true, {16014, 16013}},
        {"up none", MoveEntryUp, -1, 0, false, {16013, 16014}},
        {"down last", MoveEntryDown, 1, 1, false, {16013, 16014}},
        {"down first", MoveEntryDown, 0, 1, true, {16014, 16013}},
        {"down none", MoveEntryDown, -1, 1, true, {16014, 16013}},
        {"remove last", RemoveEntry, 1, 0, true, {16013}},
        {"remove first", RemoveEntry, 0, 0, true, {16014}},
        {"remove none", RemoveEntry, -1, 0, true, {16014}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = make();
        EXPECT_EQ(c.op(&list, c.selected, &changed), c.row);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(Regs(list), c.regs);
    }
    for (auto op : {MoveEntryUp, MoveEntryDown, RemoveEntry}) {
        std::vector<RegListEntry> empty;
        op(&empty, -1, &changed);
        EXPECT_FALSE(changed);
        EXPECT_TRUE(empty.empty());
    }
}

TEST_F(RegList, MapsWithAFirstZeroUnknownRegistersAndShortRecords) {
    LogSetup log;
    log.rec_s = 246;
    log.reg[0] = 0;
    log.reg[1] = 1000;
    EXPECT_TRUE(ReadRegList(log, 246).empty());
    WriteRegList({}, &log, 246);
    EXPECT_EQ(log.reg[1], 0);  // the next change drops what stood behind the 0

    // An unknown register is one word: the walk ends and the entry is written back.
    ASSERT_EQ(RegisterTable::GetType(65000), 0);
    log.reg[0] = 65000;
    log.reg[1] = 16013;
    const auto list = ReadRegList(log, 246);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].count, 1);
    LogSetup back;
    WriteRegList(list, &back, 246);
    EXPECT_EQ(back.reg[0], 65000);
    EXPECT_EQ(back.reg[1], 16013);
    std::fill(std::begin(log.reg), std::end(log.reg), 65000);
    EXPECT_EQ(ReadRegList(log, 246).size(), 246u);

    // Rows that end behind rec_s do not fit; one that ends exactly there does.
    const auto harm = Group(10);
    LogSetup small;
    small.rec_s = 6;
    WriteRegList({harm[0], harm[1], harm[2], harm[3]}, &small, 246);
    const auto rows = ReadRegList(small, 246);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].fits, 1);  // ends at 6
    EXPECT_EQ(rows[3].fits, 0);
    // Entries behind the capacity are dropped at a write.
    LogSetup four;
    WriteRegList(harm, &four, 118);
    for (int i = 118; i < kMaxMapRegs; ++i) ASSERT_EQ(four.reg[i], 0);
}

}  // namespace
