// Register-list editor: tree, list, add/move/remove, clear and profile files.
#include "config/reg_list_editor.h"

#include <algorithm>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>
#include <wx/treelist.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "app/prompt.h"
#include "config/config_pictures.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/readout_job.h"
#include "device/register_table.h"
#include "device/xml_file.h"

namespace {

const wxString kWildcard = wxS("Файлы профиля (*.pro)|*.pro");

}  // namespace

wxString ProposedProfileName(const DeviceProfile& profile) {
    return wxS("qel_") + SafeFileNamePart(IdentText(profile.info.data + kSerialWord, 16));
}

// Only creates the controls and keeps the pointers; columns, rows and handlers come from
// BuildParamTree, ShowRegList and BindButtons. The controls belong to parent, which destroys them.
// host, device and profile are not owned and must outlive the editor's use of them; host also owns
// the message boxes and gives the list its width.
RegListEditor::RegListEditor(wxWindow* host, wxWindow* parent, DeviceLink* device,
                             DeviceProfile* profile, int logIndex, RegListHostTraits traits)
    : m_host(host),
      m_device(device),
      m_profile(profile),
      m_logIndex(logIndex),
      m_traits(std::move(traits)) {
    m_paramTree = new wxTreeListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxTL_SINGLE, wxS("wxTreeListCtrl"));
    m_regList = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxBORDER_SUNKEN,
                               wxDefaultValidator, wxS("listCtrl"));
    m_addButton = new wxBitmapButton(parent, wxID_ANY, wxBitmap(add_arrow_xpm));
    m_upButton = new wxButton(parent, wxID_ANY, wxS("▲"));
    m_downButton = new wxButton(parent, wxID_ANY, wxS("▼"));
    m_removeButton = new wxButton(parent, wxID_ANY, wxS(" X "));
}

// The handlers capture this, so the editor must live as long as its buttons can send events.
void RegListEditor::BindButtons() {
    m_addButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddParams(); });
    m_upButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveUp(); });
    m_downButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveDown(); });
    m_removeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveParam(); });
}

// Meant to run once, since columns and rows are appended to what is there. The register table must
// keep the rows of a block together: a group starts wherever the block differs from the row
// before.
void RegListEditor::BuildParamTree() {
    m_paramTree->AppendColumn(wxS("Параметр"), wxCOL_WIDTH_AUTOSIZE, wxALIGN_LEFT, wxCOL_RESIZABLE);
    m_paramTree->AppendColumn(wxS("№ рег."), m_paramTree->WidthFor(wxS("###########")),
                              wxALIGN_LEFT, wxCOL_RESIZABLE);
    const wxTreeListItem root = m_paramTree->GetRootItem();
    wxTreeListItem group, first;
    // Starting at 0 means that the first row used needs another block number, or it would have no
    // group to hang under. Row 0 of the table is skipped.
    int block = 0;
    const auto& rows = RegisterTable::m_regRows;
    for (size_t i = 1; i < rows.size(); ++i) {
        const RegisterInfo& r = rows[i];
        if (r.block != block) {
            block = r.block;
            group = m_paramTree->AppendItem(
                root, RegisterTable::ShownText(RegisterTable::m_groupNames[block]));
            // A group carries its first register and its size, a single row its register and 1, so
            // OnAddParams treats both alike. The tree takes ownership of the data objects.
            m_paramTree->SetItemData(group,
                                     new RegTreeData(RegisterTable::GetBlockStart(r.reg),
                                                     int(RegisterTable::m_groupSizes[block])));
            m_paramTree->SetItemText(group, 1, wxString());
            if (!first.IsOk()) first = group;
        }
        const wxTreeListItem item =
            m_paramTree->AppendItem(group, RegisterTable::ShownText(r.desc));
        m_paramTree->SetItemText(item, 1, wxString::Format("%d", r.reg));
        m_paramTree->SetItemData(item, new RegTreeData(r.reg, 1));
    }
    if (m_traits.selectFirstGroup && first.IsOk()) m_paramTree->Select(first);
    // The names column takes what the number column leaves, so that the tree never grows wider
    // than its window when a group of long names opens and "№ рег." stays in view.
    auto fit = [this] {
        const int numbers = m_paramTree->GetColumnWidth(1);
        // GetMetric can return -1 when the system has no such value, hence the floor of 0. With a
        // client width of 400, numbers of 90 and a bar of 17, the names get 293.
        const int bar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_paramTree));
        const int names = m_paramTree->GetClientSize().x - numbers - bar;
        if (names > 0 && m_paramTree->GetColumnWidth(0) != names)
            m_paramTree->SetColumnWidth(0, names);
    };
    m_paramTree->Bind(wxEVT_SIZE, [fit](wxSizeEvent& e) {
        // Skip lets the control handle the same event itself.
        e.Skip();
        fit();
    });
    m_paramTree->Bind(wxEVT_TREELIST_ITEM_EXPANDED, [fit](wxTreeListEvent& e) {
        e.Skip();
        fit();
    });
    fit();
}

// Rebuilds the list from the profile, not from m_entries, which is read anew. Edits must therefore
// go through WriteRegList first or they are lost. The control is hidden while it fills, so that it
// does not repaint for each row.
void RegListEditor::ShowRegList() {
    m_regList->Hide();
    m_regList->ClearAll();
    const int w = m_host->GetClientSize().GetWidth();
    // The two columns share the host's width, 1 to 14: at 600 pixels they get 40 and 560.
    m_regList->InsertColumn(0, wxS("№"), wxLIST_FORMAT_LEFT, w / 15);
    m_regList->InsertColumn(1, wxS("Описание параметра"), wxLIST_FORMAT_LEFT, w * 14 / 15);
    m_entries = ReadRegList(m_profile->logs[m_logIndex], m_traits.capacity);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const long row = m_regList->InsertItem(long(i), wxString::Format("%zu", i));
        m_regList->SetItem(row, 1, RegisterTable::GetRegisterLabel(m_entries[i].reg));
        // Entries that ReadRegList marks as not fitting are greyed but stay in the list.
        if (!m_entries[i].fits) m_regList->SetItemTextColour(row, wxColour(192, 192, 192));
        // ClearAll dropped the selection, so it is set again from m_curRow.
        if (int(i) == m_curRow)
            m_regList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    m_regList->Show();
    // m_curRow may lie past the end when another log or profile has a shorter list.
    if (m_curRow >= 0 && m_curRow < m_regList->GetItemCount()) m_regList->EnsureVisible(m_curRow);
}

// The leading :: calls the free function; without it the name would find this method.
void RegListEditor::WriteRegList() {
    ::WriteRegList(m_entries, &m_profile->logs[m_logIndex], m_traits.capacity);
}

// Gives 0 when nothing is selected, so the move and remove buttons then work on the first row. An
// empty list gives 0 as well.
int RegListEditor::SelectedRow() const {
    const long s = m_regList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return s < 0 ? 0 : int(s);
}

void RegListEditor::OnAddParams() {
    const wxTreeListItem item = m_paramTree->GetSelection();
    if (!item.IsOk()) return;  // nothing chosen: nothing to add
    const auto* data = dynamic_cast<RegTreeData*>(m_paramTree->GetItemData(item));
    if (!data) return;
    const std::vector<RegListEntry> add = ExpandRegisters(data->m_reg, data->m_count);
    // AppendFitting adds what fits before the user is asked, so the old length is kept for undoing
    // it. With 10 entries, 8 requested and 5 that fit, the list grows to 15; a "no" cuts it back
    // to 10, a "yes" keeps the five.
    const size_t before = m_entries.size();
    const size_t appended = AppendFitting(&m_entries, add, m_traits.capacity);
    if (appended < add.size()) {
        const wxString text = wxS("Запрошено добавление ") + wxString::Format("%zu", add.size()) +
                              wxS(" параметров(-а) \n") + wxS("Возможно добавление ") +
                              wxString::Format("%zu", appended) + wxS(". \n Добавить?");
        if (!AskYesNo(text, wxS("Мало места в таблице журнала"), m_host)) m_entries.resize(before);
    }
    WriteRegList();
    ShowRegList();
}

void RegListEditor::OnMoveUp() {
    bool changed = false;
    // m_curRow takes the entry's new row before ShowRegList runs, so the selection follows the
    // moved entry. Without a change neither the profile nor the list is touched.
    m_curRow = MoveEntryUp(&m_entries, SelectedRow(), &changed);
    if (!changed) return;
    WriteRegList();
    ShowRegList();
}

void RegListEditor::OnMoveDown() {
    bool changed = false;
    m_curRow = MoveEntryDown(&m_entries, SelectedRow(), &changed);
    if (!changed) return;
    WriteRegList();
    ShowRegList();
}

void RegListEditor::OnRemoveParam() {
    bool changed = false;
    // The row returned here is the one ShowRegList selects after the removal.
    m_curRow = RemoveEntry(&m_entries, SelectedRow(), &changed);
    WriteRegList();
    ShowRegList();
}

// The write must come before the index changes, or the entries of the old log would be stored in
// the new one.
void RegListEditor::OnLogChoice(int logIndex) {
    WriteRegList();
    m_logIndex = logIndex;
    ShowRegList();
}

// The reset and the redraw are the host's work, and each hook may be empty.
void RegListEditor::OnClear() {
    if (!AskYesNo(wxS("Очистить?"), wxS("Подтверждение"), m_host)) return;
    if (m_traits.resetProfile) m_traits.resetProfile();
    if (m_traits.transferToWindow) m_traits.transferToWindow();
}

void RegListEditor::OnSaveProfile() {
    const wxString path =
        ChooseFile(m_host, wxS("Выберите файл"), wxStandardPaths::Get().GetDocumentsDir(),
                   ProposedProfileName(*m_profile), kWildcard, wxFD_SAVE, wxS("filedlg"));
    if (path.empty()) return;
    wxXmlDocument doc;
    // The file is written only if the XML could be built; a failure of either step gives the same
    // message.
    if (m_device->WriteDeviceProfileXml(doc, *m_profile) != 0 || !SaveXmlDocument(doc, path))
        ShowMessage(wxS("Ошибка сохранения профиля!"), wxS("Ошибка сохранения профиля!"),
                    wxOK | wxICON_ERROR, m_host);
}

void RegListEditor::OnLoadProfile() {
    const wxString path =
        ChooseFile(m_host, wxS("Выберите файл"), wxStandardPaths::Get().GetDocumentsDir(),
                   wxString(), kWildcard, wxFD_OPEN, wxS("filedlg"));
    if (path.empty()) return;
    auto loadFailed = [this] {
        ShowMessage(wxS("Ошибка загрузки профиля!"), wxS("Ошибка загрузки профиля!"),
                    wxOK | wxICON_ERROR, m_host);
    };
    wxXmlDocument doc;
    bool read;
    {
        wxLogNull quiet;  // the toolkit's own parse messages: the box below says it once
        read = LoadXmlDocument(doc, path);
    }
    // A file refused before parsing (too large, too deep, UTF-16) or no XML at all: the user
    // picked it, so say so; the profile and the list stay as they were.
    if (!read) {
        loadFailed();
        return;
    }
    // The file is read into a separate profile, so one that fails to read or does not suit the
    // host leaves *m_profile as it was.
    DeviceProfile loaded;
    if (m_device->ReadDeviceProfileXml(doc, &loaded) != 0) {
        loadFailed();
    } else if (m_traits.suits && !m_traits.suits(loaded)) {
        ShowMessage(m_traits.refusal, wxS("Информация"), wxOK | wxCENTRE, m_host);
    } else {
        *m_profile = loaded;
    }
    // Runs after a failed read or a refusal too, and then shows the unchanged profile again.
    if (m_traits.transferToWindow) m_traits.transferToWindow();
}
