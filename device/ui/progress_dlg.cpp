// The read-out dialog: its worker's job, thread events and progress marks.
#include "device/ui/progress_dlg.h"

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "device/device_link.h"
#include "device/ui/prompt.h"

// Runs a read-out on a worker thread while the dialog shows how far it has got. The worker drives
// the job in Entry; progress goes through Report, which queues it as thread events, and
// OnThreadUpdate applies these to the labels, the gauge and the progress file. A done event closes
// the dialog, after which the caller reads the result kept in the job.
wxBEGIN_EVENT_TABLE(ProgressDlg, WorkerDialog)
    EVT_THREAD(kReadoutEventId, ProgressDlg::OnThreadUpdate) wxEND_EVENT_TABLE()

        ProgressDlg::ProgressDlg(wxWindow* parent, DeviceLink* link, const wxString& binPath,
                                 bool progress, bool keepDump)
    : WorkerDialog(parent), m_frame(parent), m_job(link, binPath, this), m_keepDump(keepDump) {
    if (progress && wxFileName::IsDirWritable(m_job.m_deviceFolder)) {
        // A failed Create would otherwise be logged to the user; the file then stays closed and
        // WriteProgressMark writes nothing.
        wxLogNull quiet;
        m_progressOut.Create(m_job.m_progressFile, true, wxS_DEFAULT);
    }
    m_lastGauge = 0;
    m_aborted = false;

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_statusLabel1 = new wxStaticText(this, wxID_ANY, wxS("Идет чтение профиля из прибора..."));
    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                          wxDefaultValidator, wxS("gauge"));
    m_statusLabel2 = new wxStaticText(this, wxID_ANY, wxEmptyString);
    // Wide enough for the transfer counters without the dialog jumping at every change.
    m_statusLabel1->SetMinSize(wxSize(FromDIP(340), -1));
    m_gauge->SetMinSize(wxSize(FromDIP(340), -1));
    sizer->Add(m_statusLabel1, 0, wxALL, 10);
    sizer->Add(m_gauge, 0, wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 10);
    sizer->Add(m_statusLabel2, 0, wxALL, 10);
    SetSizerAndFit(sizer);
    // With progress marks on, the corner goes to the screen's far end: on a 1920x1080 screen to
    // (1920, 1080), just outside the visible area.
    if (progress)
        Move(wxSystemSettings::GetMetric(wxSYS_SCREEN_X),
             wxSystemSettings::GetMetric(wxSYS_SCREEN_Y));
    else
        Centre(wxBOTH);

    // Set before the start, because a running worker may already be storing its own result.
    m_job.m_resultCode = 0;
    if (!StartWorker()) {
        // No worker: the dialog closes as soon as it is shown.
        m_job.m_resultCode = 1;
        m_job.m_resultText = wxS("Ошибка запуска потока чтения");
        PostWorkerEvent(this, kReadoutEventId, kProgressDone);
    }
}

ProgressDlg::~ProgressDlg() {
    // The worker uses m_job and this class's overrides, so it has to end before the members are
    // destroyed; the base destructor would be too late.
    StopWorker();
    if (m_progressOut.IsOpened()) m_progressOut.Close();
}

wxThread::ExitCode ProgressDlg::Entry() {
    m_job.ReadOut(m_keepDump);
    // After BeforeWorkerStop has set the flag, no done event is queued for a dialog that is
    // already being stopped.
    if (!m_aborted) Report(kProgressDone, wxString());
    return 0;
}

void ProgressDlg::Report(int code, const wxString& text) {
    // Worker thread. Gauge values repeat once per block or record; the dialog reacts only to
    // a change, so a repeat is not queued at all.
    if (code >= 0 && code <= 100) {
        if (code == m_lastSentGauge) return;
        m_lastSentGauge = code;
    } else {
        // Any other code forgets the last value: 100, a text, 100 queues both hundreds, while 41,
        // 41, 42 queues only 41 and 42.
        m_lastSentGauge = -1;
    }
    PostWorkerEvent(this, kReadoutEventId, code, text);
}

bool ProgressDlg::StopRequested() { return WorkerStopRequested(); }

void ProgressDlg::WriteProgressMark(char mark) {
    if (m_progressOut.IsOpened()) m_progressOut.Write(&mark, 1);
}

void ProgressDlg::OnThreadUpdate(wxThreadEvent& event) {
    const int code = event.GetInt();
    switch (code) {
        case kProgressDone:
            Close(true);
            break;
        case kProgressNote:
            // The quiet prompt also gets the note as a line on standard error; with other prompts
            // it only changes the label.
            if (&GetPrompt() == &QuietPrompt()) ShowMessage(event.GetString(), wxString(), wxOK);
            [[fallthrough]];  // shown as the first status text
        case kProgressText1:
            m_statusLabel1->SetLabel(event.GetString());
            Fit();
            break;
        case kProgressText2:
            m_statusLabel2->SetLabel(event.GetString());
            Fit();
            break;
        case kProgressStageEnd:
            WriteProgressMark('#');
            m_lastGauge = 0;
            break;
        default:
            if (code >= 0 && code <= 100) m_gauge->SetValue(code);
            // One mark per change, not per percent: after a stage end, 0, 1, 1, 5 writes two
            // marks.
            if (code != m_lastGauge) {
                WriteProgressMark('*');
                m_lastGauge = code;
            }
            break;
    }
}

void ProgressDlg::BeforeWorkerStop() { m_aborted = true; }

void ProgressDlg::AfterWorkerClose() {
    if (m_progressOut.IsOpened()) m_progressOut.Close();
}
