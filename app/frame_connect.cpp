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
    ShowMessage(text, wxS("Ошибка"), wxOK | wxCENTRE, nullptr);
}

// The device the command line names: false (after the refusal, exit code set and the window
// closing) when the index or the device's folder is wrong.
bool TakeCmdLineDevice(MyFrame& frame, ConnFramePg& dialog, int index, DeviceRecord* record) {
    dialog.ReadDevList();
    const int rc = dialog.GetDevice(static_cast<uint32_t>(index), record);
    if (rc == kDevBadIndex || index < 0) {
        // A list that is not there or does not read is told as such, not as a wrong index.
        const wxString problem = DevListProblem(frame.m_devListPath);
        CmdLineError(problem.empty() ? wxString(wxS("Неверный индекс в списке приборов!"))
                                     : problem);
        AppExitCode = 11;
        frame.Close(true);
        return false;
    }
    if (rc != 0) {
        CmdLineError(wxS("Рабочая папка прибора не существует!"));
        AppExitCode = 14;
        frame.Close(true);
        return false;
    }
    return true;
}

// Switches, lamps, selections and firmware flags back to "not connected"; every page rebuilds
// its block usage.
void ResetLinkState(MyFrame& frame) {
    frame.m_toolBar->ToggleTool(ID_REG_START_STOP, false);
    frame.m_toolBar->ToggleTool(ID_ONLINE_START_STOP, false);
    if (frame.m_dataLed) frame.m_dataLed->SetState(0);
    if (frame.m_dbLed) frame.m_dbLed->SetState(0);
    frame.m_device->ResetSelections();
    {
        wxCriticalSectionLocker lists(frame.m_device->m_listLock);
        if (frame.m_notebook) {
            for (size_t i = 0; i < frame.m_notebook->GetPageCount(); ++i)
                if (auto* page = dynamic_cast<PollPage*>(frame.m_notebook->GetPage(i)))
                    page->m_pollRebuild = 1;
        }
        frame.m_pollRebuild = 1;
    }
    frame.m_fwReportOk = false;
    frame.m_fwOld = false;
    frame.m_linkTitle = kTitle;
    frame.m_linkStatus.clear();
}

// After a failed connect the old device is gone: the window shows no address, clock or GPS
// state and no value of it, as at the start (the table page keeps no family, since the
// selections were reset).
void ShowNoDevice(MyFrame& frame) {
    frame.SetTitle(kTitle);
    if (wxStatusBar* status = frame.GetStatusBar())
        for (int field = 1; field < status->GetFieldsCount(); ++field)
            status->SetStatusText(wxString(), field);
    frame.m_device->m_uiSnapshot = LiveSnapshot{};
    if (!frame.m_notebook) return;
    for (size_t i = 0; i < frame.m_notebook->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<PollPage*>(frame.m_notebook->GetPage(i))) page->ClearValues();
}

// The attributes of a list entry that did not read, as "name «text»", separated by commas.
wxString UnreadAttributes(const DeviceRecord& record) {
    wxString names;
    for (const DeviceRecord::Unread& u : record.unread)
        names += (names.empty() ? wxString() : wxS(", ")) + u.name +
                 (u.missing ? wxString(wxS(" (нет)")) : wxS(" «") + u.text + wxS("»"));
    return names;
}

void ShowConnectFailure(MyFrame& frame, int rc, const DeviceRecord& record) {
    ShowNoDevice(frame);
    // An entry that did not read whole is never connected to: the box says which attributes.
    if (rc == kLinkConnectFailed && !record.Usable())
        ShowMessage(wxString::Format(wxS("Ошибка подключения: в файле списка приборов %s запись "
                                         "прибора «%s» с ошибкой: %s"),
                                     frame.m_devListPath, record.comment, UnreadAttributes(record)),
                    wxS("Ошибка"), wxOK | wxICON_ERROR, &frame);
    else if (rc == kLinkConnectFailed)
        ShowMessage(wxS("Ошибка подключения"), wxS("Ошибка"), wxOK | wxICON_ERROR, &frame);
    else if (rc == kLinkIdentFailed)
        ShowMessage(wxS("Ошибка чтения регистров MODBUS"), wxS("Ошибка"), wxOK | wxICON_ERROR,
                    &frame);
}

// What the newly connected device tells: its settings and default levels, its identification,
// the firmware flags, the UI snapshot and the registration database named after its serial.
void TakeDeviceState(MyFrame& frame, SettingsBlock* settings, IdentTexts* ident) {
    DeviceLink* device = frame.m_device;
    device->GetSettings(settings);
    device->SetDefaultLevels(&device->m_levels, static_cast<double>(settings->udin),
                             settings->conn_typ);
    {
        wxCriticalSectionLocker snap(device->m_snapshotLock);
        *ident = ReadIdentTexts(device->m_published.blocks[1]);
    }

    const uint32_t version = FirmwareVersionNumber(ident->swVer);
    if (version >= kFwReportVersion) {
        frame.m_fwReportOk = true;
    } else {
        ShowMessage(wxS("Прибор работает под устаревшей версией прошивки. \nОбновите ее с помощью "
                        "утилиты обновления на актуальную. \nДо момента обновления функционал "
                        "программы будет ограничен (отключен режим модифицированного отчета)"),
                    wxS("Информация"), wxOK, &frame);
    }
    if (version < kFwDetectors16) frame.m_fwOld = true;
    device->m_detectorCount = frame.m_fwOld ? 8 : 16;

    device->CopySnapshot(&device->m_uiSnapshot, true);

    // The serial comes from the device: it must not steer the file elsewhere.
    device->m_dbFileName = MakeRegistrationDbName(ident->serial);

    // Bounded waits: a registration thread that stopped answering must not hang the window.
    if (RequestDbReply(device, kDbCmdReopen, kDbReplyOpen))
        RequestDbReply(device, kDbCmdTakeList, kDbReplyListTaken);
}

// The reconnect under the poll lock, which every path leaves: true when connected; on a
// failure the box is shown and, for the command line, the exit code set.
bool ConnectUnderPollLock(MyFrame& frame, const DeviceRecord& record, bool cmdLine,
                          SettingsBlock* settings, IdentTexts* ident) {
    wxCriticalSectionLocker poll(frame.m_device->m_pollLock);
    ResetLinkState(frame);
    const int rc = frame.m_device->Connect(record);
    if (rc != 0) {
        ShowConnectFailure(frame, rc, record);
        if (cmdLine) AppExitCode = rc;
        return false;
    }
    TakeDeviceState(frame, settings, ident);
    return true;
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
        if (!TakeCmdLineDevice(*this, dialog, event.GetInt(), &record)) return;
    } else if (dialog.ShowModal() != wxID_OK) {
        return;  // the running connection, the timer and the switches stay as they were
    }

    m_timer.Stop();
    m_device->Disconnect();

    SettingsBlock settings;
    IdentTexts ident;
    if (!ConnectUnderPollLock(*this, record, cmdLine, &settings, &ident)) {
        if (cmdLine) Close(true);
        return;
    }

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
