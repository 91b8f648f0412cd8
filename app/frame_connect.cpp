// Connect sequence of the main window: from the connection manager or the command line to a
// connected device with its levels, firmware checks, registration database, timer and title.
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <memory>

#include "app/connect_texts.h"
#include "app/led_kym.h"
#include "app/main_frame.h"
#include "app/poll_page.h"
#include "app/prompt.h"
#include "device/db_thread.h"
#include "device/device_link.h"
#include "device/registration_db.h"
#include "device/ui/conn_frame_pg.h"

namespace {

const wxString kTitle = wxS(" QELCenter II");

// Message of the command-line refusals: centred, without a parent window.
void CmdLineError(const wxString& text) {
    if (!CmdLineOptions.quiet) ShowMessage(text, wxS("Ошибка"), wxOK | wxCENTRE, nullptr);
}

}  // namespace

void MyFrame::OnConnect(wxCommandEvent& event) {
    DeviceRecord record;
    const wxPoint pos = m_notebook ? m_notebook->GetScreenPosition() : wxDefaultPosition;
    const wxSize size(-1, m_notebook ? m_notebook->GetSize().GetHeight() : -1);
    ConnFramePg dialog(this, wxID_ANY, m_devListPath, &record, wxS("Выбор прибора"), pos, size);

    // Only the connect the command line asked for sets the exit code and may close the
    // program; a later one from the tool reports its error and leaves the program running.
    const bool cmdLine = event.GetString() == "CmdConnect";
    if (cmdLine) {
        dialog.ReadDevList();
        const int rc = dialog.GetDevice(static_cast<uint32_t>(event.GetInt()), &record);
        if (rc == kDevBadIndex || event.GetInt() < 0) {
            CmdLineError(wxS("Неверный индекс в списке приборов!"));
            AppExitCode = 11;
            Close(true);
            return;
        }
        if (rc != 0) {
            CmdLineError(wxS("Рабочая папка прибора не существует!"));
            AppExitCode = 14;
            Close(true);
            return;
        }
    } else if (dialog.ShowModal() != wxID_OK) {
        return;  // the running connection, the timer and the switches stay as they were
    }

    m_timer.Stop();
    m_device->Disconnect();

    m_device->m_pollLock.Enter();
    m_toolBar->ToggleTool(ID_REG_START_STOP, false);
    m_toolBar->ToggleTool(ID_ONLINE_START_STOP, false);
    if (m_dataLed) m_dataLed->SetState(0);
    if (m_dbLed) m_dbLed->SetState(0);
    m_device->ResetSelections();
    {
        wxCriticalSectionLocker lists(m_device->m_listLock);
        if (m_notebook) {
            for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
                if (auto* page = dynamic_cast<PollPage*>(m_notebook->GetPage(i)))
                    page->m_pollRebuild = 1;
        }
        m_pollRebuild = 1;
    }
    m_fwReportOk = false;
    m_fwOld = false;
    m_linkTitle = kTitle;
    m_linkStatus = GetStatusBar() ? GetStatusBar()->GetStatusText(1) : wxString();

    const int rc = m_device->Connect(record);
    if (rc != 0) {
        SetTitle(kTitle);
        if (!CmdLineOptions.quiet) {
            if (rc == kLinkConnectFailed)
                ShowMessage(wxS("Ошибка подключения"), wxS("Ошибка"), wxOK | wxICON_ERROR, this);
            else if (rc == kLinkIdentFailed)
                ShowMessage(wxS("Ошибка чтения регистров MODBUS"), wxS("Ошибка"),
                            wxOK | wxICON_ERROR, this);
        }
        if (cmdLine) AppExitCode = rc;
        m_device->m_pollLock.Leave();
        if (cmdLine) Close(true);
        return;
    }

    SettingsBlock settings;
    m_device->GetSettings(&settings);
    m_device->SetDefaultLevels(&m_device->m_levels, static_cast<double>(settings.udin),
                               settings.conn_typ);

    IdentTexts ident;
    {
        wxCriticalSectionLocker snap(m_device->m_snapshotLock);
        ident = ReadIdentTexts(m_device->m_published.blocks[1]);
    }

    const uint32_t version = FirmwareVersionNumber(ident.swVer);
    if (version >= kFwReportVersion) {
        m_fwReportOk = true;
    } else if (!CmdLineOptions.quiet) {
        ShowMessage(wxS("Прибор работает под устаревшей версией прошивки. \nОбновите ее с помщью "
                        "утилиты обновления на актуальную. \nДо момента обновления функционал "
                        "программы будет ограничен (отключен режим модифицированного отчета)"),
                    wxS("Информация"), wxOK, this);
    }
    if (version < kFwDetectors16) m_fwOld = true;
    m_device->m_detectorCount = m_fwOld ? 8 : 16;

    m_device->CopySnapshot(&m_device->m_uiSnapshot, true);

    // The serial comes from the device: it must not steer the file elsewhere.
    m_device->m_dbFileName = MakeRegistrationDbName(ident.serial);

    // Bounded waits: a registration thread that stopped answering must not hang the window.
    if (RequestDbReply(m_device, kDbCmdReopen, kDbReplyOpen))
        RequestDbReply(m_device, kDbCmdTakeList, kDbReplyListTaken);

    m_device->m_pollLock.Leave();

    m_dbTicks = 0;
    m_refreshTicks = 0;
    m_timer.Start(1000, wxTIMER_CONTINUOUS);

    m_linkTitle = kTitle + wxS(" подключен-> ") + ident.devname + "-" + ident.opt + wxS(" №") +
                  ident.serial + " sw:" + ident.swVer + " hw:" + ident.hwVer + " (" +
                  record.comment + ")";
    m_linkStatus = wxS("  (IP: ") + record.address.IPAddress() + ") ( " +
                   WiringSchemeName(settings.conn_typ) + " )";
    SetTitle(m_linkTitle);
    SetStatusText(m_linkStatus, 1);

    if (cmdLine && CmdLineOptions.download) {
        auto* download = new wxCommandEvent(wxEVT_CMDLINE_ACTION, ID_CMD_DOWNLOAD);
        download->SetString("CmdDownload");
        download->SetInt(0);
        QueueEvent(download);
    }
}
