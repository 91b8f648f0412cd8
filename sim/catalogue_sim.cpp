// Family and block tables of the live measurement registers.
#include "sim/catalogue_sim.h"

#include <cstddef>

namespace qelsim {

namespace {

// Holds two constant tables, of register families and of the blocks they lie in, and answers which
// family a register belongs to. A row gives tag, block, first register, members, type, the two
// scale codes and the service flag; the size of the type in bytes, halved, is the number of
// registers per member. So URMS, with 3 members of type 4 from 1000, takes 1000 to 1005. The first
// FindSimFamily call expands the families into a register-indexed table, and later calls only read
// it.
const std::vector<SimFamily> kFamilies = {
    {"EMPTY", 4, 0, 1, 2, 0, 0, 1},
    {"URMS", 5, 1000, 3, 4, 1, 1, 0},
    {"IURMS", 5, 1006, 3, 4, 1, 1, 0},
    {"DU", 5, 1012, 3, -4, 14, 14, 0},
    {"UTHD", 5, 1018, 3, 4, 10, 10, 0},
    {"UUNBALANCE_U0", 5, 1024, 1, 4, 5, 5, 0},
    {"UUNBALANCE_U2", 5, 1026, 1, 4, 5, 5, 0},
    {"UKCR", 5, 1028, 3, 2, 12, 12, 0},
    {"DURMS_MAX", 6, 1034, 3, -4, 1, 1, 0},
    {"DURMS_MIN", 6, 1040, 3, -4, 1, 1, 0},
    {"IRMS", 7, 1100, 3, 4, 2, 2, 0},
    {"ITHD", 7, 1106, 3, 4, 10, 10, 0},
    {"KFACTOR", 8, 1150, 3, 2, 13, 13, 0},
    {"IKCR", 8, 1153, 3, 2, 12, 12, 0},
    {"IN", 8, 1156, 1, 4, 2, 2, 0},
    {"ACTPWR_PHASE", 9, 1200, 4, -4, 3, 3, 0},
    {"REACTPWR_PHASE", 9, 1208, 4, -4, 8, 8, 0},
    {"FULLPWR_PHASE", 9, 1216, 4, 4, 9, 9, 0},
    {"COEFPWR_PHASE", 9, 1224, 4, -2, 11, 11, 0},
    {"P1", 9, 1228, 3, -4, 3, 3, 0},
    {"COSPHI", 9, 1234, 3, -2, 11, 11, 0},
    {"UHARMSUBGROUP_L1", 10, 2000, 50, 4, 1, 11, 0},
    {"UIHARMSUBGROUP_L1", 11, 2150, 50, 4, 11, 11, 0},
    {"UPHASEHARM_L1", 12, 2300, 50, -4, 7, 7, 0},
    {"UHARMSUBGROUP_L2", 13, 2450, 50, 4, 1, 11, 0},
    {"UIHARMSUBGROUP_L2", 14, 2600, 50, 4, 11, 11, 0},
    {"UPHASEHARM_L2", 15, 2750, 50, -4, 7, 7, 0},
    {"UHARMSUBGROUP_L3", 16, 2900, 50, 4, 1, 11, 0},
    {"UIHARMSUBGROUP_L3", 17, 3050, 50, 4, 11, 11, 0},
    {"UPHASEHARM_L3", 18, 3200, 50, -4, 7, 7, 0},
    {"IHARMSUBGROUP_L1", 19, 4000, 50, 4, 2, 11, 0},
    {"IIHARMSUBGROUP_L1", 20, 4150, 50, 4, 11, 11, 0},
    {"IPHASEHARM_L1", 21, 4300, 50, -4, 7, 7, 0},
    {"IHARMSUBGROUP_L2", 22, 4450, 50, 4, 2, 11, 0},
    {"IIHARMSUBGROUP_L2", 23, 4600, 50, 4, 11, 11, 0},
    {"IPHASEHARM_L2", 24, 4750, 50, -4, 7, 7, 0},
    {"IHARMSUBGROUP_L3", 25, 4900, 50, 4, 2, 11, 0},
    {"IIHARMSUBGROUP_L3", 26, 5050, 50, 4, 11, 11, 0},
    {"IPHASEHARM_L3", 27, 5200, 50, -4, 7, 7, 0},
    {"URMS_3S", 28, 6000, 3, 4, 1, 1, 0},
    {"IURMS_3S", 28, 6006, 3, 4, 1, 1, 0},
    {"DU_3S", 28, 6012, 3, -4, 14, 14, 0},
    {"UTHD_3S", 28, 6018, 3, 4, 10, 10, 0},
    {"U0UNBALANCE_3S", 28, 6024, 1, 4, 5, 5, 0},
    {"U2UNBALANCE_3S", 28, 6026, 1, 4, 5, 5, 0},
    {"IRMS_3S", 29, 6100, 3, 4, 2, 2, 0},
    {"UHARMSUBGROUP_L1_3S", 30, 7000, 50, 4, 1, 11, 0},
    {"UHARMSUBGROUP_L2_3S", 31, 7450, 50, 4, 1, 11, 0},
    {"UHARMSUBGROUP_L3_3S", 32, 7900, 50, 4, 1, 11, 0},
    {"DU_1M", 33, 8000, 3, -4, 14, 14, 0},
    {"KU1_1M", 33, 8006, 1, -4, 5, 5, 0},
    {"URMS_10M", 34, 11000, 3, 4, 1, 1, 0},
    {"IURMS_10M", 34, 11006, 3, 4, 1, 1, 0},
    {"DU_10M", 34, 11012, 3, -4, 14, 14, 0},
    {"UTHD_10M", 34, 11018, 3, 4, 10, 10, 0},
    {"U0UNBALANCE_10M", 34, 11024, 1, 4, 5, 5, 0},
    {"U2UNBALANCE_10M", 34, 11026, 1, 4, 5, 5, 0},
    {"URMSUNDER_10M", 34, 11028, 3, 4, 14, 14, 0},
    {"URMSOVER_10M", 34, 11034, 3, 4, 14, 14, 0},
    {"IRMS_10M", 35, 11100, 3, 4, 2, 2, 0},
    {"UHARMSUBGROUP_L1_10M", 36, 12000, 50, 4, 1, 11, 0},
    {"UIHARMSUBGROUP_L1_10M", 37, 12150, 50, 4, 11, 11, 0},
    {"UHARMSUBGROUP_L2_10M", 38, 12450, 50, 4, 1, 11, 0},
    {"UIHARMSUBGROUP_L2_10M", 39, 12600, 50, 4, 11, 11, 0},
    {"UHARMSUBGROUP_L3_10M", 40, 12900, 50, 4, 1, 11, 0},
    {"UIHARMSUBGROUP_L3_10M", 41, 13050, 50, 4, 11, 11, 0},
    {"FREQ_10S", 42, 16000, 1, 4, 4, 4, 0},
    {"DFREQ_10S", 42, 16002, 1, -4, 4, 4, 0},
    {"FLICKER_10M", 42, 16004, 3, 2, 11, 11, 0},
    {"DFREQ_MAX", 42, 16007, 1, -4, 4, 4, 0},
    {"DFREQ_MIN", 42, 16009, 1, -4, 4, 4, 0},
    {"DFREQ_20S", 42, 16011, 1, -4, 4, 4, 0},
    {"T_AIR", 42, 16013, 1, -2, 0, 0, 1},
    {"U_POWER", 42, 16014, 1, 2, 6, 6, 1},
    {"COUNTER_3S", 43, 16100, 1, 2, 0, 0, 1},
    {"COUNTER_20S", 43, 16101, 1, 2, 0, 0, 1},
    {"DATARDY_3S", 44, 16120, 1, 2, 0, 0, 1},
    {"DATARDY_10S", 44, 16121, 1, 2, 0, 0, 1},
    {"DATARDY_20S", 44, 16122, 1, 2, 0, 0, 1},
    {"DATARDY_1M", 44, 16123, 1, 2, 0, 0, 1},
    {"DATARDY_10M", 44, 16124, 1, 2, 0, 0, 1},
    {"DATARDY_EVT", 44, 16125, 1, 2, 0, 0, 1},
    {"MARKER_10T", 45, 16150, 1, 2, 0, 0, 1},
    {"MARKER_3S", 45, 16151, 1, 2, 0, 0, 1},
    {"MARKER_10S", 45, 16152, 1, 2, 0, 0, 1},
    {"MARKER_20S", 45, 16153, 1, 2, 0, 0, 1},
    {"MARKER_1M", 45, 16154, 1, 2, 0, 0, 1},
    {"MARKER_10M", 45, 16155, 1, 2, 0, 0, 1},
    {"DIP_DETECT", 46, 16200, 1, 2, 0, 0, 1},
    {"DIP_DUR", 46, 16201, 1, 4, 11, 11, 1},
    {"DIP_DEPTH", 46, 16203, 1, 4, 11, 11, 1},
    {"DIP_TIME_SM", 46, 16205, 1, 2, 0, 0, 1},
    {"DIP_TIME_HDM", 46, 16206, 1, 2, 0, 0, 1},
    {"DIP_TIME_Y", 46, 16207, 1, 2, 0, 0, 1},
    {"DIP_CNT", 46, 16208, 1, 2, 0, 0, 1},
    {"SWELL_DETECT", 47, 16220, 1, 2, 0, 0, 1},
    {"SWELL_DUR", 47, 16221, 1, 4, 11, 11, 1},
    {"SWELL_K", 47, 16223, 1, 2, 11, 11, 1},
    {"SWELL_TIME_SM", 47, 16224, 1, 2, 0, 0, 1},
    {"SWELL_TIME_HDM", 47, 16225, 1, 2, 0, 0, 1},
    {"SWELL_TIME_Y", 47, 16226, 1, 2, 0, 0, 1},
    {"SWELL_CNT", 47, 16227, 1, 2, 0, 0, 1},
    {"EVT_DATA", 48, 16240, 6, 2, 0, 0, 1},
    {"WPIMP", 49, 17000, 4, 4, 15, 15, 0},
    {"WPEXP", 49, 17008, 4, 4, 15, 15, 0},
    {"WQIMP", 49, 17016, 4, 4, 15, 15, 0},
    {"WQEXP", 49, 17024, 4, 4, 15, 15, 0},
    {"WS", 49, 17032, 4, 4, 15, 15, 0},
    {"OPT_IN", 50, 18001, 1, 2, 0, 0, 1},
    {"RELAY", 50, 18002, 1, 2, 0, 0, 1},
    {"OPT_OUT", 50, 18003, 1, 2, 0, 0, 1},
    {"BIT_VECT", 51, 18004, 1, 2, 0, 0, 1},
    {"TIME_SEC", 52, 19000, 1, 2, 0, 0, 1},
    {"TIME_MIN", 52, 19001, 1, 2, 0, 0, 1},
    {"TIME_HR", 52, 19002, 1, 2, 0, 0, 1},
    {"TIME_DAY", 52, 19003, 1, 2, 0, 0, 1},
    {"TIME_MTH", 52, 19004, 1, 2, 0, 0, 1},
    {"TIME_YR", 52, 19005, 1, 2, 0, 0, 1},
    {"NTP_TIME", 53, 19040, 1, 4, 100, 100, 1},
};

// Blocks 4-53: first register and register count (bytes / 2).
const std::vector<SimBlock> kBlocks = {
    {4, 0, 1},        {5, 1000, 31},    {6, 1034, 12},    {7, 1100, 12},    {8, 1150, 8},
    {9, 1200, 37},    {10, 2000, 100},  {11, 2150, 100},  {12, 2300, 100},  {13, 2450, 100},
    {14, 2600, 100},  {15, 2750, 100},  {16, 2900, 100},  {17, 3050, 100},  {18, 3200, 100},
    {19, 4000, 100},  {20, 4150, 100},  {21, 4300, 100},  {22, 4450, 100},  {23, 4600, 100},
    {24, 4750, 100},  {25, 4900, 100},  {26, 5050, 100},  {27, 5200, 100},  {28, 6000, 28},
    {29, 6100, 6},    {30, 7000, 100},  {31, 7450, 100},  {32, 7900, 100},  {33, 8000, 8},
    {34, 11000, 40},  {35, 11100, 6},   {36, 12000, 100}, {37, 12150, 100}, {38, 12450, 100},
    {39, 12600, 100}, {40, 12900, 100}, {41, 13050, 100}, {42, 16000, 15},  {43, 16100, 2},
    {44, 16120, 6},   {45, 16150, 6},   {46, 16200, 9},   {47, 16220, 8},   {48, 16240, 6},
    {49, 17000, 40},  {50, 18001, 3},   {51, 18004, 1},   {52, 19000, 6},   {53, 19040, 2},
};

// Turns the family rows round into one entry per register, so that a lookup is a plain array
// access and not a search through the rows. Both arrays cover the full 16-bit register range,
// which with two-byte shorts takes 192 KiB.
struct Index {
    std::vector<short> family;  // register -> family row, -1
    // Member numbers run up to 49 and fit a byte. 0 stands for a first member and also for a
    // register of no family, so family has to be checked first.
    std::vector<unsigned char> member;
    Index() : family(65536, -1), member(65536, 0) {
        // Row 0, the empty register, is left out, so register 0 keeps -1 like the gaps between
        // blocks, for example 1031 to 1033.
        for (size_t f = 1; f < kFamilies.size(); ++f) {
            const SimFamily& fam = kFamilies[f];
            // Marks every word of a member, not just its first. For UPHASEHARM_L1, type -4 from
            // 2300, member 49 starts at 2300 + 49 * 4 / 2 = 2398 and also takes 2399; the sign of
            // the type does not affect the size. Rows must not overlap: a later row would silently
            // take over the registers of an earlier one.
            for (int k = 0; k < fam.members; ++k) {
                for (int w = 0; w < fam.Words(); ++w) {
                    family[fam.Reg(k) + w] = static_cast<short>(f);
                    member[fam.Reg(k) + w] = static_cast<unsigned char>(k);
                }
            }
        }
    }
};

// Built on the first call, once, even with several threads calling. That call must come after
// kFamilies has been initialised, so not from a static initialiser in another source file: an
// index built from an empty table would stay empty for the whole run.
const Index& TheIndex() {
    static const Index index;
    return index;
}

}  // namespace

// The table is constant, so references and row pointers into it stay valid while the program runs.
const std::vector<SimFamily>& SimFamilies() { return kFamilies; }

// A block's count is the sum of the words of its families: block 5 has 6 + 6 + 6 + 6 + 2 + 2 + 3 =
// 31 registers, 1000 to 1030. The code here does not compare the two tables, so a change to a
// family needs the matching change to its block.
const std::vector<SimBlock>& SimBlocks() { return kBlocks; }

// Takes any word of a value: 1003, the second word of the second URMS member, gives the URMS row
// and member 1, and 16008 gives DFREQ_MAX and member 0. When nothing is found, *member keeps its
// old value, so callers have to test the returned pointer first.
const SimFamily* FindSimFamily(int n, int* member) {
    // Guards the array access below, whose valid indices end at 65535, and refuses register 0,
    // although the table has a row for it.
    if (n <= 0 || n > 65535) return nullptr;
    const Index& ix = TheIndex();
    int f = ix.family[n];
    if (f < 0) return nullptr;
    if (member) *member = ix.member[n];
    return &kFamilies[f];
}

}  // namespace qelsim
