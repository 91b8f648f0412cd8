// Setpoint entry dialogs.
#include "config/value_dialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "config/core/setpoint_scale.h"
#include "device/ui/font_scale.h"
#include "device/ui/number_entry.h"

namespace {

// The two buttons, in the dialog's enlarged font: given before they are made, so that they are
// sized for the text they show.
wxStdDialogButtonSizer* MakeButtons(wxDialog* d) {
    // Controls take their parent's font when they are created, so this also enlarges the label and
    // text field made later.
    d->SetFont(qel::LargerFont(d->GetFont()));
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(d, wxID_OK, wxS("Применить"));
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(d, wxID_CANCEL, wxS("Отмена")));
    buttons->Realize();
    return buttons;
}

// Expects text and buttons to be children of d already; only the label is created here.
// SetSizerAndFit fixes the final size from the contents, so centring has to come after it.
void LayOutValueRow(wxDialog* d, wxTextCtrl* text, wxStdDialogButtonSizer* buttons) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(d, wxID_ANY, wxS(" Значение: ")), 0, wxALIGN_CENTER | wxALL, 5);
    row->Add(text, 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(row, 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);
    d->SetSizerAndFit(top);
    d->Centre(wxBOTH);
}

}  // namespace

// Reads *value at once, so value must not be null, and keeps the pointer for the write-back, so it
// must outlive the dialog. The same bits are held in four readings and type picks the one to edit:
// 0xFFFFFFFE gives -2 in m_i16 and m_i32, 65534 in m_u16 and 4294967294 in m_u32.
wxEnterNumberDlg::wxEnterNumberDlg(wxWindow* parent, const wxString& title, uint32_t* value,
                                   int type)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               wxS("dialog")),
      m_type(type),
      m_value(value),
      m_i16(int16_t(uint16_t(*value & 0xFFFF))),
      m_u16(uint16_t(*value & 0xFFFF)),
      m_i32(int32_t(*value)),
      m_u32(*value) {
    wxStdDialogButtonSizer* buttons = MakeButtons(this);
    // These validators are locals, which is enough because a wxWidgets control clones the
    // validator it is given. The clone still points at a member, and that lives as long as the
    // dialog.
    NumberValidator* v = nullptr;
    NumberValidator vi16(&m_i16);
    NumberValidator vi32(&m_i32);
    NumberValidator vu16(&m_u16);
    NumberValidator vu32(&m_u32);
    switch (type) {
        case -2:
            v = &vi16;
            break;
        case -4:
            v = &vi32;
            break;
        case 2:
            v = &vu16;
            break;
        // Type 4 lands here, as does any value not listed above: the full 32 bits, unsigned.
        default:
            v = &vu32;
            break;
    }
    // Must come before the control is made, since a later change to v would not reach the
    // control's clone.
    v->SetFieldName(wxS("Значение"));
    m_text = new wxTextCtrl(this, wxID_ANY, wxS("a1"), wxDefaultPosition, wxDefaultSize, 0, *v,
                            wxS("text"));
    // The buttons were created before the field, so the field has to ask for the focus itself.
    m_text->SetFocus();
    LayOutValueRow(this, m_text, buttons);
}

// The base call runs the validator, which fills the member chosen in the constructor. The switch
// then widens that member into the caller's 32 bits and must pair types with members as the
// constructor does.
bool wxEnterNumberDlg::TransferDataFromWindow() {
    const bool ok = wxDialog::TransferDataFromWindow();
    switch (m_type) {
        case -4:
            *m_value = uint32_t(m_i32);
            break;
        // Sign-extended: -2 is stored as 0xFFFFFFFE.
        case -2:
            *m_value = uint32_t(int32_t(m_i16));
            break;
        // Zero-extended: 65534 is stored as 0x0000FFFE.
        case 2:
            *m_value = m_u16;
            break;
        default:
            *m_value = m_u32;
            break;
    }
    return ok;
}

// The validator is bound straight to the caller's double, with no copy in the dialog, so value
// must stay valid while the dialog exists.
wxEnterFloatNumberDlg::wxEnterFloatNumberDlg(wxWindow* parent, const wxString& title, double* value,
                                             int type, int decimals, double factor)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               wxS("dialog")) {
    wxStdDialogButtonSizer* buttons = MakeButtons(this);
    // A divisor below 1 gives a negative count: no decimals then.
    const int shown = decimals < 0 ? 0 : decimals;
    double lower = 0, upper = 0;
    // Gets the unclamped decimals, because a factor of 0 stands for 10^decimals and a negative
    // count still matters there; only the display uses shown.
    FloatEntryRange(type, decimals, &lower, &upper, factor);
    NumberValidator v(value, shown, NumberValidator::kZeroAsBlank);
    v.SetRange(lower, upper);
    v.SetFieldName(wxS("Значение"));
    m_text = new wxTextCtrl(this, wxID_ANY, wxS("a1"), wxDefaultPosition, wxDefaultSize, 0, v,
                            wxS("text"));
    m_text->SetFocus();
    LayOutValueRow(this, m_text, buttons);
}

bool wxEnterFloatNumberDlg::TransferDataFromWindow() { return wxDialog::TransferDataFromWindow(); }

wxEnterDateTimeDlg::wxEnterDateTimeDlg(wxWindow* parent, const wxString& title, wxDateTime* value)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               wxS("dialog")),
      m_value(value) {
    wxStdDialogButtonSizer* buttons = MakeButtons(this);
    // An unset date would give the controls nothing to show, so they start from the current
    // moment.
    const wxDateTime shown = value->IsValid() ? *value : wxDateTime::Now();
    m_calendar = new wxCalendarCtrl(this, wxID_ANY, shown, wxDefaultPosition, wxDefaultSize,
                                    wxCAL_SHOW_HOLIDAYS, wxS("CalendarCtrl"));
    m_time = new wxTimePickerCtrl(this, wxID_ANY, shown, wxDefaultPosition, wxDefaultSize,
                                  wxTP_DEFAULT, wxDefaultValidator, wxS("timectrl"));
    // Set before the sizer is fitted, so that the dialog is sized for the enlarged controls.
    m_calendar->SetFont(GetFont());
    m_time->SetFont(GetFont());
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_calendar, 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(m_time, 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(buttons, 0, wxALIGN_CENTER);
    SetSizerAndFit(top);
    Centre(wxBOTH);
}

wxEnterDateTimeDlg::~wxEnterDateTimeDlg() = default;

// Neither control has a validator, so the value is put together by hand: the day from the
// calendar, the time of day from the picker, milliseconds zero.
bool wxEnterDateTimeDlg::TransferDataFromWindow() {
    const bool ok = wxDialog::TransferDataFromWindow();
    // Local time here matches the wxDateTime constructor below, which also takes its fields as
    // local.
    const wxDateTime::Tm d = m_calendar->GetDate().GetTm(wxDateTime::Local);
    int h = 0, m = 0, s = 0;
    m_time->GetTime(&h, &m, &s);
    *m_value = wxDateTime(d.mday, d.mon, d.year, wxDateTime::wxDateTime_t(h),
                          wxDateTime::wxDateTime_t(m), wxDateTime::wxDateTime_t(s), 0);
    return ok;
}
