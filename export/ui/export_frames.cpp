// The export settings dialogs: layout, database reading through the headless functions,
// transfers, and the row buttons that open the choice dialogs on a copy-protected record.
#include "export/ui/export_frames.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/datetime.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "device/ui/font_scale.h"
#include "device/ui/number_entry.h"
#include "device/ui/palette.h"
#include "device/ui/prompt.h"
#include "export/export_db_info.h"
#include "export/ui/export_choice_dlgs.h"

namespace {

// Builds two modal dialogs that fill export records owned by the caller: an array of kExportLogs
// records in one, a single record in the other. Each constructor stores the database path and lays
// out the controls with placeholders; the database is read when TransferDataToWindow runs on
// showing, and the labels are then set from the records. A failed read shows an error box and
// queues a cancel, so ShowModal does not return wxID_OK. The "..." and tags buttons edit a record
// through a choice dialog and put back a saved copy unless it was confirmed.
// TransferDataFromWindow stores the remaining inputs on confirm.
const wxChar* const kDbErrorCaption = wxS("Ошибка работы с БД в выбранном файле");

wxString Placeholder() {
    return wxString(wxS(" с ")) + wxS("##-##-## ##:##:##") + wxS("\n    по ") +
           wxS("##-##-## ##:##:##");
}

// The default style keeps the control's size when its label changes, so a later SetLabel does not
// resize the cell; the headers pass 0, as their texts stay fixed. A null font leaves the control
// its own.
wxStaticText* Cell(wxWindow* parent, const wxString& text, const wxColour& colour,
                   const wxFont* font, long style = wxST_NO_AUTORESIZE) {
    wxStaticText* t =
        new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style);
    t->SetBackgroundColour(colour);
    if (font) t->SetFont(*font);
    return t;
}

// A period text is sized for its placeholder, whose '#' runs narrower than digits and whose
// year has two places, not four: the grid's equal cells would clip a real date. Its minimum
// size holds a real period text too, measured line by line in the text's own font.
void HoldPeriodText(wxStaticText* t) {
    // Each field takes its full two or four digits, and both ends of the period use this date, so
    // both lines are measured at full length.
    const wxDateTime sample(28, wxDateTime::Dec, 2088, 20, 48, 58);
    auto extent = [t](const wxString& text) {
        wxSize all(0, 0);
        // The '\0' argument turns off wxSplit's escape character. An empty line is measured as a
        // space so that it still adds its height.
        for (const wxString& line : wxSplit(text, '\n', '\0')) {
            const wxSize e = t->GetTextExtent(line.empty() ? wxString(wxS(" ")) : line);
            // The widest line sets the width and the heights add up: lines of 90 x 15 and 110 x 15
            // give 110 x 30.
            all.x = std::max(all.x, e.x);
            all.y += e.y;
        }
        return all;
    };
    // The best size keeps the toolkit's own margins around the placeholder; they stay.
    const wxSize best = t->GetBestSize();
    // With a best size of 150 x 34 and a placeholder of 140 x 30 the margin is 10 x 4; a real text
    // of 165 x 30 then needs 175 x 34.
    const wxSize margin = best - extent(t->GetLabel());
    const wxSize need = extent(ExportPeriodText(sample, sample)) + margin;
    t->SetMinSize(wxSize(std::max(best.x, need.x), std::max(best.y, need.y)));
}

// Until a dialog is first drawn the toolkit measures its controls in the theme's font: a spin
// control in a larger font would be laid out too narrow for its digits at first. Its minimum
// width is the one the toolkit measures once drawn: the theme's digits traded for its own.
void HoldSpinDigits(wxSpinCtrl* spin) {
    // The range starts at 1, so its maximum has the most digits; ExportBox sets 3000000, which
    // reserves seven.
    const wxString digits = wxString::Format("%d", spin->GetMax());
    const wxFont theme = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    int themeWidth = 0, ownWidth = 0;
    spin->GetTextExtent(digits, &themeWidth, nullptr, nullptr, nullptr, &theme);
    spin->GetTextExtent(digits, &ownWidth, nullptr);
    // A best width of 120, with digits 56 wide in the theme's font and 70 in the control's own,
    // gives 134. The height is left to the toolkit.
    spin->SetMinSize(wxSize(spin->GetBestSize().x - themeWidth + ownWidth, wxDefaultCoord));
}

void DbErrorBox(const wxString& text) {
    ShowMessage(text, kDbErrorCaption, wxOK | wxCENTRE, nullptr);
}

// The " Экспорт " box of both dialogs: the record limit (limitValue at first), the
// post-processing check when postProcess is given, and the start and cancel buttons.
wxStaticBoxSizer* ExportBox(wxWindow* parent, const wxFont& large, int limitValue,
                            wxSpinCtrl** limitSpin, wxCheckBox** postProcess) {
    // The controls are created as children of the static box, not of `parent`. The caller must add
    // the returned sizer to its own, which then owns it.
    wxStaticBoxSizer* exportBox = new wxStaticBoxSizer(wxHORIZONTAL, parent, wxS(" Экспорт "));
    wxStaticBox* eb = exportBox->GetStaticBox();
    eb->SetFont(large);
    wxStaticText* limitLabel =
        new wxStaticText(eb, wxID_ANY, wxS("Ограничить количество записей при экспорте: "));
    limitLabel->SetFont(large);
    *limitSpin = new wxSpinCtrl(eb, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS | wxALIGN_RIGHT, 1, 3000000, limitValue);
    (*limitSpin)->SetFont(large);
    // Must follow SetFont: the width is measured in the font the control has at this moment.
    HoldSpinDigits(*limitSpin);
    CheckNumberEntry(*limitSpin);
    if (postProcess) {
        *postProcess = new wxCheckBox(eb, wxID_ANY, wxS("Постобработка"), wxDefaultPosition,
                                      wxDefaultSize, wxCHK_2STATE | wxALIGN_RIGHT);
        (*postProcess)->SetFont(large);
    }
    // The standard ids need no handlers here: wxDialog calls TransferDataFromWindow and ends with
    // wxID_OK for this button, and ends with wxID_CANCEL for the other without transferring the
    // inputs.
    wxButton* ok = new wxButton(eb, wxID_OK, wxS(" Начать экспорт"));
    ok->SetFont(large);
    ok->SetToolTip(wxS("Нажмите чтобы начать экспорт"));
    wxButton* cancel = new wxButton(eb, wxID_CANCEL, wxS(" Отмена"));
    cancel->SetFont(large);
    exportBox->Add(limitLabel);
    exportBox->Add(*limitSpin);
    if (postProcess) exportBox->Add(*postProcess, 0, wxLEFT, 20);
    exportBox->AddStretchSpacer(1);
    exportBox->Add(ok);
    exportBox->Add(cancel);
    return exportBox;
}

// Closes a dialog as cancelled once its modal loop runs.
void QueueCancel(wxDialog* dlg) {
    // TransferDataToWindow runs while ShowModal is still bringing the dialog up, too early to end
    // a loop that has not started. The pending event is handled later like a press of the cancel
    // button.
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(dlg);
    dlg->GetEventHandler()->AddPendingEvent(cancel);
}

}  // namespace

// `settings` must point to kExportLogs records that outlive the dialog, which edits them in place.
// ReadLogDbInfo is given just the records and an error text, so the path has to be in them before
// the dialog is shown.
ExportFrame::ExportFrame(wxWindow* parent, wxWindowID id, wxString dbPath, ExportSettings* settings,
                         const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")),
      m_settings(settings) {
    for (int i = 0; i < kExportLogs; ++i) m_settings[i].dbPath = dbPath;
    CreateControls();
}

ExportFrame::~ExportFrame() {}

// Stacks the prefix box, the log grid, a stretch and the export box. The control members are
// filled here and in AddLogRow, so this must run before either transfer method.
void ExportFrame::CreateControls() {
    wxBoxSizer* main = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* prefixBox =
        new wxStaticBoxSizer(wxHORIZONTAL, this, wxS(" Префикс для имени XLSX файлов"));
    wxStaticBox* pb = prefixBox->GetStaticBox();
    const wxFont large = qel::LargerFont(pb->GetFont());
    pb->SetFont(large);
    wxStaticText* prefixLabel = new wxStaticText(pb, wxID_ANY, wxS(" Префикс : "));
    prefixLabel->SetFont(large);
    m_prefixText = new wxTextCtrl(pb, wxID_ANY, wxEmptyString);
    m_prefixText->SetFont(large);
    // Room for a serial number and its "_", wider than the field's default width.
    m_prefixText->SetMinSize(wxSize(
        m_prefixText->GetSizeFromTextSize(m_prefixText->GetTextExtent(wxString('0', 16)).x).x, -1));
    prefixBox->Add(prefixLabel, 0, wxEXPAND | wxALL, 5);
    prefixBox->Add(m_prefixText, 0, wxEXPAND | wxALL, 5);
    main->Add(prefixBox, 0, wxEXPAND | wxALL, 3);

    wxStaticBoxSizer* gridBox = new wxStaticBoxSizer(wxVERTICAL, this, wxS(" Настройки экспорта "));
    wxStaticBox* gb = gridBox->GetStaticBox();
    gb->SetFont(large);
    // Equal cells cannot hold two real dates and a button in a dialog the size of the main
    // window's notebook: the columns grow alike from their own minimum instead, so the period
    // columns keep the width their dates need.
    wxFlexGridSizer* grid = new wxFlexGridSizer(5, 1, 1);
    // Equal proportions share spare width evenly: 50 extra pixels widen each of the five columns
    // by 10.
    for (int c = 0; c < 5; ++c) grid->AddGrowableCol(c, 1);
    // These headers fill the first grid row. AddLogRow must add exactly five items per log in the
    // same order, or the cells slide into the wrong columns.
    for (const wxChar* h : {wxS(" № журнала "), wxS(" Размер "), wxS(" Данные за период "),
                            wxS(" Период для экспорта "), wxS(" Включить ")})
        grid->Add(Cell(gb, h, qel::kHeaderColour, &large, 0), 0, wxEXPAND);
    for (int i = 0; i < kExportLogs; ++i) AddLogRow(gb, grid, i, large);
    gridBox->Add(grid, 0, wxEXPAND | wxALL, 3);
    main->Add(gridBox, 0, wxEXPAND | wxALL, 3);
    main->AddStretchSpacer(1);

    // The limit starts at 100000 and is not loaded from the records later; TransferDataToWindow
    // sets only the post-processing check of this box.
    wxStaticBoxSizer* exportBox = ExportBox(this, large, 100000, &m_limitSpin, &m_postProcessCheck);
    main->Add(exportBox, 0, wxEXPAND | wxALL, 3);
    // Not fitted: the caller's size stays.
    SetSizer(main);
}

// Row i of the log grid: name and tags button, record count, data period, export period and
// range button, the include check.
void ExportFrame::AddLogRow(wxWindow* gb, wxSizer* grid, int i, const wxFont& large) {
    wxBoxSizer* name = new wxBoxSizer(wxHORIZONTAL);
    // Records count from 0 and names from 1, so record 0 appears as " Журнал 1". Proportion 1
    // gives the text the spare width beside the button.
    name->Add(Cell(gb, wxString::Format(wxS(" Журнал %d"), i + 1), qel::kHeaderColour, &large), 1,
              wxEXPAND);
    wxButton* tags =
        new wxButton(gb, wxID_ANY, wxS("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    tags->SetToolTip(wxS("Выбор параметров для экспорта из журнала"));
    name->Add(tags);
    grid->Add(name, 0, wxEXPAND);

    m_countText[i] = Cell(gb, wxS(" 0 "), qel::kValueColour, &large);
    grid->Add(m_countText[i], 0, wxEXPAND);
    // With no font passed the text keeps its own, and HoldPeriodText measures in that one.
    m_dataPeriodText[i] = Cell(gb, Placeholder(), qel::kValueColour, nullptr);
    HoldPeriodText(m_dataPeriodText[i]);
    grid->Add(m_dataPeriodText[i], 0, wxEXPAND);

    wxBoxSizer* window = new wxBoxSizer(wxHORIZONTAL);
    m_exportPeriodText[i] = Cell(gb, Placeholder(), qel::kValueColour, nullptr);
    HoldPeriodText(m_exportPeriodText[i]);
    window->Add(m_exportPeriodText[i], 1, wxEXPAND);
    wxButton* range =
        new wxButton(gb, wxID_ANY, wxS("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    range->SetToolTip(wxS("Выбор интервала экспорта для журнала"));
    window->Add(range);
    grid->Add(window, 0, wxEXPAND);

    wxBoxSizer* include = new wxBoxSizer(wxHORIZONTAL);
    m_includeCheck[i] = new wxCheckBox(gb, wxID_ANY, wxS("      "), wxDefaultPosition,
                                       wxDefaultSize, wxCHK_2STATE | wxALIGN_RIGHT);
    m_includeCheck[i]->SetBackgroundColour(qel::kValueColour);
    m_includeCheck[i]->SetToolTip(wxS("Включить журнал в список экспорта"));
    include->Add(m_includeCheck[i]);
    // An empty cell in the value colour fills the column beside the check, so the row's background
    // has no gap.
    include->Add(Cell(gb, wxS(" "), qel::kValueColour, nullptr), 1, wxEXPAND);
    grid->Add(include, 0, wxEXPAND);

    // wxID_ANY gave each button its own id; keeping it by row lets one handler find the record a
    // press belongs to.
    m_tagsButtonId[i] = tags->GetId();
    m_rangeButtonId[i] = range->GetId();
    // Button events propagate from the static box up to the dialog, so binding on the dialog with
    // the button's id is enough.
    Bind(wxEVT_BUTTON, &ExportFrame::OnSelectTags, this, tags->GetId());
    Bind(wxEVT_BUTTON, &ExportFrame::OnSelectRange, this, range->GetId());
}

int ExportFrame::ReadDbInfo() {
    wxString error;
    if (ReadLogDbInfo(m_settings, &error) == 0) return 0;
    DbErrorBox(error);
    return 1;
}

// The read must come before the labels, which show what it left in the records. When it fails, the
// controls stay as built and the queued cancel closes the dialog.
bool ExportFrame::TransferDataToWindow() {
    if (!wxDialog::TransferDataToWindow() || ReadDbInfo() != 0) {
        QueueCancel(this);
        return false;
    }
    m_postProcessCheck->SetValue(m_settings[0].postProcess);
    // A record name of 12345 is offered as 12345_. ChangeValue, unlike SetValue, sends no text
    // event.
    m_prefixText->ChangeValue(m_settings[0].xlsxName + wxS("_"));
    for (int i = 0; i < kExportLogs; ++i) {
        const ExportSettings& s = m_settings[i];
        m_includeCheck[i]->SetValue(s.include);
        m_countText[i]->SetLabel(wxString::Format("%d", s.recordCount));
        m_dataPeriodText[i]->SetLabel(ExportPeriodText(s.dataFrom, s.dataTo));
        m_exportPeriodText[i]->SetLabel(ExportPeriodText(s.exportFrom, s.exportTo));
    }
    return true;
}

// Runs on confirm. Prefix, post-processing flag and limit are common to the logs and go into every
// record, so the device-log command can read the flag and the name from jobs[0]; only `include`
// differs by row. The prefix is stored as it stands in the field, with its "_".
bool ExportFrame::TransferDataFromWindow() {
    if (!wxDialog::TransferDataFromWindow()) return false;
    const wxString prefix = m_prefixText->GetValue();
    for (int i = 0; i < kExportLogs; ++i) {
        m_settings[i].xlsxName = prefix;
        m_settings[i].include = m_includeCheck[i]->GetValue();
        m_settings[i].postProcess = m_postProcessCheck->GetValue();
        m_settings[i].recordLimit = m_limitSpin->GetValue();
    }
    return true;
}

// Finds the row by button id and lets the dialog edit that record in place. Any result but wxID_OK
// restores the whole copy. No label here shows the tags, so nothing is refreshed.
void ExportFrame::OnSelectTags(wxCommandEvent& event) {
    for (int i = 0; i < kExportLogs; ++i) {
        if (m_tagsButtonId[i] != event.GetId()) continue;
        const ExportSettings copy = m_settings[i];
        ExportTagsDlg dlg(this, wxID_ANY, &m_settings[i], wxS("Список параметров для экспорта"));
        if (dlg.ShowModal() != wxID_OK) m_settings[i] = copy;
        return;
    }
}

void ExportFrame::OnSelectRange(wxCommandEvent& event) {
    for (int i = 0; i < kExportLogs; ++i) {
        if (m_rangeButtonId[i] != event.GetId()) continue;
        const ExportSettings copy = m_settings[i];
        {
            ExportRangeDlg dlg(this, wxID_ANY, &m_settings[i],
                               wxS("Интервал времени для экспорта"));
            if (dlg.ShowModal() != wxID_OK) m_settings[i] = copy;
        }
        // After a cancel the copy is already back, so this writes the old period again; either way
        // the label matches the record.
        m_exportPeriodText[i]->SetLabel(
            ExportPeriodText(m_settings[i].exportFrom, m_settings[i].exportTo));
        return;
    }
}

// `settings` is one record here, not an array; it too must outlive the dialog.
DBExpFrame::DBExpFrame(wxWindow* parent, wxWindowID id, wxString dbPath, ExportSettings* settings,
                       const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")),
      m_settings(settings) {
    m_settings->dbPath = dbPath;
    CreateControls();
}

DBExpFrame::~DBExpFrame() {}

// A tags button takes the place of the prefix field, since the caller asks for the XLSX name after
// this dialog closes.
void DBExpFrame::CreateControls() {
    wxBoxSizer* main = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* paramBox =
        new wxStaticBoxSizer(wxHORIZONTAL, this, wxS(" Параметры для экспорта в XLSX файл "));
    wxStaticBox* pb = paramBox->GetStaticBox();
    const wxFont large = qel::LargerFont(pb->GetFont());
    pb->SetFont(large);
    wxButton* tags = new wxButton(pb, wxID_ANY, wxS(" Выбрать "));
    tags->SetFont(large);
    paramBox->Add(tags);
    main->Add(paramBox, 0, wxEXPAND | wxALL, 3);

    wxStaticBoxSizer* gridBox = new wxStaticBoxSizer(wxVERTICAL, this, wxS(" Настройки экспорта "));
    wxStaticBox* gb = gridBox->GetStaticBox();
    gb->SetFont(large);
    // Four equal columns take two rows: the headers, then the single data row, so eight items in
    // all.
    wxGridSizer* grid = new wxGridSizer(4, 1, 1);
    for (const wxChar* h : {wxS(" № журнала "), wxS(" Размер "), wxS(" Данные за период "),
                            wxS(" Период для экспорта ")})
        grid->Add(Cell(gb, h, qel::kHeaderColour, &large, 0), 0, wxEXPAND);
    grid->Add(Cell(gb, wxS(" Общий журнал "), qel::kHeaderColour, &large), 0, wxEXPAND);
    m_countText = Cell(gb, wxS(" 0 "), qel::kValueColour, &large);
    grid->Add(m_countText, 0, wxEXPAND);
    m_dataPeriodText = Cell(gb, Placeholder(), qel::kValueColour, nullptr);
    grid->Add(m_dataPeriodText, 0, wxEXPAND);
    wxBoxSizer* window = new wxBoxSizer(wxHORIZONTAL);
    m_exportPeriodText = Cell(gb, Placeholder(), qel::kValueColour, nullptr);
    window->Add(m_exportPeriodText, 1, wxEXPAND);
    wxButton* range =
        new wxButton(gb, wxID_ANY, wxS("..."), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    range->SetToolTip(wxS("Выбор интервала экспорта для журнала"));
    window->Add(range);
    grid->Add(window, 0, wxEXPAND);
    gridBox->Add(grid, 0, wxEXPAND | wxALL, 3);
    main->Add(gridBox, 0, wxEXPAND | wxALL, 3);
    main->AddStretchSpacer(1);

    // The limit starts at 10000. With nullptr there is no post-processing check, and this dialog
    // leaves that flag of the record alone.
    wxStaticBoxSizer* exportBox = ExportBox(this, large, 10000, &m_limitSpin, nullptr);
    main->Add(exportBox, 0, wxEXPAND | wxALL, 3);
    SetSizer(main);

    // With a single record the ids serve only for binding; the handlers ignore their event.
    m_tagsButtonId = tags->GetId();
    m_rangeButtonId = range->GetId();
    Bind(wxEVT_BUTTON, &DBExpFrame::OnSelectTags, this, m_tagsButtonId);
    Bind(wxEVT_BUTTON, &DBExpFrame::OnSelectRange, this, m_rangeButtonId);
}

int DBExpFrame::ReadDbBounds() {
    wxString error;
    if (ReadRegDbBounds(m_settings, &error) == 0) return 0;
    DbErrorBox(error);
    return 1;
}

// Keeps the order of ExportFrame: base transfer, database read, then labels from the record, with
// a queued cancel if either of the first two fails.
bool DBExpFrame::TransferDataToWindow() {
    if (!wxDialog::TransferDataToWindow() || ReadDbBounds() != 0) {
        QueueCancel(this);
        return false;
    }
    m_countText->SetLabel(wxString::Format("%d", m_settings->recordCount));
    m_dataPeriodText->SetLabel(ExportPeriodText(m_settings->dataFrom, m_settings->dataTo));
    m_exportPeriodText->SetLabel(ExportPeriodText(m_settings->exportFrom, m_settings->exportTo));
    return true;
}

// Only the limit comes from a control. Tags and interval are already in the record through their
// own dialogs.
bool DBExpFrame::TransferDataFromWindow() {
    if (!wxDialog::TransferDataFromWindow()) return false;
    m_settings->recordLimit = m_limitSpin->GetValue();
    return true;
}

// The copy must be taken before the dialog gets the record; assigning it back undoes every field,
// not just the tags.
void DBExpFrame::OnSelectTags(wxCommandEvent&) {
    const ExportSettings copy = *m_settings;
    DBExpTagsDlg dlg(this, wxID_ANY, m_settings, wxS("Список параметров для экспорта"));
    if (dlg.ShowModal() != wxID_OK) *m_settings = copy;
}

// The interval is shown again after the dialog is destroyed and a cancelled edit undone, so the
// label follows the record's final state.
void DBExpFrame::OnSelectRange(wxCommandEvent&) {
    const ExportSettings copy = *m_settings;
    {
        ExportRangeDlg dlg(this, wxID_ANY, m_settings, wxS("Интервал времени для экспорта"));
        if (dlg.ShowModal() != wxID_OK) *m_settings = copy;
    }
    m_exportPeriodText->SetLabel(ExportPeriodText(m_settings->exportFrom, m_settings->exportTo));
}
