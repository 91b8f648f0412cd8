// The simulator's register map over real Modbus/TCP: text and word order, the strict access
// table around every live block, the measurement model's spot values, clock and NTP words.
#include <gtest/gtest.h>

#include <utility>

#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "tests/sim/sim_client.h"

using simtest::Client;

namespace {

// Blocks 4..53 as the device documents them: first register, register count.
const std::pair<int, int> kBlocks[] = {
    {1000, 31},   {1034, 12},   {1100, 12},  {1150, 8},    {1200, 37},   {2000, 100},  {2150, 100},
    {2300, 100},  {2450, 100},  {2600, 100}, {2750, 100},  {2900, 100},  {3050, 100},  {3200, 100},
    {4000, 100},  {4150, 100},  {4300, 100}, {4450, 100},  {4600, 100},  {4750, 100},  {4900, 100},
    {5050, 100},  {5200, 100},  {6000, 28},  {6100, 6},    {7000, 100},  {7450, 100},  {7900, 100},
    {8000, 8},    {11000, 40},  {11100, 6},  {12000, 100}, {12150, 100}, {12450, 100}, {12600, 100},
    {12900, 100}, {13050, 100}, {16000, 15}, {16100, 2},   {16120, 6},   {16150, 6},   {16200, 9},
    {16220, 8},   {16240, 6},   {17000, 40}, {18001, 3},   {18004, 1},   {19000, 6},   {19040, 2}};

bool InSomeBlock(int reg) {
    for (const auto& b : kBlocks)
        if (reg >= b.first && reg < b.first + b.second) return true;
    // The GPS word next to the clock block, the time zone and leap seconds after NTP_TIME.
    return reg == 19006 || reg == 19042 || reg == 19043;
}

class SimRegisters : public SimFixture {};

TEST_F(SimRegisters, IdentificationTextAndWordOrder) {
    Client c(sim().TcpPort());
    ASSERT_TRUE(c.connected());
    std::vector<uint16_t> w;
    ASSERT_EQ(c.read(1, 97, &w), 0);
    EXPECT_EQ(w[0], 0x4551);  // "QE": first character in the low byte
    EXPECT_EQ(simtest::Text(w, 0, 16), "QEL-500");
    EXPECT_EQ(simtest::Text(w, 16, 16), "0123");
    EXPECT_EQ(simtest::Text(w, 32, 16), "3.1.4");
    EXPECT_EQ(simtest::Text(w, 48, 8), "2.0");
    EXPECT_EQ(simtest::Text(w, 56, 8), "7");
    EXPECT_EQ(w[96], 0);
    // The 32-bit nominal frequency, high word first.
    ASSERT_EQ(c.read(25007, 2, &w), 0);
    EXPECT_EQ(w[0], 76);
    EXPECT_EQ(w[1], 19264);
    // Signed exponents as two's-complement pairs.
    ASSERT_EQ(c.read(25800, 6, &w), 0);
    EXPECT_EQ(w, (std::vector<uint16_t>{0, 2, 0, 3, 0, 1}));
}

TEST_F(SimRegisters, IdentOptionAndLongTextKeepsItsNul) {
    qelsim::Options o = qeltest::TestSimOptions();
    std::string error;
    std::vector<std::string> args = {
        "--ident", "name=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,serial=77,fw=2.2.16,mode=5"};
    ASSERT_TRUE(qelsim::ParseOptions(args, &o, &error)) << error;
    RestartSim(o);
    Client c(sim().TcpPort());
    std::vector<uint16_t> w;
    ASSERT_EQ(c.read(1, 97, &w), 0);
    EXPECT_EQ(simtest::Text(w, 0, 16), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"));
    EXPECT_EQ(w[15] >> 8, 0);
    EXPECT_EQ(simtest::Text(w, 16, 16), "77");
    EXPECT_EQ(simtest::Text(w, 32, 16), "2.2.16");
    EXPECT_EQ(w[96], 5);
    // Below 3.1.4 the detectors 8-15 do not exist.
    EXPECT_EQ(c.read(36000, 5), 2);
    EXPECT_EQ(c.read(20000, 5), 0);
}

TEST_F(SimRegisters, EveryBlockReadsWholeAndNothingAroundIt) {
    Client c(sim().TcpPort());
    ASSERT_TRUE(c.connected());
    for (const auto& b : kBlocks) {
        SCOPED_TRACE("block at " + std::to_string(b.first));
        EXPECT_EQ(c.read(b.first, b.second), 0);
        bool before = InSomeBlock(b.first - 1), after = InSomeBlock(b.first + b.second);
        EXPECT_EQ(c.read(b.first - 1, b.second), before ? 0 : 2);
        EXPECT_EQ(c.read(b.first + 1, b.second), after ? 0 : 2);
        EXPECT_EQ(c.read(b.first, b.second + 1), after ? 0 : 2);
    }
    // Block 4 is register 0, address 0xFFFF: no such register.
    std::vector<uint16_t> w(1);
    EXPECT_EQ(modbus_read_registers(c.ctx(), 0xFFFF, 1, w.data()), -1);
    EXPECT_EQ(errno, EMBXILADD);
    // The identification ends at 97.
    EXPECT_EQ(c.read(1, 98), 2);
    // A live register is read-only.
    EXPECT_EQ(c.write(1000, {1}), 2);
    // Function 4 is not served.
    EXPECT_EQ(modbus_read_input_registers(c.ctx(), 999, 1, w.data()), -1);
    EXPECT_EQ(errno, EMBXILFUN);
}

TEST_F(SimRegisters, SettingsRangesReadInOneReadEach) {
    Client c(sim().TcpPort());
    const std::pair<int, int> ranges[] = {
        {24000, 1},  {24050, 3},  {24100, 16}, {24200, 8}, {24210, 8}, {24300, 64},
        {24364, 64}, {25002, 11}, {25500, 6},  {31100, 1}, {19042, 1}, {19043, 1},
        {30100, 1},  {30000, 1},  {30001, 2},  {30005, 1}, {30004, 1}, {25800, 6},
        {24990, 4},  {25000, 1},  {23205, 2},  {23208, 1}, {19010, 6}, {19020, 1}};
    for (const auto& r : ranges) EXPECT_EQ(c.read(r.first, r.second), 0) << r.first;
    EXPECT_EQ(c.read(23205, 4), 2);  // 23207 does not exist
    std::vector<uint16_t> w;
    ASSERT_EQ(c.read(25002, 11, &w), 0);
    EXPECT_EQ(w, (std::vector<uint16_t>{0, 1, 9000, 11000, 0, 76, 19264, 10, 1, 0, 220}));
    ASSERT_EQ(c.read(30000, 3, &w), 0);
    EXPECT_EQ(w, (std::vector<uint16_t>{2, 118, 11264}));
    EXPECT_EQ(c.get(30004), 4096);
    EXPECT_EQ(c.get(19042), 180);
    EXPECT_EQ(c.get(30100), 1);
    ASSERT_EQ(c.read(24100, 16, &w), 0);
    EXPECT_EQ(std::vector<uint16_t>(w.begin(), w.begin() + 8),
              (std::vector<uint16_t>{127, 0, 0, 1, 255, 0, 0, 0}));
    // Read-only settings words refuse writes.
    EXPECT_EQ(c.write(30000, {1}), 2);
    EXPECT_EQ(c.write(25800, {0, 1}), 2);
    // Stored words read back; the password digits read 0.
    EXPECT_EQ(c.write(24200, {5, 1, 1, 10, 0, 0, 1, 4000}), 0);
    ASSERT_EQ(c.read(24200, 8, &w), 0);
    EXPECT_EQ(w[7], 4000);
    EXPECT_EQ(c.write(24990, {1, 2, 3, 4}), 0);
    ASSERT_EQ(c.read(24990, 4, &w), 0);
    EXPECT_EQ(w, (std::vector<uint16_t>{0, 0, 0, 0}));
    // Function 6 is accepted as well.
    EXPECT_EQ(c.write1(24000, 1), 0);
    EXPECT_EQ(c.get(24000), 1);
}

TEST_F(SimRegisters, LenientMakesUnknownRegistersZero) {
    qelsim::Options o = qeltest::TestSimOptions();
    o.lenient = true;
    RestartSim(o);
    Client c(sim().TcpPort());
    std::vector<uint16_t> w;
    EXPECT_EQ(c.read(1031, 31, &w), 0);
    EXPECT_EQ(c.write(40000, {9}), 0);
    EXPECT_EQ(c.get(40000), 9);
    EXPECT_EQ(c.write(1000, {1}), 2);  // known read-only registers stay so
}

TEST_F(SimRegisters, MeasurementSpotValues) {
    Client c(sim().TcpPort());
    std::vector<uint16_t> w;
    ASSERT_EQ(c.read(1000, 31, &w), 0);
    auto u32 = [&](int i) { return (uint32_t(w[i]) << 16) | w[i + 1]; };
    EXPECT_EQ(u32(0), 22050u);
    EXPECT_EQ(u32(2), 21980u);
    EXPECT_EQ(u32(4), 22110u);
    EXPECT_EQ(u32(6), 38192u);          // sqrt(3) x 220.50 V
    EXPECT_EQ(int32_t(u32(12)), 2273);  // (220.50 - 220) / 220, 0.0001 %
    EXPECT_EQ(int32_t(u32(14)), -909);  // 219.80 V
    EXPECT_EQ(u32(18), 2300u);
    EXPECT_EQ(u32(24), 150u);
    EXPECT_EQ(u32(26), 420u);
    EXPECT_EQ(w[28], 1414);
    ASSERT_EQ(c.read(16000, 15, &w), 0);
    EXPECT_EQ(w[0], 76);  // 50.012 Hz
    EXPECT_EQ(w[1], 20464);
    EXPECT_EQ(int32_t(u32(2)), 1200);
    EXPECT_EQ(int32_t(u32(7)), 2500);
    EXPECT_EQ(int32_t(u32(9)), -1800);
    EXPECT_EQ(int16_t(w[13]), 24);
    EXPECT_EQ(w[14], 1200);
    // Power of L1: 220.50 V x 5 A = 1102.5 VA; P at cos 0.95.
    ASSERT_EQ(c.read(1200, 37, &w), 0);
    EXPECT_EQ(int32_t(u32(0)), 10474);
    EXPECT_EQ(u32(16), 11025u);
    EXPECT_EQ(int32_t(u32(6)), int32_t(u32(0)) + int32_t(u32(2)) + int32_t(u32(4)));
    EXPECT_EQ(int16_t(w[24]), 950);
    // Voltage harmonics: H1 in volts, odd orders 4000/k, even 100.
    ASSERT_EQ(c.read(2000, 100, &w), 0);
    EXPECT_EQ(u32(0), 22050u);
    EXPECT_EQ(u32(2), 100u);
    EXPECT_EQ(u32(4), 1333u);
    // Angles of L2: H1 -2094 mrad, H2 wrapped.
    ASSERT_EQ(c.read(2750, 100, &w), 0);
    EXPECT_EQ(int32_t(u32(0)), -2094);
    EXPECT_EQ(int32_t(u32(2)), 2096);
    ASSERT_EQ(c.read(4300, 100, &w), 0);
    EXPECT_EQ(int32_t(u32(0)), -314);
}

TEST_F(SimRegisters, CommittedScaleExponentsKeepPhysicalValues) {
    qelsim::Options o = qeltest::TestSimOptions();
    o.scaleU = 3;
    o.scaleI = 2;
    RestartSim(o);
    EXPECT_EQ(sim().U32(1000), 220500u);
    EXPECT_EQ(sim().U32(1100), 500u);
    EXPECT_EQ(sim().U32(25800), 3u);
}

TEST_F(SimRegisters, ClockAndNtpAgree) {
    qelsim::Options o = qeltest::TestSimOptions();
    o.clock = "2024-05-01 12:00:00";
    o.timeScale = 1e-6;  // the clock stands still for the test
    RestartSim(o);
    Client c(sim().TcpPort());
    std::vector<uint16_t> w;
    ASSERT_EQ(c.read(19000, 6, &w), 0);
    EXPECT_EQ(w, (std::vector<uint16_t>{0, 0, 12, 1, 5, 2024}));
    EXPECT_EQ(c.get(19006), 0x000F);
    ASSERT_EQ(c.read(19040, 2, &w), 0);
    EXPECT_EQ(w, (std::vector<uint16_t>{59868, 33552}));  // 3 923 542 800
    sim().Advance(std::chrono::hours(1));
    EXPECT_EQ(sim().U32(19040), 3923542800u + 3600u);
    EXPECT_EQ(sim().Reg(19002), 13);
}

TEST_F(SimRegisters, LiveValuesFollowTheSecond) {
    qelsim::Options o = qeltest::TestSimOptions();
    o.clock = "2024-05-01 12:00:00";
    o.timeScale = 1e-6;
    o.liveDrift = true;
    RestartSim(o);
    // Counters and data-ready words are functions of the simulated second.
    EXPECT_EQ(sim().Reg(16100), 0);
    EXPECT_EQ(sim().Reg(16124), 2);  // 12:00:00 ends a 10-minute interval
    sim().Advance(std::chrono::seconds(1));
    EXPECT_EQ(sim().Reg(16100), 1);
    EXPECT_EQ(sim().Reg(16101), 1);
    EXPECT_EQ(sim().Reg(16124), 0);
    // 10-minute values hold for the interval, drifting ones stay near their base.
    uint32_t u10 = sim().U32(11000);
    sim().Advance(std::chrono::seconds(100));
    EXPECT_EQ(sim().U32(11000), u10);
    uint32_t u = sim().U32(1000);
    EXPECT_NEAR(double(u), 22050.0, 22050.0 * 0.004);
    // The same seed gives the same values.
    qelsim::Options o2 = o;
    auto other = qelsim::Simulator::Start(o2);
    ASSERT_TRUE(other);
    other->Advance(std::chrono::seconds(101));
    EXPECT_EQ(other->U32(1000), u);
}

}  // namespace
