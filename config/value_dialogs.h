// The setpoint entry dialogs of the detector editor: a whole number by value type, a real
// number with a fixed number of decimals, and a date with a time of day.
#pragma once

#include <cstdint>

#include <wx/calctrl.h>
#include <wx/datetime.h>
#include <wx/dialog.h>
#include <wx/timectrl.h>

class wxTextCtrl;

class wxEnterNumberDlg : public wxDialog {
  public:
    // type as RegisterTable::GetType: 4, -4, 2, -2.
    wxEnterNumberDlg(wxWindow* parent, const wxString& title, uint32_t* value, int type);
    ~wxEnterNumberDlg() override = default;
    bool TransferDataFromWindow() override;
    wxTextCtrl* GetText() const { return m_text; }

    int m_type;
    uint32_t* m_value;
    int16_t m_i16;
    uint16_t m_u16;
    int32_t m_i32;
    uint32_t m_u32;

  private:
    wxTextCtrl* m_text = nullptr;
};

class wxEnterFloatNumberDlg : public wxDialog {
  public:
    // factor: what the raw value was divided by; 0 means 10^decimals.
    wxEnterFloatNumberDlg(wxWindow* parent, const wxString& title, double* value, int type,
                          int decimals, double factor = 0.0);
    ~wxEnterFloatNumberDlg() override = default;
    bool TransferDataFromWindow() override;
    wxTextCtrl* GetText() const { return m_text; }

  private:
    wxTextCtrl* m_text = nullptr;
};

class wxEnterDateTimeDlg : public wxDialog {
  public:
    wxEnterDateTimeDlg(wxWindow* parent, const wxString& title, wxDateTime* value);
    ~wxEnterDateTimeDlg() override;
    bool TransferDataFromWindow() override;

    wxDateTime* m_value;
    wxCalendarCtrl* m_calendar = nullptr;
    wxTimePickerCtrl* m_time = nullptr;
};

// Bounds of the real-number entry for a value type and n decimals: the type's raw range
// divided by 10^n; a type outside the four (0: not in the catalogue) takes the signed 32-bit
// range, as such a register is shown signed. A factor other than 0 divides instead of 10^n
// (the angle scale, a divisor below 1), and the bounds then widen by half a last decimal, so
// the rounded text of a raw value at the type's limit is still accepted.
void FloatEntryRange(int type, int decimals, double* lower, double* upper, double factor = 0.0);
