// The report set-up tool of the main window: without a device, and against the simulator with
// the right and a wrong password and with "Отменить".
#include <gtest/gtest.h>

#include <wx/calctrl.h>
#include <wx/choice.h>

#include "config/profile_writer.h"
#include "device/device_profile.h"
#include "report/ui/report_cfg_dialog.h"
#include "support/frame_fixture.h"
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
    const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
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
    setenv("HOME", oldHome.c_str(), 1);
}

class ReportSetup : public ConnectedFrameFixture {
  protected:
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
    FormatViewFactory m_oldFactory;
};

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
}

}  // namespace
