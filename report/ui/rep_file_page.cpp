// The file page: choices through Prompt, ReadDbRange's box through ReportMessages.
#include "report/ui/rep_file_page.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>

#include "app/prompt.h"
#include "device/ui/font_scale.h"
#include "report/ui/label_fit.h"
#include "report/read_db_range.h"
#include "report/report_settings.h"
#include "report/ui/normative_dialogs.h"

namespace {

// An invalid date cannot be formatted, so an unset time is shown as midnight.
wxString TimeOfDay(const wxDateTime& t) {
    return t.IsValid() ? t.Format("%H:%M:%S") : wxString("00:00:00");
}

}  // namespace

wxString ReportIntervalsText(const ReportSettings& s) {
    wxString text;
    // Four intervals are written even when unset, so the text keeps one form: 19 characters each,
    // 76 in all. The constructor reserves the width with a placeholder of the same form.
    for (int i = 0; i < 4; ++i)
        text += TimeOfDay(s.m_maxLoadStart[i]) + "-" + TimeOfDay(s.m_maxLoadEnd[i]) + "  ";
    return text;
}

REPFilePage::REPFilePage(wxWizard* parent, ReportSettings* settings, const wxBitmap& bitmap)
    : wxWizardPageSimple(parent, nullptr, nullptr, bitmap), m_settings(settings) {
    // Kept before the page font is enlarged, because the interval text is drawn in the unscaled
    // font to limit its width.
    const wxFont normal = GetFont();
    const wxFont scaled = qel::LargerFont(normal);
    // Set before the children are built, since they take their font from the page.
    SetFont(scaled);
    wxFont bold = scaled;
    bold.MakeBold();

    // Built in the order of the page: the tab order follows it.
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(BuildFileButtons(), 0, wxEXPAND | wxALL, 2);
    column->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, 4);
    column->Add(BuildRangeBox(bold), 0, wxEXPAND);
    column->Add(BuildPeriodRow(), 0, wxEXPAND);
    column->Add(BuildNominalBox(bold), 0, wxEXPAND);
    column->Add(BuildCorrectionsBox(), 0, wxEXPAND);
    column->Add(BuildModificationBox(normal), 0, wxEXPAND);

    // The interval text takes its full width from the start.
    wxString widest;
    // Stands in for the real intervals while the page is measured; an empty label would reserve no
    // width.
    for (int i = 0; i < 4; ++i) widest += "00:00:00-00:00:00  ";
    m_intervalsText->SetLabel(widest);
    FitLabelsToFont(column);
    SetSizerAndFit(column);
    // The placeholder can go now: FitLabelsToFont has stored its width as the label's minimum
    // size, and the page has been fitted with it.
    m_intervalsText->SetLabel(wxEmptyString);

    Bind(wxEVT_BUTTON, &REPFilePage::OnChooseDb, this, ID_REP_CHOOSE_DB);
    Bind(wxEVT_BUTTON, &REPFilePage::OnChooseReport, this, ID_REP_CHOOSE_REPORT);
    Bind(wxEVT_BUTTON, &REPFilePage::OnSetCorrections, this, ID_REP_CORRECTIONS);
    Bind(wxEVT_BUTTON, &REPFilePage::OnSetNorms, this, ID_REP_NORMS);
    Bind(wxEVT_BUTTON, &REPFilePage::OnSetIntervals, this, ID_REP_INTERVALS);
    // The wizard sends this event after TransferDataFromWindow, so the handler finds the settings
    // already updated from the controls.
    Bind(wxEVT_WIZARD_BEFORE_PAGE_CHANGED, &REPFilePage::OnLeavePage, this);
}

wxSizer* REPFilePage::BuildFileButtons() {
    auto* files = new wxFlexGridSizer(2, 2, 4);
    // The second column takes the spare width, which pushes both buttons to the right edge.
    files->AddGrowableCol(1);
    files->Add(
        new wxStaticText(this, wxID_ANY, wxS("Выберите файл БД с данными для построения отчета")),
        0, wxALIGN_CENTER_VERTICAL);
    files->Add(new wxButton(this, ID_REP_CHOOSE_DB, wxS(" Файл ")), 0, wxALIGN_RIGHT);
    files->Add(new wxStaticText(this, wxID_ANY, wxS("Выберите имя файла для отчета")), 0,
               wxALIGN_CENTER_VERTICAL);
    files->Add(new wxButton(this, ID_REP_CHOOSE_REPORT, wxS(" Файл ")), 0, wxALIGN_RIGHT);
    return files;
}

wxSizer* REPFilePage::BuildRangeBox(const wxFont& bold) {
    auto* range =
        new wxStaticBoxSizer(wxHORIZONTAL, this, wxS(" В базе данных содержатся данные "));
    wxStaticBox* rangeBox = range->GetStaticBox();
    range->Add(new wxStaticText(rangeBox, wxID_ANY, wxS(" Начиная c : ")), 0,
               wxALIGN_CENTER_VERTICAL);
    // Kept as a member because OnChooseDb replaces the text once a database has been read; until
    // then it says that there is no data.
    m_firstDateText = new wxStaticText(rangeBox, wxID_ANY, wxS("нет данных"));
    m_firstDateText->SetFont(bold);
    // Both dates have proportion 1 and share the spare width, while their captions keep their own.
    range->Add(m_firstDateText, 1, wxALIGN_CENTER_VERTICAL);
    range->Add(new wxStaticText(rangeBox, wxID_ANY, wxS(" Заканчивая : ")), 0,
               wxALIGN_CENTER_VERTICAL);
    m_lastDateText = new wxStaticText(rangeBox, wxID_ANY, wxS("нет данных"));
    m_lastDateText->SetFont(bold);
    range->Add(m_lastDateText, 1, wxALIGN_CENTER_VERTICAL);
    return range;
}

wxSizer* REPFilePage::BuildPeriodRow() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* period = new wxStaticBoxSizer(wxVERTICAL, this,
                                        wxS(" Выбор даты начала и длительности мониторинга "));
    wxStaticBox* periodBox = period->GetStaticBox();
    auto* pgrid = new wxFlexGridSizer(3, 2, 4);
    pgrid->Add(new wxStaticText(periodBox, wxID_ANY, wxS(" Дата начала : ")), 0,
               wxALIGN_CENTER_VERTICAL);
    // Today is only the first value: valid settings replace it in TransferDataToWindow, and a
    // chosen database replaces it with the proposed start.
    m_startDate = new wxDatePickerCtrl(periodBox, wxID_ANY, wxDateTime::Today(), wxDefaultPosition,
                                       wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
    pgrid->Add(m_startDate, 0, wxALIGN_CENTER_VERTICAL);
    // Today() carries the time 00:00:00, so the monitoring starts at midnight unless the user
    // changes it.
    m_startTime = new wxTimePickerCtrl(periodBox, wxID_ANY, wxDateTime::Today());
    pgrid->Add(m_startTime, 0, wxALIGN_CENTER_VERTICAL);
    pgrid->Add(new wxStaticText(periodBox, wxID_ANY, wxS(" Длительность мониторинга : ")), 0,
               wxALIGN_CENTER_VERTICAL);
    // Index n stands for n + 1 days. OnChooseDb, TransferDataToWindow and TransferDataFromWindow
    // all count on this, so the items must stay consecutive and begin with one day.
    const wxString days[7] = {wxS(" 1 сутки"), wxS(" 2 суток"), wxS(" 3 суток"), wxS(" 4 суток"),
                              wxS(" 5 суток"), wxS(" 6 суток"), wxS(" 7 суток")};
    m_periodChoice = new wxChoice(periodBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, 7, days);
    pgrid->Add(m_periodChoice, 0, wxALIGN_CENTER_VERTICAL);
    period->Add(pgrid, 1, wxEXPAND | wxALL, 2);
    row->Add(period, 1, wxEXPAND);
    auto* appendix = new wxStaticBoxSizer(wxVERTICAL, this, wxS(" Дополнительное приложение "));
    m_eventLogCheck = new wxCheckBox(appendix->GetStaticBox(), wxID_ANY, wxS("Журнал событий"));
    appendix->Add(m_eventLogCheck, 0, wxALL, 4);
    row->Add(appendix, 0, wxEXPAND | wxLEFT, 4);
    return row;
}

wxSizer* REPFilePage::BuildNominalBox(const wxFont& bold) {
    auto* nominal = new wxStaticBoxSizer(wxVERTICAL, this, wxS(" Выбор номинального напряжения "));
    wxStaticBox* nominalBox = nominal->GetStaticBox();
    auto* ngrid = new wxFlexGridSizer(2, 2, 4);
    ngrid->Add(new wxStaticText(nominalBox, wxID_ANY,
                                wxS(" Номинальное напряжение сети при сборе данных было : ")),
               0, wxALIGN_CENTER_VERTICAL);
    // For information only: the nominal value read from the database is shown here, but it does
    // not change the choice of the voltage range below.
    m_nominalText = new wxStaticText(nominalBox, wxID_ANY, wxS("нет данных"));
    m_nominalText->SetFont(bold);
    ngrid->Add(m_nominalText, 0, wxALIGN_CENTER_VERTICAL);
    ngrid->Add(new wxStaticText(nominalBox, wxID_ANY,
                                wxS(" Диапазон номинального напряжения при построении отчета : ")),
               0, wxALIGN_CENTER_VERTICAL);
    // The position in this list is what the settings receive as m_voltageClass, so a reordering
    // would change the meaning of the stored number.
    const wxString classes[4] = {wxS("0.38 кВ"), wxS("6-25 кВ"), wxS("35 кВ"), wxS("110-220 кВ")};
    m_voltageChoice =
        new wxChoice(nominalBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, classes);
    ngrid->Add(m_voltageChoice, 0, wxALIGN_CENTER_VERTICAL);
    nominal->Add(ngrid, 1, wxEXPAND | wxALL, 2);
    return nominal;
}

wxSizer* REPFilePage::BuildCorrectionsBox() {
    auto* corr = new wxStaticBoxSizer(wxHORIZONTAL, this, wxS(" Коррекция нормативных значений "));
    // Only the box decides whether corrections are used; the button beside it edits the values
    // whether or not it is ticked.
    m_correctionsCheck = new wxCheckBox(corr->GetStaticBox(), wxID_ANY, wxS("Использовать"));
    corr->Add(m_correctionsCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    corr->AddStretchSpacer();
    corr->Add(new wxButton(corr->GetStaticBox(), ID_REP_CORRECTIONS, wxS(" Задать ")), 0, wxALL, 2);
    return corr;
}

wxSizer* REPFilePage::BuildModificationBox(const wxFont& normal) {
    auto* mod = new wxStaticBoxSizer(wxVERTICAL, this, wxS(" Модификация отчета "));
    wxStaticBox* modBox = mod->GetStaticBox();
    auto* modRow1 = new wxBoxSizer(wxHORIZONTAL);
    // The box is independent of the two buttons of this group: the limits and intervals can be
    // edited while it is clear.
    m_minMaxCheck = new wxCheckBox(modBox, wxID_ANY, wxS("С учетом мин/макс интервалов нагрузки."));
    modRow1->Add(m_minMaxCheck, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    modRow1->AddStretchSpacer();
    modRow1->Add(new wxButton(modBox, ID_REP_NORMS, wxS(" Задать норматив")), 0, wxALL, 2);
    mod->Add(modRow1, 0, wxEXPAND);
    // The label above the four intervals: on one line they and the button would make the page
    // wider than a 1024-pixel screen.
    mod->Add(new wxStaticText(modBox, wxID_ANY, wxS(" Интервалы макс. нагрузки : ")), 0, wxALL, 2);
    auto* modRow2 = new wxBoxSizer(wxHORIZONTAL);
    m_intervalsText = new wxStaticText(modBox, wxID_ANY, wxEmptyString);
    // The unscaled font, unlike the rest of the page: four intervals with seconds make the longest
    // text here.
    m_intervalsText->SetFont(normal);
    modRow2->Add(m_intervalsText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    modRow2->AddStretchSpacer();
    modRow2->Add(new wxButton(modBox, ID_REP_INTERVALS, wxS(" Задать")), 0, wxALL, 2);
    mod->Add(modRow2, 0, wxEXPAND);
    return mod;
}

// Deletes the kept controls while their parent boxes still exist. Each one leaves its parent's
// list when deleted, so the base destructor finds only the remaining children.
REPFilePage::~REPFilePage() {
    // A generic lambda taking the pointer by reference: it fits every control type and can null
    // the member itself.
    auto drop = [](auto*& control) {
        delete control;
        control = nullptr;
    };
    drop(m_firstDateText);
    drop(m_lastDateText);
    drop(m_nominalText);
    drop(m_startDate);
    drop(m_startTime);
    drop(m_periodChoice);
    drop(m_voltageChoice);
    drop(m_correctionsCheck);
    drop(m_eventLogCheck);
    drop(m_minMaxCheck);
    drop(m_intervalsText);
}

void REPFilePage::ShowIntervals() { m_intervalsText->SetLabel(ReportIntervalsText(*m_settings)); }

void REPFilePage::OnChooseDb(wxCommandEvent&) {
    const wxString path = ChooseFile(this, wxS("Выбор файла"), wxEmptyString, "default",
                                     wxS("Файлы БД (*.db)|*.db"), wxFD_OPEN);
    // A cancelled file dialog leaves an earlier choice and its dates in force.
    if (path.empty()) return;
    m_dbPath = path;
    wxDateTime first, last;
    int nominal = 0;
    // A failed read also withdraws an earlier successful choice, because the path has already been
    // replaced. OnLeavePage then holds the user on this page until a file can be read.
    m_dbChosen = ReadDbRange(m_dbPath, &first, &last, &nominal);
    if (!m_dbChosen) return;
    m_firstDateText->SetLabel(first.Format("%d-%m-%Y %H:%M:%S"));
    m_lastDateText->SetLabel(last.Format("%d-%m-%Y %H:%M:%S"));
    // Kept as dates besides the labels, for the coverage question in OnLeavePage.
    m_dataFirst = first;
    m_dataLast = last;
    // The proposal: the whole days the records cover, so the report's days are measured ones.
    wxDateTime start;
    int days = 0;
    ProposeReportPeriod(first, last, &start, &days);
    m_startDate->SetValue(start);
    m_startTime->SetTime(0, 0, 0);
    // Days become a list index: 3 days select item 2. When no whole day is covered, 0 is raised to
    // 1, so that item 0 is selected instead of -1, which would clear the choice.
    m_periodChoice->SetSelection(std::max(days, 1) - 1);
    m_nominalText->SetLabel(wxString::Format("%d", nominal));
    // The new texts differ in width from the old ones, so the page is laid out again.
    Layout();
}

void REPFilePage::OnChooseReport(wxCommandEvent&) {
    const wxString path =
        ChooseFile(this, wxS("Выбор файла"), wxEmptyString, "default",
                   wxS("Файлы DOCX (*.docx)|*.docx"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty()) return;
    // Held in the page for now; TransferDataFromWindow copies it to the settings when the page is
    // left.
    m_reportPath = path;
    m_reportChosen = true;
}

void REPFilePage::OnSetCorrections(wxCommandEvent&) {
    // The settings keep the corrections as text, the dialog edits numbers. The values are
    // converted into a local vector, so a cancelled dialog leaves the settings as they were.
    std::vector<int32_t> v(16);
    for (int i = 0; i < 16; ++i) {
        // A hand-edited text that is no number counts as 0.
        long n = 0;
        // Trim changes its string in place, so it works on a copy: " 25 " is read as 25 and the
        // stored text keeps its spaces.
        v[i] = wxString(m_settings->m_corrections[i]).Trim().Trim(false).ToLong(&n)
                   ? static_cast<int32_t>(n)
                   : 0;
    }
    wxOffsetDlg dlg(this, &v);
    if (dlg.ShowModal() != wxID_OK) return;
    // All 16 texts are written anew, so after acceptance an unreadable one has become a plain
    // number.
    for (int i = 0; i < 16; ++i) m_settings->m_corrections[i] = wxString::Format("%d", v[i]);
}

void REPFilePage::OnSetNorms(wxCommandEvent&) {
    std::vector<double> v(12);
    for (int i = 0; i < 12; ++i) {
        double d = 10.0;
        // ToCDouble expects a decimal point in any locale: "7.5" is read as 7.5, while "7,5" is
        // refused and becomes 10.0.
        v[i] = wxString(m_settings->m_norms[i]).Trim().Trim(false).ToCDouble(&d) ? d : 10.0;
    }
    wxMinMaxDlg dlg(this, &v);
    if (dlg.ShowModal() != wxID_OK) return;
    // Written with a decimal point in any locale, so the next ToCDouble can read it back.
    for (int i = 0; i < 12; ++i) m_settings->m_norms[i] = wxString::FromCDouble(v[i]);
}

void REPFilePage::OnSetIntervals(wxCommandEvent&) {
    std::vector<wxDateTime> v(8);
    for (int i = 0; i < 4; ++i) {
        // Packs the pairs as wxMaxInterDlg expects them: starts in 0 to 3, ends in 4 to 7. The
        // third interval uses elements 2 and 6.
        v[i] = m_settings->m_maxLoadStart[i];
        v[i + 4] = m_settings->m_maxLoadEnd[i];
    }
    wxMaxInterDlg dlg(this, &v);
    if (dlg.ShowModal() != wxID_OK) return;
    for (int i = 0; i < 4; ++i) {
        m_settings->m_maxLoadStart[i] = v[i];
        m_settings->m_maxLoadEnd[i] = v[i + 4];
        // Keeps each start no later than its end: 22:00 to 06:00 is stored as 06:00 to 22:00. The
        // dialog has given both the same date, so only the time of day is compared.
        if (m_settings->m_maxLoadStart[i].IsLaterThan(m_settings->m_maxLoadEnd[i]))
            std::swap(m_settings->m_maxLoadStart[i], m_settings->m_maxLoadEnd[i]);
    }
    ShowIntervals();
}

void REPFilePage::OnLeavePage(wxWizardEvent& event) {
    // Lets other handlers see the event as well; a later Veto still holds, because it is recorded
    // in the event.
    event.Skip();
    // Back leaves without checks: only going on needs both files.
    if (!event.GetDirection()) return;
    if (!m_dbChosen) {
        ShowMessage(wxS("Не выбран файл БД с данными для построения отчета!"), "Message",
                    wxOK | wxCENTRE);
        event.Veto();
        return;
    }
    if (!m_reportChosen) {
        ShowMessage(wxS("Не выбрано имя файла для отчета!"), "Message", wxOK | wxCENTRE);
        event.Veto();
        return;
    }
    // Finish (forward from the last page) with a period the records do not cover: the report
    // would give days of partial or no data, so the user decides.
    if (GetNext()) return;
    const ReportSettings& s = *m_settings;
    // The start and end are those just transferred from the controls, compared with the dates kept
    // by OnChooseDb. A successful read is certain here, since the check of m_dbChosen came first.
    if (PeriodCoveredByData(s.m_start, s.m_end, m_dataFirst, m_dataLast)) return;
    const char* const format = "%d-%m-%Y %H:%M:%S";
    const wxString text =
        wxString::Format(wxS("Выбранный период с %s по %s не покрыт данными полностью.\n"
                             "В базе данных содержатся данные с %s по %s.\n"
                             "Продолжить построение отчета?"),
                         s.m_start.Format(format), s.m_end.Format(format),
                         m_dataFirst.Format(format), m_dataLast.Format(format));
    // A refusal keeps the wizard on this page, where the period can be changed.
    if (!AskYesNo(text, wxS("Вопрос"), this, wxICON_QUESTION)) event.Veto();
}

bool REPFilePage::TransferDataToWindow() {
    if (m_settings->m_start.IsValid()) m_startDate->SetValue(m_settings->m_start);
    // An index outside the seven items leaves the choice alone. This covers -1, which
    // TransferDataFromWindow stores when nothing is selected.
    if (m_settings->m_periodIndex >= 0 && m_settings->m_periodIndex < 7)
        m_periodChoice->SetSelection(m_settings->m_periodIndex);
    // The list begins with its first item, so the selection read later is a valid index.
    m_voltageChoice->SetSelection(0);
    ShowIntervals();
    return true;
}

// The wizard asks this before it tells the direction: the checks of the files stand in
// OnLeavePage, which knows it. A file not chosen leaves the stored name as it was.
bool REPFilePage::TransferDataFromWindow() {
    ReportSettings& s = *m_settings;
    if (m_reportChosen) s.m_reportFile = m_reportPath;
    if (m_dbChosen) s.m_dbFile = m_dbPath;
    int h = 0, m = 0, sec = 0;
    m_startTime->GetTime(&h, &m, &sec);
    // The date and the time come from two controls: the picker's own time part is dropped before
    // the hour, minute and second are set.
    s.m_start = m_startDate->GetValue().GetDateOnly();
    s.m_start.SetHour(h).SetMinute(m).SetSecond(sec);
    s.m_periodIndex = m_periodChoice->GetSelection();
    s.m_voltageClass = m_voltageChoice->GetSelection();
    // The end is exclusive of a further day: a start on 3 May at 00:00 with index 6 gives 10 May
    // at 00:00, seven days later. wxDateSpan counts calendar days, so the clock time stays the
    // same across a daylight-saving change.
    s.m_end = s.m_start + wxDateSpan::Days(s.m_periodIndex + 1);
    s.m_useCorrections = m_correctionsCheck->GetValue();
    s.m_useMinMaxLoad = m_minMaxCheck->GetValue();
    s.m_eventAppendix = m_eventLogCheck->GetValue();
    return true;
}
