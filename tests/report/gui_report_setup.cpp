// The report set-up tool of the main window: without a device, and against the simulator with
// the right and a wrong password and with "Отменить"; then a device so set up, read out, and
// the report tool run over what it logged.
#include <gtest/gtest.h>

#include <wx/calctrl.h>
#include <wx/choice.h>

#include <map>

#include "config/profile_writer.h"
#include "device/device_profile.h"
#include "device/readout_job.h"
#include "report/ui/report_cfg_dialog.h"
#include "report_run_driver.h"
#include "support/frame_fixture.h"
#include "support/readout_fixtures.h"
#include "wizard_driver.h"

namespace {

using qeltest::Press;

class QuietView : public FormatProgressView {
  public:
    bool Update(int) override { return true; }
    void Resume() override {}
};

TEST(ReportSetupAlone, WithoutADeviceOnlyTheMessage) {
    qeltest::TempDir home;
    const qeltest::ScopedEnv homeEnv("HOME", home.path().c_str());
    wxWeakRef<MyFrame> frame =
        new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    ScriptedPrompt prompt;
    bool dialog = false;
    auto script = qeltest::Script({[&] { dialog = qeltest::TopOf<ReportCfgDialog>() != nullptr; }});
    wxCommandEvent tool(wxEVT_TOOL, ID_SETUP_REPORT);
    frame->ProcessWindowEvent(tool);
    ASSERT_EQ(prompt.Count(), 1u);
    EXPECT_EQ(prompt.Last().text, wxS("Не выбран прибор!"));
    EXPECT_EQ(prompt.Last().caption, wxS("Информация"));
    EXPECT_EQ(prompt.Last().style, wxOK | wxICON_INFORMATION);
    EXPECT_EQ(prompt.Last().parent, frame.get());
    qeltest::PumpFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(dialog);
    frame->Close(true);
    qeltest::PumpUntil([&] { return !frame; });
}

class ReportSetup : public ConnectedFrameFixture {
  protected:
    // The request that sees a format end is answered once the simulator has run its detectors
    // over the history; no request of these tests is meant to go unanswered.
    ReportSetup() { m_linkTimeoutMs = qeltest::kPatientTimeoutMs; }
    void ConfigureSim(qelsim::Options& o) override { o.password = 4321; }
    void SetUp() override {
        m_oldFactory =
            SetFormatViewFactory([](wxWindow*) { return std::make_unique<QuietView>(); });
        ConnectedFrameFixture::SetUp();
    }
    void TearDown() override {
        SetFormatViewFactory(m_oldFactory);
        ConnectedFrameFixture::TearDown();
    }
    // Runs the tool; in the dialog: password, day count, then the button.
    void RunTool(const char* password, int days, int button) {
        sim().ClearJournal();
        m_prompt.Clear();
        auto script = qeltest::Script({[=] {
            auto* dlg = qeltest::TopOf<ReportCfgDialog>();
            ASSERT_NE(dlg, nullptr);
            m_day = dlg->m_calendar->GetDate();
            dlg->m_passwordText->ChangeValue(password);
            dlg->m_daysChoice->SetSelection(days - 1);
            Press(dlg, button);
        }});
        wxCommandEvent tool(wxEVT_TOOL, ID_SETUP_REPORT);
        frame()->ProcessWindowEvent(tool);
    }
    std::vector<qelsim::Access> Writes() {
        std::vector<qelsim::Access> w;
        for (const auto& a : sim().Journal())
            if ((a.fc == 16 || a.fc == 6) && a.outcome == qelsim::kAnswered) w.push_back(a);
        return w;
    }
    // The registers as the answered writes left them, later writes over earlier ones.
    std::map<int, uint16_t> Written() {
        std::map<int, uint16_t> image;
        for (const auto& a : Writes())
            for (size_t i = 0; i < a.values.size(); ++i) image[a.first + int(i)] = a.values[i];
        return image;
    }
    FormatViewFactory m_oldFactory;
    wxDateTime m_day;  // the day the calendar showed
};

// Detector d's block of registers.
int DetectorBase(int d) { return d < 8 ? 20000 + 200 * d : 36000 + 200 * (d - 8); }

TEST_F(ReportSetup, FormatCancelAndWrongPassword) {
    RunTool("4321", 2, wxID_OK);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Форматирование завершено успешно."));
    const auto w = Writes();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front().first, 30005);
    EXPECT_EQ(w.back().first, 23205);
    bool password = false;
    for (const auto& a : w)
        if (a.first == 24990) {
            password = true;
            EXPECT_EQ(a.values, (std::vector<uint16_t>{4, 3, 2, 1}));
        }
    EXPECT_TRUE(password);
    // The report logs for 2 + 1 days: rec_s and rec_n (high word first) of logs 0-3 and 7.
    auto image = Written();
    const struct {
        int log, recS;
        uint32_t recN;
    } logs[] = {{0, 246, 440}, {1, 246, 440}, {2, 22, 512}, {3, 6, 26112}, {7, 6, 3840}};
    for (const auto& l : logs) {
        SCOPED_TRACE(l.log);
        const int h = 22000 + 50 * l.log;
        EXPECT_EQ(image[h + 2], l.recS);
        EXPECT_EQ((uint32_t(image[h]) << 16) | image[h + 1], l.recN);
    }
    // Detectors 0-2 stop at one end time: the opening day (tomorrow, 00:00) plus 2 days, plus
    // a day and a minute; NTP_TIME <= T as their second switch-on condition.
    ASSERT_TRUE(m_day.IsValid());
    const uint32_t end = link().DateTimeToDeviceTime(m_day + wxDateSpan::Days(2)) + 86460u;
    const struct { int dataReady, fun, val; } on[] = {{16124, 5, 1}, {16121, 5, 1}, {16125, 6, 0}};
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(d);
        const int b = DetectorBase(d);
        EXPECT_EQ(image[b + 1], on[d].fun);
        EXPECT_EQ(image[b + 2], on[d].dataReady);
        EXPECT_EQ((uint32_t(image[b + 3]) << 16) | image[b + 4], uint32_t(on[d].val));
        EXPECT_EQ(image[b + 20], 0);  // "and"
        EXPECT_EQ(image[b + 21], 2);  // <=
        EXPECT_EQ(image[b + 22], 19040);
        EXPECT_EQ((uint32_t(image[b + 23]) << 16) | image[b + 24], end);
    }
    for (int d = 3; d < 8; ++d) EXPECT_EQ(image[DetectorBase(d) + 2], 0) << d;
    // The report profile is in the device now.
    DeviceProfile p;
    link().InitProfile(&p);
    EXPECT_EQ(link().ReadProfile(&p), 0);
    EXPECT_TRUE(link().IsReportModeProfile(&p));

    RunTool("4321", 2, wxID_CANCEL);
    EXPECT_EQ(m_prompt.Count(), 0u);
    EXPECT_TRUE(Writes().empty());

    RunTool("1", 2, wxID_OK);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text,
              wxS("Ошибка форматирования (возможно указан неверный пароль)."));

    // A password that is no number is refused with its message, not shown back; the dialog
    // stays open and nothing is written.
    for (const char* wrong : {"43,21", "12345", "", "-"}) {
        SCOPED_TRACE(wrong);
        sim().ClearJournal();
        m_prompt.Clear();
        bool stayed = false;
        auto script = qeltest::Script({[&] {
                                           auto* dlg = qeltest::TopOf<ReportCfgDialog>();
                                           ASSERT_NE(dlg, nullptr);
                                           dlg->m_passwordText->ChangeValue(wrong);
                                           Press(dlg, wxID_OK);
                                           stayed = dlg->IsModal();
                                       },
                                       [&] {
                                           if (auto* dlg = qeltest::TopOf<ReportCfgDialog>())
                                               Press(dlg, wxID_CANCEL);
                                       }});
        wxCommandEvent tool(wxEVT_TOOL, ID_SETUP_REPORT);
        frame()->ProcessWindowEvent(tool);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(m_prompt.Count(), 1u);
        EXPECT_EQ(m_prompt.Last().text,
                  wxString::Format(wxS("Пароль: \"%s\" — нужно целое число от 0 до 9999"),
                                   wxString('*', strlen(wrong))));
        EXPECT_TRUE(Writes().empty());
    }
}

class QuietSink : public ReadoutSink {
  public:
    void Report(int, const wxString&) override {}
    bool StopRequested() override { return false; }
};

// A device set up for 2 days whose format is back-dated by 2 days, so that it has logged them
// already: read out, and the report run over its one whole day.
class ReportSetupReadOut : public ReportSetup {
  protected:
    // Set before the simulator starts and kept until it has stopped.
    qeltest::ScopedTz m_tz{"UTC"};

    void ConfigureSim(qelsim::Options& o) override {
        ReportSetup::ConfigureSim(o);
        o.clock = "2024-03-10 12:00:00";
        o.historyMs = 0;
        o.historyAfterFormatMs = int64_t{2} * 86400000;
        o.seed = 7;
        o.faults.push_back("format:ms=300");
    }
};

TEST_F(ReportSetupReadOut, DeviceSetUpReadOutAndReported) {
    RunTool("4321", 2, wxID_OK);
    ASSERT_EQ(m_prompt.Count(), 1u);
    ASSERT_EQ(m_prompt.Last().text, wxS("Форматирование завершено успешно."));

    const std::string bin = m_home.file("report.bin");
    QuietSink sink;
    ReadoutJob job(&link(), wxString::FromUTF8(bin), &sink);
    ASSERT_EQ(0, job.ReadDeviceData()) << job.m_resultText;
    ASSERT_EQ(0, job.BuildLogDatabase()) << job.m_resultText;
    const std::string db = m_home.file("report.db");
    // The whole 9th of March is in the 10-minute and the 10-second logs.
    EXPECT_EQ(qeltest::SqlRows(db,
                               "SELECT COUNT(*) FROM QelLog0 WHERE Tag='MARKER_10M' AND "
                               "Date_QEL >= '2024-03-09 00:00:00' AND "
                               "Date_QEL < '2024-03-10 00:00:00';"),
              std::vector<std::string>{"144"});
    EXPECT_EQ(qeltest::SqlRows(db,
                               "SELECT COUNT(*) FROM QelLog3 WHERE Tag='MARKER_10S' AND "
                               "Date_QEL >= '2024-03-09 00:00:00' AND "
                               "Date_QEL < '2024-03-10 00:00:00';"),
              std::vector<std::string>{"8640"});

    frame()->m_programDir = QEL_BIN_DIR;
    m_prompt.Clear();
    m_prompt.PlanMessage(wxNO);  // save question
    const std::string docx = m_home.file("gost.docx");
    auto script = qeltest::Script(qeltest::WizardToFilePage(
        m_prompt, db, docx, wxDateTime(9, wxDateTime::Mar, 2024), 0, true));
    wxCommandEvent tool(wxEVT_TOOL, ID_REPORT_WIZARD);
    frame()->ProcessWindowEvent(tool);
    ASSERT_FALSE(m_prompt.Calls().empty());
    EXPECT_EQ(m_prompt.Last().text, wxS("Построение отчета успешно завершено!"));
    ASSERT_TRUE(qeltest::FileExists(docx));
    const std::string text = qeltest::DocxText(m_home, docx);
    EXPECT_NE(text.find("Лаборатория ГОСТ"), std::string::npos);
    EXPECT_NE(text.find("соответствует"), std::string::npos);
    EXPECT_NE(text.find("09-03-2024 00:00:00"), std::string::npos);
    const std::string lo = qeltest::LibreOfficeText(m_home, docx);
    EXPECT_NE(lo.find("Лаборатория ГОСТ"), std::string::npos);
    EXPECT_NE(lo.find("соответствует"), std::string::npos);
}

}  // namespace
