// Driving the full profile editor's controls as the toolkit would: a choice picked, a spin
// set, a register found in a tree. Shared by the editor's own tests and the command tests.
#pragma once

#include <wx/choice.h>
#include <wx/event.h>
#include <wx/spinctrl.h>
#include <wx/treelist.h>

#include "device/register_table.h"
#include "support/frame_fixture.h"  // Choose

namespace qeltest {

inline void Spin(wxSpinCtrl* s, int v) {
    s->SetValue(v);
    wxSpinEvent e(wxEVT_SPINCTRL, s->GetId());
    e.SetEventObject(s);
    e.SetPosition(v);
    s->ProcessWindowEvent(e);
}

// The row of register reg in a register tree (groups, then registers); not ok when absent.
inline wxTreeListItem TreeItemOf(wxTreeListCtrl* t, int reg) {
    for (wxTreeListItem g = t->GetFirstChild(t->GetRootItem()); g.IsOk(); g = t->GetNextSibling(g))
        for (wxTreeListItem r = t->GetFirstChild(g); r.IsOk(); r = t->GetNextSibling(r))
            if (t->GetItemText(r, 1) == wxString::Format("%d", reg)) return r;
    return wxTreeListItem();
}

// The register of a tag, -1 when the table lacks it.
inline int Reg(const wchar_t* tag) {
    const int row = RegisterTable::RowOfTag(tag);
    return row < 0 ? -1 : RegisterTable::m_regRows[size_t(row)].reg;
}

}  // namespace qeltest
