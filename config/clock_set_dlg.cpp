// Device clock dialog.
#include "config/clock_set_dlg.h"

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/timectrl.h>

#include "device/ui/font_scale.h"

namespace {

// Lets the user set a date and time, held in a wxDateTime that belongs to the caller and must
// outlive the dialog. wxWidgets calls TransferDataToWindow when the dialog is initialised and
// TransferDataFromWindow when it is accepted; the first splits the value over the time picker and
// the calendar, the second joins them again. The PC time button replaces the value and sends it
// through the first path. Times taken from the PC have their milliseconds cleared.
wxDateTime PcTimeWholeSeconds() {
    wxDateTime now = wxDateTime::Now();
    now.SetMillisecond(0);
    return now;
}

}  // namespace

ClockSetDlg::ClockSetDlg(wxWindow* parent, wxWindowID id, wxDateTime* value, const wxString& title,
                         const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, wxS(" Время и дата прибора "));
    const wxFont font = qel::LargerFont(box->GetStaticBox()->GetFont());
    // The controls in the box get the enlarged font one by one; OK and Cancel keep the dialog's
    // own.
    box->GetStaticBox()->SetFont(font);

    auto* inner = new wxBoxSizer(wxVERTICAL);
    m_timeCtrl =
        new wxTimePickerCtrl(box->GetStaticBox(), wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                             wxDefaultSize, wxTP_DEFAULT, wxDefaultValidator, wxS("timectrl"));
    m_timeCtrl->SetFont(font);
    inner->Add(m_timeCtrl, 0, wxALL, 1);
    auto* pcTime = new wxButton(box->GetStaticBox(), wxID_ANY, wxS("Время ПК"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, wxS("button"));
    pcTime->Bind(wxEVT_BUTTON, &ClockSetDlg::OnPcTime, this);
    inner->Add(pcTime, 0, wxALL, 1);
    box->Add(inner, 0, wxALL | wxEXPAND, 1);

    m_calendar =
        new wxCalendarCtrl(box->GetStaticBox(), wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                           wxDefaultSize, wxCAL_SHOW_HOLIDAYS, wxS("CalendarCtrl"));
    m_calendar->SetFont(font);
    box->Add(m_calendar, 0, wxALL, 1);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, wxS("Применить")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, wxS("Отмена")));
    buttons->Realize();

    top->Add(box, 0, wxALL | wxEXPAND, 1);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER, 10);
    // Fits the dialog to its contents, so it comes after all controls are added and before
    // centring, which needs the final size.
    SetSizerAndFit(top);
    Centre(wxBOTH);
    m_value = value;
}

// Deleting a child window takes it out of its parent and its sizer, so the base destructor does
// not delete these two again.
ClockSetDlg::~ClockSetDlg() {
    delete m_timeCtrl;
    delete m_calendar;
}

bool ClockSetDlg::TransferDataToWindow() {
    // Clock words that form no date would assert in the pickers: show the PC's clock instead.
    if (!m_value->IsValid()) *m_value = PcTimeWholeSeconds();
    m_timeCtrl->SetValue(*m_value);
    m_calendar->SetDate(*m_value);
    return true;
}

// Day, month and year come from the calendar, and hour, minute and second from the picker;
// milliseconds become 0. The date part the picker holds is ignored.
bool ClockSetDlg::TransferDataFromWindow() {
    const wxDateTime date = m_calendar->GetDate();
    int hour = 0, min = 0, sec = 0;
    m_timeCtrl->GetTime(&hour, &min, &sec);
    const wxDateTime::Tm tm = date.GetTm(wxDateTime::Local);
    *m_value = wxDateTime(tm.mday, tm.mon, tm.year, static_cast<wxDateTime::wxDateTime_t>(hour),
                          static_cast<wxDateTime::wxDateTime_t>(min),
                          static_cast<wxDateTime::wxDateTime_t>(sec), 0);
    return true;
}

void ClockSetDlg::OnPcTime(wxCommandEvent&) {
    *m_value = PcTimeWholeSeconds();
    // Both controls are refreshed from the new value, so a date chosen earlier in the calendar is
    // replaced as well as the time.
    TransferDataToWindow();
}
