// The register-list editor shared by the three profile editors: the tree of available
// parameters, the list of one log's registered parameters, and its commands. The host dialog
// creates it over its own page, lays out its controls and gives it the host's differences.
#pragma once

#include <functional>
#include <vector>

#include <wx/clntdata.h>
#include <wx/string.h>

#include "config/core/reg_list_model.h"

class DeviceLink;
class wxBitmapButton;
class wxButton;
class wxListCtrl;
class wxTreeListCtrl;
class wxWindow;
struct DeviceProfile;

// Data of a tree item: the first register it adds and how many parameters.
class RegTreeData : public wxClientData {
  public:
    RegTreeData(int reg, int count) : m_reg(reg), m_count(count) {}
    int m_reg;
    int m_count;
};

// What differs between the host dialogs.
struct RegListHostTraits {
    int capacity = 246;                  // map words the list fills
    bool selectFirstGroup = false;       // the tree starts with its first group selected
    std::function<void()> resetProfile;  // what "clear" resets the profile to
    // Mode check of a loaded profile (empty: every valid profile is taken) and its refusal.
    std::function<bool(const DeviceProfile&)> suits;
    wxString refusal;
    std::function<void()> transferToWindow;  // the host's TransferDataToWindow
};

class RegListEditor {
  public:
    // parent: the window the controls are created on; host: the dialog (message owner, width).
    RegListEditor(wxWindow* host, wxWindow* parent, DeviceLink* device, DeviceProfile* profile,
                  int logIndex, RegListHostTraits traits);

    void BuildParamTree();
    void ShowRegList();
    void WriteRegList();

    void OnAddParams();
    void OnMoveUp();
    void OnMoveDown();
    void OnRemoveParam();
    void OnLogChoice(int logIndex);
    void OnClear();
    void OnSaveProfile();
    void OnLoadProfile();

    // Binds the editor's own buttons to their commands.
    void BindButtons();

    wxTreeListCtrl* m_paramTree = nullptr;
    wxListCtrl* m_regList = nullptr;
    wxBitmapButton* m_addButton = nullptr;
    wxButton* m_upButton = nullptr;
    wxButton* m_downButton = nullptr;
    wxButton* m_removeButton = nullptr;

    wxWindow* m_host;
    DeviceLink* m_device;
    DeviceProfile* m_profile;
    int m_logIndex;
    std::vector<RegListEntry> m_entries;
    int m_curRow = 0;
    RegListHostTraits m_traits;

  private:
    int SelectedRow() const;
};

// The proposed profile file name: "qel_" and the profile's serial number, made safe.
wxString ProposedProfileName(const DeviceProfile& profile);
