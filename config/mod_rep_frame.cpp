// Modified-report profile editor.
#include "config/mod_rep_frame.h"

#include <wx/checkbox.h>
#include <wx/datectrl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "app/main_frame.h"
#include "config/profile_editor_layout.h"
#include "device/device_link.h"
#include "device/device_profile.h"
#include "device/ui/number_entry.h"
#include "device/ui/palette.h"

// Edits a report profile in place, in two different ways. The list editor works on the profile's
// log 4 directly, while the start date, length and no-stop choice take effect only when
// TransferDataFromWindow rebuilds the profile from them. TransferDataToWindow goes the other way
// and works the start out from the stored end time. It keeps that start in m_start, whose time of
// day the next apply needs. wxDialog runs the first transfer on showing and the second on OK.
ModRepFrame::ModRepFrame(MyFrame* parent, wxWindowID id, DeviceProfile* profile,
                         const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
               wxS("dialog")),
      m_frame(parent),
      m_device(parent->m_device),
      m_profile(profile) {
    SetBackgroundColour(qel::kValueColour);
    RegListHostTraits traits;
    traits.capacity = 118;
    traits.selectFirstGroup = true;
    // Starts from a freshly initialised base, whereas an apply passes on a copy of the edited
    // profile. The result is a seven-day report from now that does have an end.
    traits.resetProfile = [this] {
        DeviceProfile base;
        m_device->InitProfile(&base);
        m_frame->BuildReportProfile(m_profile, wxDateTime::Now(), 7, false, base);
    };
    traits.suits = [this](const DeviceProfile& p) { return m_device->IsReportModeProfile(&p); };
    traits.refusal = wxS("Загруженный профиль не подходит для этого режима.\n Загрузка отменена.");
    traits.transferToWindow = [this] { TransferDataToWindow(); };
    m_editor = std::make_unique<RegListEditor>(this, this, m_device, m_profile, 4, traits);
    CreatePage();
    m_editor->BuildParamTree();
}

ModRepFrame::~ModRepFrame() = default;

void ModRepFrame::CreatePage() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    const ProfileEditorRows rows =
        AddProfileEditorRows(this, top, *m_editor, nullptr, wxS("Очистить"));
    const wxFont& big = rows.bigFont;

    auto* data = new wxStaticBoxSizer(wxHORIZONTAL, this, wxS("Параметры записи данных"));
    wxWindow* box = data->GetStaticBox();
    box->SetFont(big);
    auto* fromLabel = new wxStaticText(box, wxID_ANY, wxS(" Начиная с: "));
    // Tomorrow is only a starting value; loading the profile replaces it.
    m_startDate = new wxDatePickerCtrl(
        box, wxID_ANY, wxDateTime::Now() + wxDateSpan::Day(), wxDefaultPosition, wxDefaultSize,
        wxDP_DEFAULT | wxDP_SHOWCENTURY, wxDefaultValidator, wxS("datectrl"));
    auto* daysLabel = new wxStaticText(box, wxID_ANY, wxS(" Длительность отчета (суток): "));
    m_days = new wxSpinCtrl(box, wxID_ANY, wxS("7"), wxDefaultPosition, wxDefaultSize,
                            wxSP_ARROW_KEYS, 1, 31, 7, wxS("wxSpinCtrl"));
    CheckNumberEntry(m_days);
    m_noStop =
        new wxCheckBox(box, wxID_ANY, wxS(" Без остановки "), wxDefaultPosition, wxDefaultSize,
                       wxCHK_2STATE | wxALIGN_RIGHT, wxDefaultValidator, wxS("check"));
    // The list type is spelled out because the pointers have different types, from which a braced
    // list cannot deduce a common one.
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{fromLabel, m_startDate, daysLabel, m_days, m_noStop})
        w->SetFont(big);
    data->Add(fromLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    data->Add(m_startDate, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 15);
    data->Add(daysLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    data->Add(m_days, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 15);
    data->Add(m_noStop, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    top->Add(data, 0, wxEXPAND | wxALL, 3);
    SetSizer(top);
}

bool ModRepFrame::TransferDataToWindow() {
    m_editor->m_logIndex = 4;
    m_editor->m_curRow = 0;
    m_editor->ShowRegList();

    // This value is the end time in device seconds. For 7 days and an end of 10 March 12:01,
    // taking off 86460 s (a day and a minute) gives 9 March 12:00, and 7 calendar days more give a
    // start of 2 March 12:00.
    const uint32_t t = m_profile->detectors[0].on[1].val;
    const int days = ReportDaysOf(*m_profile);
    const wxDateTime end = m_device->DeviceTimeToDateTime(t);
    // The builder's inverse: end = start + days calendar days + 86460 s.
    m_start = m_device->DeviceTimeToDateTime(t - 86460u) - wxDateSpan::Days(days);
    // Midnight of 1 January 2030 marks a report without an end. No start can be derived from that
    // marker, so the current time is shown instead.
    const bool noStop = end == wxDateTime(1, wxDateTime::Jan, 2030, 0, 0, 0);
    if (noStop) m_start = wxDateTime::Now();
    m_days->SetValue(days);
    m_noStop->SetValue(noStop);
    m_startDate->SetValue(m_start);
    return true;
}

bool ModRepFrame::TransferDataFromWindow() {
    // Comes before any change: on failure the profile stays as it was, and returning false keeps
    // the dialog open.
    if (!CommitNumberFields(this)) return false;
    // Taken before the rebuild overwrites *m_profile, so the base still holds the edits made
    // through the list editor.
    const DeviceProfile copy = *m_profile;
    // The picker's date with the shown start's time of day: an unchanged apply gives the same
    // end time, also across a change of daylight saving.
    const wxDateTime::Tm date = m_startDate->GetValue().GetTm(wxDateTime::Local);
    const wxDateTime::Tm time = m_start.IsValid() ? m_start.GetTm(wxDateTime::Local)
                                                  : wxDateTime::Now().GetTm(wxDateTime::Local);
    // With 5 March picked and a shown start of 2 March 14:20:30, the new start is 5 March
    // 14:20:30.
    const wxDateTime start(date.mday, date.mon, date.year, time.hour, time.min, time.sec, 0);
    m_frame->BuildReportProfile(m_profile, start, m_days->GetValue(), m_noStop->GetValue(), copy);
    return true;
}
