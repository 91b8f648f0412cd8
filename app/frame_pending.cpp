// Main-window handlers of subsystems that are not built yet: each tells the user that its
// function is not available. A subsystem that defines one of them removes it from here.
#include "app/main_frame.h"
#include "app/prompt.h"

void MyFrame::NotAvailable(const wxString& what) {
    ShowMessage(what + wxS("\n\nФункция пока недоступна."), wxS("Информация"),
                wxOK | wxICON_INFORMATION, this);
}
