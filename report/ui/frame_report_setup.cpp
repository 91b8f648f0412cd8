// MyFrame::OnSetupReport: the report-mode profile for the days chosen, written with the password.
#include <wx/thread.h>

#include "app/main_frame.h"
#include "app/prompt.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "report/ui/report_cfg_dialog.h"

void MyFrame::OnSetupReport(wxCommandEvent&) {
    bool connected = false;
    {
        // The flag is copied under the I/O lock, and the lock is released at the end of the block,
        // so it is not held while the message box or the dialog waits for the user.
        wxCriticalSectionLocker lock(m_device->m_ioLock);
        connected = m_device->m_connected;
    }
    if (!connected) {
        ShowMessage(wxS("Не выбран прибор!"), wxS("Информация"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    ReportCfg cfg;
    // Starting values: on the 3rd at 14:20 cfg.start is the 4th at 14:20, for seven days.
    cfg.start = wxDateTime::Now() + wxDateSpan::Day();
    cfg.days = 7;
    cfg.password = 0;
    ReportCfgDialog dlg(this, &cfg, wxID_ANY, wxS("Настройка прибора на отчет"));
    if (dlg.ShowModal() != wxID_OK) return;
    DeviceProfile base;
    m_device->InitProfile(&base);
    DeviceProfile profile;
    BuildReportProfile(&profile, cfg.start, cfg.days, false, base);
    WriteProfileToDevice(&profile, static_cast<uint16_t>(cfg.password));
}
