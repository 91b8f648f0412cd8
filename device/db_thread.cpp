// Registration thread stand-in.
#include "device/db_thread.h"

DBThread::DBThread(MyFrame* frame) : wxThread(wxTHREAD_JOINABLE), m_frame(frame) {}

wxThread::ExitCode DBThread::Entry() {
    while (!TestDestroy()) Sleep(50);
    return 0;
}
