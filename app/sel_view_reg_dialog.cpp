// SelViewRegDialog: family list, interval, all/none, and the table settings file.
#include "app/sel_view_reg_dialog.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "app/prompt.h"
#include "app/table_set_file.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "device/ui/number_entry.h"
#include "device/ui/work_area.h"

// Lets the user tick parameter families and set an interval, and writes both straight into the
// device link's selection and divider chosen by kind. The list omits service rows, so m_rowMap
// translates a list position to a row of RegisterTable::m_grouped wherever the two meet.
// ShowSelection copies the stored state to the controls and TransferDataFromWindow copies it back.
// Saving to and loading from a file work on the stored state, not on the controls, so a save
// transfers first and a load is followed by ShowSelection.
SelViewRegDialog::SelViewRegDialog(wxWindow* parent, DeviceLink* device, int kind,
                                   const wxString& fileName, wxWindowID id, const wxString& title,
                                   const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr),
      m_device(device),
      m_fileName(fileName),
      m_selection(kind == 2 ? &device->m_dbSelection : &device->m_tableSelection),
      m_divider(kind == 2 ? &device->m_dbDivider : &device->m_refreshDivider) {
    const std::vector<RegisterInfo>& grouped = RegisterTable::m_grouped;
    // The map and the labels grow together. If rows 0 and 3 of five are service rows, the map is
    // {1, 2, 4} and list item 2 stands for row 4.
    for (size_t i = 0; i < grouped.size(); ++i) {
        if (grouped[i].service != 0) continue;
        m_rowMap.push_back(static_cast<int>(i));
        m_labels.Add(RegisterTable::ShownText(grouped[i].desc));
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_SELVIEW_ALL, wxS("Все")), 0, 0, 0);
    buttons->Add(new wxButton(this, ID_SELVIEW_NONE, wxS("Сброс")), 0, 0, 0);
    buttons->Add(new wxButton(this, ID_SELVIEW_SAVE, wxS("Сохр. в файл")), 0, 0, 0);
    buttons->Add(new wxButton(this, ID_SELVIEW_LOAD, wxS("Загр. из файла")), 0, 0, 0);
    auto* ok = new wxButton(this, wxID_OK, wxS("Применить"));
    ok->SetDefault();
    buttons->Add(ok, 0, 0, 0);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxS("Отмена")), 0, 0, 0);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 3);

    auto* interval = new wxBoxSizer(wxHORIZONTAL);
    // The "c" of "cек" is a Latin letter, as the program has always shown it.
    interval->Add(new wxStaticText(this, wxID_ANY, wxS(" Интервал опроса (cек.) ")), 0,
                  wxALIGN_CENTER_VERTICAL, 0);
    // The 3 is a placeholder; ShowSelection replaces it with the stored divider.
    m_interval = new wxSpinCtrl(this, ID_SELVIEW_INTERVAL, wxEmptyString, wxDefaultPosition,
                                wxDefaultSize, wxSP_ARROW_KEYS | wxALIGN_RIGHT, 1, 86400, 3);
    CheckNumberEntry(m_interval);
    interval->Add(m_interval, 0, 0, 0);
    top->Add(interval, 0, wxALL, 3);

    m_list =
        new wxCheckListBox(this, ID_SELVIEW_LIST, wxDefaultPosition, wxSize(500, 500), m_labels);
    // Wide enough for the longest description, as far as the screen allows.
    m_list->SetInitialSize(wxSize(CheckListWidth(m_list, m_labels, 500), 500));
    top->Add(m_list, 1, wxEXPAND, 0);

    SetSizerAndFit(top);
    Centre(wxBOTH);

    Bind(wxEVT_BUTTON, &SelViewRegDialog::OnCheckButton, this, ID_SELVIEW_ALL);
    Bind(wxEVT_BUTTON, &SelViewRegDialog::OnCheckButton, this, ID_SELVIEW_NONE);
    Bind(wxEVT_BUTTON, &SelViewRegDialog::OnFileButton, this, ID_SELVIEW_SAVE);
    Bind(wxEVT_BUTTON, &SelViewRegDialog::OnFileButton, this, ID_SELVIEW_LOAD);

    // Needs the list, the spin control and the row map, so it comes after all of them are built.
    ShowSelection();
}

void SelViewRegDialog::ShowSelection() {
    const std::vector<int32_t>& sel = *m_selection;
    for (size_t i = 0; i < m_rowMap.size(); ++i) {
        const size_t row = static_cast<size_t>(m_rowMap[i]);
        // A selection shorter than the register table, or empty, counts as not selected for the
        // rows it lacks.
        m_list->Check(static_cast<unsigned>(i), row < sel.size() && sel[row] != 0);
    }
    m_interval->SetValue(m_divider->load());
}

// Changes the ticks alone; the stored selection follows when the dialog's data is transferred.
void SelViewRegDialog::OnCheckButton(wxCommandEvent& event) {
    const bool on = event.GetId() != ID_SELVIEW_NONE;
    for (unsigned i = 0; i < m_list->GetCount(); ++i) m_list->Check(i, on);
}

// The toolkit calls this when OK is pressed, and OnFileButton calls it before a save. If the base
// class refuses, the stored selection and divider stay untouched.
bool SelViewRegDialog::TransferDataFromWindow() {
    if (!wxDialog::TransferDataFromWindow()) return false;
    std::vector<int32_t>& sel = *m_selection;
    // Resizes to the full register table and clears it, so service rows, which have no list item,
    // end up as 0.
    sel.assign(RegisterTable::m_grouped.size(), 0);
    for (size_t i = 0; i < m_rowMap.size(); ++i) {
        if (m_list->IsChecked(static_cast<unsigned>(i))) sel[m_rowMap[i]] = 1;
    }
    m_divider->store(m_interval->GetValue());
    return true;
}

// The answer holds for the moment of the call; the lock is released on return.
bool SelViewRegDialog::IsConnected() {
    wxCriticalSectionLocker lock(m_device->m_ioLock);
    return m_device->m_connected;
}

wxString SelViewRegDialog::TableSetPath() {
    wxString folder;
    {
        // The path is copied under the lock, and the block ends before the file name is built, so
        // the lock is held briefly.
        wxCriticalSectionLocker lock(m_device->m_ioLock);
        folder = m_device->m_device.path;
    }
    return wxFileName(folder, m_fileName).GetFullPath();
}

// Writes what is stored, so ticks not yet transferred would be missing from the file.
int SelViewRegDialog::SaveTableSet() {
    if (!IsConnected()) return 2;
    return WriteTableSetFile(TableSetPath(), *m_selection, m_divider->load()) ? 0 : 1;
}

int SelViewRegDialog::LoadTableSet() {
    if (!IsConnected()) return 2;
    // Starts from the current divider, so if the reader leaves the interval alone, the store below
    // puts the same value back.
    int32_t interval = m_divider->load();
    const int rc = ReadTableSetFile(TableSetPath(), *m_selection, interval);
    m_divider->store(interval);
    return rc;
}

void SelViewRegDialog::OnFileButton(wxCommandEvent& event) {
    const long style = wxOK | wxICON_ERROR;
    if (event.GetId() == ID_SELVIEW_SAVE) {
        // A refused interval writes no file.
        if (!Validate() || !TransferDataFromWindow()) return;
        const int rc = SaveTableSet();
        if (rc == 2)
            ShowMessage(wxS("Ошибка записи"), wxS(" Прибор не выбран"), style, this);
        else if (rc != 0)
            ShowMessage(wxS("Ошибка записи"), m_fileName, style, this);
    } else {
        const int rc = LoadTableSet();
        if (rc == 2)
            ShowMessage(wxS("Ошибка чтения"), wxS(" Прибор не выбран"), style, this);
        else if (rc != 0)
            ShowMessage(wxS("Ошибка чтения"), wxS("Нет файла table_set.xml в папке прибора"), style,
                        this);
    }
    // Puts the stored state on the controls after either action, including a load that reported an
    // error.
    ShowSelection();
}
