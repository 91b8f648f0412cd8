// The three dialogs of the report's normative values: corrections, voltage-deviation limits and
// maximum-load intervals. Each edits the caller's vector in place on "Применить", its one
// button; Escape and the close box leave the vector as it was.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/datetime.h>
#include <wx/dialog.h>

class wxSpinCtrl;
class wxSpinCtrlDouble;
#include <wx/timectrl.h>

class wxOffsetDlg : public wxDialog {
  public:
    wxOffsetDlg(wxWindow* parent, std::vector<int32_t>* values);
    ~wxOffsetDlg() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    std::vector<int32_t>* m_values;
    wxSpinCtrl* m_controls[16] = {};
};

class wxMinMaxDlg : public wxDialog {
  public:
    wxMinMaxDlg(wxWindow* parent, std::vector<double>* values);
    ~wxMinMaxDlg() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    std::vector<double>* m_values;
    wxSpinCtrlDouble* m_controls[12] = {};
};

class wxMaxInterDlg : public wxDialog {
  public:
    wxMaxInterDlg(wxWindow* parent, std::vector<wxDateTime>* values);
    ~wxMaxInterDlg() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    std::vector<wxDateTime>* m_values;
    wxTimePickerCtrl* m_controls[8] = {};
};
