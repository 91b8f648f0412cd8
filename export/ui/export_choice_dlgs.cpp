// Parameter and interval choice dialogs of the exports.
#include "export/ui/export_choice_dlgs.h"

#include <algorithm>

#include <wx/calctrl.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/timectrl.h>

#include "device/register_table.h"
#include "device/ui/work_area.h"

namespace {

// Lets the user tick parameters or pick a time window for an export job. The dialogs edit the
// caller's ExportSettings through a pointer, so it must outlive them. wxDialog calls
// TransferDataToWindow when the dialog opens and TransferDataFromWindow when it is accepted with
// wxID_OK; wxID_CANCEL closes it without writing anything back. The two tag dialogs differ only in
// the texts they hand to Build.
wxStdDialogButtonSizer* ApplyCancelRow(wxWindow* parent) {
    wxStdDialogButtonSizer* row = new wxStdDialogButtonSizer();
    row->AddButton(new wxButton(parent, wxID_OK, wxS("Применить")));
    row->AddButton(new wxButton(parent, wxID_CANCEL, wxS("Отмена")));
    row->Realize();
    return row;
}

// A time the pickers can show: an unreadable stored time starts from the present moment.
wxDateTime Shown(const wxDateTime& t) { return t.IsValid() ? t : wxDateTime::Now(); }

}  // namespace

// Creates no controls: a derived constructor must call Build, since both transfer methods use
// m_checkList.
ExportTagsBase::ExportTagsBase(wxWindow* parent, wxWindowID id, ExportSettings* settings,
                               const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")),
      m_settings(settings) {}

// The order of texts matters: item i of the list stands for selected[i], and so for tags[i].
void ExportTagsBase::Build(const std::vector<wxString>& texts, const wxSize& listSize) {
    for (const wxString& t : texts) m_choices.Add(t);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_checkList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, listSize, m_choices, 0,
                                     wxDefaultValidator, wxS("listBox"));
    // Wider than given when an item needs it, as far as the screen allows, so that each
    // parameter's name shows whole.
    const int width = CheckListWidth(m_checkList, m_choices, listSize.x);
    // Must come before SetSizerAndFit, which takes the dialog's size from the list's minimum size
    // set here.
    if (width > listSize.x) m_checkList->SetInitialSize(wxSize(width, listSize.y));
    sizer->Add(m_checkList, 0, wxALIGN_CENTRE | wxALL, 10);
    sizer->Add(ApplyCancelRow(this), 0, wxALIGN_CENTRE | wxALL, 10);
    SetSizerAndFit(sizer);
    Centre(wxBOTH);
}

bool ExportTagsBase::TransferDataToWindow() {
    // Items beyond the end of selected show unticked: with 3 entries and 5 choices, items 3 and 4
    // start clear.
    for (unsigned i = 0; i < m_choices.size(); ++i)
        m_checkList->Check(i, i < m_settings->selected.size() && m_settings->selected[i] != 0);
    return true;
}

bool ExportTagsBase::TransferDataFromWindow() {
    // Only grows the vector, so the loop can index every choice; entries beyond the choices stay
    // as they were.
    if (m_settings->selected.size() < m_choices.size())
        m_settings->selected.resize(m_choices.size());
    for (unsigned i = 0; i < m_choices.size(); ++i)
        m_settings->selected[i] = m_checkList->IsChecked(i) ? 1 : 0;
    return true;
}

DBExpTagsDlg::DBExpTagsDlg(wxWindow* parent, wxWindowID id, ExportSettings* settings,
                           const wxString& title, const wxPoint& pos, const wxSize& size)
    : ExportTagsBase(parent, id, settings, title, pos, size) {
    // A separate list for display; the descriptions in settings stay unchanged and keep their
    // order.
    std::vector<wxString> shown;
    for (const wxString& d : settings->descriptions) shown.push_back(RegisterTable::ShownText(d));
    Build(shown, wxSize(500, 500));
}

ExportTagsDlg::ExportTagsDlg(wxWindow* parent, wxWindowID id, ExportSettings* settings,
                             const wxString& title, const wxPoint& pos, const wxSize& size)
    : ExportTagsBase(parent, id, settings, title, pos, size) {
    // The default size has a width of -1, so any positive width measured in Build is applied,
    // while the height is left to the control.
    Build(settings->tags, wxDefaultSize);
}

ExportRangeDlg::ExportRangeDlg(wxWindow* parent, wxWindowID id, ExportSettings* settings,
                               const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")),
      m_settings(settings) {
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* from = new wxStaticBoxSizer(wxHORIZONTAL, this, wxS(" Начиная с "));
    // The pickers are children of the static box, not of the dialog, as wxWidgets advises for
    // controls inside a wxStaticBoxSizer.
    m_fromTime =
        new wxTimePickerCtrl(from->GetStaticBox(), wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                             wxDefaultSize, wxTP_DEFAULT, wxDefaultValidator, wxS("timectrl"));
    m_fromDate =
        new wxCalendarCtrl(from->GetStaticBox(), wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                           wxDefaultSize, wxCAL_SHOW_HOLIDAYS, wxS("CalendarCtrl"));
    from->Add(m_fromTime);
    from->AddSpacer(5);
    from->Add(m_fromDate);
    wxStaticBoxSizer* to = new wxStaticBoxSizer(wxHORIZONTAL, this, wxS(" До "));
    m_toTime =
        new wxTimePickerCtrl(to->GetStaticBox(), wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                             wxDefaultSize, wxTP_DEFAULT, wxDefaultValidator, wxS("timectrl"));
    m_toDate =
        new wxCalendarCtrl(to->GetStaticBox(), wxID_ANY, wxDefaultDateTime, wxDefaultPosition,
                           wxDefaultSize, wxCAL_SHOW_HOLIDAYS, wxS("CalendarCtrl"));
    to->Add(m_toTime);
    to->AddSpacer(5);
    to->Add(m_toDate);
    sizer->Add(from);
    sizer->Add(to);
    sizer->Add(ApplyCancelRow(this), 0, wxALIGN_CENTRE | wxALL, 10);
    SetSizerAndFit(sizer);
    Centre(wxBOTH);
}

ExportRangeDlg::~ExportRangeDlg() {
    // A wxWindow leaves its parent's child list when deleted, so the base destructor does not
    // delete these pickers again.
    delete m_fromTime;
    delete m_fromDate;
    delete m_toTime;
    delete m_toDate;
}

bool ExportRangeDlg::TransferDataToWindow() {
    // Each bound is fetched once, so its time picker and calendar get the same moment even when it
    // comes from Now(). Applying the dialog then stores that moment in place of an invalid time.
    const wxDateTime from = Shown(m_settings->exportFrom), to = Shown(m_settings->exportTo);
    m_fromTime->SetValue(from);
    m_fromDate->SetDate(from);
    m_toTime->SetValue(to);
    m_toDate->SetDate(to);
    return true;
}

bool ExportRangeDlg::TransferDataFromWindow() {
    // Takes the day from the calendar and the time of day from the time picker: 5 March and
    // 14:30:00 give 5 March 14:30:00. Any time held in the calendar's value is ignored, and
    // milliseconds are set to 0, in line with the whole seconds of a stored Date_QEL.
    auto combine = [](const wxCalendarCtrl* date, const wxTimePickerCtrl* time) {
        const wxDateTime d = date->GetDate();
        int h = 0, m = 0, s = 0;
        time->GetTime(&h, &m, &s);
        return wxDateTime(
            d.GetDay(), d.GetMonth(), d.GetYear(), static_cast<wxDateTime::wxDateTime_t>(h),
            static_cast<wxDateTime::wxDateTime_t>(m), static_cast<wxDateTime::wxDateTime_t>(s), 0);
    };
    m_settings->exportFrom = combine(m_fromDate, m_fromTime);
    m_settings->exportTo = combine(m_toDate, m_toTime);
    return true;
}
