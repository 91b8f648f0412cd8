// Log memory of the simulator: layout of the start-up profiles, records read back through the
// memory and the UDP port, waveform records, and transfer behaviour.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>

#include "sim/crc16.h"
#include "sim/simulator.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "tests/sim/sim_client.h"
#include "tests/sim/udp_client.h"

using simtest::Datagram;
using simtest::UdpClient;

namespace {

// A fixed start on a 10-minute boundary keeps the record counts and times below predictable.
const char* kClock = "2024-05-01 12:00:00";

qelsim::Options Opts(const std::string& profile) {
    qelsim::Options o = qeltest::TestSimOptions();
    o.profile = profile;
    o.clock = kClock;
    return o;
}

// A function that returns a value can't use ASSERT, so a failed start is reported here and null is
// returned; callers must check the pointer before using it.
std::unique_ptr<qelsim::Simulator> Start(const qelsim::Options& o) {
    std::string error;
    auto s = qelsim::Simulator::Start(o, &error);
    EXPECT_TRUE(s) << error;
    return s;
}

// recN is the number of record slots and recS the data words in each. For logs 0-7 a stored record
// takes 10 words more than recS.
struct Header {
    uint32_t recN;
    uint16_t recS;
};

// The log headers as a client reads them over Modbus.
std::vector<Header> ReadHeaders(qelsim::Simulator& sim) {
    simtest::Client c(sim.TcpPort());
    std::vector<Header> h;
    // The headers lie 50 registers apart: the high and low words of recN, then recS.
    for (int n = 0; n < 8; ++n) {
        std::vector<uint16_t> w;
        EXPECT_EQ(c.read(22000 + 50 * n, 3, &w), 0);
        h.push_back({(uint32_t(w[0]) << 16) | w[1], w[2]});
    }
    std::vector<uint16_t> w;
    EXPECT_EQ(c.read(22380, 1, &w), 0);
    // The waveform log gives only its record count. Its size is fixed at 12288 words, which is the
    // whole record of 24576 bytes with nothing to add.
    h.push_back({w[0], 12288});
    return h;
}

uint64_t Total(const std::vector<Header>& h) {
    uint64_t t = 0;
    // A log with recS 0 takes no space. Log 0 of report:1 takes 296 * (246 + 10) * 2 = 151552
    // bytes, which is where log 1 starts.
    for (int n = 0; n < 9; ++n)
        if (h[n].recS) t += uint64_t(h[n].recN) * (n == 8 ? 24576 : (h[n].recS + 10) * 2);
    return t;
}

}  // namespace

// 0x31C3 is the well-known check value of CRC-16/XMODEM for these nine digits. A request is a type
// byte, the sector number with its low byte first, and two CRC bytes.
TEST(SimCrc, CheckValuesAndRequestBytes) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(qelsim::SimCrc16(digits, 9), 0x31C3);
    EXPECT_EQ(qelsim::SimCrc16(digits, 0), 0);
    EXPECT_EQ(qeltest::RefCrc16(digits, 9), 0x31C3);
    EXPECT_EQ(simtest::Request(10), (std::vector<uint8_t>{0x02, 0x0A, 0, 0, 0, 0x28, 0x2C}));
    EXPECT_EQ(simtest::Request(0), (std::vector<uint8_t>{0x02, 0, 0, 0, 0, 0x83, 0x44}));
    EXPECT_EQ(qelsim::MakeUdpRequest(10), simtest::Request(10));
}

TEST(SimLogLayout, ReportOneDayAsTheHeadersGiveIt) {
    auto sim = Start(Opts("report:1"));
    ASSERT_TRUE(sim);
    auto h = ReadHeaders(*sim);
    struct {
        int log;
        uint32_t recN;
        uint16_t recS;
    } want[] = {{0, 296, 246}, {1, 296, 246}, {2, 384, 22}, {3, 17408, 6}, {4, 304, 118},
                {5, 0, 0},     {6, 0, 0},     {7, 3840, 6}, {8, 0, 12288}};
    for (const auto& w : want) {
        EXPECT_EQ(h[w.log].recN, w.recN) << "log " << w.log;
        EXPECT_EQ(h[w.log].recS, w.recS) << "log " << w.log;
    }
    EXPECT_EQ(Total(h), 1085440u);
    EXPECT_EQ(Total(h) / 1024, 1060u);
    // The log memory object is read directly from the test's thread, so the device mutex must be
    // held.
    std::lock_guard<std::mutex> lock(sim->GetDevice().Mutex());
    auto& mem = sim->Logs().GetLogMemory();
    EXPECT_EQ(mem.Size(), 1085440u);
    // Logs are packed in number order without gaps, so the empty logs 5 and 6 have the same offset
    // as log 7, 962560. Log 7 adds 3840 * 32 = 122880 bytes and ends at the total.
    uint64_t offsets[] = {0, 151552, 303104, 327680, 884736, 962560, 962560, 962560};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(mem.Offset(n), offsets[n]) << "log " << n;
}

TEST(SimLogLayout, OtherStartupProfiles) {
    struct {
        const char* profile;
        const char* fw;
        uint64_t total;
    } cases[] = {
        {"empty", "3.1.4", 0},
        {"simple", "3.1.4", 1024ull * 512 * 2 + 1024 * 32},
        {"report:7", "3.1.4", 3903488},
        {"report:1", "2.2.16", 1085440 - 304 * 256},  // no log 4 before 2.2.17
        {"demo", "3.1.4", 1238528},
    };
    for (const auto& c : cases) {
        qelsim::Options o = Opts(c.profile);
        o.ident.fw = c.fw;
        // Only the layout matters here, so no history is produced.
        o.historyMs = 0;
        auto sim = Start(o);
        ASSERT_TRUE(sim);
        EXPECT_EQ(Total(ReadHeaders(*sim)), c.total) << c.profile;
    }
    // A profile argument that isn't a number must make the start fail, with an error that mentions
    // the profile.
    qelsim::Options bad = Opts("report:x");
    std::string error;
    EXPECT_FALSE(qelsim::Simulator::Start(bad, &error));
    EXPECT_NE(error.find("report"), std::string::npos);
}

TEST(SimLogRecords, ReportHistoryDecodesAsStored) {
    auto sim = Start(Opts("report:1"));
    ASSERT_TRUE(sim);
    auto h = ReadHeaders(*sim);
    std::vector<uint8_t> mem = sim->Memory(size_t(Total(h)));
    ASSERT_EQ(mem.size(), 1085440u);
    // Byte offset of the current log. It advances by all the slots of a log, filled or not.
    uint64_t at = 0;
    std::vector<std::vector<simtest::Decoded>> logs(8);
    for (int n = 0; n < 8; ++n) {
        if (!h[n].recS) continue;
        size_t rb = size_t(h[n].recS + 10) * 2;
        auto recs = sim->Records(n);
        size_t used = 0;
        // Filled slots are matched with Records in order. The check before indexing catches a
        // record in memory that the list lacks, and the count after the loop catches the opposite.
        for (uint32_t s = 0; s < h[n].recN; ++s) {
            simtest::Decoded d = simtest::DecodeRecord(&mem[at + s * rb], h[n].recS);
            if (d.empty) continue;
            ASSERT_LT(used, recs.size()) << "log " << n;
            const qelsim::SimRecord& r = recs[used++];
            EXPECT_EQ(r.slot, s);
            EXPECT_TRUE(d.crcOk) << "log " << n << " slot " << s;
            EXPECT_EQ(d.seq, r.seq);
            // Number equals slot plus one only while a log has not wrapped: at most 145 records go
            // into 296 slots, and 8641 into 17408.
            EXPECT_EQ(d.seq, s + 1u);
            EXPECT_EQ(d.det, r.detector);
            EXPECT_EQ(d.year, r.year);
            EXPECT_EQ(d.month, r.month);
            EXPECT_EQ(d.day, r.day);
            // wall counts seconds in the device's own local time, so its remainder by a day is the
            // time of day: 12:30:00 gives 45000.
            EXPECT_EQ(d.hour * 3600 + d.minute * 60 + d.second, int(r.wall % 86400));
            EXPECT_EQ(d.data, r.data);
            logs[n].push_back(d);
        }
        EXPECT_EQ(used, recs.size()) << "log " << n;
        at += uint64_t(h[n].recN) * rb;
    }
    // One day of 10-minute records (144 or 145), 10-second records, the day's events.
    for (int n : {0, 1, 2, 4}) {
        // 86400 / 600 is 144 intervals; a boundary at both ends of the day makes it 145.
        EXPECT_GE(logs[n].size(), 144u) << n;
        EXPECT_LE(logs[n].size(), 145u) << n;
        EXPECT_EQ(logs[n].size(), logs[0].size());
        // This is (minute % 10) * 60 + second, which is zero only on a 10-minute boundary:
        // 12:51:00 would give 60.
        for (const auto& d : logs[n]) EXPECT_EQ(d.minute % 10 * 60 + d.second, 0);
        EXPECT_EQ(logs[n].front().det, 0);
    }
    EXPECT_GE(logs[3].size(), 8640u);
    EXPECT_LE(logs[3].size(), 8641u);
    EXPECT_EQ(logs[3].front().det, 1);
    EXPECT_GE(logs[7].size(), 5u);
    EXPECT_LE(logs[7].size(), 7u);
    // Logs 0-2 share the record number and time of each interval.
    for (size_t i = 0; i < logs[0].size(); ++i) {
        EXPECT_EQ(logs[1][i].seq, logs[0][i].seq);
        EXPECT_EQ(logs[2][i].minute, logs[0][i].minute);
    }
    // Log 2: T_AIR and U_POWER at the end of its list; the 6 zero map entries read 0.
    EXPECT_EQ(logs[2][0].data[14], 24);
    EXPECT_EQ(logs[2][0].data[15], 1200);
    for (int k = 16; k < 22; ++k) EXPECT_EQ(logs[2][0].data[k], 0);
    // Log 0: H1 of L1 is the phase voltage (220.50 V at scale 2); H3 is 4000/3.
    EXPECT_EQ((uint32_t(logs[0][0].data[0]) << 16) | logs[0][0].data[1], 22050u);
    EXPECT_EQ((uint32_t(logs[0][0].data[4]) << 16) | logs[0][0].data[5], 1333u);
    // Log 7: the kinds rotate (dip, swell, interruption), state 0, phase mask non-zero.
    for (const auto& d : logs[7]) {
        EXPECT_LE(d.data[0], 2);
        EXPECT_EQ(d.data[1], 0);
        EXPECT_NE(d.data[5], 0);
    }
    // Each kind is one more than the last and 2 is followed by 0, wherever the rotation began.
    for (size_t i = 1; i < logs[7].size(); ++i)
        EXPECT_EQ(logs[7][i].data[0], (logs[7][i - 1].data[0] + 1) % 3);
}

TEST(SimLogRecords, LiveRecordsFollowTheClock) {
    qelsim::Options o = Opts("report:1");
    // Five seconds past the boundary, so nothing is due at the start. The 30 minutes then cross
    // 12:10, 12:20 and 12:30, which gives three records, and 180 ten-second marks from 12:00:10 to
    // 12:30:00.
    o.clock = "2024-05-01 12:00:05";
    o.historyMs = 0;
    auto sim = Start(o);
    ASSERT_TRUE(sim);
    EXPECT_TRUE(sim->Records(0).empty());
    sim->Advance(std::chrono::minutes(30));
    auto r0 = sim->Records(0);
    ASSERT_EQ(r0.size(), 3u);
    EXPECT_EQ(r0[0].seq, 1u);
    EXPECT_EQ(r0[0].wall % 600, 0);
    EXPECT_EQ(r0[2].wall - r0[0].wall, 1200);
    EXPECT_EQ(sim->Records(3).size(), 180u);
    // The detector state words follow: detector 0 is switched off again one second later.
    simtest::Client c(sim->TcpPort());
    EXPECT_EQ(c.get(20199), 0);
}

TEST(SimLogRecords, DemoProfileShapes) {
    qelsim::Options o = Opts("demo");
    auto sim = Start(o);
    ASSERT_TRUE(sim);
    auto l0 = sim->Records(0);
    ASSERT_FALSE(l0.empty());
    // NTP_TIME of the record's moment (zone 180, no leap second).
    uint32_t ntp = (uint32_t(l0[0].data[0]) << 16) | l0[0].data[1];
    // The zone is subtracted first because wall is local time; 2208988800 is the number of seconds
    // from 1900 to 1970.
    EXPECT_EQ(int64_t(ntp), l0[0].wall - 180 * 60 + 2208988800LL);
    // URMS_L1 alone, the first member of its family.
    EXPECT_EQ((uint32_t(l0[0].data[4]) << 16) | l0[0].data[5], 22050u);
    // A two-record waveform ring: the events of the day went round it.
    auto w = sim->Records(8);
    ASSERT_EQ(w.size(), 2u);
    // An unwrapped ring of two would hold numbers 1 and 2, with the sum 3. A larger sum shows that
    // older records were overwritten.
    EXPECT_GT(w[0].seq + w[1].seq, 3u);
    for (const auto& r : w) EXPECT_EQ(r.detector, 2);
}

TEST(SimWaveform, RecordLayout) {
    auto sim = Start(Opts("demo"));
    ASSERT_TRUE(sim);
    auto w = sim->Records(8);
    ASSERT_FALSE(w.empty());
    const qelsim::SimRecord& r = w[0];
    ASSERT_EQ(r.bytes.size(), 24576u);
    // Words are stored low byte first, but values that span several words have their highest word
    // first, as the record number below shows.
    auto word = [&](int k) { return uint16_t(r.bytes[2 * k] | (r.bytes[2 * k + 1] << 8)); };
    EXPECT_EQ(word(0), 0x5AA5);
    uint64_t seq = 0;
    for (int k = 1; k <= 4; ++k) seq = (seq << 16) | word(k);
    EXPECT_EQ(seq, r.seq);
    EXPECT_EQ(word(5), 2);
    for (int k = 12276; k < 12280; ++k) EXPECT_EQ(word(k), 0);
    EXPECT_EQ(word(12280), 0x0100);  // 400 V range, 5 A range
    std::time_t t = static_cast<std::time_t>(r.wall);
    std::tm tm{};
    // wall already holds local time, so the UTC conversion splits it into fields without applying
    // the zone of the host.
    gmtime_r(&t, &tm);
    EXPECT_EQ(word(12281), tm.tm_year + 1900);
    // The hour takes bits 0-4, the day bits 5-9 and the month the bits from 10 up: 12 h on 1 May
    // is 12 + 32 + 5120 = 5164.
    EXPECT_EQ(word(12282), tm.tm_hour | (tm.tm_mday << 5) | ((tm.tm_mon + 1) << 10));
    EXPECT_EQ(word(12283), tm.tm_sec | (tm.tm_min << 8));
    for (int k = 12284; k <= 12286; ++k) EXPECT_EQ(word(k), 50012);
    // The CRC covers everything before its own word, that is 24576 - 2 bytes.
    EXPECT_EQ(word(12287), qeltest::RefCrc16(r.bytes.data(), 24574));
    // Peaks: 220.50 V and 5.000 A with their range factors; U2 lags U1 by a third of a period.
    int maxU1 = 0, maxI1 = 0;
    // Samples come in 2045 groups of six words from word 6, with U1 first, I1 second and U2 third.
    // The last group ends at word 12275, just before the four zero words.
    for (int g = 0; g < 2045; ++g) {
        maxU1 = std::max(maxU1, int(int16_t(word(6 + 6 * g))));
        maxI1 = std::max(maxI1, int(int16_t(word(7 + 6 * g))));
    }
    // The peak is the RMS value times the root of 2, divided by the volts per count: 311.83 /
    // 0.0322143 is about 9680. The tolerance allows for rounding and for samples that miss the
    // crest.
    EXPECT_NEAR(maxU1, 220.50 * std::sqrt(2.0) / 0.032214294433593756, 3);
    EXPECT_NEAR(maxI1, 5.0 * std::sqrt(2.0) / 0.0007232666015625, 3);
    EXPECT_EQ(int16_t(word(6)), 0);  // U1 starts at angle 0
    EXPECT_LT(int16_t(word(8)), 0);  // U2 at -120 degrees
    EXPECT_EQ(r.data.size(), 12270u);
}

// --- UDP transfer ---------------------------------------------------------------------------

class SimUdp : public ::testing::Test {
  protected:
    // Runs after construction, so the virtual profile() reaches the derived class and a subclass
    // can choose another memory layout. Each test gets a simulator of its own.
    void SetUp() override {
        m_sim = Start(Opts(profile()));
        ASSERT_TRUE(m_sim);
    }
    virtual std::string profile() const { return "report:1"; }
    std::unique_ptr<qelsim::Simulator> m_sim;
};

TEST_F(SimUdp, WholeMemoryMatchesAndAnswersCarryTheirCrc) {
    UdpClient c(m_sim->UdpPort());
    std::vector<uint8_t> mem = m_sim->Memory(1060 * 1024);
    // Sectors are 512 bytes and an answer carries 1024, so stepping by two sectors covers the 1060
    // KiB without overlap. The data lies after five header bytes, at 5 to 1028.
    for (uint32_t b = 0; b < 1060; ++b) {
        Datagram d;
        ASSERT_TRUE(c.ask(2 * b, &d)) << "block " << b;
        ASSERT_TRUE(simtest::ValidAnswer(d.bytes)) << "block " << b;
        EXPECT_EQ(simtest::AnswerSector(d.bytes), 2 * b);
        EXPECT_EQ(d.fromIp, "127.0.0.1");
        EXPECT_EQ(d.fromPort, m_sim->UdpPort());
        ASSERT_TRUE(std::equal(d.bytes.begin() + 5, d.bytes.begin() + 1029, mem.begin() + b * 1024))
            << "block " << b;
    }
    // An odd sector gives the window from its own start and carries the same number.
    Datagram d;
    // Windows need not be aligned to 1024: sector 7 starts at byte 3584 and overlaps the blocks
    // asked for above.
    ASSERT_TRUE(c.ask(7, &d));
    EXPECT_EQ(simtest::AnswerSector(d.bytes), 7u);
    EXPECT_TRUE(std::equal(d.bytes.begin() + 5, d.bytes.begin() + 1029, mem.begin() + 7 * 512));
}

TEST_F(SimUdp, BadRequestsAndSectorsPastTheEndAreNotAnswered) {
    UdpClient c(m_sim->UdpPort());
    std::vector<uint8_t> good = simtest::Request(4);
    std::vector<uint8_t> shortReq(good.begin(), good.end() - 1);
    std::vector<uint8_t> longReq = good;
    longReq.push_back(0);
    std::vector<uint8_t> badType = good;
    badType[0] = 0x03;
    std::vector<uint8_t> badCrc = good;
    // Byte 6 is the last of the seven, so this flips one bit of the CRC and leaves the rest valid.
    badCrc[6] ^= 1;
    for (const auto& r : {shortReq, longReq, badType, badCrc}) c.send(r);
    c.send(simtest::Request(2120));  // 1085440 / 512: the end
    c.send(simtest::Request(0xFFFFFFFF));
    c.send(good);  // answered, after all the others
    Datagram d;
    // The good request went last, so any answer to an earlier one would show up here or in the
    // next receive. That second wait matters because the altered copies also name sector 4.
    ASSERT_TRUE(c.receive(&d, 2000));
    EXPECT_EQ(simtest::AnswerSector(d.bytes), 4u);
    EXPECT_FALSE(c.receive(&d, 100));
    // The last sector inside: a whole window.
    ASSERT_TRUE(c.ask(2118, &d));
    EXPECT_TRUE(simtest::ValidAnswer(d.bytes));
}

class SimUdpDemo : public SimUdp {
  protected:
    std::string profile() const override { return "demo"; }
};

TEST_F(SimUdpDemo, WindowPastTheEndIsPaddedWithFF) {
    // 1238528 bytes: the last KiB block holds 512 bytes of the waveform log.
    UdpClient c(m_sim->UdpPort());
    Datagram d;
    // 1238528 / 512 = 2419 sectors, numbered 0 to 2418. The last one can be asked for, but only
    // half of its window lies inside the memory.
    ASSERT_TRUE(c.ask(2418, &d));
    ASSERT_TRUE(simtest::ValidAnswer(d.bytes));
    // The extra 512 bytes let the comparison cover the whole window, so Memory must pad past the
    // end as the answer does.
    std::vector<uint8_t> mem = m_sim->Memory(1238528 + 512);
    EXPECT_TRUE(std::equal(d.bytes.begin() + 5, d.bytes.begin() + 1029, mem.begin() + 2418 * 512));
    for (size_t i = 5 + 512; i < 1029; ++i) ASSERT_EQ(d.bytes[i], 0xFF) << i;
    // The waveform record that ends there is whole: its CRC is the last word before the pad.
    auto w = m_sim->Records(8);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_TRUE(std::equal(w[1].bytes.end() - 512, w[1].bytes.end(), d.bytes.begin() + 5));
    EXPECT_FALSE(c.ask(2419, &d, 200));
}

TEST_F(SimUdp, NothingIsAnsweredWhileFormatting) {
    // Stretches the format so that the busy state can be seen over both Modbus and UDP.
    ASSERT_TRUE(m_sim->AddFault("format:ms=600"));
    simtest::Client mb(m_sim->TcpPort());
    // The password digits go first, then the command to 23205. That register stays non-zero while
    // the format runs, and 23206 holds its result, 0 for success.
    ASSERT_EQ(mb.write(24990, {0, 0, 0, 0}), 0);
    ASSERT_EQ(mb.write1(23205, 2), 0);
    ASSERT_NE(mb.get(23205), 0);
    UdpClient c(m_sim->UdpPort());
    Datagram d;
    EXPECT_FALSE(c.ask(0, &d, 300));
    ASSERT_TRUE(qeltest::WaitUntil([&] { return mb.get(23205) == 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(mb.get(23206), 0);
    // Erased: every record slot reads 0xFF, numbering starts again.
    ASSERT_TRUE(c.ask(0, &d));
    ASSERT_TRUE(simtest::ValidAnswer(d.bytes));
    auto r0 = m_sim->Records(0);
    // The clock goes on during the format, so a first record may already be in slot 0. Then only
    // its number can be checked.
    if (r0.empty()) {
        for (size_t i = 5; i < 1029; ++i) ASSERT_EQ(d.bytes[i], 0xFF);
    } else {
        EXPECT_EQ(r0[0].seq, 1u);  // an interval boundary passed meanwhile
    }
}

TEST(SimLogRecords, HistoryAfterFormatBackDatesTheNewProfile) {
    qelsim::Options o = Opts("report:1");
    // This history is set apart from the one made at the start: one hour after the format replaces
    // the full day, which the count taken before proves was there.
    o.historyAfterFormatMs = 3600 * 1000;
    o.faults = {"format:ms=50"};
    auto sim = Start(o);
    ASSERT_TRUE(sim);
    size_t before = sim->Records(3).size();
    ASSERT_GE(before, 8640u);
    simtest::Client mb(sim->TcpPort());
    ASSERT_EQ(mb.write(24990, {0, 0, 0, 0}), 0);
    ASSERT_EQ(mb.write1(23205, 2), 0);
    ASSERT_TRUE(qeltest::WaitUntil([&] { return mb.get(23205) == 0; }, std::chrono::seconds(10)));
    ASSERT_EQ(mb.get(23206), 0);
    // One hour of 10-second records, numbered from 1 again.
    auto r3 = sim->Records(3);
    // 3600 / 10 = 360 records; up to two more are accepted for the ends of the hour and the time
    // that passes.
    ASSERT_GE(r3.size(), 360u);
    EXPECT_LE(r3.size(), 362u);
    EXPECT_EQ(r3[0].seq, 1u);
    EXPECT_EQ(r3[1].wall - r3[0].wall, 10);
    EXPECT_GE(sim->Records(0).size(), 6u);
}

TEST(SimDetectors, ActionsAndDelaysOfAWrittenDetector) {
    // The empty profile and no history leave the detector written below as the one under test.
    qelsim::Options o = Opts("empty");
    o.clock = "2024-05-01 12:00:05";
    o.historyMs = 0;
    o.faults = {"format:ms=20"};
    auto sim = Start(o);
    ASSERT_TRUE(sim);
    simtest::Client mb(sim->TcpPort());
    // On at each minute (DATARDY_1M > 1): relay on, bit 3. Off once NTP_TIME > 0 has held 5 s.
    ASSERT_EQ(mb.write(20000, {0, 5, 16123, 0, 1}), 0);
    ASSERT_EQ(mb.write(20090, {11, 19, 0, 0}), 0);
    ASSERT_EQ(mb.write(20100, {0, 5, 19040, 0, 0}), 0);
    ASSERT_EQ(mb.write(20180, {5000}), 0);
    ASSERT_EQ(mb.write(20190, {10, 0, 0, 0}), 0);
    ASSERT_EQ(mb.write(24990, {0, 0, 0, 0}), 0);
    // The written detector is put to use by the format, so its state is checked only after 23205
    // has returned to 0.
    ASSERT_EQ(mb.write1(23205, 2), 0);
    ASSERT_TRUE(qeltest::WaitUntil([&] { return mb.get(23205) == 0; }, std::chrono::seconds(10)));
    ASSERT_EQ(mb.get(23206), 0);
    EXPECT_EQ(mb.get(18002), 0);
    EXPECT_EQ(mb.get(20199), 0);
    sim->Advance(std::chrono::seconds(55));  // 12:01:00 and a little
    EXPECT_EQ(mb.get(18002), 1);
    // Bit 3 is the value 8. The off actions release only the relay, so this word still reads 8
    // after the detector goes off.
    EXPECT_EQ(mb.get(18004), 8);
    EXPECT_EQ(mb.get(20199), 1);
    // NTP_TIME is above 0 the whole time, so the 5 s hold alone decides: on at 12:01:00, off about
    // 12:01:05, looked at from 12:01:10.
    sim->Advance(std::chrono::seconds(10));  // the off condition has held long enough
    EXPECT_EQ(mb.get(18002), 0);
    EXPECT_EQ(mb.get(18004), 8);
    EXPECT_EQ(mb.get(20199), 0);
    // Reaches 12:02:00, where the on condition comes true again and shows that the detector is
    // ready for another cycle.
    sim->Advance(std::chrono::seconds(50));  // the next minute
    EXPECT_EQ(sim->Reg(18002), 1);           // the test API sees the same
}
