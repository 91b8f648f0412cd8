// The whole update against the in-process simulator: the log lines, what the device was told
// and what it fetched, and the ways the sequence ends early.
#include <gtest/gtest.h>

#include <wx/socket.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "support/size_limit.h"
#include "tests/updater/update_test_support.h"
#include "updater/code_page.h"
#include "updater/modbus_tcp_client.h"
#include "updater/tftp_server.h"
#include "updater/update_sequence.h"

using qeltest::RecordingSink;
using Lines = std::vector<std::string>;

namespace {

class UpdateSequence : public SimFixture {
  protected:
    void SetUp() override {
        SimFixture::SetUp();
        wxSocketBase::Initialize();
        m_tftpPort = FreeUdpPort();
        sim().SetTftpPort(m_tftpPort);
    }
    // A firmware file in a fresh folder, and the parameters that update the simulator with it.
    UpdateParams Params(const std::string& name, size_t size) {
        m_data = qeltest::FirmwareBytes(size);
        qeltest::WriteFile(m_dir.file(name), m_data);
        UpdateParams p;
        p.address = "127.0.0.1";
        p.modbusPort = sim().TcpPort();
        p.tftpPort = m_tftpPort;
        p.firmwareFile = wxString::FromUTF8(m_dir.file(name));
        return p;
    }
    std::vector<qelsim::Access> Writes() const {
        std::vector<qelsim::Access> w;
        for (const qelsim::Access& a : m_sim->Journal())
            if (a.fc != 3) w.push_back(a);
        return w;
    }

    qeltest::TempDir m_dir;
    uint16_t m_tftpPort = 0;
    std::string m_data;
};

Lines Head(const std::string& version = "3.1.4") {
    return {"Обновляется... \n", "Открыто устройство с адресом : 127.0.0.1\n",
            "Текущая версия прошивки : " + version + "\n", "TFTP сервер запущен.... \n"};
}

TEST_F(UpdateSequence, TwoFetchesUpdateTheDevice) {
    struct Case {
        std::string name;
        size_t size;
    } cases[] = {{"qel500-cm3.bin", 5000},
                 {"fw.bin", 1024},
                 {std::string(60, 'a') + ".bin", 700},  // 64 characters: no NUL in 27005-36
                 {"прошивка.bin", 513}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartSim(simOptions());
        sim().SetTftpPort(m_tftpPort);
        RecordingSink sink;
        EXPECT_EQ(RunUpdate(Params(c.name, c.size), sink), UpdateOutcome::kDone);

        Lines expect = Head();
        for (int i = 0; i < 2; ++i) {
            expect.push_back("127.0.0.1: RRQ " + c.name + " \n");
            expect.push_back("OK, " + std::to_string(c.size) + " байт \n");
        }
        expect.push_back("Обновление завершено \n");
        EXPECT_EQ(sink.lines, expect);
        EXPECT_TRUE(sink.errors.empty());

        // The device was told the name in its 8-bit code page and fetched the right bytes.
        const std::string wireName = qelupd::ToCodePage8(wxString::FromUTF8(c.name));
        ASSERT_TRUE(qeltest::WaitUntil([&] { return !sim().GetFirmwareLog().running; }));
        qelsim::FirmwareLog log = sim().GetFirmwareLog();
        EXPECT_EQ(log.starts, 1);
        EXPECT_EQ(log.name, wireName);
        EXPECT_EQ(log.serverIp, "127.0.0.1");
        ASSERT_EQ(log.fetches.size(), 2u);
        for (const qelsim::FirmwareFetch& f : log.fetches) {
            EXPECT_TRUE(f.ok) << f.error;
            EXPECT_EQ(f.name, wireName);
            EXPECT_EQ(std::string(f.data.begin(), f.data.end()), m_data);
        }
        EXPECT_EQ(sim().Reg(27000), 0);

        // One read of the version, then the writes in order, each by function 16.
        std::vector<qelsim::Access> w = Writes();
        ASSERT_EQ(w.size(), 3u);
        EXPECT_EQ(w[0].first, 27001);
        EXPECT_EQ(w[0].values, std::vector<uint16_t>(4, 0));
        EXPECT_EQ(w[1].first, 27005);
        EXPECT_EQ(w[1].count, 32);
        std::array<uint16_t, 32> regs = FileNameRegisters(wxString::FromUTF8(c.name));
        EXPECT_EQ(w[1].values, std::vector<uint16_t>(regs.begin(), regs.end()));
        EXPECT_EQ(w[2].first, 27000);
        EXPECT_EQ(w[2].values, std::vector<uint16_t>{1});
        for (const qelsim::Access& a : w) EXPECT_EQ(a.fc, 16);
        EXPECT_EQ(m_sim->Journal().front().fc, 3);
        EXPECT_EQ(m_sim->Journal().front().first, 33);
        EXPECT_EQ(m_sim->Journal().front().count, 16);
    }
}

// The updater writes no file of its own: under a file-size limit of nothing at all the update
// runs as without it.
TEST_F(UpdateSequence, AFileSizeLimitLeavesTheUpdateAsItIs) {
    const UpdateParams p = Params("fw.bin", 5000);
    RecordingSink sink;
    UpdateOutcome outcome;
    {
        qeltest::ScopedFileSizeLimit limit(0);
        ASSERT_TRUE(limit.ok());
        outcome = RunUpdate(p, sink);
    }
    EXPECT_EQ(outcome, UpdateOutcome::kDone);
    EXPECT_TRUE(sink.errors.empty());
    ASSERT_TRUE(qeltest::WaitUntil([&] { return !sim().GetFirmwareLog().running; }));
    const qelsim::FirmwareLog log = sim().GetFirmwareLog();
    ASSERT_EQ(log.fetches.size(), 2u);
    for (const qelsim::FirmwareFetch& f : log.fetches)
        EXPECT_EQ(std::string(f.data.begin(), f.data.end()), m_data);
}

TEST_F(UpdateSequence, NameLongerThan64CharactersIsRefusedBeforeAnyTraffic) {
    RecordingSink sink;
    UpdateParams p = Params(std::string(61, 'b') + ".bin", 10);
    EXPECT_EQ(RunUpdate(p, sink), UpdateOutcome::kNameTooLong);
    EXPECT_EQ(sink.lines, Lines{"Обновляется... \n"});
    EXPECT_EQ(sink.errors, Lines{"Слишком длинное имя файла (>64 символов)! | Ошибка"});
    EXPECT_TRUE(m_sim->Journal().empty());
    EXPECT_EQ(sim().GetFirmwareLog().starts, 0);
}

TEST_F(UpdateSequence, NoFileChosen) {
    RecordingSink sink;
    UpdateParams p = Params("f.bin", 10);
    p.firmwareFile.clear();
    EXPECT_EQ(RunUpdate(p, sink), UpdateOutcome::kNoFile);
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_EQ(sink.errors, Lines{"Не выбран файл прошивки! | Ошибка"});
}

TEST_F(UpdateSequence, VersionWithoutNulEndsTheSequence) {
    ASSERT_TRUE(m_sim->AddFault("fw-no-nul"));
    m_sim->GetDevice().SetFirmwareVersion("3.1.4");  // the words now carry no NUL
    RecordingSink sink;
    EXPECT_EQ(RunUpdate(Params("f.bin", 10), sink), UpdateOutcome::kVersionFailed);
    EXPECT_EQ(sink.lines, (Lines{"Обновляется... \n", "Открыто устройство с адресом : 127.0.0.1\n",
                                 "Ошибка чтения modbus (sw ver). \n"}));
    EXPECT_TRUE(Writes().empty());
}

TEST_F(UpdateSequence, FailuresOfEachStep) {
    struct Case {
        std::string fault;
        UpdateOutcome outcome;
        std::string lastLine;
        size_t writes;          // write requests the device saw
        std::string told = "";  // a line before the last
    } cases[] = {
        {"mb-exc:reg=33,code=4", UpdateOutcome::kVersionFailed, "Ошибка чтения modbus (sw ver). \n",
         0},
        {"mb-exc:reg=27001,code=3", UpdateOutcome::kAddressFailed,
         "Ошибка записи в modbus (ipaddr). \n", 3},
        {"mb-exc:reg=27005,code=3", UpdateOutcome::kNameFailed,
         "Ошибка записи в modbus (filename). \n", 4},
        // One refusal of each write costs two of the three retries; the update still runs.
        {"mb-exc:reg=27005,code=3,count=2", UpdateOutcome::kDone, "Обновление завершено \n", 5},
        // The version answered after its time-out: the retry reads its own answer.
        {"mb-delay:ms=600,reg=33,count=1", UpdateOutcome::kDone, "Обновление завершено \n", 3},
        // A refused start command is told; the wait for the fetch that does not come ends it.
        {"mb-exc:reg=27000,code=4", UpdateOutcome::kIncomplete,
         "Ошибка в запросе: Recv failed (The timeout for this operation expired.) \n", 5,
         "Ошибка записи в modbus (start). \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        RestartSim(simOptions());
        sim().SetTftpPort(m_tftpPort);
        ASSERT_TRUE(m_sim->AddFault(c.fault));
        RecordingSink sink;
        UpdateParams p = Params("f.bin", 100);
        p.modbusTimeoutMs = 400;  // shorter than the late answer's delay
        EXPECT_EQ(RunUpdate(p, sink), c.outcome);
        ASSERT_FALSE(sink.lines.empty());
        EXPECT_EQ(sink.lines.back(), c.lastLine);
        if (!c.told.empty()) {
            EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), c.told), 1);
        }
        EXPECT_EQ(Writes().size(), c.writes);
    }
}

TEST_F(UpdateSequence, DeviceThatCannotBeOpened) {
    RecordingSink sink;
    UpdateParams p = Params("f.bin", 10);
    p.modbusPort = FreeUdpPort();  // nothing listens there on TCP
    EXPECT_EQ(RunUpdate(p, sink), UpdateOutcome::kOpenFailed);
    EXPECT_EQ(sink.lines, (Lines{"Обновляется... \n", "Ошибка открытия устройства. \n"}));
}

TEST_F(UpdateSequence, TftpPortInUse) {
    TftpServer taken;
    ASSERT_EQ(tftp_server_init(&taken, m_dir.path(), m_tftpPort), 0);
    RecordingSink sink;
    EXPECT_EQ(RunUpdate(Params("f.bin", 10), sink), UpdateOutcome::kTftpFailed);
    EXPECT_EQ(sink.lines.back(), "Не удалось запустить TFTP сервер: Cannot create socket \n");
    EXPECT_EQ(Writes().size(), 2u);  // the start command is not given
}

TEST_F(UpdateSequence, StaleAndLostAcksAndAnotherNameStillUpdate) {
    struct Case {
        std::string fault;
        std::string served;  // the name the device asks for
    } cases[] = {
        {"tftp:stale-ack=2", "qel500-cm3.bin"},
        {"tftp:drop-ack=1", "qel500-cm3.bin"},
        {"tftp:drop-ack=3", "qel500-cm3.bin"},
        {"tftp:name=other.bin", "other.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        RestartSim(simOptions());
        sim().SetTftpPort(m_tftpPort);
        ASSERT_TRUE(m_sim->AddFault(c.fault));
        UpdateParams p = Params("qel500-cm3.bin", 1100);
        qeltest::WriteFile(m_dir.file("other.bin"), m_data);
        RecordingSink sink;
        EXPECT_EQ(RunUpdate(p, sink), UpdateOutcome::kDone);
        EXPECT_EQ(
            std::count(sink.lines.begin(), sink.lines.end(), "127.0.0.1: RRQ " + c.served + " \n"),
            2);
        ASSERT_TRUE(qeltest::WaitUntil([&] { return !sim().GetFirmwareLog().running; }));
        for (const qelsim::FirmwareFetch& f : sim().GetFirmwareLog().fetches) {
            EXPECT_TRUE(f.ok) << f.error;
            EXPECT_EQ(std::string(f.data.begin(), f.data.end()), m_data);
        }
    }
}

namespace {

// Sends one datagram from `from` (a loopback address) to port on 127.0.0.1.
bool SendFrom(const char* from, uint16_t port, const std::string& bytes) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from, &a.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                           sizeof to) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok;
}

}  // namespace

// Datagrams to the TFTP port while the device fetches: from another address they are answered
// or dropped and logged; a malformed one from the device itself still ends the wait.
TEST_F(UpdateSequence, StrayDatagramsDuringTheFetch) {
    const std::string rrq = std::string("\0\1x.bin\0octet\0", 15);
    const struct Case {
        const char* from;
        std::vector<std::string> datagrams;
        UpdateOutcome outcome;
    } cases[] = {
        // An empty datagram too: the toolkit reads it as an error, which must not end the update.
        {"127.0.0.2",
         {std::string(1, 'x'), std::string(), std::string("\0\4\0\1", 4), rrq},
         UpdateOutcome::kDone},
        {"127.0.0.1", {std::string(1, 'x')}, UpdateOutcome::kIncomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        RestartSim(simOptions());
        sim().SetTftpPort(m_tftpPort);
        UpdateParams p = Params("qel500-cm3.bin", 60000);
        std::atomic<bool> sent{false};
        std::thread stray([&] {
            // Once the device is fetching, before its second request.
            if (!qeltest::WaitUntil([&] { return sim().GetFirmwareLog().running; })) return;
            bool ok = true;
            for (const std::string& d : c.datagrams) ok = SendFrom(c.from, m_tftpPort, d) && ok;
            sent = ok;
        });
        RecordingSink sink;
        const UpdateOutcome outcome = RunUpdate(p, sink);
        stray.join();
        ASSERT_TRUE(sent);
        EXPECT_EQ(outcome, c.outcome);
        std::string log;
        for (const std::string& l : sink.lines) log += l;
        if (c.outcome == UpdateOutcome::kDone) {
            EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(),
                                 "Ошибка: Client 127.0.0.2 not allowed \n"),
                      4)
                << log;
            ASSERT_TRUE(qeltest::WaitUntil([&] { return !sim().GetFirmwareLog().running; }));
            ASSERT_EQ(sim().GetFirmwareLog().fetches.size(), 2u);
            for (const qelsim::FirmwareFetch& f : sim().GetFirmwareLog().fetches) {
                EXPECT_TRUE(f.ok) << f.error;
                EXPECT_EQ(std::string(f.data.begin(), f.data.end()), m_data);
            }
        } else {
            EXPECT_NE(log.find("Ошибка в запросе: Request too short (1 bytes) \n"),
                      std::string::npos)
                << log;
        }
    }
}

TEST_F(UpdateSequence, NewVersionAfterTheUpdate) {
    qelsim::Options o = simOptions();
    o.fwNewVersion = "3.2.0";
    RestartSim(o);
    sim().SetTftpPort(m_tftpPort);
    RecordingSink sink;
    EXPECT_EQ(RunUpdate(Params("f.bin", 600), sink), UpdateOutcome::kDone);
    ASSERT_TRUE(qeltest::WaitUntil([&] { return !sim().GetFirmwareLog().running; }));
    EXPECT_EQ(sim().Text(33, 16), "3.2.0");
    RecordingSink again;
    EXPECT_EQ(RunUpdate(Params("f.bin", 600), again), UpdateOutcome::kDone);
    EXPECT_EQ(again.lines[2], "Текущая версия прошивки : 3.2.0\n");
}

// The wait for the second request ends the sequence. The product waits 15 s; a shorter wait
// (still ample for the first fetch, which follows the start command at once) keeps it quick.
TEST_F(UpdateSequence, SlowOneFetchOnlyEndsWithTheTimeOut) {
    ASSERT_TRUE(m_sim->AddFault("tftp:fetches=1"));
    EXPECT_EQ(UpdateParams().requestWaitMs, 15000);
    UpdateParams p = Params("qel500-cm3.bin", 2000);
    p.requestWaitMs = 2000;  // the server waits whole seconds
    RecordingSink sink;
    EXPECT_EQ(RunUpdate(p, sink), UpdateOutcome::kIncomplete);
    Lines expect = Head();
    expect.push_back("127.0.0.1: RRQ qel500-cm3.bin \n");
    expect.push_back("OK, 2000 байт \n");
    expect.push_back("Ошибка в запросе: Recv failed (The timeout for this operation expired.) \n");
    EXPECT_EQ(sink.lines, expect);
}

// The built qel-sim program, with the TFTP port on its command line.
TEST(UpdateSequenceProgram, UpdatesTheSimulatorProgram) {
    wxSocketBase::Initialize();
    const uint16_t tftpPort = FreeUdpPort();
    ExternalSim ext({"--tftp-port", std::to_string(tftpPort), "--fw-new-version", "3.3.0"});
    ASSERT_TRUE(ext.ready());
    qeltest::TempDir dir;
    qeltest::WriteFile(dir.file("qel500-cm3.bin"), qeltest::FirmwareBytes(777));
    UpdateParams p;
    p.address = "127.0.0.1";
    p.modbusPort = ext.tcpPort();
    p.tftpPort = tftpPort;
    p.firmwareFile = wxString::FromUTF8(dir.file("qel500-cm3.bin"));
    RecordingSink sink;
    EXPECT_EQ(RunUpdate(p, sink), UpdateOutcome::kDone);
    EXPECT_EQ(sink.lines.back(), "Обновление завершено \n");
    // The new version shows once the device has finished.
    std::string version;
    EXPECT_TRUE(qeltest::WaitUntil([&] {
        ModbusTcpClient c;
        wxString v;
        if (c.Connect("127.0.0.1", ext.tcpPort(), 1000, 1) == 0) c.ReadString(33, 16, v);
        version = v.utf8_string();
        return version == "3.3.0";
    }));
    EXPECT_EQ(ext.stop(), 0);
}

TEST(FileNameRegisters, BytesLowFirstInTheCodePage) {
    std::array<uint16_t, 32> r = FileNameRegisters("ab.bin");
    EXPECT_EQ(r[0], 'a' | ('b' << 8));
    EXPECT_EQ(r[1], '.' | ('b' << 8));
    EXPECT_EQ(r[2], 'i' | ('n' << 8));
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[31], 0);
    // One byte per Cyrillic letter; a character the code page lacks becomes '?'.
    r = FileNameRegisters(wxString::FromUTF8("пр€✓"));
    EXPECT_EQ(r[0], 0xEF | (0xF0 << 8));
    EXPECT_EQ(r[1], 0x88 | ('?' << 8));
    EXPECT_EQ(qelupd::FromCodePage8(std::string("\xEF\xF0\x88")), wxString::FromUTF8("пр€"));
}

}  // namespace
