// XLSXExpDlg: the modal progress dialog of both XLSX exports and owner of their worker.
#pragma once

#include "device/ui/worker_dialog.h"
#include "export/export_settings.h"

class wxGauge;
class wxStaticText;
class wxThreadEvent;

constexpr int ID_XLSX_PROGRESS = 6100;

class XLSXExpDlg : public WorkerDialog {
  public:
    // kind 0: registration-database export of *settings; kind 1: device-log export of the
    // eight records from settings on. The worker starts here, before ShowModal.
    XLSXExpDlg(wxWindow* parent, int kind, ExportSettings* settings);
    ~XLSXExpDlg() override;

    void SetResultText(wxString text) { m_resultText = text; }
    wxString GetResultText() const { return m_resultText; }

    // The two procedures, run on the worker: 0 done, 1 failed, 3 no completion event.
    int ExportRegDbToXlsx();
    int ExportLogsToXlsx();

  private:
    wxThread::ExitCode Entry() override;
    void OnThreadEvent(wxThreadEvent& event);

    int m_kind;
    wxStaticText* m_statusLabel = nullptr;
    wxGauge* m_gauge = nullptr;
    wxString m_resultText;
    wxString m_statusText;
    ExportSettings* m_settings;

    wxDECLARE_EVENT_TABLE();
};
