// The main window's read-outs: the command-line one (file name, exit codes, removal, forced
// close) and the toolbar's one with the offer to start the viewer; both over a serial line.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <wx/filename.h>
#include <wx/weakref.h>

#include "app/cmdline.h"
#include "app/main_frame.h"
#include "app/scripted_prompt.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/readout_job.h"
#include "support/readout_fixtures.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"

namespace {

// Two helpers play the device: the simulator answers the commands over TCP, and the responder
// hands out m_memory over UDP. A test connects the window to both, calls its handler directly,
// then looks at the prompt's calls, the exit code and the files.
class FrameReadoutTest : public SimFixture {
  protected:
    void SetUp() override {
        SimFixture::SetUp();
        // Set before the window is made, so that whatever it looks up under the home folder lands
        // in the temporary one.
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        // The options and the exit code are globals. They are reset here and again in TearDown, so
        // no test sees another's values.
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
        // One log of 32 records of 32 bytes: exactly 1 KiB, two records in use.
        m_memory = qeltest::EncodeLogRecord(1, {2024, 5, 1, 12, 10, 0}, {3}, 6);
        const auto second = qeltest::EncodeLogRecord(2, {2024, 5, 1, 12, 20, 0}, {4}, 6);
        m_memory.insert(m_memory.end(), second.begin(), second.end());
        // The rest of the 1024 bytes is filled with 0xFF, which the read-out must take as unused:
        // the first test counts 2 rows and not 32.
        m_memory.resize(1024, 0xFF);
        m_responder = std::make_unique<qeltest::MemoryResponder>(m_memory);
        m_frame = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    }
    void TearDown() override {
        // A forced close cannot be refused by the window. Its deletion waits for the event loop,
        // hence the pumping until the weak reference is null, and only then does HOME get its old
        // value back.
        if (m_frame) m_frame->Close(true);
        qeltest::PumpUntil([&] { return !m_frame; });
        m_homeEnv.reset();
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
        SimFixture::TearDown();
    }
    void Connect() {
        DeviceRecord r;
        r.ctyp = 1;
        r.address.Hostname(wxS("127.0.0.1"));
        r.address.Service(sim().TcpPort());
        r.udp = m_responder->port();
        r.to = 300;
        r.path = wxString::FromUTF8(m_dev.path());
        // The registration thread may open its database as soon as the link is connected.
        m_frame->m_device->m_dbFileName = wxS("qel0123.db");
        ASSERT_EQ(0, m_frame->m_device->Connect(r));
        LogSetup l3;
        // The setup has to agree with the memory made in SetUp: 32 records of 32 bytes are its
        // 1024 bytes. It is log 3, so the rows turn up in the table QelLog3.
        l3.rec_n = 32;
        l3.rec_s = 6;
        l3.reg[0] = 16155;
        ASSERT_EQ(0, m_frame->m_device->WriteLogSetup(3, &l3));
        LogSetup none;
        // The other logs are overwritten with empty setups, so none the simulator may hold takes
        // part in a read-out whose memory has room for log 3 only.
        for (uint16_t n : {0, 1, 2, 4, 5, 6, 7, 8})
            ASSERT_EQ(0, m_frame->m_device->WriteLogSetup(n, &none));
    }
    // On return the window is gone and m_frame is null. A test that goes on needs a new window
    // and, for a device, a new Connect.
    void RunCmdDownload() {
        wxCommandEvent e(wxEVT_CMDLINE_ACTION, ID_CMD_DOWNLOAD);
        e.SetString(wxS("CmdDownload"));
        m_frame->OnCmdDownload(e);
        EXPECT_TRUE(qeltest::PumpUntil([&] { return !m_frame; }));  // the window closes itself
    }

    qeltest::TempDir m_home, m_dev, m_out;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    std::vector<uint8_t> m_memory;
    std::unique_ptr<qeltest::MemoryResponder> m_responder;
    // The window deletes itself when closed, so the fixture does not own it. This reference turns
    // null at that moment, which is what the waits above look for.
    wxWeakRef<MyFrame> m_frame;
};

}  // namespace

TEST_F(FrameReadoutTest, CommandLineReadOutWithSerialTimestampAndRemove) {
    Connect();
    CmdLineOptions.download = true;
    CmdLineOptions.downloadFile = wxString::FromUTF8(m_out.file("out"));
    CmdLineOptions.serial = CmdLineOptions.timestamp = CmdLineOptions.remove = true;
    CmdLineOptions.quiet = CmdLineOptions.progress = true;
    ScriptedPrompt prompt;
    // SetUp leaves 0, which is also the code of success. Starting from 77 proves that the read-out
    // itself set it.
    AppExitCode = 77;
    RunCmdDownload();
    EXPECT_EQ(0, AppExitCode);
    // The outcome is told to the prompt in use; with -q the program's own prompt writes it on
    // standard error instead of showing it.
    ASSERT_EQ(1u, prompt.Count());
    EXPECT_EQ(wxS("Построение базы данных успешно завершено!"), prompt.Last().text);
    EXPECT_EQ(wxS("Информация"), prompt.Last().caption);
    const std::vector<std::string> files = qeltest::FileNames(m_out.path());
    ASSERT_EQ(1u, files.size());
    // out_<serial>_<ddmmyyyyThhmmss>.db; the .bin is removed.
    EXPECT_EQ(0u, files[0].find("out_0123_")) << files[0];
    EXPECT_EQ(".db", files[0].substr(files[0].size() - 3));
    // 9 characters of prefix, 15 of date and time and 3 of extension make 27.
    EXPECT_EQ(std::string("out_0123_").size() + 15 + 3, files[0].size()) << files[0];
    EXPECT_EQ((std::vector<std::string>{"2"}),
              qeltest::SqlRows(m_out.file(files[0]), "SELECT count(*) FROM QelLog3"));
    EXPECT_TRUE(qeltest::FileExists(m_dev.file(
        "7F000001" + std::string(wxString::Format("%04X", sim().TcpPort()).mb_str()) + ".pgs")));
}

TEST_F(FrameReadoutTest, CommandLineExitCodes) {
    {
        SCOPED_TRACE("not connected");
        CmdLineOptions.downloadFile = wxString::FromUTF8(m_out.file("out"));
        ScriptedPrompt prompt;
        // No Connect came before this, so the window has no device. The three blocks expect 2, 12
        // and 3, each unlike the one before it, so a code left over from the previous block cannot
        // pass.
        RunCmdDownload();
        EXPECT_EQ(2, AppExitCode);
        ASSERT_EQ(1u, prompt.Count());
        EXPECT_EQ(wxS("Не выбран прибор!"), prompt.Last().text);
        EXPECT_EQ(wxS("Информация"), prompt.Last().caption);
    }
    m_frame = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    Connect();
    {
        SCOPED_TRACE("no such folder");
        CmdLineOptions.downloadFile = wxString::FromUTF8(m_out.file("none/out"));
        ScriptedPrompt prompt;
        RunCmdDownload();
        EXPECT_EQ(12, AppExitCode);
        EXPECT_EQ(wxS("Невозможно создать файл по указанному пути! Нет такой папки."),
                  prompt.Last().text);
    }
    m_frame = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    Connect();
    {
        SCOPED_TRACE("aborted: no .bin is left");
        // The read-out adds its own extension even to a name that has one, hence dump.bin.bin
        // below.
        CmdLineOptions.downloadFile = wxString::FromUTF8(m_out.file("dump.bin"));
        ScriptedPrompt prompt;
        qeltest::WriteFile(
            ReadoutSideFile(m_frame->m_device->m_device, ".abt").ToStdString(wxConvUTF8), "");
        RunCmdDownload();
        EXPECT_EQ(3, AppExitCode);
        EXPECT_EQ(wxS("Чтение данных прервано пользователем!"), prompt.Last().text);
        // The first check names the file a broken-off read-out would leave, the second allows no
        // file of any name.
        EXPECT_FALSE(qeltest::FileExists(m_out.file("dump.bin.bin")));
        EXPECT_TRUE(qeltest::FileNames(m_out.path()).empty());
    }
}

TEST_F(FrameReadoutTest, ToolbarReadOutOffersTheViewer) {
    Connect();
    ScriptedPrompt prompt;
    // Answers are used up in the order of the boxes: the file, the two names, the success, the
    // viewer question. The fifth box, the failed start, has no planned answer.
    prompt.PlanFile(wxString::FromUTF8(m_out.file("dump.bin")));
    prompt.PlanMessage(wxOK);
    prompt.PlanMessage(wxOK);
    prompt.PlanMessage(wxYES);
    wxCommandEvent e(wxEVT_MENU, ID_READ_DEVICE);
    m_frame->OnReadDeviceData(e);
    // No viewer beside the test program: the box names it.
    ASSERT_EQ(5u, prompt.Count());
    const auto& c = prompt.Calls();
    EXPECT_EQ(wxS("Выберите имя файла для считываемых данных"), c[0].text);
    EXPECT_EQ(wxS("dump"), c[0].defaultFile);
    EXPECT_EQ(wxS("Файлы дампа (*.bin)|*.bin"), c[0].wildcard);
    EXPECT_EQ(wxS("Файл с двоичными данными из прибора dump.bin\nФайл базы данных для "
                  "обработки/отчета dump.db"),
              c[1].text);
    EXPECT_EQ(wxS("Построение базы данных успешно завершено!"), c[2].text);
    EXPECT_EQ(wxS("Запустить визуализатор данных?"), c[3].text);
    EXPECT_EQ(wxS("Подтверждение"), c[3].caption);
    EXPECT_TRUE(c[4].text.Contains(m_frame->m_programDir + "/qel_viewer")) << c[4].text;
    EXPECT_EQ(wxS("Ошибка"), c[4].caption);
    EXPECT_EQ(wxString::FromUTF8(m_out.file("dump.db")), m_frame->m_lastDbFile);
    // The dump is the device's memory byte for byte, with the unused 0xFF part included.
    EXPECT_EQ(m_memory, qeltest::ReadBytes(m_out.file("dump.bin")));

    // Cancelled file choice: nothing else happens.
    ScriptedPrompt none;
    // This prompt takes over from the one above, and with no file planned the choice counts as
    // cancelled. The single call is the file dialog itself.
    m_frame->OnReadDeviceData(e);
    EXPECT_EQ(1u, none.Count());
}

namespace {

// The simulator also answers Modbus/RTU on a pseudo-terminal.
class FrameSerialReadoutTest : public FrameReadoutTest {
  protected:
    void ConfigureSim(qelsim::Options& opts) override { opts.pty = true; }
    void ConnectSerial() {
        ASSERT_FALSE(sim().PtyName().empty());
        // The variable's name ends in the port name given in r.ser, which leads COM7 to the
        // pseudo-terminal. It is set only until this function returns, so the port has to be
        // opened by the Connect below.
        qeltest::ScopedEnv port("QEL_SERIAL_COM7", sim().PtyName().c_str());
        DeviceRecord r = DeviceRecord::NewDevice();
        r.ctyp = 0;
        r.ser = wxS("COM7");
        r.path = wxString::FromUTF8(m_dev.path());
        m_frame->m_device->m_dbFileName = wxS("qel0123.db");
        ASSERT_EQ(0, m_frame->m_device->Connect(r));
    }
    // Should the read-out not end by itself (its passes going on for ever), the abort file
    // ends it after a while, so that the test fails instead of hanging.
    void ArmWatchdog() {
        // Worked out on the test's thread and copied into the lambda, because the window may
        // already be gone when the watchdog fires.
        const std::string abort =
            ReadoutSideFile(m_frame->m_device->m_device, ".abt").ToStdString(wxConvUTF8);
        m_watchdog = std::thread([this, abort] {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Gives false only when 20 seconds pass without m_ended being set. The predicate also
            // covers a read-out that ends before the thread starts to wait, when the notification
            // would be missed.
            if (!m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_ended; }))
                qeltest::WriteFile(abort, "");
        });
    }
    void DisarmWatchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_done.notify_all();
        // A test disarms the watchdog itself and TearDown does so again. After the first join the
        // thread is no longer joinable, so the second call does nothing.
        if (m_watchdog.joinable()) m_watchdog.join();
    }
    void TearDown() override {
        // Needed when an ASSERT leaves the test early: destroying a thread that was not joined
        // ends the whole program.
        DisarmWatchdog();
        FrameReadoutTest::TearDown();
    }

    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ended = false;
};

}  // namespace

TEST_F(FrameSerialReadoutTest, TheToolbarReadOutSaysAtOnceThatItNeedsEthernet) {
    ConnectSerial();
    ScriptedPrompt prompt;
    prompt.PlanFile(wxString::FromUTF8(m_out.file("dump.bin")));
    prompt.PlanMessage(wxOK);
    prompt.PlanMessage(wxOK);
    prompt.PlanMessage(wxNO);
    ArmWatchdog();
    wxCommandEvent e(wxEVT_MENU, ID_READ_DEVICE);
    m_frame->OnReadDeviceData(e);
    DisarmWatchdog();
    ASSERT_EQ(4u, prompt.Count());
    // The third box, which tells of success over Ethernet, gives the reason for the refusal here.
    EXPECT_EQ(kNoUdpOverSerialText, prompt.Calls()[2].text);
    EXPECT_EQ(wxS("Информация"), prompt.Calls()[2].caption);
    EXPECT_TRUE(qeltest::FileNames(m_out.path()).empty());
}

TEST_F(FrameSerialReadoutTest, TheCommandLineReadOutEndsWithTheLinkCode) {
    ConnectSerial();
    CmdLineOptions.download = true;
    CmdLineOptions.downloadFile = wxString::FromUTF8(m_out.file("out"));
    ScriptedPrompt prompt;
    ArmWatchdog();
    RunCmdDownload();
    // Joined before the checks, so the watchdog cannot write its file while they run.
    DisarmWatchdog();
    EXPECT_EQ(9, AppExitCode);
    ASSERT_EQ(1u, prompt.Count());
    EXPECT_EQ(kNoUdpOverSerialText, prompt.Last().text);
    EXPECT_TRUE(qeltest::FileNames(m_out.path()).empty());
}
