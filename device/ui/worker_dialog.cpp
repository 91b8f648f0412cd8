// The worker dialog: thread start and stop, the abort question on close.
#include "device/ui/worker_dialog.h"

#include "device/ui/escape_close.h"
#include "device/ui/prompt.h"

WorkerDialog::WorkerDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxS("Процесс"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxS("dialog")),
      wxThreadHelper(wxTHREAD_JOINABLE) {
    Bind(wxEVT_CLOSE_WINDOW, &WorkerDialog::OnClose, this);
    // No button to map Escape to: it asks as the close box does.
    qel::EscapeClosesLikeCloseBox(this);
}

void WorkerDialog::PostWorkerEvent(wxEvtHandler* handler, int id, int code, const wxString& text) {
    wxThreadEvent event(wxEVT_THREAD, id);
    event.SetInt(code);
    event.SetString(text);
    wxQueueEvent(handler, event.Clone());
}

bool WorkerDialog::WorkerStopRequested() {
    wxThread* t = wxThread::This();
    return t && !t->IsMain() && t->TestDestroy();
}

bool WorkerDialog::StartWorker() {
    if (CreateThread(wxTHREAD_JOINABLE) == wxTHREAD_NO_ERROR &&
        GetThread()->Run() == wxTHREAD_NO_ERROR)
        return true;
    wxCriticalSectionLocker lock(m_critSection);
    delete m_thread;
    m_thread = nullptr;
    return false;
}

void WorkerDialog::StopWorker() {
    wxThread* t = GetThread();
    if (!t) return;
    // Delete makes TestDestroy true but joins only a thread it still sees running: one that
    // ends just before is left to Wait, which joins it once its last use of the object is
    // done. Not under m_critSection: the ending thread takes it itself.
    t->Delete(nullptr, wxTHREAD_WAIT_BLOCK);
    t->Wait(wxTHREAD_WAIT_BLOCK);
    wxCriticalSectionLocker lock(m_critSection);
    delete m_thread;
    m_thread = nullptr;
}

void WorkerDialog::OnClose(wxCloseEvent& event) {
    if (event.CanVeto() && !AskYesNo(wxS("Прервать процесс?"), wxS("Подтверждение"), this)) {
        event.Veto();
        return;
    }
    BeforeWorkerStop();
    StopWorker();
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
    AfterWorkerClose();
}
