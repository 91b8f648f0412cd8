// The layer's registry of panels and its run-time operations: loading, showing and discarding
// panels, the popup, the mouse cursor.
#include <memory>

#include <wx/app.h>

#include "viewer/ui/panel_model.h"
#include "viewer/ui/panel_ops_shared.h"
#include "viewer/ui/panel_view.h"

namespace {

// Turns installed panel definitions into live panels, owned here in a map by handle, and keeps the
// application-wide state of popup and mouse cursor. Loading builds only the model; a view is
// touched when views are enabled or the panel already has one, so the same calls work without a
// GUI. Definitions must be installed before the first load. Operations look the handle up first,
// and an unknown one comes back as kUiBadPanel.
const std::vector<PanelDef>* g_defs = nullptr;
std::map<int, std::unique_ptr<PanelModel>> g_panels;
// Handles count up from 1 and are not given out again after a discard, which leaves 0 free to mean
// no parent and no popup.
int g_nextPanel = 1;
int g_popup = 0;
int g_mouseCursor = kCursorDefault;

const PanelDef* FindDef(int resource) {
    if (!g_defs) return nullptr;
    for (const PanelDef& d : *g_defs)
        if (d.resource == resource) return &d;
    return nullptr;
}

void InitCtrl(CtrlModel& c, const CtrlDef& def) {
    // Only the address is kept, so the installed vector must stay alive and unresized for as long
    // as a panel made from it exists.
    c.def = &def;
    if (def.kind == CtrlKind::Table) c.table.columns = def.columns;
    // A numeric control starts at its lower limit: with a minimum of 5 it shows 5, not 0.
    if (def.kind == CtrlKind::Numeric) c.number = def.minValue;
    if (def.kind == CtrlKind::Indicator && def.label) c.text = Utf8(def.label);
}

}  // namespace

// ---- registry ---------------------------------------------------------------------------------

PanelModel* FindPanel(int handle) {
    auto it = g_panels.find(handle);
    return it == g_panels.end() ? nullptr : it->second.get();
}

CtrlModel* FindCtrl(int panel, int control) {
    PanelModel* p = FindPanel(panel);
    if (!p) return nullptr;
    auto it = p->controls.find(control);
    return it == p->controls.end() ? nullptr : &it->second;
}

std::vector<int> AllPanels() {
    std::vector<int> out;
    for (auto& kv : g_panels) out.push_back(kv.first);
    return out;
}

void NotifyCtrlChanged(int panel, int control) {
    PanelModel* p = FindPanel(panel);
    if (p && p->view) p->view->SyncControl(control);
}

void NotifyTableChanged(int panel, int control, const TableChange& change) {
    PanelModel* p = FindPanel(panel);
    if (p && p->view) p->view->SyncTable(control, change);
}

bool ViewsEnabled() { return wxTheApp && wxTheApp->IsGUI(); }

void InstallPanelDefs(const std::vector<PanelDef>* defs) { g_defs = defs; }

// ---- run-time ---------------------------------------------------------------------------------

int LoadPanel(int parentPanel, int resource) {
    const PanelDef* def = FindDef(resource);
    if (!def) return kUiBadPanel;
    if (parentPanel != 0 && !FindPanel(parentPanel)) return kUiBadPanel;
    auto p = std::make_unique<PanelModel>();
    p->handle = g_nextPanel++;
    p->def = def;
    p->parent = parentPanel;
    for (const CtrlDef& cd : def->controls) InitCtrl(p->controls[cd.id], cd);
    // Read before the move below, which leaves p empty.
    const int h = p->handle;
    g_panels[h] = std::move(p);
    return h;
}

int DiscardPanel(int panel) {
    PanelModel* p = FindPanel(panel);
    if (!p) return kUiBadPanel;
    // Must happen while the panel is still registered: RemovePopup enables the other panels again
    // and hides this one by its handle.
    if (g_popup == panel) RemovePopup(panel);
    // Pages held by this panel's tab controls go with it.
    for (auto& kv : p->controls)
        if (kv.second.def->kind == CtrlKind::Tab) DeleteTabPage(panel, kv.first, 0, -1);
    // The view goes before the model, which it is given by reference; the erase below then frees
    // the model and p dangles.
    DestroyPanelView(*p);
    g_panels.erase(panel);
    return kUiOk;
}

int DisplayPanel(int panel) {
    PanelModel* p = FindPanel(panel);
    if (!p) return kUiBadPanel;
    p->displayed = true;
    if (ViewsEnabled()) ShowPanelView(*p);
    return kUiOk;
}

int HidePanel(int panel) {
    PanelModel* p = FindPanel(panel);
    if (!p) return kUiBadPanel;
    p->displayed = false;
    if (p->view) HidePanelView(*p);
    return kUiOk;
}

int InstallPopup(int panel) {
    PanelModel* p = FindPanel(panel);
    if (!p) return kUiBadPanel;
    g_popup = panel;
    for (auto& kv : g_panels) {
        if (kv.first == panel) continue;
        kv.second->disabled = true;
        if (kv.second->view) SetPanelViewEnabled(*kv.second, false);
    }
    return DisplayPanel(panel);
}

int RemovePopup(int panel) {
    // Zero stands for whichever popup is up. With popup 3 installed, 0 and 3 are accepted and 2 is
    // refused.
    if (g_popup == 0 || (panel != 0 && panel != g_popup)) return kUiBadPanel;
    const int popup = g_popup;
    g_popup = 0;
    for (auto& kv : g_panels) {
        kv.second->disabled = false;
        if (kv.second->view) SetPanelViewEnabled(*kv.second, true);
    }
    return HidePanel(popup);
}

int GetActivePopup() { return g_popup; }

int SetMouseCursor(int cursor) {
    g_mouseCursor = cursor;
    // The cursor is recorded even without views, so GetMouseCursor still returns what was set.
    if (ViewsEnabled()) SetViewsBusy(cursor == kCursorWait);
    return kUiOk;
}

int GetMouseCursor() { return g_mouseCursor; }

int ProcessDrawEvents() {
    if (ViewsEnabled()) UpdateAllViews();
    return kUiOk;
}
