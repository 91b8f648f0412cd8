// The set-up dialog: a calendar, the day count and a masked password under a number validator.
#include "report/ui/report_cfg_dialog.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>

#include "app/prompt.h"
#include "device/ui/font_scale.h"
#include "device/ui/number_entry.h"

// Lets the user pick the first day, the number of days and the password, and stores them in the
// caller's ReportCfg. The constructor fills the controls from it; on OK, TransferDataFromWindow
// commits the password, then checks the day with ReportStartAccepted, then stores the day count,
// and a false result keeps the dialog open. Today is refused, since its midnight has passed: at
// 14:00 on 10 March the earliest day accepted is 11 March.
bool ReportStartAccepted(const wxDateTime& day, const wxDateTime& now) {
    return day.GetDateOnly().IsLaterThan(now);
}

// Keeps the cfg pointer for the transfer and for the password validator, so cfg must outlive the
// dialog.
ReportCfgDialog::ReportCfgDialog(wxWindow* parent, ReportCfg* cfg, wxWindowID id,
                                 const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size), m_cfg(cfg) {
    auto* text1 = new wxStaticText(this, wxID_ANY, wxS(" Прибор будет настроен на сбор "));
    const wxFont font = qel::LargerFont(text1->GetFont());
    text1->SetFont(font);
    auto* text2 =
        new wxStaticText(this, wxID_ANY, wxS(" данных для отчета по ГОСТ 32144-2013 начиная с: "));
    m_calendar = new wxCalendarCtrl(this, wxID_ANY, cfg->start, wxDefaultPosition, wxDefaultSize,
                                    wxCAL_SHOW_HOLIDAYS);
    auto* text4 = new wxStaticText(this, wxID_ANY, wxS(" в течение "));
    const wxString days[7] = {wxS("1 сутки"), wxS("2 суток"), wxS("3 суток"), wxS("4 суток"),
                              wxS("5 суток"), wxS("6 суток"), wxS("7 суток")};
    m_daysChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 7, days);
    // Days 1 to 7 are entries 0 to 6: 3 selects entry 2. A count outside that range, such as 0 or
    // 12, selects entry 6, seven days.
    m_daysChoice->SetSelection(cfg->days >= 1 && cfg->days <= 7 ? cfg->days - 1 : 6);
    auto* text6 = new wxStaticText(this, wxID_ANY, wxS(" >> Пароль << "));
    // Masked, unlike a plain field: the password is a secret.
    NumberValidator validator(&cfg->password);
    validator.SetRange(0, 9999);
    validator.SetFieldName(wxS("Пароль"));
    // The control keeps a clone of the validator made here, so the range and the field name have
    // to be set before this line.
    m_passwordText = new wxTextCtrl(this, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize,
                                    wxTE_PASSWORD, validator);
    for (wxWindow* w : std::initializer_list<wxWindow*>{text2, m_calendar, text4, m_daysChoice,
                                                        text6, m_passwordText})
        w->SetFont(font);

    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* group1 = new wxBoxSizer(wxVERTICAL);
    group1->Add(text1, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 3);
    group1->Add(text2, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 3);
    group1->Add(m_calendar, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 3);
    column->Add(group1, 0, wxEXPAND);
    auto* group2 = new wxBoxSizer(wxVERTICAL);
    group2->Add(text4, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 3);
    group2->Add(m_daysChoice, 0, wxALIGN_CENTER_HORIZONTAL);
    column->Add(group2, 0, wxEXPAND);
    auto* group3 = new wxBoxSizer(wxVERTICAL);
    group3->Add(text6, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 3);
    group3->Add(m_passwordText, 0, wxALIGN_CENTER_HORIZONTAL);
    column->Add(group3, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, wxS("Форматировать")), 0, wxRIGHT, 10);
    buttons->Add(new wxButton(this, wxID_CANCEL, wxS("Отменить")));
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    SetSizerAndFit(column);
    // Centred only now, because SetSizerAndFit has just replaced the size passed to the
    // constructor.
    CentreOnParent();
}

// Deleting a child window takes it out of its parent's list, so the base destructor does not
// delete these two again; it still destroys the other controls.
ReportCfgDialog::~ReportCfgDialog() {
    delete m_daysChoice;
    m_daysChoice = nullptr;
    delete m_calendar;
    m_calendar = nullptr;
}

bool ReportCfgDialog::TransferDataFromWindow() {
    // A password that is no number of 0 to 9999 is refused with its message.
    if (!CommitNumberFields(this) || !wxDialog::TransferDataFromWindow()) return false;
    // The values belong together only once this method returns true: start is stored ahead of its
    // check, days after it.
    m_cfg->start = m_calendar->GetDate().GetDateOnly();
    if (!ReportStartAccepted(m_cfg->start, wxDateTime::Now())) {
        ShowMessage(wxS("Дата начала выбрана в прошлом!"), wxS("Ошибка"), wxOK, nullptr);
        return false;
    }
    // The reverse of the constructor's mapping: entry 0 is one day, entry 6 is seven.
    m_cfg->days = m_daysChoice->GetSelection() + 1;
    return true;
}
