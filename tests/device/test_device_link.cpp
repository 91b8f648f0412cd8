// DeviceLink against the in-process simulator: connect and identification, live blocks and
// snapshots, the clock, and the settings block with its write order, password and commit.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/modbus_client.h"
#include "device/register_table.h"
#include "sim/simulator.h"
#include "support/sim_record.h"
#include "support/test_support.h"

namespace {

// Returns null when the simulator can't start, with the reason already recorded as a test failure,
// so callers check the pointer before using it. The default options are evaluated anew for each
// call.
std::unique_ptr<qelsim::Simulator> StartSim(qelsim::Options opts = qeltest::TestSimOptions()) {
    std::string error;
    auto sim = qelsim::Simulator::Start(opts, &error);
    EXPECT_TRUE(sim) << error;
    return sim;
}

// 8-bit text of identification words, first character in the low byte.
std::string Text(const uint16_t* w, int words) {
    std::string s;
    for (int i = 0; i < words; ++i) {
        // The low byte comes first: a word of 0x4551 gives Q, then E. The first zero byte ends the
        // text, even in the middle of a word.
        for (char c : {char(w[i] & 0xFF), char(w[i] >> 8)}) {
            if (c == 0) return s;
            s += c;
        }
    }
    // Reached when no zero byte was found: the text then fills the field, 32 characters for 16
    // words.
    return s;
}

using Range = std::pair<int, int>;  // first register, count

// Picks the journal's requests with one function code, in the order they arrived; 3 reads holding
// registers and 16 writes several. A retried request appears once for each try, so the lists also
// show how often something was attempted.
std::vector<Range> Requests(const qelsim::Simulator& sim, int fc) {
    std::vector<Range> out;
    for (const qelsim::Access& a : sim.Journal())
        if (a.fc == fc) out.push_back({a.first, a.count});
    return out;
}

// Settings read order with a usable memory card.
const std::vector<Range> kSettingsReads = {
    {24000, 1},  {24050, 3},  {24100, 16}, {24200, 8}, {24210, 8}, {24300, 64},
    {24364, 64}, {25002, 11}, {25500, 6},  {31100, 1}, {19042, 1}, {19043, 1},
    {30100, 1},  {30000, 1},  {30001, 2},  {30005, 1}, {30004, 1}, {25800, 6}};

// The order matters: values first, then the password digits at 24990, and last the commit command
// at 25000. The first three groups are the interface and address settings, which a write can leave
// out. Registers 30000, 30001, 30004 and 25800 are read with the settings but are not written, and
// 30005 comes earlier here than in the read order.
const std::vector<Range> kSettingsWrites = {{24000, 1}, {24050, 3},  {24100, 16}, {24200, 8},
                                            {24210, 8}, {24300, 64}, {24364, 64}, {25002, 11},
                                            {25500, 6}, {30005, 1},  {31100, 1},  {19042, 1},
                                            {19043, 1}, {30100, 1},  {24990, 4},  {25000, 1}};

// Each test starts its own simulator with the options it needs and then connects a new link to it.
// The simulator's journal is the evidence for what the link sent, and its fault list makes single
// registers fail.
class LinkTest : public ::testing::Test {
  protected:
    void Start(qelsim::Options opts = qeltest::TestSimOptions()) {
        m_sim = StartSim(opts);
        ASSERT_TRUE(m_sim);
        m_link = std::make_unique<DeviceLink>();
    }
    DeviceRecord Rec() const { return MakeRecord(*m_sim, m_dir.path()); }
    void Connect() {
        ASSERT_EQ(m_link->Connect(Rec()), 0);
        // The connect's own traffic is dropped, so what a test then finds in the journal comes
        // from the calls it made itself.
        m_sim->ClearJournal();
    }

    // Members are destroyed from the last to the first: the link goes while the simulator still
    // runs, and the folder goes after both.
    qeltest::TempDir m_dir;
    std::unique_ptr<qelsim::Simulator> m_sim;
    std::unique_ptr<DeviceLink> m_link;
};

}  // namespace

TEST_F(LinkTest, ConnectReadsIdentificationClockAndSettings) {
    qelsim::Options opts = qeltest::TestSimOptions();
    opts.ident.name = "QEL-500";
    opts.ident.serial = "A77-0042";
    opts.ident.fw = "3.2.11";
    opts.timeZone = -300;
    Start(opts);
    ASSERT_EQ(m_link->Connect(Rec()), 0);
    EXPECT_TRUE(m_link->m_connected);
    EXPECT_EQ(m_link->m_device.address.Service(), m_sim->TcpPort());
    EXPECT_EQ(m_link->m_udpDevice.IPAddress(), "127.0.0.1");
    EXPECT_EQ(m_link->m_udpDevice.Service(), m_sim->UdpPort());

    // The connect's traffic: identification, clock, GPS word, then the settings in order.
    std::vector<Range> reads = Requests(*m_sim, 3);
    std::vector<Range> expected = {{1, 97}, {19000, 6}, {19006, 1}};
    expected.insert(expected.end(), kSettingsReads.begin(), kSettingsReads.end());
    EXPECT_EQ(reads, expected);
    // Connecting only reads; a write request here would mean that it changed the device.
    EXPECT_TRUE(Requests(*m_sim, 16).empty());

    LiveSnapshot snap;
    m_link->CopySnapshot(&snap, true);
    const LiveBlock& ident = snap.blocks[1];
    EXPECT_EQ(ident.first, 1u);
    EXPECT_EQ(ident.count, 97u);
    EXPECT_EQ(ident.useCount, 0u);  // read once per connection
    EXPECT_EQ(Text(ident.data, 16), "QEL-500");
    EXPECT_EQ(Text(ident.data + 16, 16), "A77-0042");
    EXPECT_EQ(Text(ident.data + 32, 16), "3.2.11");
    DevInfo info;
    std::memcpy(info.data, ident.data, sizeof info.data);
    // Each part of the version takes one byte: 3, 2 and 11 become 0x03, 0x02 and 0x0B.
    EXPECT_EQ(VersionFromInfoText(info, kSwVerWord, 16), 0x03020Bu);  // firmware number
    // A new connection starts with some blocks in use, among them the clock and blocks 5, 33 and
    // 42. Block 6 is not, so it causes no traffic until a chosen row needs it.
    EXPECT_EQ(snap.blocks[2].useCount, 1u);
    EXPECT_EQ(snap.blocks[5].useCount, 1u);
    EXPECT_EQ(snap.blocks[33].useCount, 1u);
    EXPECT_EQ(snap.blocks[42].useCount, 1u);
    EXPECT_EQ(snap.blocks[6].useCount, 0u);
    EXPECT_EQ(snap.blocks[5].first, 1000u);
    EXPECT_EQ(snap.blocks[5].count, 31u);
    EXPECT_GE(snap.blocks[2].data[5], 2020);  // year
    // The GPS word from 19006 is stored behind the six clock words, at index 6.
    EXPECT_EQ(snap.blocks[2].data[6], 0x000F);

    SettingsBlock s{};
    m_link->GetSettings(&s);
    EXPECT_TRUE(s.valid);
    EXPECT_EQ(s.udin, 220u);
    EXPECT_EQ(s.fdin, 5000000u);
    EXPECT_EQ(s.mbscale_u, 2);
    EXPECT_EQ(s.mbscale_i, 3);
    EXPECT_EQ(s.mbscale_p, 1);
    EXPECT_EQ(s.sd_state, 2);
    EXPECT_EQ(s.sd_size, 7744512u);
    EXPECT_EQ(s.sd_mode, 1);
    EXPECT_EQ(s.ram_limit, 4096);
    // The register is unsigned and carries the offset in two's complement: -300 is held as 65236,
    // so it has to be cast back before the comparison.
    EXPECT_EQ(static_cast<int16_t>(s.time_zone), -300);

    // Disconnecting frees the Modbus context and marks the cached settings invalid, so values of
    // the old device can't pass for those of the next one.
    EXPECT_EQ(m_link->Disconnect(), 0);
    EXPECT_FALSE(m_link->m_connected);
    m_link->GetSettings(&s);
    EXPECT_FALSE(s.valid);
    EXPECT_EQ(m_link->m_modbus->m_context, nullptr);
}

TEST_F(LinkTest, ConnectFailures) {
    Start();
    // Nothing listens: 9, not connected.
    DeviceRecord nowhere = Rec();
    {
        auto other = StartSim();
        ASSERT_TRUE(other);
        // The second simulator lends its port number and stops at the end of the scope, which
        // gives an address where a connect is refused.
        nowhere.address.Service(other->TcpPort());
    }  // stopped: its port no longer listens
    EXPECT_EQ(m_link->Connect(nowhere), 9);
    EXPECT_FALSE(m_link->m_connected);
    EXPECT_EQ(m_link->m_modbus->m_context, nullptr);

    // The identification is rejected: 10, the link stays open and still reads the clock.
    ASSERT_TRUE(m_sim->AddFault("mb-exc:reg=1-97,code=2"));
    EXPECT_EQ(m_link->Connect(Rec()), 10);
    EXPECT_TRUE(m_link->m_connected);
    m_sim->ClearFaults();
    EXPECT_EQ(m_link->ReadLiveBlock(2, true), 0);
    // Result 10 leaves the connection open, unlike 9, so the test closes it before the next
    // connect.
    m_link->Disconnect();

    // A settings read that fails gives 10 as well.
    ASSERT_TRUE(m_sim->AddFault("mb-exc:reg=25800-25805,code=4"));
    // Register 25800 is the last group in the read order, so this failure comes after all the
    // other settings were read.
    EXPECT_EQ(m_link->Connect(Rec()), 10);
    EXPECT_TRUE(m_link->m_connected);
    m_sim->ClearFaults();
    m_link->Disconnect();

    // After all that a clean connect works.
    EXPECT_EQ(m_link->Connect(Rec()), 0);
}

TEST_F(LinkTest, ClockBlockAndGpsWord) {
    Start();
    Connect();
    ASSERT_TRUE(m_sim->AddFault("no-gps"));
    // The GPS word is optional: when it is rejected the block still counts as read and the word is
    // set to 0, so no stale state remains.
    EXPECT_EQ(m_link->ReadLiveBlock(2, true), 0);
    EXPECT_EQ(m_link->m_readBuffer.blocks[2].data[6], 0);
    // The rejected GPS word is tried as often as any read (ten times on TCP).
    std::vector<Range> expected{{19000, 6}};
    expected.insert(expected.end(), 10, Range{19006, 1});
    EXPECT_EQ(Requests(*m_sim, 3), expected);
    m_sim->ClearFaults();
    EXPECT_EQ(m_link->ReadLiveBlock(2, true), 0);
    EXPECT_EQ(m_link->m_readBuffer.blocks[2].data[6], 0x000F);

    // A rejected clock read fails the block; the published snapshot keeps the last cycle.
    ASSERT_EQ(m_link->PublishSnapshot(true), 0);
    LiveSnapshot before;
    m_link->CopySnapshot(&before, true);
    ASSERT_TRUE(m_sim->AddFault("mb-exc:reg=19000-19005,code=2"));
    // The six clock words are required, so here the whole block fails, unlike with the GPS word.
    EXPECT_EQ(m_link->ReadLiveBlock(2, true), 1);
    LiveSnapshot after;
    m_link->CopySnapshot(&after, true);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    m_sim->ClearFaults();

    // The device clock from the clock words, and an invalid one when they make no date.
    ASSERT_EQ(m_link->ReadLiveBlock(2, true), 0);
    // This points into the read buffer and is no copy, so the comparisons have to come before the
    // next read of the block.
    const uint16_t* w = m_link->m_readBuffer.blocks[2].data;
    const wxDateTime clock = m_link->GetDeviceClock();
    ASSERT_TRUE(clock.IsValid());
    EXPECT_EQ(clock.GetYear(), w[5]);
    // wxDateTime counts months from 0, the device from 1.
    EXPECT_EQ(clock.GetMonth() + 1, w[4]);
    EXPECT_EQ(clock.GetDay(), w[3]);
    EXPECT_EQ(clock.GetHour(), w[2]);
    ASSERT_TRUE(m_sim->AddFault("clock-invalid"));
    // The read itself succeeds, since the words arrive; it is GetDeviceClock that finds they make
    // no date.
    ASSERT_EQ(m_link->ReadLiveBlock(2, true), 0);
    EXPECT_FALSE(m_link->GetDeviceClock().IsValid());
}

TEST_F(LinkTest, LiveBlocksAreReadAndPublished) {
    Start();
    Connect();
    EXPECT_EQ(m_link->ReadLiveBlock(4, true), 0);  // use count 0: no traffic
    EXPECT_EQ(m_link->ReadLiveBlock(6, true), 0);
    EXPECT_TRUE(m_sim->Journal().empty());

    EXPECT_EQ(m_link->ReadLiveBlock(5, true), 0);
    EXPECT_EQ(Requests(*m_sim, 3), (std::vector<Range>{{1000, 31}}));

    // Rows of blocks 10 and 42 (found through the catalogue) make those blocks read.
    std::vector<int32_t> rows;
    // The rows are looked up by block, so the test doesn't depend on row numbers. Row 0 is left
    // out; the list holds indices from 1.
    for (size_t r = 1; r < RegisterTable::m_regRows.size(); ++r) {
        int b = RegisterTable::m_regRows[r].block;
        if (b == 10 || b == 42) rows.push_back(static_cast<int32_t>(r));
    }
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(m_link->SetBlockUsage(rows, true), 0);
    // The new list replaces the earlier use counts instead of adding to them: block 5 was in use
    // after the connect and now is not.
    EXPECT_EQ(m_link->m_readBuffer.blocks[5].useCount, 0u);
    m_sim->ClearJournal();
    // An unused block also returns 0, so the loop can walk over all numbers and the journal tells
    // which ones were really read. The clock is among them although no chosen row asked for it.
    for (int b = 1; b <= kLastBlock; ++b) {
        ASSERT_EQ(m_link->ReadLiveBlock(b, true), 0) << b;
    }
    EXPECT_EQ(Requests(*m_sim, 3),
              (std::vector<Range>{{19000, 6}, {19006, 1}, {2000, 100}, {16000, 15}}));
    ASSERT_EQ(m_link->PublishSnapshot(true), 0);
    LiveSnapshot snap;
    m_link->CopySnapshot(&snap, true);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(snap.blocks[10].data[i], m_sim->Reg(2000 + i)) << i;
    }
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(snap.blocks[42].data[i], m_sim->Reg(16000 + i)) << i;
    }
    // A block that the poller did not read keeps what it held.
    EXPECT_EQ(snap.blocks[5].data[0], m_link->m_readBuffer.blocks[5].data[0]);

    // A failed read leaves the published copy alone.
    ASSERT_TRUE(m_sim->AddFault("mb-exc:reg=2000,code=4"));
    // One bad register inside 2000 to 2099 fails the request for the whole block. Result 1 means a
    // failed read, and 2, below, that there is no connection.
    EXPECT_EQ(m_link->ReadLiveBlock(10, true), 1);

    m_link->Disconnect();
    EXPECT_EQ(m_link->ReadLiveBlock(10, true), 2);
}

TEST_F(LinkTest, SetClockWaitsForTheDevice) {
    Start();
    Connect();
    const wxDateTime t(17, wxDateTime::Mar, 2031, 8, 9, 10);
    EXPECT_EQ(m_link->SetClock(t), 0);
    const auto journal = m_sim->Journal();
    // The least a successful call can produce: two writes and three read-backs.
    ASSERT_GE(journal.size(), 5u);
    EXPECT_EQ(journal[0].fc, 16);
    EXPECT_EQ(journal[0].first, 19010);
    // The words go out as second, minute, hour, day, month and year, the order in which the clock
    // block is read.
    EXPECT_EQ(journal[0].values, (std::vector<uint16_t>{10, 9, 8, 17, 3, 2031}));
    EXPECT_EQ(journal[1].first, 19020);
    // The time alone changes nothing yet. This command makes the device take it over, and SetClock
    // then reads the same register until the device has cleared it.
    EXPECT_EQ(journal[1].values, (std::vector<uint16_t>{63}));
    // Cleared on the third read-back.
    EXPECT_EQ(Requests(*m_sim, 3), (std::vector<Range>(3, Range{19020, 1})));
    // Year and month are checked because the simulator's clock may already have moved on by a
    // second.
    EXPECT_EQ(m_sim->Reg(19005), 2031);
    EXPECT_EQ(m_sim->Reg(19004), 3);

    // A device that never clears the command: 100 read-backs, then failure.
    ASSERT_TRUE(m_sim->AddFault("clock:never"));
    m_sim->ClearJournal();
    EXPECT_EQ(m_link->SetClock(t), 1);
    // The number of read-backs is limited, so a device that hangs ends in a failure and not in an
    // endless wait.
    EXPECT_EQ(Requests(*m_sim, 3).size(), 100u);

    // A rejected write fails at once.
    m_sim->ClearFaults();
    ASSERT_TRUE(m_sim->AddFault("mb-exc:reg=19010-19015,code=3"));
    EXPECT_EQ(m_link->SetClock(t), 1);
    m_link->Disconnect();
    EXPECT_EQ(m_link->SetClock(t), 2);
}

TEST_F(LinkTest, WriteSettingsOrderAndReadBack) {
    qelsim::Options opts = qeltest::TestSimOptions();
    opts.password = 1234;
    Start(opts);
    Connect();
    SettingsBlock s{};
    ASSERT_EQ(m_link->GetSettings(&s), 0);
    s.udin = 230;
    s.ktu = 20;
    s.fdin = 6000000;
    // Stored as 65356, the unsigned form of -180.
    s.time_zone = static_cast<uint16_t>(-180);
    const SettingsBlock mine = s;
    ASSERT_EQ(m_link->WriteSettings(&s, 1234, false), 0);
    // The block was copied before the call, so a byte comparison shows any field that writing
    // might have touched.
    EXPECT_EQ(std::memcmp(&s, &mine, sizeof s), 0);  // the caller's block is not changed

    EXPECT_EQ(Requests(*m_sim, 16), kSettingsWrites);
    for (const qelsim::Access& a : m_sim->Journal()) {
        if (a.fc == 16 && a.first == 24990) {
            EXPECT_EQ(a.values, (std::vector<uint16_t>{1, 2, 3, 4}));
        }
        if (a.fc == 16 && a.first == 25002) {
            ASSERT_EQ(a.values.size(), 11u);
            EXPECT_EQ(a.values[5], 91);  // fdin 6000000 = 91 * 65536 + 36224
            EXPECT_EQ(a.values[6], 36224);
            // udin is 32 bits wide too, high word first: 230 goes out as 0 and 230.
            EXPECT_EQ(a.values[9], 0);
            EXPECT_EQ(a.values[10], 230);
        }
    }
    // Three read-backs of the commit, then the whole block is read again.
    std::vector<Range> reads = Requests(*m_sim, 3);
    std::vector<Range> expected(3, Range{25000, 1});
    expected.insert(expected.end(), kSettingsReads.begin(), kSettingsReads.end());
    EXPECT_EQ(reads, expected);

    SettingsBlock back{};
    // GetSettings returns the cached block, so the new values here show that the read after the
    // commit refreshed it.
    m_link->GetSettings(&back);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.udin, 230u);
    EXPECT_EQ(back.ktu, 20);
    EXPECT_EQ(back.fdin, 6000000u);
    EXPECT_EQ(static_cast<int16_t>(back.time_zone), -180);
}

TEST_F(LinkTest, KeepInterfaceLeavesAddressesAlone) {
    Start();
    Connect();
    SettingsBlock s{};
    m_link->GetSettings(&s);
    const uint16_t ipBefore = m_sim->Reg(24100);
    s.iface = 1;
    // One more than the device's own value, so an address written by mistake would show in
    // register 24100.
    s.ipaddr[0] = static_cast<uint16_t>(ipBefore + 1);
    s.dipset = 8500;
    ASSERT_EQ(m_link->WriteSettings(&s, 0, true), 0);
    for (const qelsim::Access& a : m_sim->Journal())
        if (a.fc == 16) {
            // A request overlaps 24000 to 24115 when it starts at or before the end and finishes
            // at or after the start. The group of 16 at 24100 ends exactly at 24115, and the next
            // one, at 24200, is clear of it.
            EXPECT_FALSE(a.first <= 24115 && a.first + a.count - 1 >= 24000) << a.first;
        }
    std::vector<Range> writes = Requests(*m_sim, 16);
    // The three interface groups at the head of the list are left out; the rest, password and
    // commit included, keeps its order.
    EXPECT_EQ(writes, std::vector<Range>(kSettingsWrites.begin() + 3, kSettingsWrites.end()));
    EXPECT_EQ(m_sim->Reg(24100), ipBefore);
    // dipset lies in the group at 25002 and shows that the settings outside the interface were
    // still written.
    EXPECT_EQ(m_sim->Reg(25004), 8500);
}

TEST_F(LinkTest, PasswordDigitsThousandsFirst) {
    Start();
    Connect();
    // Each digit has its own register and leading zeros are sent: 305 goes out as 0, 3, 0 and 5.
    const std::pair<uint16_t, std::vector<uint16_t>> cases[] = {{0, {0, 0, 0, 0}},
                                                                {7, {0, 0, 0, 7}},
                                                                {1234, {1, 2, 3, 4}},
                                                                {9999, {9, 9, 9, 9}},
                                                                {305, {0, 3, 0, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        m_sim->ClearJournal();
        {
            // SendPassword is called here directly and not through WriteSettings, so the test
            // holds the I/O lock itself.
            wxCriticalSectionLocker io(m_link->m_ioLock);
            ASSERT_EQ(m_link->SendPassword(c.first), 0);
        }
        const auto journal = m_sim->Journal();
        // All four digits go out in one request, so the device can't see half a password.
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].fc, 16);
        EXPECT_EQ(journal[0].first, 24990);
        EXPECT_EQ(journal[0].values, c.second);
    }
}

// Commit outcomes: the simulator's faults decide how the device answers the command.
TEST_F(LinkTest, CommitOutcomes) {
    // Each case gives the device's password, the one sent, a fault if there is one, and what must
    // follow. A rejected password ends the write with no read-back at all. A commit that stays
    // uncleared is read 1000 times before the write counts as failed.
    struct CommitCase {
        const char* name;
        int devicePassword;
        uint16_t sentPassword;
        const char* fault;
        int result;
        size_t commitReads;  // read-backs of 25000
    } const cases[] = {
        {"cleared on the third read-back", 4321, 4321, nullptr, 0, 3},
        {"cleared on the fifth read-back", 0, 0, "commit:reads=5", 0, 5},
        {"never cleared", 0, 0, "commit:never", 1, 1000},
        {"wrong password rejected", 4321, 1111, nullptr, 1, 0},
        {"wrong password never clears", 4321, 1111, "password:settings=stuck", 1, 1000},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(c.name);
        qelsim::Options opts = qeltest::TestSimOptions();
        opts.password = c.devicePassword;
        if (c.fault) opts.faults.push_back(c.fault);
        Start(opts);
        Connect();
        SettingsBlock s{};
        m_link->GetSettings(&s);
        s.swellset = 11500;
        EXPECT_EQ(m_link->WriteSettings(&s, c.sentPassword, false), c.result);
        size_t reads = 0;
        // The comparison adds 1 or 0. Register 25000 is not part of the settings read, so the read
        // after a successful commit doesn't disturb the count.
        for (const Range& r : Requests(*m_sim, 3)) reads += r.first == 25000;
        EXPECT_EQ(reads, c.commitReads);
        SettingsBlock back{};
        m_link->GetSettings(&back);
        EXPECT_TRUE(back.valid);  // a failed write leaves the cached block as it was
        // 11000 is what the device held before; only a completed commit brings 11500 into the
        // cache.
        EXPECT_EQ(back.swellset, c.result == 0 ? 11500 : 11000);
        // The link goes first, while the simulator is still there to be disconnected from, and the
        // next case starts with a new pair.
        m_link.reset();
        m_sim.reset();
    }
}

TEST_F(LinkTest, SettingsWithoutUsableCard) {
    qelsim::Options opts = qeltest::TestSimOptions();
    opts.sdState = 0;
    // A negative scale has to keep its sign on the way out of an unsigned register.
    opts.scaleI = -2;
    Start(opts);
    Connect();
    SettingsBlock s{};
    ASSERT_EQ(m_link->ReadSettings(&s, true), 0);
    EXPECT_EQ(s.sd_state, 0);
    EXPECT_EQ(s.sd_size, 0u);
    EXPECT_EQ(s.sd_mode, 0);
    EXPECT_EQ(s.mbscale_i, -2);
    // With card state 0 the groups at 30001 and 30005 are not even requested, and sd_size and
    // sd_mode come back as 0.
    for (const Range& r : Requests(*m_sim, 3)) {
        EXPECT_NE(r.first, 30001);
        EXPECT_NE(r.first, 30005);
    }
    // A failed read changes neither copy.
    ASSERT_TRUE(m_sim->AddFault("mb-exc:reg=30004,code=4"));
    SettingsBlock out{};
    // A value the device doesn't hold. Register 30004 comes late in the read order, when udin has
    // already been fetched, so 999 surviving shows that the caller's block is filled only after
    // every group was read.
    out.udin = 999;
    EXPECT_EQ(m_link->ReadSettings(&out, true), 1);
    EXPECT_EQ(out.udin, 999u);
    SettingsBlock cached{};
    m_link->GetSettings(&cached);
    EXPECT_TRUE(cached.valid);
}

TEST_F(LinkTest, DeviceTimeMatchesTheClockWords) {
    // A device west of UTC on a PC in the same zone: its time stamp shows as its wall clock.
    qeltest::ScopedTz tz("<-05>5");
    qelsim::Options opts = qeltest::TestSimOptions();
    // The offset is in minutes: 300 west of UTC matches the five hours of the PC's zone above.
    opts.timeZone = -300;
    Start(opts);
    Connect();
    bool compared = false;
    auto words = [this] {
        std::vector<uint16_t> w;
        for (int r = 19000; r <= 19005; ++r) w.push_back(m_sim->Reg(r));
        return w;
    };
    // The words and the time stamp are separate looks at a running clock, so a pair counts only
    // when the words are the same before and after. Five tries are enough unless a second passes
    // in each one.
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
        const std::vector<uint16_t> w = words();
        const uint32_t ntp = m_sim->U32(19040);
        if (words() != w) continue;  // a second passed in between
        std::tm wall{};
        wall.tm_sec = w[0];
        wall.tm_min = w[1];
        wall.tm_hour = w[2];
        wall.tm_mday = w[3];
        // The C library counts months from 0 and years from 1900.
        wall.tm_mon = w[4] - 1;
        wall.tm_year = w[5] - 1900;
        const int64_t wallAsUtc = timegm(&wall);
        const wxDateTime shown = m_link->DeviceTimeToDateTime(ntp);
        // timegm takes the wall clock as if it were UTC. In this zone the true moment is five
        // hours, 18000 seconds, later: 12:00 on the wall is 17:00 UTC. wxDateTime counts in
        // milliseconds, hence the division.
        EXPECT_EQ((shown.GetValue() / 1000).GetValue(), wallAsUtc + 18000);
        EXPECT_EQ(m_link->DateTimeToDeviceTime(shown), ntp);
        compared = true;
    }
    // Without this the test would pass with nothing compared if every try was skipped.
    EXPECT_TRUE(compared);
}

TEST_F(LinkTest, ConnectOverRtu) {
    qelsim::Options opts = qeltest::TestSimOptions();
    opts.pty = true;
    Start(opts);
    ASSERT_FALSE(m_sim->PtyName().empty());
    // The variable makes the name COM2 lead to the simulator's pseudo terminal. It sits in an
    // optional so that it can be taken back right after the connect, once the port is open.
    std::optional<qeltest::ScopedEnv> com2(std::in_place, "QEL_SERIAL_COM2",
                                           m_sim->PtyName().c_str());
    DeviceRecord r = Rec();
    // Type 0 selects the serial line; the port, speed, parity and device address below then apply.
    r.ctyp = 0;
    r.ser = "COM2";
    r.baud = 19200;
    r.parity = 'E';
    r.seradr = 10;
    EXPECT_EQ(m_link->Connect(r), 0);
    com2.reset();
    EXPECT_TRUE(m_link->m_connected);
    // Over a serial line a request gets one try, where TCP gets ten.
    EXPECT_EQ(m_link->m_modbus->m_retryCount, 1);
    EXPECT_EQ(Text(m_link->m_readBuffer.blocks[1].data, 16), "QEL-500");
    // The journal was not cleared after this connect, so the whole identification and settings
    // traffic is checked for having used the serial line.
    for (const qelsim::Access& a : m_sim->Journal()) {
        EXPECT_EQ(a.via, "rtu");
    }
    SettingsBlock s{};
    m_link->GetSettings(&s);
    EXPECT_TRUE(s.valid);
    m_link->Disconnect();

    // A port that cannot be opened: 9.
    r.ser = "/nonexistent/tty";
    EXPECT_EQ(m_link->Connect(r), 9);
    EXPECT_FALSE(m_link->m_connected);
}
