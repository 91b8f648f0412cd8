// The main window's two export commands: database choice, settings dialog, export dialog,
// result box; the device-log command also remembers the list file and can start xlsjoin.
#include <wx/filedlg.h>
#include <wx/notebook.h>

#include "app/main_frame.h"
#include "app/prompt.h"
#include "export/export_job.h"
#include "export/ui/export_frames.h"
#include "export/ui/xlsx_exp_dlg.h"

namespace {

const wxChar* const kInfo = wxS("Информация");
const wxChar* const kSettingsTitle = wxS("Экспорт данных в XLSX");

// The database file, or "" after telling the user that none was chosen.
wxString ChooseDatabase(wxWindow* frame) {
    const wxString path =
        ChooseFile(frame, wxS("Выберите имя файла базы данных"), wxEmptyString, wxEmptyString,
                   wxS("Файлы БД (*.db)|*.db"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (path.empty()) ShowMessage(wxS("Файл базы данных не выбран!"), kInfo, wxOK, frame);
    return path;
}

}  // namespace

void MyFrame::OnExportDb(wxCommandEvent&) {
    ExportSettings job;
    const wxPoint pos = m_notebook->ClientToScreen(wxPoint(0, 0));
    const wxSize size = m_notebook->GetSize();
    const wxString db = ChooseDatabase(this);
    if (db.empty()) return;
    {
        DBExpFrame settings(this, wxID_ANY, db, &job, kSettingsTitle, pos, size);
        if (settings.ShowModal() != wxID_OK) return;
    }
    const wxString xlsx =
        ChooseFile(this, wxS("Выберите имя XLSX файла"), wxEmptyString, wxS("default"),
                   wxS("Файлы XLSX (*.xlsx)|*.xlsx"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (xlsx.empty()) {
        ShowMessage(wxS("Не выбран файл для записи данных!"), kInfo, wxOK, this);
        return;
    }
    job.xlsxName = xlsx;
    wxString result;
    {
        XLSXExpDlg dlg(this, 0, &job);
        dlg.ShowModal();
        result = dlg.GetResultText();
    }
    ShowMessage(result, kInfo, wxOK, this);
}

void MyFrame::OnExportDeviceData(wxCommandEvent&) {
    ExportSettings jobs[kExportLogs];
    const wxPoint pos = m_notebook->ClientToScreen(wxPoint(0, 0));
    const wxSize size = m_notebook->GetSize();
    const wxString db = ChooseDatabase(this);
    if (db.empty()) return;
    {
        ExportFrame settings(this, wxID_ANY, db, jobs, kSettingsTitle, pos, size);
        if (settings.ShowModal() != wxID_OK) return;
    }
    wxString result;
    {
        XLSXExpDlg dlg(this, 1, jobs);
        dlg.ShowModal();
        result = dlg.GetResultText();
    }
    ShowMessage(result, kInfo, wxOK, this);
    // The name the export wrote, also after an abort or a failure.
    m_lastExport = ExportListFileName(jobs[0].dbPath, jobs[0].xlsxName);
    // As an argument vector: the list file arrives as one argument whatever it holds.
    if (jobs[0].postProcess) StartProgram(wxS("xlsjoin"), m_lastExport);
}
