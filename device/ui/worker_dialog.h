// WorkerDialog: the modal "Процесс" dialog that owns a joinable worker thread, the base of the
// read-out dialog and the XLSX export dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/thread.h>

class WorkerDialog : public wxDialog, public wxThreadHelper {
  public:
    // Queues a thread event id with code and text to handler (any thread; the text travels
    // inside the event, Clone copies it deeply).
    static void PostWorkerEvent(wxEvtHandler* handler, int id, int code,
                                const wxString& text = wxString());
    // True on the worker once the dialog asks it to stop.
    static bool WorkerStopRequested();

  protected:
    explicit WorkerDialog(wxWindow* parent);

    // Creates and runs the worker (Entry); false, with no thread left, when it cannot run.
    bool StartWorker();
    // Asks the worker to stop and joins it; the derived destructor calls it, while the members
    // Entry uses still live.
    void StopWorker();

    // Closing asks "Прервать процесс?" when it may be vetoed, then stops the worker and ends
    // the modal loop. The hooks run before the stop and after the end.
    virtual void BeforeWorkerStop() {}
    virtual void AfterWorkerClose() {}

  private:
    void OnClose(wxCloseEvent& event);
};
