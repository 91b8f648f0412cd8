// Live polling thread, main timer and the online/registration switches of the main window
// (stand-ins until live polling is built: the thread idles until it is asked to stop).
#include "app/main_frame.h"

wxThread::ExitCode MyFrame::Entry() {
    wxThread* self = GetThread();
    while (self && !self->TestDestroy()) wxThread::Sleep(50);
    return 0;
}

void MyFrame::OnTimer(wxTimerEvent&) {}

void MyFrame::OnThreadUpdate(wxThreadEvent&) {}

void MyFrame::OnThreadStatus(wxThreadEvent&) {}

void MyFrame::OnOnlineStartStop(wxCommandEvent&) {
    NotAvailable(wxS("Старт/Стоп онлайн чтения данных"));
}

void MyFrame::OnRegStartStop(wxCommandEvent&) {
    NotAvailable(wxS("Старт/Стоп регистрации параметров в БД"));
}

void MyFrame::OnSelectDbParams(wxCommandEvent&) {
    NotAvailable(wxS("Выбор параметров для регистрации в БД"));
}
