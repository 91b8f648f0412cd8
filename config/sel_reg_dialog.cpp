// Register chooser.
#include "config/sel_reg_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "device/register_table.h"

// Lets the user pick one register number from a two-level tree, or none, and writes the answer
// through the int pointer given by the caller. FillTree builds the groups from the register table
// and selects the caller's current register. A row activation, the apply button and the "empty"
// button all end in the same wxID_OK command, so TransferDataFromWindow is the one place where the
// result is stored. The m_empty flag tells it to ignore whatever row is selected.
SelRegTreeListCtrl::SelRegTreeListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size, long style)
    : wxTreeListCtrl(parent, id, pos, size, style, wxS("wxTreeListCtrl")) {
    Bind(wxEVT_TREELIST_ITEM_ACTIVATED, &SelRegTreeListCtrl::OnItemActivated, this, id);
}

void SelRegTreeListCtrl::OnItemActivated(wxTreeListEvent&) {
    // A command event propagates up the parent chain, so the dialog handles it as if its own OK
    // button had been pressed: validate, transfer, close.
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(this);
    ProcessWindowEvent(ok);
}

SelRegDialog::SelRegDialog(wxWindow* parent, int* reg, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxS("dialog")) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_tree = new SelRegTreeListCtrl(this, ID_SELREG_TREE, wxDefaultPosition, wxSize(500, 500),
                                    wxTL_SINGLE | wxBORDER_SUNKEN);
    top->Add(m_tree, 0, wxALIGN_CENTER | wxALL, 5);
    m_register = reg;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, ID_SELREG_EMPTY, wxS("<Пусто>")), 0, wxALIGN_CENTER | wxALL, 5);
    auto* apply = new wxButton(this, wxID_OK, wxS("Применить"));
    row->Add(apply, 0, wxALIGN_CENTER | wxALL, 5);
    row->Add(new wxButton(this, wxID_CANCEL, wxS("Отмена")), 0, wxALIGN_CENTER | wxALL, 5);
    top->Add(row, 0, wxALIGN_CENTER);
    m_empty = false;
    Bind(wxEVT_BUTTON, &SelRegDialog::OnEmpty, this, ID_SELREG_EMPTY);
    SetSizerAndFit(top);
    FillTree();
    // A tree that takes the focus first selects its first row by itself, which "Применить"
    // would then return instead of nothing.
    apply->SetDefault();
    apply->SetFocus();
    Centre(wxBOTH);
}

// Needs rows of one block to be adjacent in the table, since a new group starts whenever the block
// number changes. Row 0 of the table is skipped.
void SelRegDialog::FillTree() {
    m_tree->AppendColumn(wxS(" Параметр "), wxCOL_WIDTH_AUTOSIZE, wxALIGN_LEFT, wxCOL_RESIZABLE);
    m_tree->AppendColumn(wxS(" № "), m_tree->WidthFor(wxS("###########")), wxALIGN_LEFT,
                         wxCOL_RESIZABLE);
    const wxTreeListItem root = m_tree->GetRootItem();
    wxTreeListItem group;
    int block = 0;
    const auto& rows = RegisterTable::m_regRows;
    for (size_t i = 1; i < rows.size(); ++i) {
        const RegisterInfo& r = rows[i];
        const wxString number = wxString::Format("%d", r.reg);
        if (r.block != block) {
            block = r.block;
            group = m_tree->AppendItem(
                root, RegisterTable::ShownText(RegisterTable::m_groupNames[block]));
            // The group carries the number of its first register, so choosing the group itself
            // returns that register.
            m_tree->SetItemText(group, 1, number);
        }
        const wxTreeListItem item = m_tree->AppendItem(group, RegisterTable::ShownText(r.desc));
        m_tree->SetItemText(item, 1, number);
        if (m_register && r.reg == *m_register) m_tree->Select(item);
    }
}

void SelRegDialog::OnEmpty(wxCommandEvent&) {
    // Set before the OK command is sent, because the transfer runs inside that call.
    m_empty = true;
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(this);
    ProcessWindowEvent(ok);
}

// The result is 0 unless a selected row yields a number. The number is read back from the text of
// column 1, so that column must stay purely numeric.
bool SelRegDialog::TransferDataFromWindow() {
    const bool ok = wxDialog::TransferDataFromWindow();
    *m_register = 0;
    const wxTreeListItem item = m_tree->GetSelection();
    if (!m_empty && ok && item.IsOk()) {
        long v = 0;
        if (m_tree->GetItemText(item, 1).ToLong(&v)) *m_register = int(v);
    }
    return ok;
}
