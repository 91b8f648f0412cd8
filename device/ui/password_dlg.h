// The masked entry of the device password: up to four digits, never shown in clear.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class PasswordDlg : public wxDialog {
  public:
    // message may be empty; the prompt beside the field is "Введите пароль".
    PasswordDlg(wxWindow* parent, const wxString& message, const wxString& caption);

    // The typed password 0..9999, or -1 while the field holds no number.
    long GetValue() const;
    wxTextCtrl* GetEntry() const { return m_entry; }

  private:
    wxTextCtrl* m_entry = nullptr;
};
