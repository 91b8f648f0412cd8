// LevelCfgDialog: edits the warning and error limits of the device link's level table, and
// saves them to or loads them from lvlset.xml in the connected device's folder.
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "device/levels.h"

class DeviceLink;
class wxStaticText;
class wxTextCtrl;

class LevelCfgDialog : public wxDialog {
  public:
    LevelCfgDialog(wxWindow* parent, DeviceLink* device, wxWindowID id, const wxString& title,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~LevelCfgDialog() override;

    // Reads the fields into the working copy; on success applies it to the device link.
    bool TransferDataFromWindow() override;

    void OnDefaults(wxCommandEvent& event);
    void OnSaveFile(wxCommandEvent& event);
    void OnLoadFile(wxCommandEvent& event);

    // 0 done; 1 the file could not be written, or no readable level file; 2 no device
    // connected.
    int WriteLevelSet();
    int ReadLevelSet();

    // Test access.
    const std::vector<LevelRec>& GetLevels() const { return m_levels; }
    wxTextCtrl* GetWarnField(int row) const { return m_warnFields[row]; }
    wxTextCtrl* GetErrField(int row) const { return m_errFields[row]; }
    wxStaticText* GetRowLabel(int row) const { return m_labels[row]; }
    wxStaticText* GetHeader(int col) const { return m_headers[col]; }
    wxWindowID GetDefaultsId() const { return m_defaultsId; }
    wxWindowID GetSaveId() const { return m_saveId; }
    wxWindowID GetLoadId() const { return m_loadId; }

  private:
    bool IsConnected();
    wxString LevelSetPath();

    DeviceLink* m_device;
    std::vector<LevelRec> m_levels;  // bound to the fields: its storage never moves
    wxStaticText* m_headers[3] = {};
    wxStaticText* m_labels[kLevelRowCount] = {};
    wxTextCtrl* m_warnFields[kLevelRowCount] = {};
    wxTextCtrl* m_errFields[kLevelRowCount] = {};
    wxWindowID m_defaultsId = wxID_ANY, m_saveId = wxID_ANY, m_loadId = wxID_ANY;
};
