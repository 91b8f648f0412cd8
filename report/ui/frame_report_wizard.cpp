// MyFrame::OnReportWizard: definitions, wizard, save question, dictionary, the statistics
// under a progress dialog, the document, and the closing message.
#include <wx/bitmap.h>
#include <wx/notebook.h>
#include <wx/progdlg.h>

#include "app/main_frame.h"
#include "app/prompt.h"
#include "report/report_context.h"
#include "report/report_dictionary.h"
#include "report/report_run.h"
#include "report/report_settings.h"
#include "report/ui/prompt_report_messages.h"
#include "report/ui/rep_wizard.h"
#include "report/ui/report_pictures.h"

namespace {

// Lets RunReportStatistics drive the frame's dialog through the ReportProgress interface. Both
// pointers are borrowed, so the object must not outlive the dialog; OnReportWizard declares it
// after the dialog, and so it is destroyed first.
class FrameReportProgress : public ReportProgress {
  public:
    FrameReportProgress(MyFrame* frame, wxProgressDialog* dialog)
        : m_frame(frame), m_dialog(dialog) {}
    bool Step(int step, const wxString& text) override {
        return m_frame->UpdateReportProgress(m_dialog, step, text);
    }

  private:
    MyFrame* m_frame;
    wxProgressDialog* m_dialog;
};

}  // namespace

bool MyFrame::UpdateReportProgress(wxProgressDialog* dialog, int step, const wxString& text) {
    // Update gives false once the user has pressed the abort button. Only a confirmed abort
    // returns false to the caller; a refusal resumes the dialog, and the run goes on.
    if (!dialog->Update(step, text)) {
        if (AskYesNo(wxS("Вы действительно хотите прервать построение отчета?"),
                     wxS("Вопрос процесса"), this, wxICON_QUESTION))
            return false;
        dialog->Resume();
    }
    wxYield();
    return true;
}

void MyFrame::OnReportWizard(wxCommandEvent&) {
    ReportContext context;
    ReportSettings settings;
    wxPoint pos = wxDefaultPosition;
    wxSize size = wxDefaultSize;
    if (m_notebook) {
        // A top-level window is placed in screen coordinates, so the notebook's origin is
        // converted; the wizard then opens over the notebook.
        pos = m_notebook->ClientToScreen(wxPoint(0, 0));
        size = m_notebook->GetSize();
    }
    LoadReportDefs(settings);
    ScopedPromptReportMessages boxes(this);

    REP_ExpWizard wizard(this, m_device, &settings, 6598,
                         wxS("Мастер построения отчета по ГОСТ 32144-2013"),
                         wxBitmap(rep_wizard_xpm), pos, size, wxDEFAULT_DIALOG_STYLE);
    const bool finished = wizard.RunWizard(wizard.m_firstPage);

    // Asked after a cancelled wizard too, since the settings may already hold what its pages
    // transferred.
    if (AskYesNo(wxS("Сохранить введенные в форму отчета данные?"), wxS("Информация"), this) &&
        SaveReportDefs(settings) != 0)
        // Said, not silently lost: the user asked for the file.
        ShowMessage(wxS("Ошибка записи файла reportdef.xml!"), wxS("Ошибка"), wxOK | wxICON_ERROR,
                    this);
    if (!finished) {
        ShowMessage(wxS("Работа Мастера построения отчета прервана!"), wxS("Информация"), wxOK,
                    this);
        return;
    }

    BuildReportDictionary(context, settings);
    // Stands unless the document is written or the markers fail: an abort during the statistics or
    // at step 15 keeps it.
    wxString closing = wxS("Построение отчета завершено (прервано пользователем)!");
    {
        // The block ends the dialog before the closing message. Step 15 is below the maximum of
        // 16, so automatic hiding does not start while the document is written.
        wxProgressDialog progress(wxS("Прогресс..."), wxS("Идет формирование отчета"), 16, this,
                                  wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE |
                                      wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME |
                                      wxPD_REMAINING_TIME);
        FrameReportProgress steps(this, &progress);
        ReportRunOutcome outcome;
        if (RunReportStatistics(context, &steps, &outcome) &&
            UpdateReportProgress(&progress, 15, kReportStepTexts[15])) {
            // The count before the document: a rise from 2 to 3, say, means a database error while
            // it was written, and step 15 joins the failed steps before the closing text is made.
            const int errors = context.m_dbErrors;
            const int written = WriteDocxReport(context);
            if (context.m_dbErrors != errors) outcome.failedSteps.push_back(15);  // the appendix
            closing = ReportClosingMessage(outcome, written);
        } else if (outcome.markersFailed) {
            closing = kReportMarkersFailedText;
        }
    }
    ShowMessage(closing, wxS("Информация"), wxOK, this);
}
