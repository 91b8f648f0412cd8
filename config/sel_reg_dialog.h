// The register chooser of the detector editor: the whole catalogue as a tree of groups and
// registers, or no register at all.
#pragma once

#include <wx/dialog.h>
#include <wx/treelist.h>

// A tree list whose row activation presses the dialog's "Применить".
class SelRegTreeListCtrl : public wxTreeListCtrl {
  public:
    SelRegTreeListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style);
    void OnItemActivated(wxTreeListEvent& event);
};

class SelRegDialog : public wxDialog {
  public:
    SelRegDialog(wxWindow* parent, int* reg, wxWindowID id, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~SelRegDialog() override = default;
    bool TransferDataFromWindow() override;

    void FillTree();
    void OnEmpty(wxCommandEvent& event);

    SelRegTreeListCtrl* m_tree = nullptr;
    int* m_register = nullptr;
    bool m_empty = false;
};

enum { ID_SELREG_TREE = 6220, ID_SELREG_EMPTY = 6225 };
