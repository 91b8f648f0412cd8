// The application object of qelupdate.
#include "updater/my_app.h"

#include "device/desktop_locale.h"
#include "device/ui/work_area.h"
#include "updater/my_frame.h"

bool MyApp::OnInit() {
    UseDesktopLocale();
    KeepWindowsInWorkArea();
    MyFrame* frame = new MyFrame(nullptr, wxString::FromUTF8("Обновление прошивки"));
    frame->ShowModal();
    frame->Destroy();
    return false;  // the program ends with the dialog
}
