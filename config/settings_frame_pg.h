// The device settings editor: the settings record in a property grid, settings files, and
// reading or writing a device image (settings plus profile).
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/propgrid/propgrid.h>

#include "device/settings_block.h"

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
    wxPropertyGrid* m_grid = nullptr;
    wxArrayString* m_menuItemLists[10] = {};
    wxPGChoices m_interfaceChoices, m_baudRateChoices, m_parityChoices, m_voltageRangeChoices,
        m_currentRangeChoices, m_wiringChoices, m_menuChoices;
    wxPGChoices m_menuItemChoices[10];
    wxPGChoices m_multiplierChoices, m_timeZoneChoices;
    SettingsBlock* m_settings = nullptr;  // the caller's, edited in place

  private:
    bool Connected();
    void FitGridToTexts();
    wxDECLARE_EVENT_TABLE();
};

// One grid row's conversion between its settings words and the value the grid shows: a long
// (choice position or integer), a double or a string.
struct SettingsRowConv {
    const char* key;
    const wchar_t* name;  // the row's lookup name
    // false when the words have no form the row can show (the row then keeps its value)
    bool (*toGrid)(const SettingsBlock& s, wxVariant* value);
    void (*fromGrid)(const wxVariant& value, SettingsBlock* s);
};

// Every bound row, in transfer order.
const SettingsRowConv* SettingsRows(size_t* count);

// The device image index: two paths, each line ended by CR LF, UTF-8 without a mark.
wxString ImageIndexText(const wxString& settingsPath, const wxString& profilePath);
// Line 1 and 2 of an index (CR LF, LF or CR, a leading mark ignored); false when the file
// cannot be read.
bool ReadImageIndex(const wxString& path, wxString* settingsPath, wxString* profilePath);
