// MyFrame::WriteDocxReport: the templates of the program's REP folder, boxes owned by the
// main window through the Prompt seam.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <wx/weakref.h>

#include "app/main_frame.h"
#include "app/scripted_prompt.h"
#include "report/report_context.h"
#include "report/report_dictionary.h"
#include "support/test_support.h"

namespace {

// Creates a real main frame under a temporary HOME and calls WriteDocxReport twice with one
// ReportContext. With a program folder that holds no templates, the call must return 1, show one
// error box owned by the frame and leave no report file. With the build's binary folder it must
// return 0, show no box, write the file and leave the context's tags empty. The context is not
// rebuilt in between, so the failed call must leave it usable.
class FrameReportDocx : public testing::Test {
  protected:
    void SetUp() override {
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        m_frame = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
    }
    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        // A closed top-level window is destroyed later, from the event loop, and the weak
        // reference turns null then. HOME is put back after that, so the frame's shutdown still
        // sees the temporary one.
        qeltest::PumpUntil([&] { return !m_frame; });
        m_homeEnv.reset();
    }
    qeltest::TempDir m_home;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    wxWeakRef<MyFrame> m_frame;
};

TEST_F(FrameReportDocx, TemplatesFromTheProgramFolder) {
    ScriptedPrompt prompt;
    ReportSettings s;
    s.m_start = wxDateTime(5, wxDateTime::Mar, 2021, 0, 0, 0);
    s.m_end = wxDateTime(6, wxDateTime::Mar, 2021, 0, 0, 0);
    s.m_labName = "Lab";
    s.m_reportFile = m_home.file("report.docx");
    ReportContext c;
    BuildReportDictionary(c, s);

    m_frame->m_programDir = m_home.path();  // no REP here
    EXPECT_EQ(m_frame->WriteDocxReport(c), 1);
    ASSERT_EQ(prompt.Count(), 1u);
    EXPECT_EQ(prompt.Last().text, wxS("Файл шаблона не найден!"));
    EXPECT_EQ(prompt.Last().caption, wxS("Ошибка"));
    EXPECT_EQ(prompt.Last().parent, m_frame.get());
    EXPECT_FALSE(qeltest::FileExists(m_home.file("report.docx")));

    prompt.Clear();
    m_frame->m_programDir = QEL_BIN_DIR;
    EXPECT_EQ(m_frame->WriteDocxReport(c), 0);
    EXPECT_EQ(prompt.Count(), 0u);
    EXPECT_TRUE(qeltest::FileExists(m_home.file("report.docx")));
    EXPECT_TRUE(c.m_tags.empty());
}

}  // namespace
