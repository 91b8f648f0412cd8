// The XLSX export dialog: worker start and stop, thread events and the abort question.
#include "export/ui/xlsx_exp_dlg.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "device/ui/prompt.h"
#include "export/export_job.h"

namespace {

constexpr int kExportDone = 101;
constexpr int kExportStatus = 200;

// Reports of an export as the dialog's thread events; the stop check is the worker's.
class DialogProgress : public ExportProgress {
  public:
    explicit DialogProgress(wxEvtHandler* dialog) : m_dialog(dialog) {}
    void Status(const wxString& text) override { Send(kExportStatus, text); }
    void Gauge(int percent) override { Send(percent, wxString()); }
    bool StopRequested() override {
        wxThread* t = wxThread::This();
        return t && !t->IsMain() && t->TestDestroy();
    }

  private:
    void Send(int code, const wxString& text) {
        wxThreadEvent event(wxEVT_THREAD, ID_XLSX_PROGRESS);
        event.SetInt(code);
        event.SetString(text);  // Clone copies the text deeply
        wxQueueEvent(m_dialog, event.Clone());
    }
    wxEvtHandler* m_dialog;
};

}  // namespace

wxBEGIN_EVENT_TABLE(XLSXExpDlg, wxDialog) EVT_THREAD(ID_XLSX_PROGRESS, XLSXExpDlg::OnThreadEvent)
    EVT_CLOSE(XLSXExpDlg::OnClose) wxEND_EVENT_TABLE()

        XLSXExpDlg::XLSXExpDlg(wxWindow* parent, int kind, ExportSettings* settings)
    : wxDialog(parent, wxID_ANY, wxS("Процесс"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxS("dialog")),
      wxThreadHelper(wxTHREAD_JOINABLE),
      m_kind(kind),
      m_settings(settings) {
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_statusLabel = new wxStaticText(this, wxID_ANY, wxS("Идет чтение данных..."),
                                     wxDefaultPosition, wxDefaultSize, 0, wxS("staticText"));
    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                          wxDefaultValidator, wxS("gauge"));
    sizer->Add(m_statusLabel, 0, wxALL | wxALIGN_CENTRE, 10);
    sizer->Add(m_gauge, 0, wxALL | wxALIGN_CENTRE, 10);
    SetSizer(sizer);
    sizer->Fit(this);

    if (CreateThread(wxTHREAD_JOINABLE) == wxTHREAD_NO_ERROR) {
        wxThread* t = GetThread();
        if (t->Run() != wxTHREAD_NO_ERROR) {
            wxCriticalSectionLocker lock(m_critSection);
            delete m_thread;
            m_thread = nullptr;
        }
    } else {
        wxCriticalSectionLocker lock(m_critSection);
        delete m_thread;
        m_thread = nullptr;
    }
    if (!GetThread()) {
        // No worker: say so and close as soon as the dialog is shown.
        m_resultText = wxS("Ошибка запуска процесса экспорта");
        wxThreadEvent done(wxEVT_THREAD, ID_XLSX_PROGRESS);
        done.SetInt(kExportDone);
        wxQueueEvent(this, done.Clone());
    }
    Centre(wxBOTH);
}

XLSXExpDlg::~XLSXExpDlg() { StopWorker(); }

void XLSXExpDlg::StopWorker() {
    wxThread* t = GetThread();
    if (!t) return;
    // Delete makes TestDestroy true and, for a joinable thread, waits for its end.
    if (t->IsRunning() || t->IsPaused())
        t->Delete(nullptr, wxTHREAD_WAIT_BLOCK);
    else
        t->Wait(wxTHREAD_WAIT_BLOCK);
    wxCriticalSectionLocker lock(m_critSection);
    delete m_thread;
    m_thread = nullptr;
}

wxThread::ExitCode XLSXExpDlg::Entry() {
    int result = kExportFailed;
    if (m_kind == 0)
        result = ExportRegDbToXlsx();
    else if (m_kind == 1)
        result = ExportLogsToXlsx();
    if (result != kExportNoCompletion) {
        wxThreadEvent done(wxEVT_THREAD, ID_XLSX_PROGRESS);
        done.SetInt(kExportDone);
        wxQueueEvent(this, done.Clone());
    }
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
        Fit();
    } else if (code >= 0 && code <= 100) {
        m_gauge->SetValue(code);
    }
}

void XLSXExpDlg::OnClose(wxCloseEvent& event) {
    if (event.CanVeto() && !AskYesNo(wxS("Прервать процесс?"), wxS("Подтверждение"), this)) {
        event.Veto();
        return;
    }
    StopWorker();
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}
