// Profile operations of the device link against the simulator: register layout and order,
// round trips, detector values, the formatting status and the log memory size.
#include <gtest/gtest.h>

#include <wx/thread.h>

#include "device/device_link.h"
#include "device/device_profile.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

// Connects a device link to the simulator before each test, so a test can check both ends: what
// the link's calls return, and which registers the simulator saw or holds. Profiles come from
// Sample() or InitProfile() and go out through m_link; the journal then gives the order of the
// accesses. Tests that format move the simulator's clock with Advance(). gtest builds a new
// fixture for each test, so a changed m_detectorCount does not reach the next one.
class ProfileDevice : public SimFixture {
  protected:
    void SetUp() override {
        SimFixture::SetUp();
        ASSERT_EQ(ConnectLink(), 0);
    }
    int ConnectLink() {
        DeviceRecord rec = DeviceRecord::NewDevice();
        rec.ctyp = 1;
        rec.address.Hostname("127.0.0.1");
        rec.address.Service(sim().TcpPort());
        rec.to = 300;
        return m_link.Connect(rec);
    }

    // A profile with every log and detector carrying values that tell them apart.
    DeviceProfile Sample() {
        DeviceProfile p;
        m_link.InitProfile(&p);
        for (int n = 0; n < 8; ++n) {
            // Sizes the device accepts: offered record sizes, whole 4096-byte pages.
            static const uint16_t kRecS[8] = {246, 118, 54, 22, 6, 246, 118, 54};
            // Counts are multiples of 4096, so a log fills whole pages whatever its record size.
            p.logs[n].rec_n = 65536u + 4096u * n;
            p.logs[n].rec_s = kRecS[n];
            // Steps of 300 keep the logs apart over the 246 positions written for each: log 0
            // holds 1000 to 1245, log 1 begins at 1300. A map that ends up in the wrong log
            // therefore shows.
            for (int i = 0; i < kMaxMapRegs; ++i) p.logs[n].reg[i] = uint16_t(1000 + n * 300 + i);
        }
        p.logs[8].rec_n = 12;
        for (int d = 0; d < kMaxDetectors; ++d) {
            DetectorSetup& det = p.detectors[d];
            for (int k = 0; k < 4; ++k) {
                // Both value ranges need more than 16 bits, so a lost or swapped word shows. The
                // off values also exceed 2^31 and would turn negative if taken as signed.
                det.on[k] = {uint16_t(k), uint16_t(d), uint16_t(16000 + k), 100000u + d * 10 + k};
                det.off[k] = {uint16_t(k + 1), uint16_t(d), uint16_t(17000 + k), 4000000000u + k};
                det.on_act[k] = uint16_t(d + k);
                det.off_act[k] = uint16_t(d * 2 + k);
            }
            det.on_delay = uint16_t(d + 1);
            det.off_delay = uint16_t(d + 2);
        }
        return p;
    }

    std::vector<qelsim::Access> Writes() {
        std::vector<qelsim::Access> w;
        for (const auto& a : sim().Journal())
            if (a.fc == 16 || a.fc == 6) w.push_back(a);
        return w;
    }

    DeviceLink m_link;
};

// Log 8 is compared by its sizes alone, since Sample() gives it no map. The last argument limits
// the comparison to the detectors the link transfers.
void ExpectSameProfile(const DeviceProfile& a, const DeviceProfile& b, int detectors) {
    for (int n = 0; n < kLogCount; ++n) {
        EXPECT_EQ(a.logs[n].rec_n, b.logs[n].rec_n) << "log " << n;
        EXPECT_EQ(a.logs[n].rec_s, b.logs[n].rec_s) << "log " << n;
        if (n < 8) {
            for (int i = 0; i < kMaxMapRegs; ++i)
                ASSERT_EQ(a.logs[n].reg[i], b.logs[n].reg[i]) << "log " << n << " reg " << i;
        }
    }
    for (int d = 0; d < detectors; ++d) {
        const DetectorSetup &x = a.detectors[d], &y = b.detectors[d];
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(x.on[k].val, y.on[k].val) << d;
            EXPECT_EQ(x.on[k].reg, y.on[k].reg) << d;
            EXPECT_EQ(x.off[k].cop, y.off[k].cop) << d;
            EXPECT_EQ(x.off[k].val, y.off[k].val) << d;
            EXPECT_EQ(x.on_act[k], y.on_act[k]) << d;
            EXPECT_EQ(x.off_act[k], y.off_act[k]) << d;
        }
        EXPECT_EQ(x.on_delay, y.on_delay) << d;
        EXPECT_EQ(x.off_delay, y.off_delay) << d;
    }
}

}  // namespace

TEST_F(ProfileDevice, FreshProfileCarriesDeviceIdentityAndCardLayout) {
    DeviceProfile p;
    ASSERT_EQ(m_link.InitProfile(&p), 0);
    EXPECT_EQ(p.info.first, 1u);
    EXPECT_EQ(p.info.data[0], uint16_t('Q' | ('E' << 8)));
    // The simulator has a usable card in card mode by default.
    EXPECT_EQ(p.mode, 1u);
    EXPECT_EQ(p.pages, 7744512u);
    EXPECT_EQ(p.pageSize, 512u);
    EXPECT_EQ(p.logs[8].rec_s, 12288);
}

TEST_F(ProfileDevice, WriteThenReadGivesTheSameProfile) {
    for (int detectors : {16, 8}) {
        m_link.m_detectorCount = detectors;
        DeviceProfile in = Sample();
        ASSERT_EQ(m_link.WriteProfile(&in, 0), 0);
        sim().Advance(std::chrono::seconds(3));  // past the formatting
        // Progress is -1 once no formatting is running, and a zero result beside it means no error
        // was reported.
        ASSERT_TRUE(qeltest::WaitUntil([&] {
            int32_t progress = 0;
            return m_link.GetFormatStatus(&progress) == 0 && progress == -1;
        }));
        DeviceProfile out;
        m_link.InitProfile(&out);
        ASSERT_EQ(m_link.ReadProfile(&out), 0);
        ExpectSameProfile(in, out, detectors);
        EXPECT_EQ(out.logs[8].rec_s, 12288);
        // The round with sixteen detectors wrote 9 to this delay (d + 1), so a zero here shows
        // that ReadProfile() kept to eight.
        if (detectors == 8) {
            EXPECT_EQ(out.detectors[8].on_delay, 0) << "detector 8 not read";
        }
    }
}

TEST_F(ProfileDevice, WriteOrderAndDetectorValueWords) {
    m_link.m_detectorCount = 16;
    DeviceProfile in = Sample();
    in.detectors[0].on[0].val = 100000;
    sim().ClearJournal();
    ASSERT_EQ(m_link.WriteProfile(&in, 1234), 0);
    EXPECT_EQ(in.detectors[0].on[0].val, 100000u) << "caller's record unchanged";
    std::vector<qelsim::Access> w = Writes();

    std::vector<std::pair<int, int>> expect = {{30005, 1}};
    for (int n = 0; n < 8; ++n) {
        expect.push_back({22000 + 50 * n, 2});
        expect.push_back({22002 + 50 * n, 1});
        // The 246 map words go out in three writes, 54 + 100 + 92, the first in a different
        // register area from the other two. For log 3 they start at 22700, 33500 and 33600.
        expect.push_back({22400 + 100 * n, 54});
        expect.push_back({32000 + 500 * n, 100});
        expect.push_back({32100 + 500 * n, 92});
    }
    expect.push_back({22380, 1});
    for (int d = 0; d < 16; ++d) {
        // Blocks are 200 registers apart, in two areas: detector 7 is at 21400, detector 8 at
        // 36000.
        int b = d < 8 ? 20000 + 200 * d : 36000 + 200 * (d - 8);
        // A condition takes five words: three of 16 bits and a 32-bit value in two. The on half
        // starts at the base, the off half 100 registers above it.
        for (int k : {0, 20, 40, 60}) expect.push_back({b + k, 5});
        expect.push_back({b + 80, 1});
        expect.push_back({b + 90, 4});
        for (int k : {100, 120, 140, 160}) expect.push_back({b + k, 5});
        expect.push_back({b + 180, 1});
        expect.push_back({b + 190, 4});
    }
    expect.push_back({24990, 4});
    // The formatting command has to be the last write: by then the logs, detectors and password
    // have been sent.
    expect.push_back({23205, 1});
    ASSERT_EQ(w.size(), expect.size());
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].first, expect[i].first) << i;
        EXPECT_EQ(w[i].count, expect[i].second) << i;
    }
    // Card mode: command 7; password digits thousands first; detector value high word first.
    EXPECT_EQ(w.back().values, std::vector<uint16_t>({7}));
    EXPECT_EQ(w[w.size() - 2].values, std::vector<uint16_t>({1, 2, 3, 4}));
    // Skips the opening write, five writes for each of eight logs and the one at 22380. That gives
    // index 42, the first on condition of detector 0.
    const qelsim::Access& cond0 = w[1 + 8 * 5 + 1];
    ASSERT_EQ(cond0.first, 20000);
    // The value is split as 100000 = 1 * 65536 + 34464.
    EXPECT_EQ(cond0.values[3], 1);
    EXPECT_EQ(cond0.values[4], 34464);
}

TEST_F(ProfileDevice, ReadStopsAtTheFirstFailingPart) {
    m_link.m_detectorCount = 16;
    ASSERT_TRUE(sim().AddFault("mb-exc:reg=22700,code=2"));  // log 3's first map part
    sim().ClearJournal();
    DeviceProfile p;
    m_link.InitProfile(&p);
    EXPECT_EQ(m_link.ReadProfile(&p), 1);
    bool log3Map = false;
    for (const auto& a : sim().Journal()) {
        const bool detector = (a.first >= 20000 && a.first < 21600) || a.first >= 36000;
        EXPECT_FALSE(detector) << "no detector read after the failure: " << a.first;
        EXPECT_FALSE(a.first >= 22200 && a.first < 22400) << "no log header after log 3";
        if (a.first == 22700) log3Map = true;
    }
    // Without this, the checks in the loop would also hold for a journal that is empty or stops
    // early.
    EXPECT_TRUE(log3Map);
}

TEST_F(ProfileDevice, FormatStatusAndLogsSize) {
    int32_t progress = 5;
    // While 23205 is not zero, progress comes from 23208. Once it is zero, progress is -1 and
    // 23206 decides the result: 3 gives 1, 0 gives 0.
    sim().SetReg(23205, 1);
    sim().SetReg(23208, 40);
    EXPECT_EQ(m_link.GetFormatStatus(&progress), 0);
    EXPECT_EQ(progress, 40);
    sim().SetReg(23205, 0);
    sim().SetReg(23206, 3);
    EXPECT_EQ(m_link.GetFormatStatus(&progress), 1);
    EXPECT_EQ(progress, -1);
    sim().SetReg(23206, 0);
    EXPECT_EQ(m_link.GetFormatStatus(&progress), 0);
    EXPECT_EQ(progress, -1);

    // Log 0 of 144 records of 246 registers, log 8 of 2 waveform records, nothing else.
    DeviceProfile p;
    m_link.InitProfile(&p);
    p.logs[0].rec_n = 144;
    p.logs[0].rec_s = 246;
    p.logs[8].rec_n = 2;
    for (uint16_t log = 0; log < kLogCount; ++log)
        ASSERT_EQ(m_link.WriteLogSetup(log, &p.logs[log]), 0);
    uint32_t kb = 0;
    ASSERT_EQ(m_link.GetLogsSizeKb(&kb), 0);
    // A record of 246 registers takes 256 words, ten more than its data, while a waveform record
    // takes just its 12288. 73728 + 49152 bytes are 120 KB.
    EXPECT_EQ(kb, uint32_t((144ull * 256 * 2 + 2ull * 12288 * 2) / 1024));
    // 22250 is the header of log 5. That log is empty, yet failing to read it fails the whole sum,
    // and kb becomes 0 instead of keeping 120.
    ASSERT_TRUE(sim().AddFault("mb-exc:reg=22250,code=2"));
    EXPECT_EQ(m_link.GetLogsSizeKb(&kb), 1);
    EXPECT_EQ(kb, 0u);
}

TEST_F(ProfileDevice, BadArguments) {
    LogSetup l;
    DetectorSetup d;
    EXPECT_EQ(m_link.ReadLogSetup(9, &l, false), 1);
    EXPECT_EQ(m_link.ReadLogSetup(0, nullptr, false), 1);
    EXPECT_EQ(m_link.WriteLogSetup(9, &l), 1);
    EXPECT_EQ(m_link.ReadDetector(16, &d), 1);
    EXPECT_EQ(m_link.WriteDetector(-1, &d), 1);
}

TEST_F(ProfileDevice, FormattingIsFollowedToTheEnd) {
    struct Case {
        const char* what;
        uint16_t password;
        const char* fault;  // null: none
        int finalResult;
    };
    const Case cases[] = {
        {"right password", 0, nullptr, 0},
        {"wrong password", 1234, nullptr, 1},
        {"device reports an error", 0, "format:error=3", 1},
    };
    for (const Case& c : cases) {
        sim().ClearFaults();
        if (c.fault) {
            ASSERT_TRUE(sim().AddFault(c.fault)) << c.what;
        }
        DeviceProfile in = Sample();
        // The write succeeds even with a wrong password or a format error to come; both show only
        // in the status polled below.
        ASSERT_EQ(m_link.WriteProfile(&in, c.password), 0) << c.what;
        int32_t progress = 0;
        // Lower than -1 and any percentage, so the first reading cannot count as a fall.
        int32_t lastProgress = -2;
        bool rising = true;
        int result = 0;
        ASSERT_TRUE(qeltest::WaitUntil(
            [&] {
                result = m_link.GetFormatStatus(&progress);
                // Tested before the comparison with lastProgress, because the closing -1 would
                // otherwise look like falling progress and replace the last percentage.
                if (progress == -1) return true;
                if (result != 0) return true;
                if (progress < lastProgress) rising = false;
                lastProgress = progress;
                sim().Advance(std::chrono::milliseconds(200));
                return false;
            },
            std::chrono::seconds(20)))
            << c.what;
        EXPECT_EQ(progress, -1) << c.what;
        EXPECT_EQ(result, c.finalResult) << c.what;
        EXPECT_TRUE(rising) << c.what;
        if (c.finalResult == 0) {
            EXPECT_GT(lastProgress, 0) << c.what << ": progress seen while formatting";
        }
    }
}
