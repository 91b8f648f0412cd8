// The XLSX export dialog for real: it closes itself after a run, asks before an abort, grows
// with a long status and stays after a list-file failure until the user closes it.
#include <gtest/gtest.h>

#include <wx/gauge.h>
#include <wx/stattext.h>

#include "device/ui/scripted_prompt.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "export/ui/xlsx_exp_dlg.h"
#include "support/test_support.h"
#include "tests/export/export_fixtures.h"

using namespace qeltest;

namespace {

// Runs the XLSX export dialog with its worker thread on a database made for each test, and checks
// how the dialog ends and which files remain. SetUp gives the eight records a common path, prefix,
// limit and period, and Fill adds rows and describes them in the first record, so it must come
// before the dialog is shown. ShowModal blocks until the run is over, so anything done meanwhile
// is queued with CallAfter and pumps events itself while it waits. The outcome is read from
// GetResultText afterwards, as the return code is the same for a finished and an aborted run.
class XlsxExpDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = dir.file("dev.db");
        ASSERT_TRUE(MakeLogDb(db));
        for (ExportSettings& j : jobs) {
            j.dbPath = wxString::FromUTF8(db.c_str());
            j.xlsxName = wxS("p_");
            j.recordLimit = 3000000;
            // The period spans 2024, so the rows Fill dates 1 May 2024 fall inside it.
            j.exportFrom = At("2024-01-01 00:00:00");
            j.exportTo = At("2024-12-31 00:00:00");
        }
    }
    // Log 0 with rows records of one family of ten reals.
    void Fill(int rows) {
        FixtureDb f(db);
        // One transaction holds all the inserts; committing 200000 rows one by one would be far
        // slower.
        ASSERT_TRUE(f.Exec("BEGIN"));
        for (int r = 0; r < rows; ++r)
            ASSERT_TRUE(f.LogRow(0, r, "U", "2024-05-01 00:00:00", 1,
                                 std::vector<std::string>(10, std::to_string(r))));
        ASSERT_TRUE(f.Exec("COMMIT"));
        jobs[0].include = true;
        // No settings are read from the database here, so the record has to match the rows by
        // hand. The four vectors run in parallel, one entry for each tag: U is selected, has type
        // 1 as in LogRow, and holds ten values.
        jobs[0].recordCount = rows;
        jobs[0].tags = {wxS("U")};
        jobs[0].selected = {1};
        jobs[0].types = {1};
        jobs[0].sizes = {10};
    }
    static bool Running(XLSXExpDlg& dlg) {
        // A thread that does not exist counts as not running, the same as one that has finished.
        wxThread* t = dlg.GetThread();
        return t && t->IsRunning();
    }

    TempDir dir;
    std::string db;
    ExportSettings jobs[8];
};

}  // namespace

TEST_F(XlsxExpDlgTest, ClosesItselfAfterARun) {
    Fill(50);
    ScriptedPrompt prompt;
    XLSXExpDlg dlg(nullptr, 1, jobs);
    EXPECT_EQ(dlg.GetTitle(), wxS("Процесс"));
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_EQ(dlg.GetResultText(), wxS("Экспорт данных успешно завершен!"));
    EXPECT_EQ(prompt.Count(), 0u);
    // The name joins the database's base name, the prefix and the log number counted from 1: dev,
    // p_ and log1.
    EXPECT_TRUE(FileExists(dir.file("dev_p_log1.xlsx")));
}

TEST_F(XlsxExpDlgTest, CloseBoxAsksAndYesStopsAtTheNextCheck) {
    // So many rows keep the worker busy while the dialog is closed twice.
    Fill(200000);
    ScriptedPrompt prompt;
    // Answers are used in the order planned: the first Close is refused and the second accepted.
    prompt.PlanMessage(wxNO);
    prompt.PlanMessage(wxYES);
    XLSXExpDlg dlg(nullptr, 1, jobs);
    wxGauge* gauge = dynamic_cast<wxGauge*>(dlg.FindWindow(wxS("gauge")));
    ASSERT_TRUE(gauge);
    bool shownAfterNo = false, runningAfterNo = false;
    dlg.CallAfter([&] {
        // Once the rows are being written, well before their end.
        PumpUntil([&] { return gauge->GetValue() >= 1; }, std::chrono::seconds(60));
        dlg.Close();
        shownAfterNo = dlg.IsShown();
        runningAfterNo = Running(dlg);
        // The refused Close left the dialog shown and the worker running; this one is answered
        // with yes and ends the run.
        dlg.Close();
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_TRUE(shownAfterNo);
    EXPECT_TRUE(runningAfterNo);
    EXPECT_EQ(dlg.GetResultText(), wxS("Экспорт данных прерван пользователем!"));
    ASSERT_EQ(prompt.Count(), 2u);
    EXPECT_EQ(prompt.Calls()[0].text, wxS("Прервать процесс?"));
    EXPECT_EQ(prompt.Calls()[0].caption, wxS("Подтверждение"));
    EXPECT_FALSE(FileExists(dir.file("dev_p_log1.xlsx")));
    // The list names the result workbook alone, because the aborted log's workbook was never
    // completed.
    EXPECT_EQ(ReadFile(dir.file("dev_p_logs.llf")), dir.file("dev_p_result.xlsx") + "\r\n");
}

TEST_F(XlsxExpDlgTest, ListFileFailureKeepsTheDialogAndALongStatusWidensIt) {
    Fill(5);
    ScriptedPrompt prompt;
    prompt.PlanMessage(wxYES);
    // The fault is set before the dialog exists, so it hits the first file opened by the run.
    FailFileOp(FileOp::Open, 1);
    XLSXExpDlg dlg(nullptr, 1, jobs);
    bool stillShown = false;
    int before = 0, after = 0;
    wxString label;
    dlg.CallAfter([&] {
        PumpUntil([&] { return !Running(dlg); });
        // The extra pumping gives a closing event from the finished worker time to arrive, so a
        // dialog still shown afterwards is really waiting for the user.
        PumpFor(std::chrono::milliseconds(50));
        stillShown = dlg.IsShown();
        before = dlg.GetSize().x;
        wxThreadEvent status(wxEVT_THREAD, ID_XLSX_PROGRESS);
        status.SetInt(200);
        status.SetString(wxString(wxS("Идет формирование XLSX файла Журнала №1 ")) +
                         wxString('x', 120));
        // wxQueueEvent takes ownership and deletes the event later, so it gets a heap copy and not
        // the local one.
        wxQueueEvent(&dlg, status.Clone());
        PumpUntil([&] { return dlg.GetSize().x > before; });
        after = dlg.GetSize().x;
        if (auto* text = dynamic_cast<wxStaticText*>(dlg.FindWindow(wxS("staticText"))))
            label = text->GetLabel();
        dlg.Close();
    });
    dlg.ShowModal();
    // The fault setting outlives the dialog and is cleared so that it cannot reach later file
    // operations.
    ClearFileFaults();
    EXPECT_TRUE(stillShown);
    EXPECT_GT(after, before);
    EXPECT_TRUE(label.EndsWith(wxS("xxx")));
    EXPECT_EQ(prompt.Count(), 1u);
    // The failure text survives the closing: answering yes does not turn it into the message of a
    // user's abort.
    EXPECT_EQ(dlg.GetResultText(), wxS("Ошибка создания файла"));
}

TEST_F(XlsxExpDlgTest, DatabaseErrorClosesLikeASuccess) {
    ExportSettings job;
    job.dbPath = wxString::FromUTF8(dir.file("none.db").c_str());
    // With 0 as the second argument there is one record, and its name is the full path of the
    // workbook, not a prefix.
    job.xlsxName = wxString::FromUTF8(dir.file("out.xlsx").c_str());
    ScriptedPrompt prompt;
    XLSXExpDlg dlg(nullptr, 0, &job);
    // Nothing is queued to close the dialog, so returning at all shows that it closed itself.
    dlg.ShowModal();
    EXPECT_TRUE(dlg.GetResultText().StartsWith(wxS("14:")))
        << dlg.GetResultText().utf8_str().data();
    EXPECT_EQ(prompt.Count(), 0u);
}
