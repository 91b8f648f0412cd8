// UDP and record faults of the simulator's log memory, and that seeded faults repeat.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "sim/simulator.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "tests/sim/sim_client.h"
#include "tests/sim/udp_client.h"

using simtest::Datagram;
using simtest::UdpClient;

namespace {

// Every call begins from the shared test options and the same clock, 12:00:05, so two simulators
// started here differ only in profile, faults and seed. A failed start is recorded with EXPECT and
// the null pointer is still returned, so the caller has to check it before use.
std::unique_ptr<qelsim::Simulator> Start(const std::string& profile,
                                         const std::vector<std::string>& faults = {},
                                         uint64_t seed = 1) {
    qelsim::Options o = qeltest::TestSimOptions();
    o.profile = profile;
    o.clock = "2024-05-01 12:00:05";
    o.seed = seed;
    o.faults = faults;
    std::string error;
    auto s = qelsim::Simulator::Start(o, &error);
    EXPECT_TRUE(s) << error;
    return s;
}

}  // namespace

// What each answer looks like under one fault, request by request.
TEST(SimUdpFaults, EachFaultShapesTheAnswers) {
    // kNone means no datagram at all, and kShort is checked for its length only. The other values
    // change one or two properties of an otherwise complete answer, and the remaining properties
    // are still checked.
    enum Expect { kGood, kNone, kBadCrc, kBadType, kTwice, kSector0, kFrom2, kOtherPort, kShort };
    struct Case {
        const char* fault;
        std::vector<Expect> answers;  // for requests of blocks 0, 1, 2, 3 in turn
    } cases[] = {
        {"udp-drop:every=2", {kGood, kNone, kGood, kNone}},
        {"udp-drop:blocks=1,3", {kGood, kNone, kGood, kNone}},
        {"udp-crc:count=1", {kBadCrc, kGood, kGood, kGood}},
        {"udp-type:count=2", {kBadType, kBadType, kGood, kGood}},
        {"udp-dup:every=2", {kGood, kTwice, kGood, kTwice}},
        {"udp-other-block:count=1", {kGood, kSector0, kGood, kGood}},
        {"udp-from:addr=127.0.0.2,count=1", {kFrom2, kGood, kGood, kGood}},
        {"udp-other-port:every=2", {kGood, kOtherPort, kGood, kOtherPort}},
        {"udp-truncate:every=3,len=1030", {kGood, kGood, kShort, kGood}},
        {"udp-stop:after=2", {kGood, kGood, kNone, kNone}},
    };
    // A new simulator per case restarts the faults' counters, so every=2 hits the second and
    // fourth request, which are blocks 1 and 3, and every=3 hits block 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        auto sim = Start("report:1", {c.fault});
        ASSERT_TRUE(sim);
        UdpClient u(sim->UdpPort());
        for (uint32_t b = 0; b < c.answers.size(); ++b) {
            SCOPED_TRACE("block " + std::to_string(b));
            Datagram d;
            // Requests name 512-byte sectors and an answer carries 1024 bytes, so block 3 is asked
            // for as sector 6. Expected silence costs only a 200 ms wait, while an expected answer
            // gets 2 s on a slow machine.
            bool got = u.ask(2 * b, &d, c.answers[b] == kNone ? 200 : 2000);
            Expect e = c.answers[b];
            if (e == kNone) {
                EXPECT_FALSE(got);
                continue;
            }
            ASSERT_TRUE(got);
            // At 1030 bytes the last CRC byte is missing, so the checks below, which read index
            // 1030, cannot be applied.
            if (e == kShort) {
                EXPECT_EQ(d.bytes.size(), 1030u);
                continue;
            }
            ASSERT_EQ(d.bytes.size(), 1031u);
            // The CRC covers 5 header bytes and 1024 data bytes, 1029 in all, and follows with its
            // low byte first.
            bool crcOk =
                qeltest::RefCrc16(d.bytes.data(), 1029) == (d.bytes[1029] | (d.bytes[1030] << 8));
            // A wrong type byte still comes with a matching CRC, because the CRC is expected to
            // cover the changed byte. A reader therefore has to check the type separately.
            EXPECT_EQ(crcOk, e != kBadCrc);
            EXPECT_EQ(d.bytes[0], e == kBadType ? 0x04 : 0x03);
            // For udp-other-block, block 0 is expected to be good and block 1 to come back as
            // sector 0. The request for sector 0 must therefore not use up count=1.
            EXPECT_EQ(simtest::AnswerSector(d.bytes), e == kSector0 ? 0u : 2 * b);
            EXPECT_EQ(d.fromIp, e == kFrom2 ? "127.0.0.2" : "127.0.0.1");
            if (e == kOtherPort || e == kFrom2) {
                EXPECT_NE(d.fromPort, sim->UdpPort());
            } else {
                EXPECT_EQ(d.fromPort, sim->UdpPort());
            }
            Datagram again;
            // This second receive also takes the duplicate off the socket, so that it is not still
            // queued when the next block is requested.
            EXPECT_EQ(u.receive(&again, e == kTwice ? 2000 : 50), e == kTwice);
            if (e == kTwice) {
                EXPECT_EQ(again.bytes, d.bytes);
            }
        }
    }
}

TEST(SimUdpFaults, LateAnswersAndAStopThatEnds) {
    // The two faults overlap on purpose: the delayed answer counts as the first of the two after
    // which the port stops, so sectors 0 and 2 are answered and sector 4 is not.
    auto sim = Start("report:1", {"udp-delay:ms=400,count=1", "udp-stop:after=2,for-ms=300"});
    ASSERT_TRUE(sim);
    UdpClient u(sim->UdpPort());
    Datagram d;
    EXPECT_FALSE(u.ask(0, &d, 100));  // late
    // The answer is due about 400 ms after the request, long after the 100 ms wait above has
    // ended, so it is fetched without sending anything new.
    ASSERT_TRUE(u.receive(&d, 3000));
    EXPECT_EQ(simtest::AnswerSector(d.bytes), 0u);
    ASSERT_TRUE(u.ask(2, &d));
    EXPECT_FALSE(u.ask(4, &d, 100));  // stopped after two answers
    // Answers again once the stop is over.
    bool back = qeltest::WaitUntil([&] { return u.ask(6, &d, 100); }, std::chrono::seconds(5));
    EXPECT_TRUE(back);
    EXPECT_EQ(simtest::AnswerSector(d.bytes), 6u);
}

// Which of 30 requests a seeded fault lets through: all are sent at once, the answers are
// told apart by their sector. The port answers in turn, so once a later request (a marker,
// sent again while the fault drops it) is answered, every answer to the 30 is in, however slow
// the machine; the marker's draws come after those of the 30 and do not change them.
std::vector<bool> DropPattern(uint64_t seed) {
    auto sim = Start("report:1", {"udp-drop:p=0.3"}, seed);
    std::vector<bool> got(30, false);
    // With no simulator all 30 requests read as dropped, which the upper bound in
    // SameSeedSameFaults then rejects.
    if (!sim) return got;
    UdpClient u(sim->UdpPort());
    for (uint32_t b = 0; b < 30; ++b) u.send(simtest::Request(2 * b));
    // Block 40 lies outside the 30, so the marker's answer can neither be confused with theirs nor
    // pass the bounds check on got.
    const uint32_t marker = 2 * 40;
    bool markerSeen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!markerSeen && std::chrono::steady_clock::now() < deadline) {
        u.send(simtest::Request(marker));
        Datagram d;
        // 200 ms of silence is taken to mean that the marker was dropped too, and the outer loop
        // sends it again until the deadline.
        while (!markerSeen && u.receive(&d, 200)) {
            const uint32_t sector = simtest::AnswerSector(d.bytes);
            markerSeen = sector == marker;
            if (sector / 2 < got.size()) got[sector / 2] = true;
        }
    }
    EXPECT_TRUE(markerSeen);
    return got;
}

TEST(SimLogFaultSeeds, SameSeedSameFaults) {
    std::vector<bool> a = DropPattern(7), b = DropPattern(7);
    EXPECT_EQ(a, b);
    size_t dropped = size_t(std::count(a.begin(), a.end(), false));
    // At p=0.3 about 9 of 30 requests are lost. The wide bounds only rule out a fault that does
    // nothing or drops nearly everything, for which equal patterns would prove little.
    EXPECT_GT(dropped, 2u);
    EXPECT_LT(dropped, 25u);

    auto badSlots = [](uint64_t seed) {
        auto sim = Start("report:1", {"rec-crc:log=3,p=0.05"}, seed);
        std::set<uint32_t> bad;
        for (const auto& r : sim->Records(3))
            if (!r.crcOk) bad.insert(r.slot);
        return bad;
    };
    std::set<uint32_t> s7 = badSlots(7);
    EXPECT_EQ(s7, badSlots(7));
    // Without this check, a simulator that ignored the seed would pass the repeat check above.
    EXPECT_NE(s7, badSlots(8));
    EXPECT_GT(s7.size(), 100u);
}

TEST(SimRecordFaults, OverlaysShowInMemoryAndRecords) {
    auto sim = Start("report:1");
    ASSERT_TRUE(sim);
    const uint64_t log3 = 327680;  // offset of log 3, 32-byte records
    // Memory is read from offset 0 up to the end of the slot. For slot 5 that is 327680 + 192
    // bytes, and the record starts at 327840. Its 32 bytes hold 6 data words and 20 other bytes.
    auto rec = [&](uint32_t slot) {
        std::vector<uint8_t> m = sim->Memory(size_t(log3 + (slot + 1) * 32));
        return simtest::DecodeRecord(&m[size_t(log3 + slot * 32)], 6);
    };
    // Taken before any fault is added, as the reference for what rec-date must leave alone.
    simtest::Decoded before5 = rec(5);
    ASSERT_TRUE(before5.crcOk);
    for (const char* f : {"rec-crc:log=3,rec=2", "rec-empty:log=3,rec=4", "rec-date:log=3,rec=5",
                          "rec-gap:log=3,from=10,count=16"})
        ASSERT_TRUE(sim->AddFault(f)) << f;
    EXPECT_FALSE(rec(2).crcOk);
    EXPECT_TRUE(rec(3).crcOk);
    EXPECT_TRUE(rec(4).empty);
    simtest::Decoded d5 = rec(5);
    // The record with the zeroed date still has a matching CRC, so only a check of the date itself
    // can reject it.
    EXPECT_TRUE(d5.crcOk);
    EXPECT_EQ(d5.day, 0);
    EXPECT_EQ(d5.month, 0);
    EXPECT_EQ(d5.seq, before5.seq);
    EXPECT_EQ(d5.data, before5.data);
    // from=10 with count=16 covers slots 10 to 25, and slot 26 is the first one after the gap.
    for (uint32_t s = 10; s < 26; ++s) EXPECT_TRUE(rec(s).empty) << s;
    EXPECT_FALSE(rec(26).empty);
    auto r3 = sim->Records(3);
    ASSERT_GT(r3.size(), 30u);
    EXPECT_FALSE(r3[2].crcOk);
    EXPECT_TRUE(r3[4].empty);
    EXPECT_EQ(r3[5].day, 0);
    EXPECT_TRUE(r3[12].empty);
    EXPECT_TRUE(r3[30].crcOk);
    // The UDP port hands out the same bytes.
    UdpClient u(sim->UdpPort());
    Datagram d;
    // 327680 / 512 is sector 640, so the answer's data begins exactly at slot 0 of log 3 and
    // includes the altered records.
    ASSERT_TRUE(u.ask(uint32_t(log3 / 512), &d));
    std::vector<uint8_t> m = sim->Memory(size_t(log3 + 1024));
    EXPECT_TRUE(std::equal(d.bytes.begin() + 5, d.bytes.begin() + 1029, m.begin() + log3));
    // The old contents return, so faults are laid over the log when it is read and do not
    // overwrite it.
    sim->ClearFaults();
    EXPECT_TRUE(rec(2).crcOk);
    EXPECT_FALSE(rec(12).empty);
}

TEST(SimRecordFaults, UnknownMapRegister) {
    // Log 2 position 14 holds T_AIR in the report profile.
    auto sim = Start("report:1", {"map-unknown:log=2,pos=14,reg=65000"});
    ASSERT_TRUE(sim);
    simtest::Client c(sim->TcpPort());
    // Log 2's map begins at 22600, 100 registers per log after 22400, so position 14 is register
    // 22614.
    EXPECT_EQ(c.get(22400 + 200 + 14), 65000);
    auto r2 = sim->Records(2);
    ASSERT_FALSE(r2.empty());
    // The unknown register is recorded as 0 but keeps its place, as the unchanged value at
    // position 15 shows.
    EXPECT_EQ(r2[0].data[14], 0);
    EXPECT_EQ(r2[0].data[15], 1200);
}

TEST(SimRecordFaults, WaveCrcAndWrappedRing) {
    auto sim = Start("demo", {"wave-crc:rec=1"});
    ASSERT_TRUE(sim);
    auto w = sim->Records(8);
    ASSERT_EQ(w.size(), 2u);
    auto crcOf = [](const qelsim::SimRecord& r) {
        // A log 8 record is 24576 bytes: 24574 under the CRC and then the CRC itself, low byte
        // first.
        return qeltest::RefCrc16(r.bytes.data(), 24574) == (r.bytes[24574] | (r.bytes[24575] << 8));
    };
    EXPECT_TRUE(crcOf(w[0]));
    EXPECT_FALSE(crcOf(w[1]));
    EXPECT_FALSE(w[1].crcOk);

    auto rep = Start("report:1");
    ASSERT_TRUE(rep);
    size_t written = rep->Records(0).size();
    ASSERT_GT(written, 100u);
    ASSERT_TRUE(rep->AddFault("wrap:log=0"));
    auto r0 = rep->Records(0);
    ASSERT_EQ(r0.size(), 296u);  // the ring is full
    // Memory order: the second lap first, then the rest of the first; times follow numbers.
    EXPECT_EQ(r0[0].seq, 297u);
    EXPECT_EQ(r0[written - 1].seq, 296u + written);
    EXPECT_EQ(r0[written].seq, written + 1);
    EXPECT_EQ(r0[295].seq, 296u);
    // Numbers 297 and 296 are neighbours in time, one 600 s interval apart, although they sit at
    // opposite ends of the ring.
    EXPECT_EQ(r0[0].wall - r0[295].wall, 600);
    EXPECT_LT(r0[written].wall, r0[0].wall);
    std::vector<uint8_t> m = rep->Memory(296 * 512);
    simtest::Decoded d = simtest::DecodeRecord(&m[written * 512], 246);
    EXPECT_TRUE(d.crcOk);
    EXPECT_EQ(d.seq, written + 1);
}
