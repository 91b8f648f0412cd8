// The settings command of the main window: edit a copy of the cached settings, then write it.
#include <wx/notebook.h>

#include "app/main_frame.h"
#include "app/prompt.h"
#include "config/page_area_place.h"
#include "config/settings_frame_pg.h"
#include "device/device_link.h"

void MyFrame::OnDeviceSettings(wxCommandEvent&) {
    SettingsBlock record{};
    m_device->GetSettings(&record);
    const wxPoint pos = m_notebook ? m_notebook->GetScreenPosition() : wxDefaultPosition;
    const int height = m_notebook ? m_notebook->GetSize().GetHeight() : -1;
    SettingsFramePg dialog(this, wxID_ANY, &record, wxS("Настройки QEL-500"), pos,
                           wxSize(-1, height));
    if (m_notebook) KeepAtPlace(&dialog, m_notebook);
    if (dialog.ShowModal() != wxID_OK) return;
    const long password = AskPassword(wxS("Запись настроек в прибор"), wxString(), this);
    if (password < 0) return;
    // A record that never held the device's settings is not sent.
    const int rc = record.valid ? m_device->WriteSettings(&record, uint16_t(password), false)
                                : kLinkNotConnected;
    if (rc == 0)
        ShowMessage(wxS("Настройки успешно сохранены в приборе"), wxS("Информация"),
                    wxOK | wxICON_INFORMATION);
    else
        ShowMessage(wxS("Ошибка записи настроек!"), wxS("Информация"), wxOK | wxICON_ERROR);
}
