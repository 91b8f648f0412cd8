// The setpoint entry dialogs of the detector editor: a whole number by value type, a real
// number with a fixed number of decimals, and a date with a time of day.
#pragma once

#include <cstdint>

#include <wx/calctrl.h>
#include <wx/datetime.h>
#include <wx/dialog.h>
#include <wx/timectrl.h>

#include "config/core/setpoint_scale.h"  // FloatEntryRange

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
