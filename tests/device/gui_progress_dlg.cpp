// The read-out dialog end to end: profile over Modbus from the simulator, the log memory over
// UDP from a loopback responder, the .bin, the log database, the side files and the aborts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <wx/filename.h>
#include <wx/stattext.h>

#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/ui/progress_dlg.h"
#include "device/ui/scripted_prompt.h"
#include "support/private_network.h"
#include "support/readout_fixtures.h"
#include "support/sim_fixture.h"
#include "support/sim_record.h"
#include "support/test_support.h"

namespace {

using qeltest::EncodeLogRecord;
using qeltest::EncodeWaveRecord;
using qeltest::MemoryResponder;
using qeltest::RecTime;
using qeltest::SqlRows;

const RecTime kT{2024, 5, 1, 12, 10, 0};

class ProgressDlgTest : public SimFixture {
  protected:
    void SetUp() override {
        SimFixture::SetUp();
        // Log 0: URMS (3 x 32 bit), FREQ_10S, MARKER_10M; log 3: MARKER_10M only; one
        // waveform record. Each log is whole 512-byte pages of the card, 39 424 bytes in all:
        // the last KiB is only partly used.
        LogSetup l0;
        l0.rec_n = 128;
        l0.rec_s = 22;
        const uint16_t map0[] = {1000, 1001, 1002, 1003, 1004, 1005, 16000, 16001, 16155};
        std::copy(std::begin(map0), std::end(map0), l0.reg);
        LogSetup l3;
        l3.rec_n = 208;
        l3.rec_s = 6;
        l3.reg[0] = 16155;
        LogSetup l8;
        l8.rec_n = 1;
        m_setups[0] = l0;
        m_setups[3] = l3;
        m_setups[8] = l8;

        for (int r = 0; r < 5; ++r)
            Append(EncodeLogRecord(
                r + 1, kT, {0, 23000, 0, 23100, 0, 23200, 0, 50000, static_cast<uint16_t>(r)}, 22));
        m_memory.resize(128 * 64, 0xFF);
        for (int r = 0; r < 3; ++r) Append(EncodeLogRecord(100 + r, kT, {1}, 6));
        m_memory.resize(128 * 64 + 208 * 32, 0xFF);
        Append(EncodeWaveRecord(7, kT, {{0, 10}}));
        ASSERT_EQ(39424u, m_memory.size());
        m_responder = std::make_unique<MemoryResponder>(m_memory);

        m_record.ctyp = 1;
        m_record.address.Hostname(wxS("127.0.0.1"));
        m_record.address.Service(sim().TcpPort());
        m_record.udp = m_responder->port();
        m_record.to = 300;
        m_record.path = wxString::FromUTF8(m_dir.path());
        ASSERT_EQ(0, m_link.Connect(m_record));
        for (int n = 0; n < kLogCount; ++n)
            ASSERT_EQ(0, m_link.WriteLogSetup(static_cast<uint16_t>(n), &m_setups[n])) << n;
        m_bin = m_dir.file("dump.bin");
    }
    void Append(const std::vector<uint8_t>& b) {
        m_memory.insert(m_memory.end(), b.begin(), b.end());
    }
    std::string SideFile(const char* ext) {
        return ReadoutSideFile(m_link.m_device, ext).ToStdString(wxConvUTF8);
    }

    qeltest::TempDir m_dir;
    LogSetup m_setups[kLogCount];
    std::vector<uint8_t> m_memory;
    std::unique_ptr<MemoryResponder> m_responder;
    DeviceRecord m_record;
    DeviceLink m_link;
    std::string m_bin;
};

}  // namespace

TEST_F(ProgressDlgTest, CleanRunGivesTheMemoryTheTablesAndTheMarks) {
    ScriptedPrompt prompt;
    int shown;
    uint32_t total, good, bad;
    {
        ProgressDlg dlg(nullptr, &m_link, wxString::FromUTF8(m_bin), true);
        EXPECT_EQ(wxS("Процесс"), dlg.GetTitle());
        shown = dlg.ShowModal();
        total = dlg.Job().m_totalCount;
        good = dlg.Job().m_goodCount;
        bad = dlg.Job().m_badCount;
        EXPECT_EQ(0, dlg.GetResultCode()) << dlg.GetResultText();
        EXPECT_EQ(wxS("Построение базы данных успешно завершено!"), dlg.GetResultText());
    }
    EXPECT_EQ(wxID_OK, shown);
    EXPECT_EQ(0u, prompt.Count());  // the worker's end closes the dialog without a question

    // The size rounded up to whole KiB: 39 blocks, the tail of the last one is the device's
    // padding; a device answering at once costs one bad request.
    std::vector<uint8_t> expect = m_memory;
    expect.resize(39 * 1024, 0xFF);
    EXPECT_EQ(expect, qeltest::ReadBytes(m_bin));
    EXPECT_EQ(40u, total);
    EXPECT_EQ(39u, good);
    EXPECT_EQ(1u, bad);

    const std::string db = m_dir.file("dump.db");
    EXPECT_EQ((std::vector<std::string>{"15"}), SqlRows(db, "SELECT count(*) FROM QelLog0"));
    EXPECT_EQ(
        (std::vector<std::string>{"1|URMS|3|1", "1|FREQ_10S|1|1", "1|MARKER_10M|1|0"}),
        SqlRows(db, "SELECT Rec_id,Tag,Len,Typ FROM QelLog0 WHERE Rec_id=1 ORDER BY Base_id"));
    EXPECT_EQ((std::vector<std::string>{"3"}), SqlRows(db, "SELECT count(*) FROM QelLog3"));
    EXPECT_EQ((std::vector<std::string>{"4"}),
              SqlRows(db, "SELECT Val0 FROM QelLog0 WHERE Tag='MARKER_10M' AND Rec_id=5"));
    // The end of the waveform record lies in the last, partly used KiB.
    EXPECT_TRUE(qeltest::FileExists(m_dir.file("dump_wave_0.csv")));

    // Marks: eight '*' and a '#' for the profile, then the transfer, the two logs with records
    // and the waveform log, each ending with '#'.
    const std::string marks = qeltest::ReadFile(SideFile(".pgs"));
    EXPECT_EQ(0u, marks.find("********#")) << marks;
    EXPECT_EQ(5, std::count(marks.begin(), marks.end(), '#')) << marks;
    EXPECT_EQ(std::string::npos, marks.find_first_not_of("*#")) << marks;
    EXPECT_EQ('#', marks.back());
}

TEST_F(ProgressDlgTest, AbortFileBeforeTheStart) {
    qeltest::WriteFile(SideFile(".abt"), "");
    qeltest::WriteFile(SideFile(".pgs"), "old");
    ProgressDlg dlg(nullptr, &m_link, wxString::FromUTF8(m_bin), false);
    dlg.ShowModal();
    EXPECT_EQ(3, dlg.GetResultCode());
    EXPECT_EQ(wxS("Чтение данных прервано пользователем!"), dlg.GetResultText());
    // Profile read, nothing transferred: the aborted read-out leaves no .bin.
    EXPECT_FALSE(qeltest::FileExists(m_bin));
    EXPECT_EQ(0u, dlg.Job().m_totalCount);
    EXPECT_EQ(0, m_responder->requests.load());
    EXPECT_FALSE(qeltest::FileExists(m_dir.file("dump.db")));
    EXPECT_EQ("old", qeltest::ReadFile(SideFile(".pgs")));  // no progress option: untouched
}

TEST_F(ProgressDlgTest, UserCloseAsksAndStopsTheWorker) {
    m_responder->silent = true;  // a device that never answers keeps the passes going
    ScriptedPrompt prompt;
    prompt.PlanMessage(wxNO);
    prompt.PlanMessage(wxYES);
    ProgressDlg dlg(nullptr, &m_link, wxString::FromUTF8(m_bin), false);
    // First a close the user takes back, then one he confirms, once requests go out.
    dlg.CallAfter([&] {
        qeltest::PumpUntil([&] { return m_responder->requests.load() >= 1; });
        dlg.Close();
        EXPECT_TRUE(dlg.IsShown());
        dlg.Close();
    });
    dlg.ShowModal();
    EXPECT_EQ(3, dlg.GetResultCode());
    EXPECT_EQ(wxS("Чтение данных прервано пользователем!"), dlg.GetResultText());
    ASSERT_EQ(2u, prompt.Count());
    EXPECT_EQ(wxS("Прервать процесс?"), prompt.Calls()[0].text);
    EXPECT_EQ(wxS("Подтверждение"), prompt.Calls()[0].caption);
    EXPECT_EQ(dlg.Job().m_badCount, dlg.Job().m_totalCount);
}

TEST_F(ProgressDlgTest, NotConnectedAndNoProfile) {
    m_link.Disconnect();
    ProgressDlg dlg(nullptr, &m_link, wxString::FromUTF8(m_bin), false);
    dlg.ShowModal();
    EXPECT_EQ(2, dlg.GetResultCode());
    EXPECT_EQ(wxS("Нет подключения к прибору!"), dlg.GetResultText());
    EXPECT_FALSE(qeltest::FileExists(m_bin));
}

TEST_F(ProgressDlgTest, BinThatCannotBeCreatedIsAFailure) {
    const std::string bin = m_dir.file("no/such/folder/dump.bin");
    ProgressDlg dlg(nullptr, &m_link, wxString::FromUTF8(bin), false);
    dlg.ShowModal();
    EXPECT_EQ(18, dlg.GetResultCode());
    EXPECT_TRUE(dlg.GetResultText().StartsWith(wxS("Ошибка создания файла с данными")))
        << dlg.GetResultText();
}

namespace {

// The texts of the dialog's labels.
std::vector<wxString> Labels(wxWindow* dlg) {
    std::vector<wxString> texts;
    for (wxWindow* w : dlg->GetChildren())
        if (wxStaticText* t = wxDynamicCast(w, wxStaticText)) texts.push_back(t->GetLabel());
    return texts;
}

bool AnyLabelStartsWith(wxWindow* dlg, const wxString& start) {
    for (const wxString& t : Labels(dlg))
        if (t.StartsWith(start)) return true;
    return false;
}

}  // namespace

// While the requests cannot reach the device (no route: ENETUNREACH) the first status line
// says so; once they can, the read-out goes on to its end as usual. The simulator, the link
// and the dialog's worker live in a network namespace of their own (made by a helper thread;
// the window's thread enters it only while they are made).
TEST(ProgressDlgNetwork, TheStatusLineSaysTheNetworkIsAwayAndTheReadOutGoesOn) {
    const std::string why = qeltest::PrivateNetworkUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(home, 0);
    int priv = -1;
    bool ready = false;
    std::thread maker([&] {
        if (unshare(CLONE_NEWNET) != 0) return;
        priv = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        ready = priv >= 0 && qeltest::LoopbackBehindRules();
    });
    maker.join();
    ASSERT_TRUE(ready);
    // ip, run from a thread in that namespace.
    auto ipThere = [&](const std::vector<std::string>& args) {
        bool ok = false;
        std::thread t([&] { ok = setns(priv, CLONE_NEWNET) == 0 && qeltest::Ip(args); });
        t.join();
        return ok;
    };

    qeltest::TempDir dir;
    const std::string bin = dir.file("dump.bin");
    std::unique_ptr<qelsim::Simulator> sim;
    DeviceLink link;
    std::unique_ptr<ProgressDlg> dlg;
    ASSERT_EQ(0, setns(priv, CLONE_NEWNET)) << std::strerror(errno);
    {
        qelsim::Options o = qeltest::TestSimOptions();
        o.timeScale = 0.0;
        sim = qelsim::Simulator::Start(o);
        if (sim && link.Connect(qeltest::MakeRecord(*sim, dir.path())) == 0 &&
            ipThere(qeltest::UdpUnreachableRule("add", sim->UdpPort())))
            dlg = std::make_unique<ProgressDlg>(nullptr, &link, wxString::FromUTF8(bin), false);
    }
    ASSERT_EQ(0, setns(home, CLONE_NEWNET)) << std::strerror(errno);
    close(home);
    ASSERT_TRUE(dlg);

    bool told = false, back = false;
    dlg->CallAfter([&] {
        told = qeltest::PumpUntil(
            [&] { return AnyLabelStartsWith(dlg.get(), wxS("Сеть недоступна: ")); });
        ipThere(qeltest::UdpUnreachableRule("del", sim->UdpPort()));
        back = qeltest::PumpUntil([&] {
            return !AnyLabelStartsWith(dlg.get(), wxS("Сеть недоступна: ")) &&
                   AnyLabelStartsWith(dlg.get(), wxS("Идет "));
        });
    });
    dlg->ShowModal();
    EXPECT_TRUE(told);
    EXPECT_TRUE(back);
    EXPECT_EQ(0, dlg->GetResultCode()) << dlg->GetResultText();
    EXPECT_EQ(sim->Memory(qeltest::ReadBytes(bin).size()), qeltest::ReadBytes(bin));
    dlg.reset();
    link.Disconnect();
    sim.reset();
    close(priv);
}
