// Connect sequence of the main window (stand-in until the connect sequence is built).
#include "app/main_frame.h"

void MyFrame::OnConnect(wxCommandEvent&) { NotAvailable(wxS("Менеджер подключений к QEL-500")); }
