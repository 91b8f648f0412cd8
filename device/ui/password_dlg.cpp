// Masked password entry: digits only, at most four, OK only once something was typed.
#include "device/ui/password_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

PasswordDlg::PasswordDlg(wxWindow* parent, const wxString& message, const wxString& caption)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    if (!message.empty()) top->Add(new wxStaticText(this, wxID_ANY, message), 0, wxALL, 10);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, wxS("Введите пароль")), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    wxTextValidator digits(wxFILTER_DIGITS);
    m_entry = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition,
                             wxSize(FromDIP(120), -1), wxTE_PASSWORD, digits);
    // Limits what the user types; a text set by code through GetEntry is not held to it, so
    // GetValue checks the length again.
    m_entry->SetMaxLength(4);
    row->Add(m_entry, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    CentreOnParent();
    m_entry->SetFocus();

    // The button exists only after the button sizer above has been created.
    if (wxWindow* ok = FindWindow(wxID_OK)) {
        // Asked again at each interface update, so OK follows the field: an empty one gives -1 and
        // disables it, "0" gives 0 and enables it.
        ok->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(GetValue() >= 0); });
    }
}

long PasswordDlg::GetValue() const {
    const wxString text = m_entry->GetValue();
    if (text.empty() || text.length() > 4) return -1;
    long v = -1;
    // ToLong alone would also accept a sign, as in "+12", so each character must be a digit first.
    for (wxUniChar c : text)
        if (c < '0' || c > '9') return -1;
    // Read in base 10, so leading zeros are lost: "0042" and "42" both give 42.
    if (!text.ToLong(&v) || v < 0 || v > 9999) return -1;
    return v;
}
