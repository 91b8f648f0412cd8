// The XLSX export dialog: its worker's two procedures and their thread events.
#include "export/ui/xlsx_exp_dlg.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "export/export_job.h"

namespace {

// Runs an export on a worker while a modal dialog shows its progress. The worker never touches the
// controls: it posts thread events whose integer is a percentage, a status code or the done code,
// and OnThreadEvent acts on them in the GUI thread. The result text is stored before the done
// event, so it is ready once ShowModal returns.
constexpr int kExportDone = 101;
// Both codes lie above 100, so they cannot be taken for a gauge percentage.
constexpr int kExportStatus = 200;

// Reports of an export as the dialog's thread events; the stop check is the worker's.
class DialogProgress : public ExportProgress {
  public:
    explicit DialogProgress(wxEvtHandler* dialog) : m_dialog(dialog) {}
    void Status(const wxString& text) override { Send(kExportStatus, text); }
    void Gauge(int percent) override { Send(percent, wxString()); }
    bool StopRequested() override { return WorkerDialog::WorkerStopRequested(); }

  private:
    void Send(int code, const wxString& text) {
        WorkerDialog::PostWorkerEvent(m_dialog, ID_XLSX_PROGRESS, code, text);
    }
    wxEvtHandler* m_dialog;
};

}  // namespace

wxBEGIN_EVENT_TABLE(XLSXExpDlg, WorkerDialog)
    EVT_THREAD(ID_XLSX_PROGRESS, XLSXExpDlg::OnThreadEvent) wxEND_EVENT_TABLE()

        XLSXExpDlg::XLSXExpDlg(wxWindow* parent, int kind, ExportSettings* settings)
    : WorkerDialog(parent), m_kind(kind), m_settings(settings) {
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_statusLabel = new wxStaticText(this, wxID_ANY, wxS("Идет чтение данных..."),
                                     wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                          wxDefaultValidator, wxS("gauge"));
    sizer->Add(m_statusLabel, 0, wxALL | wxALIGN_CENTRE, 10);
    sizer->Add(m_gauge, 0, wxALL | wxALIGN_CENTRE, 10);
    SetSizer(sizer);
    sizer->Fit(this);

    // Started last, when the label and gauge that its events update exist.
    if (!StartWorker()) {
        // No worker: say so and close as soon as the dialog is shown.
        m_resultText = wxS("Ошибка запуска процесса экспорта");
        PostWorkerEvent(this, ID_XLSX_PROGRESS, kExportDone);
    }
    Centre(wxBOTH);
}

// The worker uses this object's members, so it has to be stopped before they are destroyed.
XLSXExpDlg::~XLSXExpDlg() { StopWorker(); }

wxThread::ExitCode XLSXExpDlg::Entry() {
    // Any other kind runs no export but still posts the done event, so the dialog closes.
    int result = kExportFailed;
    if (m_kind == 0)
        result = ExportRegDbToXlsx();
    else if (m_kind == 1)
        result = ExportLogsToXlsx();
    // For kExportNoCompletion no done event is sent, and the worker does not close the dialog.
    if (result != kExportNoCompletion) PostWorkerEvent(this, ID_XLSX_PROGRESS, kExportDone);
    return 0;
}

int XLSXExpDlg::ExportRegDbToXlsx() {
    DialogProgress progress(this);
    wxString text;
    const int rc = ExportRegDb(*m_settings, progress, &text);
    SetResultText(text);
    return rc;
}

int XLSXExpDlg::ExportLogsToXlsx() {
    DialogProgress progress(this);
    wxString text;
    const int rc = ExportLogs(m_settings, progress, &text);
    SetResultText(text);
    return rc;
}

void XLSXExpDlg::OnThreadEvent(wxThreadEvent& event) {
    const int code = event.GetInt();
    if (code == kExportDone) {
        Close(true);
    } else if (code == kExportStatus) {
        m_statusText = event.GetString();
        m_statusLabel->SetLabel(m_statusText);
        // A new status text may be longer, so the dialog is resized to it.
        Fit();
    } else if (code >= 0 && code <= 100) {
        m_gauge->SetValue(code);
    }
}
