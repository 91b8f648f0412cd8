// The modified-report profile editor: the report profile with a chosen log 4 list, its start
// date, length in days and the choice to record without an end.
#pragma once

#include <memory>

#include <wx/datetime.h>
#include <wx/dialog.h>

#include "config/core/profile_templates.h"
#include "config/reg_list_editor.h"

class DeviceLink;
class MyFrame;
class wxCheckBox;
class wxDatePickerCtrl;
class wxSpinCtrl;
struct DeviceProfile;

class ModRepFrame : public wxDialog {
  public:
    ModRepFrame(MyFrame* parent, wxWindowID id, DeviceProfile* profile, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ModRepFrame() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void CreatePage();

    MyFrame* m_frame;
    DeviceLink* m_device;
    DeviceProfile* m_profile;
    wxDatePickerCtrl* m_startDate = nullptr;
    wxSpinCtrl* m_days = nullptr;
    wxCheckBox* m_noStop = nullptr;
    std::unique_ptr<RegListEditor> m_editor;  // log 4, capacity 118
    wxDateTime m_start;                       // the shown start, whose time of day an apply keeps
};
