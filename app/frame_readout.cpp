// The main window's two read-outs: the toolbar's interactive one with the offer to start the
// viewer, and the command-line one that sets the exit code and closes the window.
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "app/main_frame.h"
#include "app/prompt.h"
#include "device/device_link.h"
#include "device/readout_job.h"
#include "device/ui/progress_dlg.h"

namespace {

// Without the I/O lock: the poller may hold it for a device time-out.
bool LinkConnected(DeviceLink* link) { return link && link->m_connected; }

wxString PublishedSerial(DeviceLink* link) {
    wxCriticalSectionLocker snap(link->m_snapshotLock);
    return IdentText(link->m_published.blocks[1].data + kSerialWord, 16);
}

}  // namespace

void MyFrame::OnCmdDownload(wxCommandEvent&) {
    // With -q the prompt in use writes the messages instead of showing them.
    auto inform = [&](const wxString& text) { ShowMessage(text, wxS("Информация"), wxOK, this); };
    AppExitCode = 0;
    if (!LinkConnected(m_device)) {
        inform(wxS("Не выбран прибор!"));
        AppExitCode = 2;
        Close(true);
        return;
    }
    wxString name = CmdLineOptions.downloadFile;
    if (CmdLineOptions.serial) name += wxS("_") + SafeFileNamePart(PublishedSerial(m_device));
    if (CmdLineOptions.timestamp) name += wxS("_") + ReadoutTimeStamp(wxDateTime::Now());
    name += wxS(".bin");
    wxFileName file(name);
    file.MakeAbsolute();
    const wxString folder = file.GetPath();
    if (!wxFileName::DirExists(folder)) {
        inform(wxS("Невозможно создать файл по указанному пути! Нет такой папки."));
        AppExitCode = 12;
    } else if (!wxFileName::IsDirWritable(folder) || !wxFileName::IsDirReadable(folder)) {
        inform(wxS("Невозможно создать файл по указанному пути! Нет прав доступа (R/W)."));
        AppExitCode = 13;
    } else {
        // With -r the read-out's set has no dump: it goes only with a database built whole.
        ProgressDlg dlg(this, m_device, file.GetFullPath(), CmdLineOptions.progress,
                        !CmdLineOptions.remove);
        dlg.ShowModal();
        AppExitCode = dlg.GetResultCode();
        inform(dlg.GetResultText());
    }
    Close(true);
}

void MyFrame::OnReadDeviceData(wxCommandEvent&) {
    if (!LinkConnected(m_device)) {
        ShowMessage(wxS("Не выбран прибор!"), wxS("Информация"), wxOK, this);
        return;
    }
    const wxString path = ChooseFile(this, wxS("Выберите имя файла для считываемых данных"),
                                     wxEmptyString, wxS("dump"), wxS("Файлы дампа (*.bin)|*.bin"),
                                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxS("filedlg"));
    if (path.empty()) return;
    const wxFileName file(path);
    ShowMessage(wxS("Файл с двоичными данными из прибора ") + file.GetFullName() + wxS("\n") +
                    wxS("Файл базы данных для обработки/отчета ") + file.GetName() + wxS(".db"),
                wxS("Информация"), wxOK, this);
    ProgressDlg dlg(this, m_device, path, false);
    dlg.ShowModal();
    ShowMessage(dlg.GetResultText(), wxS("Информация"), wxOK, this);
    if (AskYesNo(wxS("Запустить визуализатор данных?"), wxS("Подтверждение"), this)) {
        m_lastDbFile = file.GetPathWithSep() + file.GetName() + wxS(".db");
        StartProgram(wxS("qel_viewer"), m_lastDbFile);
    }
}
