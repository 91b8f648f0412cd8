// The device settings editor: the settings record in a property grid, settings files, and
// reading or writing a device image (settings plus profile).
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/propgrid/propgrid.h>

#include "config/core/device_image.h"
#include "config/core/settings_rows.h"
#include "device/settings_block.h"
#include "device/ui/prompt_property_grid.h"

class DeviceLink;

extern const wxString BaudRateTexts[12];
extern const wxString WiringSchemeTexts[8];
extern const wxString TimeZoneTexts[13];

class SettingsFramePg : public wxDialog {
  public:
    // parent is the main window; its device link serves the image buttons.
    SettingsFramePg(wxWindow* parent, wxWindowID id, SettingsBlock* settings, const wxString& title,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~SettingsFramePg() override;

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void FillSettingsChoices();
    void BuildPropertyGrid();
    void SettingsToGrid();
    void GridToSettings();

    void OnPropertyChanged(wxPropertyGridEvent& event);
    void OnSaveSettings(wxCommandEvent& event);
    void OnLoadSettings(wxCommandEvent& event);
    void OnReadImage(wxCommandEvent& event);
    void OnWriteImage(wxCommandEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

    DeviceLink* m_device = nullptr;  // the main window's, not owned
    wxNotebook* m_notebook = nullptr;
    wxPGChoices m_yesNoChoices;
    wxString m_ipValue;  // data target of the address validators
    PromptPropertyGrid* m_grid = nullptr;
    wxArrayString* m_menuItemLists[10] = {};
    wxPGChoices m_interfaceChoices, m_baudRateChoices, m_parityChoices, m_voltageRangeChoices,
        m_currentRangeChoices, m_wiringChoices, m_menuChoices;
    wxPGChoices m_menuItemChoices[10];
    wxPGChoices m_multiplierChoices, m_timeZoneChoices;
    SettingsBlock* m_settings = nullptr;  // the caller's, edited in place

  private:
    void AppendGridRows();
    void LimitGridRows();  // ranges and validators
    bool Connected();
    void FitGridToTexts();
    wxDECLARE_EVENT_TABLE();
};
