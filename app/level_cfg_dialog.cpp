// The level dialog: seven rows of warning and error limits, defaults, file save and load.
#include "app/level_cfg_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/level_set_file.h"
#include "app/prompt.h"
#include "device/device_link.h"
#include "device/ui/font_scale.h"
#include "device/ui/number_entry.h"
#include "device/ui/palette.h"

namespace {

// Edits a yellow and a red limit per row on a working copy of the device's level table. Each
// field's validator holds the address of a double inside m_levels, so that vector must not
// reallocate or shrink while the dialog lives. Defaults and loading change the copy and then
// refresh the fields. Applying and saving both go through TransferDataFromWindow, which also
// publishes the copy to the device, so a save takes effect even if the dialog is cancelled
// afterwards.
struct RowText {
    const wchar_t* label;
    const wchar_t* tip;
};

// Entry k labels m_levels[k], so the order must follow the level table. Row 0 has to stay the
// voltage row, whose family TransferDataFromWindow examines.
const RowText kRowTexts[kLevelRowCount] = {
    {L" Напряжение, % ", L"Относительно номинального %"},
    {L" Отклонение напряж., % ", L"Абсолютное значение в %"},
    {L" THD U, % ", L"Абсолютное значение в %"},
    {L" Частота, Гц ", L"Относительно номинальной в Гц"},
    {L" Отклонение частоты, Гц ", L"Абсолютное значение в Гц"},
    {L" K0, % ", L"Абсолютное значение в %"},
    {L" K2, % ", L"Абсолютное значение в %"},
};

}  // namespace

LevelCfgDialog::LevelCfgDialog(wxWindow* parent, DeviceLink* device, wxWindowID id,
                               const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")),
      m_device(device) {
    m_levels = m_device->m_levels;
    // The fields are bound to seven rows; a table of another length would leave them dangling.
    if (m_levels.size() != kLevelRowCount) FillDefaultLevels(&m_levels, 220.0, 0);
    // Settles the capacity before the loop below takes addresses of the elements.
    m_levels.reserve(kLevelRowCount);

    SetFont(qel::LargerFont(GetFont()));
    // Measured after the font change, so the cells are one and a half times the enlarged character
    // height.
    const int h = static_cast<int>(GetCharHeight() * 1.5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* defaults = new wxButton(this, wxID_ANY, wxS("Умолчания"));
    auto* save = new wxButton(this, wxID_ANY, wxS("Сохр. в файл"));
    auto* load = new wxButton(this, wxID_ANY, wxS("Загр. из файла"));
    auto* apply = new wxButton(this, wxID_OK, wxS("Применить"));
    auto* cancel = new wxButton(this, wxID_CANCEL, wxS("Отмена"));
    apply->SetDefault();
    for (wxButton* b : {defaults, save, load, apply, cancel}) buttons->Add(b, 0, wxALIGN_CENTRE, 0);
    // wxID_ANY lets wx generate the ids, so they are read back here for the Bind calls below.
    m_defaultsId = defaults->GetId();
    m_saveId = save->GetId();
    m_loadId = load->GetId();

    // One header row plus seven level rows. The sizer fills row by row, so the order of the Add
    // calls decides the column: label, yellow, red.
    auto* grid = new wxGridSizer(8, 3, 1, 1);
    auto makeCell = [&](const wxString& text) {
        auto* cell =
            new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxSize(-1, h),
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE, wxS("staticText"));
        cell->SetBackgroundColour(qel::kHeaderColour);
        grid->Add(cell, 0, wxEXPAND, 0);
        return cell;
    };
    m_headers[0] = makeCell(wxEmptyString);
    m_headers[1] = makeCell(wxS(" Желтый "));
    m_headers[2] = makeCell(wxS(" Красный "));
    for (int k = 0; k < kLevelRowCount; ++k) {
        m_labels[k] = makeCell(kRowTexts[k].label);
        m_labels[k]->SetToolTip(kRowTexts[k].tip);
        for (int col = 0; col < 2; ++col) {
            // Column 0 edits the warning limit and column 1 the error limit of the same row.
            double* bound = col == 0 ? &m_levels[k].warn : &m_levels[k].err;
            NumberValidator validator(bound, 3, NumberValidator::kZeroAsBlank);
            // What is kept is what was typed: no more digits than a double holds.
            validator.SetRange(-ExactRealLimit(3), ExactRealLimit(3));
            validator.SetFieldName(wxString(kRowTexts[k].label).Trim(true).Trim(false) +
                                   (col == 0 ? wxS(", желтый") : wxS(", красный")));
            // The text control keeps its own clone of the validator, so the local one may end with
            // this pass.
            auto* field = new wxTextCtrl(this, wxID_ANY, wxS("0"), wxDefaultPosition, wxSize(-1, h),
                                         0, validator, wxS("text"));
            grid->Add(field, 0, wxEXPAND, 0);
            (col == 0 ? m_warnFields : m_errFields)[k] = field;
        }
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(buttons, 0, wxALIGN_CENTRE, 0);
    top->Add(grid, 0, wxEXPAND, 0);
    SetSizerAndFit(top);
    Centre();

    // Only three buttons need handlers: wxDialog itself handles wxID_OK, by validating,
    // transferring and closing, and wxID_CANCEL.
    Bind(wxEVT_BUTTON, &LevelCfgDialog::OnDefaults, this, m_defaultsId);
    Bind(wxEVT_BUTTON, &LevelCfgDialog::OnSaveFile, this, m_saveId);
    Bind(wxEVT_BUTTON, &LevelCfgDialog::OnLoadFile, this, m_loadId);
}

LevelCfgDialog::~LevelCfgDialog() = default;

// The lock is released on return, so the answer is a snapshot and the connection may change before
// the caller acts on it.
bool LevelCfgDialog::IsConnected() {
    wxCriticalSectionLocker lock(m_device->m_ioLock);
    return m_device->m_connected;
}

wxString LevelCfgDialog::LevelSetPath() {
    wxString folder;
    {
        // Held just long enough to copy the folder; the path is assembled outside the lock.
        wxCriticalSectionLocker lock(m_device->m_ioLock);
        folder = m_device->m_device.path;
    }
    return folder + wxS("/") + kLevelSetFileName;
}

bool LevelCfgDialog::TransferDataFromWindow() {
    // The base call runs the validators, which write the fields into m_levels. If one refuses, the
    // device keeps its previous table.
    const bool ok = wxDialog::TransferDataFromWindow();
    if (ok) {
        wxCriticalSectionLocker lock(m_device->m_listLock);
        m_device->m_levels = m_levels;
        // The voltage row's family says which voltages it watches; defaults chosen in the
        // dialog switch the page only now, together with the table.
        m_device->m_lineVoltageLevels = m_levels[0].reg == kLevelRowLineURms3s ? 1 : 0;
    }
    return ok;
}

void LevelCfgDialog::OnDefaults(wxCommandEvent&) {
    // These values stand when no device is connected; otherwise both are replaced under one lock,
    // so they belong to the same settings.
    double nominal = 220.0;
    int scheme = 0;
    {
        wxCriticalSectionLocker lock(m_device->m_ioLock);
        if (m_device->m_connected) {
            nominal = m_device->m_settings.udin;
            scheme = m_device->m_settings.conn_typ;
        }
    }
    // Filled separately because refilling m_levels itself could move its elements. The copy below
    // needs m_levels to hold at least as many rows as this vector.
    std::vector<LevelRec> defaults;
    FillDefaultLevels(&defaults, nominal, scheme);
    // Row by row, so that the fields' bindings stay valid.
    std::copy(defaults.begin(), defaults.end(), m_levels.begin());
    // Shows the new limits in the fields; the device's table is unchanged until the next
    // successful transfer.
    TransferDataToWindow();
}

void LevelCfgDialog::OnSaveFile(wxCommandEvent&) {
    // A refused field writes no file.
    if (!Validate() || !TransferDataFromWindow()) return;
    switch (WriteLevelSet()) {
        case 0:
            break;
        case 2:
            ShowMessage(wxS("Ошибка записи"), wxS(" Прибор не выбран"), wxOK | wxICON_ERROR, this);
            break;
        default:  // as the table dialog reports its file
            ShowMessage(wxS("Ошибка записи"), kLevelSetFileName, wxOK | wxICON_ERROR, this);
            break;
    }
}

void LevelCfgDialog::OnLoadFile(wxCommandEvent&) {
    switch (ReadLevelSet()) {
        case 0:
            // Runs only after a successful read, so a failed load leaves the text in the fields as
            // it was.
            TransferDataToWindow();
            break;
        case 2:
            ShowMessage(wxS("Ошибка чтения"), wxS(" Прибор не выбран"), wxOK | wxICON_ERROR, this);
            break;
        default:
            ShowMessage(wxS("Ошибка чтения"), wxS("Нет файла lvlset.xml в папке прибора"),
                        wxOK | wxICON_ERROR, this);
            break;
    }
}

// Returns 0 when the file is written, 1 when writing fails and 2 when no device is connected, in
// which case no path is built. OnSaveFile picks its message by this code.
int LevelCfgDialog::WriteLevelSet() {
    if (!IsConnected()) return 2;
    // A failed save leaves the old file whole.
    return WriteLevelSetFile(LevelSetPath(), m_levels) ? 0 : 1;
}

// Uses the same codes as WriteLevelSet and reports every non-zero reader result as 1. The reader
// gets m_levels itself, the vector the fields are bound to.
int LevelCfgDialog::ReadLevelSet() {
    if (!IsConnected()) return 2;
    return ReadLevelSetFile(LevelSetPath(), m_levels) == 0 ? 0 : 1;
}
