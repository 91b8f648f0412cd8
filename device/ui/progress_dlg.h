// ProgressDlg: the small modal dialog of a read-out, with the joinable worker that transfers
// the log memory and builds the log database, two status lines, a gauge and the side files.
#pragma once

#include <atomic>
#include <cstdint>

#include <wx/file.h>

#include "device/readout_job.h"
#include "device/ui/worker_dialog.h"

class wxGauge;
class wxStaticText;
class wxThreadEvent;

class ProgressDlg : public WorkerDialog, private ReadoutSink {
  public:
    // Builds the dialog and starts the worker at once; the caller then runs ShowModal (always
    // wxID_OK) and reads the result. parent is the main window; link its device link. Without
    // keepDump the read-out leaves no dump beside its database.
    ProgressDlg(wxWindow* parent, DeviceLink* link, const wxString& binPath, bool progress,
                bool keepDump = true);
    ~ProgressDlg() override;

    wxString GetResultText() const { return m_job.m_resultText; }
    int32_t GetResultCode() const { return m_job.m_resultCode; }
    // The counters and profile of the transfer (read after the dialog has closed).
    const ReadoutJob& Job() const { return m_job; }

    void WriteProgressMark(char mark);

  private:
    wxThread::ExitCode Entry() override;
    void Report(int code, const wxString& text) override;
    bool StopRequested() override;

    void OnThreadUpdate(wxThreadEvent& event);
    void BeforeWorkerStop() override;
    void AfterWorkerClose() override;

    wxWindow* m_frame;
    wxStaticText* m_statusLabel1 = nullptr;
    wxStaticText* m_statusLabel2 = nullptr;
    wxGauge* m_gauge = nullptr;
    ReadoutJob m_job;
    wxFile m_progressOut;
    int32_t m_lastGauge = 0;
    std::atomic<bool> m_aborted{false};
    const bool m_keepDump;
    int m_lastSentGauge = -1;  // worker side: a repeated gauge value is not sent again

    wxDECLARE_EVENT_TABLE();
};
