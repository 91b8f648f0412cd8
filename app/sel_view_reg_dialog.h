// SelViewRegDialog: the choice of parameter families for the table page (kind 1) or for
// registration (kind 2), with the interval in timer ticks and the table settings file.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include <atomic>
#include <cstdint>
#include <vector>

class DeviceLink;
class wxCheckListBox;
class wxSpinCtrl;

enum {
    ID_SELVIEW_INTERVAL = 6720,
    ID_SELVIEW_LIST = 6721,
    ID_SELVIEW_SAVE = 6722,
    ID_SELVIEW_LOAD = 6723,
    ID_SELVIEW_ALL = 6724,
    ID_SELVIEW_NONE = 6725,
};

class SelViewRegDialog : public wxDialog {
  public:
    // kind 1: DeviceLink::m_tableSelection and m_refreshDivider; kind 2: m_dbSelection and
    // m_dbDivider. Both are edited in place; the caller restores its copy after Cancel.
    SelViewRegDialog(wxWindow* parent, DeviceLink* device, int kind, const wxString& fileName,
                     wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

    bool TransferDataFromWindow() override;

    // Shows the selection and the divider in the list and the spin control.
    void ShowSelection();
    // 2 no device connected, 1 the file could not be written, 0 written.
    int SaveTableSet();
    // 2 no device connected, 1 the file is missing, unreadable or incomplete, 0 all read.
    int LoadTableSet();

    wxCheckListBox* GetList() const { return m_list; }
    wxSpinCtrl* GetInterval() const { return m_interval; }
    const std::vector<int>& GetRowMap() const { return m_rowMap; }

  private:
    void OnCheckButton(wxCommandEvent& event);
    void OnFileButton(wxCommandEvent& event);
    bool IsConnected();
    wxString TableSetPath();

    wxCheckListBox* m_list = nullptr;
    wxSpinCtrl* m_interval = nullptr;
    DeviceLink* m_device;
    wxString m_fileName;
    std::vector<int32_t>* m_selection;
    std::atomic<int32_t>* m_divider;
    wxArrayString m_labels;
    std::vector<int> m_rowMap;
};
