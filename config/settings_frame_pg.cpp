// The settings editor dialog: layout, transfers between record and grid, settings files and the
// device image buttons over the image job of the core.
#include "config/settings_frame_pg.h"

#include <algorithm>

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/xml/xml.h>

#include "app/main_frame.h"
#include "app/prompt.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/ui/prompt_property_grid.h"
#include "device/ui/work_area.h"
#include "device/xml_file.h"

namespace {

const wxString kDefMenuName = wxS("Меню прибора по умолчанию");
const wxString kDefMenuItemRow = wxS("Остальное.Пункт меню прибора по умолчанию");
constexpr int kValueMargin = 16;  // a value's text margins in the grid, both sides
// detail: what the file steps said, on the lines below.
void SaveFailed(const wxString& detail = wxString()) {
    ShowMessage(wxS("Ошибка сохранения настроек!") + (detail.empty() ? wxString() : "\n" + detail),
                wxS("Сообщение"), wxOK | wxICON_ERROR);
}

void WriteFailed() {
    ShowMessage(wxS("Ошибка записи настроек!"), wxS("Информация"), wxOK | wxICON_ERROR);
}

void LoadFailed() {
    ShowMessage(wxS("Ошибка загрузки настроек!"), wxS("Сообщение"), wxOK | wxICON_ERROR);
}

}  // namespace

wxBEGIN_EVENT_TABLE(SettingsFramePg, wxDialog)
    EVT_ERASE_BACKGROUND(SettingsFramePg::OnEraseBackground)
        EVT_PG_CHANGED(wxID_ANY, SettingsFramePg::OnPropertyChanged) wxEND_EVENT_TABLE()

            SettingsFramePg::SettingsFramePg(wxWindow* parent, wxWindowID id,
                                             SettingsBlock* settings, const wxString& title,
                                             const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")) {
    if (auto* frame = dynamic_cast<MyFrame*>(parent)) m_device = frame->m_device;
    const int H = GetClientSize().GetHeight();

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Created in tab order; the row shows the save button first.
    auto* load = new wxButton(this, wxID_ANY, wxS("Загрузить из файла"), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
    auto* save = new wxButton(this, wxID_ANY, wxS("Сохранить в файл"), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
    auto* ok = new wxButton(this, wxID_OK, wxS("Применить"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, wxS("button"));
    auto* cancel = new wxButton(this, wxID_CANCEL, wxS("Отмена"), wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, wxS("button"));
    ok->SetDefault();
    row->Add(save, 0, 0, 0);
    row->Add(load, 0, 0, 0);
    row->Add(ok, 0, 0, 0);
    row->Add(cancel, 0, 0, 0);
    save->Bind(wxEVT_BUTTON, &SettingsFramePg::OnSaveSettings, this);
    load->Bind(wxEVT_BUTTON, &SettingsFramePg::OnLoadSettings, this);
    top->Add(row, 0, wxALIGN_CENTER | wxALL, 0);
    SetSizerAndFit(top);
    const int W = row->GetSize().GetWidth();
    const int h = row->GetSize().GetHeight();

    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxSize(W, H - h),
                                wxNB_BOTTOM | wxBORDER_NONE, wxS("notebook"));
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE, wxS("panel"));
    m_notebook->AddPage(page, wxS("Настройки"), false);
    // The grid's own refusals reach the user through the prompt; a text that the address
    // validator refused was already explained by that validator.
    m_grid = new PromptPropertyGrid(
        page, wxSize(W - 10, H - 2 * h - 10), wxPG_BOLD_MODIFIED | wxPG_TOOLTIPS,
        wxPG_VFB_STAY_IN_PROPERTY | wxPG_VFB_BEEP | wxPG_VFB_MARK_CELL | wxPG_VFB_SHOW_MESSAGE);
    // A row's help (why a row takes no text) shows as its tooltip.
    m_grid->SetExtraStyle(m_grid->GetExtraStyle() | wxPG_EX_HELP_AS_TOOLTIPS);
    // The grid fills its page, whatever the page's size.
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    pageSizer->Add(m_grid, 1, wxEXPAND, 0);
    page->SetSizer(pageSizer);

    auto* clone = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxBORDER_NONE, wxS("panel"));
    m_notebook->AddPage(clone, wxS("Клонирование"), false);
    auto* cloneSizer = new wxBoxSizer(wxVERTICAL);
    auto* readImage = new wxButton(clone, wxID_ANY, wxS("Считать образ прибора"));
    auto* writeImage = new wxButton(clone, wxID_ANY, wxS("Записать образ прибора"));
    cloneSizer->Add(readImage, 0, wxALL | wxEXPAND, 5);
    cloneSizer->Add(writeImage, 0, wxALL | wxEXPAND, 5);
    clone->SetSizerAndFit(cloneSizer);
    readImage->Bind(wxEVT_BUTTON, &SettingsFramePg::OnReadImage, this);
    writeImage->Bind(wxEVT_BUTTON, &SettingsFramePg::OnWriteImage, this);

    auto* book = new wxBoxSizer(wxVERTICAL);
    book->Add(m_notebook, 0, wxALL | wxEXPAND, 0);
    top->Add(book, 0, wxALL | wxEXPAND, 0);
    SetSizerAndFit(top);

    FillSettingsChoices();
    m_settings = settings;
    BuildPropertyGrid();
    FitGridToTexts();
}

// The grid is at least as wide as its texts need, not only as its button row: the notebook
// grows until the widest label and the widest entry of any list show in full.
void SettingsFramePg::FitGridToTexts() {
    m_grid->SetSplitterLeft(true);
    wxClientDC dc(m_grid);
    // A changed row shows its label bold: the label column is made as much wider as the widest
    // bold label needs more than its plain form.
    wxFont bold = m_grid->GetFont();
    bold.MakeBold();
    int boldMore = 0;
    for (wxPropertyGridIterator it = m_grid->GetIterator(wxPG_ITERATE_PROPERTIES); !it.AtEnd();
         ++it) {
        const wxString label = (*it)->GetLabel();
        dc.SetFont(bold);
        const int wide = dc.GetTextExtent(label).GetWidth();
        dc.SetFont(m_grid->GetFont());
        boldMore = std::max(boldMore, wide - dc.GetTextExtent(label).GetWidth());
    }
    if (boldMore > 0) m_grid->SetSplitterPosition(m_grid->GetSplitterPosition() + boldMore + 2);
    dc.SetFont(m_grid->GetFont());
    int widest = dc.GetTextExtent(wxS("255.255.255.255")).GetWidth();
    auto widen = [&](const wxPGChoices& list) {
        if (!list.IsOk()) return;
        for (unsigned i = 0; i < list.GetCount(); ++i)
            widest = std::max(widest, dc.GetTextExtent(list.GetLabel(i)).GetWidth());
    };
    for (wxPropertyGridIterator it = m_grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
        widen((*it)->GetChoices());
    for (const wxPGChoices& list : m_menuItemChoices) widen(list);
    // Room for the text's margins, the drop-down button of an open row and a scroll bar.
    const int scrollBar = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_grid));
    const int need =
        m_grid->GetSplitterPosition() + widest + m_grid->GetRowHeight() + kValueMargin + scrollBar;
    // Never wider than the screen; a value cut off then still shows whole as a tool tip.
    const int grow = std::min(need - m_grid->GetSize().GetWidth(),
                              WorkArea(this).GetWidth() - GetSize().GetWidth());
    if (grow <= 0) return;
    wxSize book = m_notebook->GetSize();
    book.IncBy(grow, 0);
    m_notebook->SetMinSize(book);
    m_notebook->SetSize(book);
    GetSizer()->SetSizeHints(this);
    Layout();
}

SettingsFramePg::~SettingsFramePg() {
    for (auto*& list : m_menuItemLists) {
        delete list;
        list = nullptr;
    }
}

void SettingsFramePg::OnPropertyChanged(wxPropertyGridEvent& event) {
    wxPGProperty* menu = event.GetProperty();
    if (!menu || menu->GetName() != kDefMenuName) return;
    const int k = menu->GetChoiceSelection();
    wxPGProperty* item = m_grid->GetPropertyByName(kDefMenuItemRow);
    if (!item || k < 0 || k > 9) return;
    item->SetChoices(m_menuItemChoices[k]);
    item->SetChoiceSelection(0);
    // The item changed with the menu, so it is written back with it.
    item->SetModifiedStatus(true);
    m_grid->RefreshProperty(item);
}

void SettingsFramePg::SettingsToGrid() {
    if (!m_settings || !m_settings->valid) return;
    size_t n = 0;
    const SettingsRowConv* rows = SettingsRows(&n);
    for (size_t i = 0; i < n; ++i) {
        wxPGProperty* p = m_grid->GetPropertyByName(rows[i].name);
        if (!p) continue;
        if (p->GetName() == wxS("Пункт меню прибора по умолчанию")) {
            // Menus above 9 have no list of their own: menu 0's is offered.
            const unsigned menu = m_settings->defmenu;
            p->SetChoices(m_menuItemChoices[menu <= 9 ? menu : 0]);
        }
        wxVariant v;
        if (!rows[i].toGrid(*m_settings, &v)) continue;
        if (p->GetChoices().IsOk() && p->GetChoices().GetCount() > 0) {
            const long sel = v.GetLong();
            if (sel >= 0 && sel < long(p->GetChoices().GetCount())) p->SetChoiceSelection(int(sel));
        } else {
            p->SetValue(v);
        }
    }
    // Rows left alone write back their own words, whatever they could show.
    m_grid->ClearModifiedStatus();
    m_grid->Refresh();
}

void SettingsFramePg::GridToSettings() {
    if (!m_settings || !m_settings->valid) return;
    if (m_grid->IsEditorFocused()) m_grid->CommitChangesFromEditor();
    size_t n = 0;
    const SettingsRowConv* rows = SettingsRows(&n);
    for (size_t i = 0; i < n; ++i) {
        wxPGProperty* p = m_grid->GetPropertyByName(rows[i].name);
        if (!p || !p->HasFlag(wxPG_PROP_MODIFIED)) continue;
        wxVariant v;
        if (p->GetChoices().IsOk() && p->GetChoices().GetCount() > 0)
            v = long(p->GetChoiceSelection());
        else
            v = p->GetValue();
        if (v.IsNull() || p->GetChoiceSelection() < -1) continue;
        rows[i].fromGrid(v, m_settings);
    }
}

bool SettingsFramePg::TransferDataToWindow() {
    const bool ok = wxDialog::TransferDataToWindow();
    if (ok) SettingsToGrid();
    return ok;
}

bool SettingsFramePg::TransferDataFromWindow() {
    // An entry still open in the grid is taken first, Enter pressed or not. When the grid
    // refuses it, the dialog stays open: the other rows are not sent without it.
    if (!m_grid->CommitOpenEntry()) return false;
    const bool ok = wxDialog::TransferDataFromWindow();
    if (ok) GridToSettings();
    return ok;
}

bool SettingsFramePg::Connected() {
    if (!m_device) return false;
    wxCriticalSectionLocker io(m_device->m_ioLock);
    return m_device->m_connected;
}

void SettingsFramePg::OnSaveSettings(wxCommandEvent&) {
    // A row still open is taken first, Enter pressed or not; a refused one stops the button.
    if (!m_grid->CommitOpenEntry()) return;
    const wxString path =
        ChooseFile(this, wxS("Выберите файл"), wxStandardPaths::Get().GetDocumentsDir(),
                   wxS("qel_500"), wxS("Файлы настроек (*.xml)|*.xml"), wxFD_SAVE, wxS("filedlg"));
    if (path.empty()) return;
    GridToSettings();
    wxXmlDocument doc;
    // An invalid record leaves the chosen file untouched.
    if (m_device->WriteDeviceSettingsXml(doc, *m_settings) != 0 || !SaveXmlDocument(doc, path))
        SaveFailed();
}

void SettingsFramePg::OnLoadSettings(wxCommandEvent&) {
    if (!m_grid->CommitOpenEntry()) return;
    const wxString path =
        ChooseFile(this, wxS("Выберите файл"), wxStandardPaths::Get().GetDocumentsDir(), wxString(),
                   wxS("Файлы настроек (*.xml)|*.xml"), wxFD_OPEN, wxS("filedlg"));
    if (path.empty()) return;
    wxXmlDocument doc;
    bool read;
    {
        wxLogNull quiet;
        read = LoadXmlDocument(doc, path);
    }
    // A file refused before parsing (too large, too deep, UTF-16) or no XML at all: the user
    // picked it, so say so; the record and the grid stay as they were.
    if (!read) {
        LoadFailed();
        return;
    }
    SettingsBlock loaded{};
    if (m_device->ReadDeviceSettingsXml(doc, &loaded) == 0)
        *m_settings = loaded;
    else
        LoadFailed();
    SettingsToGrid();
}

void SettingsFramePg::OnReadImage(wxCommandEvent&) {
    if (!m_grid->CommitOpenEntry()) return;
    if (!Connected()) {
        ShowMessage(wxS("Не выбран прибор!"), wxS("Информация"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    const wxString folder =
        ChooseFolder(this, wxS("Выбор папки для сохранения полных настроек прибора"), wxString(),
                     wxDD_DEFAULT_STYLE);
    if (folder.empty()) return;

    // The profile is read before anything is written, so a failed read leaves an earlier
    // image in that folder whole.
    DeviceProfile profile{};
    int r;
    {
        wxProgressDialog progress(
            wxS("Прогресс..."), wxS("Идет чтение настроек из прибора"), 2, this,
            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
        wxBusyCursor busy;
        r = ReadImageProfile(*m_device, &profile, [&progress](int step) { progress.Update(step); });
    }
    if (r != 0) {
        ShowMessage(wxS("Ошибка чтения настроек!"), wxS("Message"),
                    wxOK | wxICON_INFORMATION | wxCENTRE);
        return;
    }
    wxString error;
    if (!SaveDeviceImage(*m_device, folder, *m_settings, profile, &error)) SaveFailed(error);
}

void SettingsFramePg::OnWriteImage(wxCommandEvent&) {
    if (!m_grid->CommitOpenEntry()) return;
    if (!Connected()) {
        ShowMessage(wxS("Не выбран прибор!"), wxS("Информация"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    const wxString index = ChooseFile(this, wxS("Выберите имя файла с образом прибора"), wxString(),
                                      wxString(), wxS("Файлы образа (*.img)|*.img"),
                                      wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxS("filedlg"));
    if (index.empty()) {
        ShowMessage(wxS("Файл образа не выбран!"), wxS("Информация"), wxOK | wxICON_INFORMATION,
                    this);
        return;
    }
    wxLogNull quiet;
    DeviceImage image;
    switch (LoadDeviceImage(*m_device, index, &image)) {
        case ImageLoad::kLoaded:
            break;
        case ImageLoad::kSettingsUnreadable:
            ShowMessage(wxS("Ошибка открытия файла настроек!"), wxS("Информация"),
                        wxOK | wxICON_INFORMATION, this);
            return;
        case ImageLoad::kSettingsInvalid:
            LoadFailed();
            return;
        case ImageLoad::kProfileUnreadable:
            ShowMessage(wxS("Ошибка открытия файла профиля!"), wxS("Информация"),
                        wxOK | wxICON_INFORMATION, this);
            return;
        case ImageLoad::kProfileInvalid:
            ShowMessage(wxS("Ошибка загрузки профиля!"), wxS("Информация"), wxOK | wxICON_ERROR);
            return;
    }
    const long password = AskPassword(wxString(), wxS("Запись образа в прибор"), this);
    if (password < 0) return;
    auto* frame = dynamic_cast<MyFrame*>(GetParent());
    const auto writeProfile = [frame](const DeviceProfile& profile, uint16_t pass) {
        if (frame) frame->WriteProfileToDevice(&profile, pass);  // tells its own outcome
    };
    if (!SendDeviceImage(*m_device, image, uint16_t(password), writeProfile, m_settings)) {
        WriteFailed();
        return;
    }
    SettingsToGrid();
}
