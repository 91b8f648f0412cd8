// Operations on tab controls: pages made from loaded panels, their labels and the active page.
#include "viewer/ui/panel_ops_shared.h"

// Edits the page list of a tab control, where a page is a panel of its own plus a label with
// colour and weight. InsertPanelAsTabPage loads that panel, fills it from a template and lists its
// handle; DeleteTabPage unlists and discards it, so the list governs how long the panel lives.
// Page indexes count from 0. Calls that change the model notify afterwards, and refused ones
// return a code without notifying.
int InsertPanelAsTabPage(int panel, int control, int index, int templatePanel) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Tab);
    PanelModel* t = FindPanel(templatePanel);
    if (!c) return kUiBadControl;
    if (!t) return kUiBadPanel;
    TabModel& tab = c->tab;
    // An index out of range appends: with 3 pages, -1 and 9 both become 3, and the caller learns
    // the real place from the return value.
    if (index < 0 || index > (int)tab.pages.size()) index = (int)tab.pages.size();
    // A page is a fresh copy of the loaded panel: its controls' state, not its handle.
    const int h = LoadPanel(panel, t->def->resource);
    if (h < 0) return h;
    PanelModel* copy = FindPanel(h);
    for (auto& kv : t->controls) {
        copy->controls[kv.first] = kv.second;
        // Page entries hold panel handles; copied ones would make two tab controls list the same
        // panels, and DeleteTabPage on one would discard pages of the other.
        copy->controls[kv.first].tab.pages.clear();
    }
    copy->tabOwnerPanel = panel;
    copy->tabOwnerCtrl = control;
    TabPageModel page;
    page.panel = h;
    page.label = t->def->title ? Utf8(t->def->title) : std::string();
    tab.pages.insert(tab.pages.begin() + index, page);
    if (tab.active >= (int)tab.pages.size()) tab.active = 0;
    NotifyCtrlChanged(panel, control);
    return index;
}

int DeleteTabPage(int panel, int control, int index, int count) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Tab);
    if (!c) return kUiBadControl;
    TabModel& tab = c->tab;
    const int n = (int)tab.pages.size();
    if (index < 0 || index > n) return kUiBadIndex;
    // A negative count takes the pages from index to the end, and one too large is cut: with 5
    // pages, index 3 and count 4, 3 + 4 exceeds 5 and count becomes 2.
    if (count < 0 || index + count > n) count = n - index;
    // The handles are saved because erase drops them; the panels are discarded only once the model
    // no longer lists them and the change has been notified.
    std::vector<int> gone;
    for (int i = index; i < index + count; ++i) gone.push_back(tab.pages[i].panel);
    tab.pages.erase(tab.pages.begin() + index, tab.pages.begin() + index + count);
    if (tab.active >= (int)tab.pages.size())
        tab.active = tab.pages.empty() ? 0 : (int)tab.pages.size() - 1;
    NotifyCtrlChanged(panel, control);
    for (int h : gone) DiscardPanel(h);
    return kUiOk;
}

int GetNumTabPages(int panel, int control, int* count) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Tab);
    if (!c) return kUiBadControl;
    *count = (int)c->tab.pages.size();
    return kUiOk;
}

// Null stands for a control that is no tab as well as for a bad index, so callers answer
// kUiBadIndex to both. The pointer leads into the vector and holds only until pages are inserted
// or erased.
static TabPageModel* Page(int panel, int control, int index) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Tab);
    if (!c || index < 0 || index >= (int)c->tab.pages.size()) return nullptr;
    return &c->tab.pages[index];
}

int GetPanelHandleFromTabPage(int panel, int control, int index, int* pagePanel) {
    TabPageModel* p = Page(panel, control, index);
    if (!p) return kUiBadIndex;
    *pagePanel = p->panel;
    return kUiOk;
}

int SetTabPageAttribute(int panel, int control, int index, int attr, int value) {
    TabPageModel* p = Page(panel, control, index);
    if (!p) return kUiBadIndex;
    if (attr == kAttrTabLabelColor)
        p->labelColor = value & 0xFFFFFF;
    else if (attr == kAttrTabLabelBold)
        p->labelBold = value ? 1 : 0;
    else
        return kUiBadAttribute;
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetTabPageAttribute(int panel, int control, int index, int attr, const char* utf8) {
    TabPageModel* p = Page(panel, control, index);
    if (!p) return kUiBadIndex;
    if (attr != kAttrTabLabelText || !utf8) return kUiBadAttribute;
    p->label = utf8;
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetTabPageAttribute(int panel, int control, int index, int attr, const wxString& text) {
    return SetTabPageAttribute(panel, control, index, attr, Utf8(text).c_str());
}

int GetTabPageAttribute(int panel, int control, int index, int attr, int* value) {
    TabPageModel* p = Page(panel, control, index);
    if (!p) return kUiBadIndex;
    if (attr == kAttrTabLabelColor)
        *value = p->labelColor;
    else if (attr == kAttrTabLabelBold)
        *value = p->labelBold;
    else
        return kUiBadAttribute;
    return kUiOk;
}

int GetTabPageAttribute(int panel, int control, int index, int attr, std::string* text) {
    TabPageModel* p = Page(panel, control, index);
    if (!p) return kUiBadIndex;
    if (attr != kAttrTabLabelText) return kUiBadAttribute;
    *text = p->label;
    return kUiOk;
}

int SetActiveTabPage(int panel, int control, int index) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Tab);
    if (!c) return kUiBadControl;
    if (index < 0 || index >= (int)c->tab.pages.size()) return kUiBadIndex;
    c->tab.active = index;
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

// 0 is also the answer after DeleteTabPage has emptied the control, so it does not prove that a
// page exists.
int GetActiveTabPage(int panel, int control, int* index) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Tab);
    if (!c) return kUiBadControl;
    *index = c->tab.active;
    return kUiOk;
}
