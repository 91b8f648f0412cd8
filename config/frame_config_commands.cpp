// The configuration commands of the main window: a new profile or the device's own, the mode
// choice, the editor of that mode over the page area, the password and the write.
#include <wx/notebook.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "app/main_frame.h"
#include "app/prompt.h"
#include "config/easy_prof_frame.h"
#include "config/mod_rep_frame.h"
#include "config/page_area_place.h"
#include "config/profile_frame.h"
#include "config/qel_cfg_dialog.h"
#include "device/device_link.h"
#include "device/device_profile.h"

namespace {

bool Connected(DeviceLink& link) {
    wxCriticalSectionLocker io(link.m_ioLock);
    return link.m_connected;
}

void TellNotConnected(MyFrame* frame) {
    ShowMessage(wxS("Нет подключения к прибору!"), wxS("Информация"), wxOK | wxICON_INFORMATION,
                frame);
}

// The chosen mode, or 0 when the dialog was closed without a choice.
int ChooseMode(MyFrame* frame, int disableMask) {
    int mode = disableMask;
    QelCfgDialog dialog(frame, &mode, wxID_ANY, wxS("Выбор режима"));
    if (dialog.ShowModal() != wxID_OK) return 0;
    return mode;
}

// The one edit flow of the three modes: the editor over the page area, then the password and
// the write. Every outcome of the write is told by the write itself.
template <class Editor>
void EditAndWrite(MyFrame* frame, DeviceProfile* profile) {
    const wxPoint pos = frame->m_notebook->GetScreenPosition();
    const wxSize size = frame->m_notebook->GetSize();
    Editor editor(frame, wxID_ANY, profile, wxS("Настройки QEL-500"), pos, size);
    KeepAtPlace(&editor, frame->m_notebook);
    if (editor.ShowModal() != wxID_OK) return;
    const long password = AskPassword(wxString(), wxS("Запись профиля в прибор"), frame);
    if (password < 0) return;
    frame->WriteProfileToDevice(profile, uint16_t(password));
}

}  // namespace

void MyFrame::EditSimpleProfile(DeviceProfile* profile) {
    EditAndWrite<EasyProfFrame>(this, profile);
}

void MyFrame::EditFullProfile(DeviceProfile* profile) { EditAndWrite<ProfileFrame>(this, profile); }

void MyFrame::EditReportProfile(DeviceProfile* profile) {
    EditAndWrite<ModRepFrame>(this, profile);
}

void MyFrame::OnNewConfig(wxCommandEvent&) {
    if (!Connected(*m_device)) {
        TellNotConnected(this);
        return;
    }
    DeviceProfile base;
    m_device->InitProfile(&base);
    const int mode = ChooseMode(this, NewConfigDisableMask(m_fwReportOk));
    DeviceProfile profile;
    switch (mode) {
        case kModeSimple:
            BuildSimpleProfile(&profile);
            EditSimpleProfile(&profile);
            break;
        case kModeFull:
            m_device->InitProfile(&profile);
            EditFullProfile(&profile);
            break;
        case kModeReport:
            // Seven days from the moment the mode was chosen.
            BuildReportProfile(&profile, wxDateTime::Now(), 7, false, base);
            EditReportProfile(&profile);
            break;
        default:
            break;
    }
}

void MyFrame::OnChangeConfig(wxCommandEvent&) {
    if (!Connected(*m_device)) {
        TellNotConnected(this);
        return;
    }
    DeviceProfile profile;
    {
        wxProgressDialog progress(
            wxS("Идет чтение настроек из прибора"), wxS("Прогресс..."), 2, this,
            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
        wxBeginBusyCursor();
        m_device->InitProfile(&profile);
        // The read is not stopped by the dialog's cancel button: its answers are not used.
        progress.Update(1, wxString());
        const int rc = m_device->ReadProfile(&profile);
        progress.Update(2, wxString());
        if (rc != kLinkOk) {
            ShowMessage(wxS("Ошибка чтения настроек!"), wxS("Информация"),
                        wxOK | wxICON_INFORMATION, this);
            wxEndBusyCursor();
            return;
        }
        wxEndBusyCursor();
    }
    const bool simple = m_device->IsSimpleModeProfile(&profile);
    const bool report = !simple && m_fwReportOk && m_device->IsReportModeProfile(&profile);
    // The editor gets the device's own profile: no template is applied.
    switch (ChooseMode(this, ChangeConfigDisableMask(simple, report, m_fwReportOk))) {
        case kModeSimple:
            EditSimpleProfile(&profile);
            break;
        case kModeFull:
            EditFullProfile(&profile);
            break;
        case kModeReport:
            EditReportProfile(&profile);
            break;
        default:
            break;
    }
}
