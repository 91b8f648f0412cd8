// The clock command of the main window.
#include "app/main_frame.h"
#include "app/prompt.h"
#include "config/clock_set_dlg.h"
#include "device/device_link.h"

void MyFrame::OnClockSet(wxCommandEvent&) {
    bool connected;
    {
        wxCriticalSectionLocker io(m_device->m_ioLock);
        connected = m_device->m_connected;
    }
    if (!connected) {
        ShowMessage(wxS("Не выбран прибор!"), wxS("Информация"), wxOK, this);
        return;
    }
    wxDateTime value = m_device->GetDeviceClock();
    ClockSetDlg dialog(this, wxID_ANY, &value, wxS("Установка часов QEL-500"));
    if (dialog.ShowModal() != wxID_OK) return;
    // A link lost while the dialog was open (2) failed as much as a refused write.
    if (m_device->SetClock(value) != kLinkOk)
        ShowMessage(wxS("Ошибка при установке часов прибора!"), wxS("Информация"), wxOK, this);
}
