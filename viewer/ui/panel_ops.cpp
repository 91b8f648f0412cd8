// The layer's registry and the operations on panels, controls, tabs, graphs and tables.
#include <algorithm>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include <wx/app.h>

#include "device/point_numbers.h"
#include "viewer/ui/panel_model.h"
#include "viewer/ui/panel_view.h"

namespace {

// Keeps loaded panels in one registry and works on them by integer handle: a call looks up the
// model, checks its arguments, changes the model and then lets the panel's view, if it has one,
// copy the change. The models hold the state, so the operations also work without a GUI, where the
// view calls are skipped. InstallPanelDefs has to come before LoadPanel, which builds a model from
// a definition and gives the handle that the other calls take. Popups, tab pages and discarding
// all go through the same registry, so the order of steps matters when panels are removed. Nothing
// here locks the shared state.
const std::vector<PanelDef>* g_defs = nullptr;
// Each model is held by pointer, so its address stays the same while other panels are loaded or
// discarded. A PanelModel pointer is good until its own handle is erased in DiscardPanel.
std::map<int, std::unique_ptr<PanelModel>> g_panels;
// Starts at 1 because 0 means "no panel" both as a parent and in g_popup. It only counts up, so
// the handle of a discarded panel is not given out again.
int g_nextPanel = 1;
// Handle of the popup now shown, or 0 when there is none.
int g_popup = 0;
int g_mouseCursor = kCursorDefault;

// Scans the installed definitions in order, so the first one with a given resource wins. Gives
// null for an unknown resource and also before any definitions are installed.
const PanelDef* FindDef(int resource) {
    if (!g_defs) return nullptr;
    for (const PanelDef& d : *g_defs)
        if (d.resource == resource) return &d;
    return nullptr;
}

// Model texts are stored as UTF-8, so wxString overloads convert here and then call the plain char
// version.
std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// Sets a control's starting state by its kind. The model keeps a pointer to its definition, not a
// copy, but the table columns are copied, since rows and cell lookups are sized by them. A numeric
// starts at its minimum, which keeps it in range before the first SetCtrlVal.
void InitCtrl(CtrlModel& c, const CtrlDef& def) {
    c.def = &def;
    if (def.kind == CtrlKind::Table) c.table.columns = def.columns;
    if (def.kind == CtrlKind::Numeric) c.number = def.minValue;
    if (def.kind == CtrlKind::Indicator && def.label) c.text = Utf8(def.label);
}

// Copies as much as fits and always ends it with a zero, so size counts the terminator: "12345"
// into a buffer of 4 gives "123". A shortened copy still returns kUiOk; only a null or zero-sized
// buffer is refused.
int Copy(const std::string& s, char* buf, size_t size) {
    if (!buf || size == 0) return kUiBadValue;
    size_t n = std::min(s.size(), size - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return kUiOk;
}

// A control of another kind is treated like one that does not exist, so callers answer
// kUiBadControl for both and can use the kind's part of the model without testing again.
CtrlModel* Ctrl(int panel, int control, CtrlKind kind) {
    CtrlModel* c = FindCtrl(panel, control);
    return c && c->def->kind == kind ? c : nullptr;
}

}  // namespace

// ---- registry ---------------------------------------------------------------------------------

PanelModel* FindPanel(int handle) {
    auto it = g_panels.find(handle);
    return it == g_panels.end() ? nullptr : it->second.get();
}

// Returns a pointer into the panel's own controls, so it ends with the panel. Do not keep it over
// a call that may discard that panel.
CtrlModel* FindCtrl(int panel, int control) {
    PanelModel* p = FindPanel(panel);
    if (!p) return nullptr;
    auto it = p->controls.find(control);
    return it == p->controls.end() ? nullptr : &it->second;
}

// Returns a copy of the handles in ascending order, so a caller can discard panels while walking
// the list.
std::vector<int> AllPanels() {
    std::vector<int> out;
    for (auto& kv : g_panels) out.push_back(kv.first);
    return out;
}

// Called after the model has changed, since the view reads its new state from there. Does nothing
// when the panel has no view, as in a run without a GUI.
void NotifyCtrlChanged(int panel, int control) {
    PanelModel* p = FindPanel(panel);
    if (p && p->view) p->view->SyncControl(control);
}

// False when there is no application object or it is a console one; the models then work alone and
// no windows are made.
bool ViewsEnabled() { return wxTheApp && wxTheApp->IsGUI(); }

// Only the pointer is kept, and loaded models point into the same definitions. The vector must
// therefore outlive every panel and stay unchanged while panels exist.
void InstallPanelDefs(const std::vector<PanelDef>* defs) { g_defs = defs; }

// ---- graph model ------------------------------------------------------------------------------

const PlotModel* GraphModel::Find(int h) const {
    for (const PlotModel& p : plots)
        if (p.handle == h) return &p;
    return nullptr;
}

// The result points into plots, so use it at once and do not keep it over a call that adds or
// deletes plots.
PlotModel* GraphModel::Find(int h) {
    for (PlotModel& p : plots)
        if (p.handle == h) return &p;
    return nullptr;
}

void GraphModel::PlaceCursor(double x, double y) {
    // The asked position is stored first, so it stands when snapping is off and when there is no
    // point to snap to.
    cursor.x = x;
    cursor.y = y;
    if (!cursor.snap) return;
    // Nearest data point in the plot area's proportions, so neither axis's unit dominates.
    const double sx = std::max(xAxis.max - xAxis.min, 1e-300);
    // The tiny floor keeps the divisions below from dividing by zero should an axis have no
    // extent.
    const double sy = std::max(yAxis.max - yAxis.min, 1e-300);
    double best = INFINITY;
    for (const PlotModel& p : plots) {
        // Plots marked by PlotLine are drawn lines, not data, so the cursor does not snap to their
        // ends.
        if (p.line) continue;
        for (size_t i = 0; i < p.x.size(); ++i) {
            // Offsets are taken as fractions of each axis. With x from 0 to 100 and y from 0 to 1,
            // asking for (50, 0.5) gives a point at (60, 0.5) a squared distance of 0.01 and one
            // at (50, 0.7) 0.04, so the first is nearer although it is 10 units away.
            const double dx = (p.x[i] - x) / sx, dy = (p.y[i] - y) / sy;
            const double d = dx * dx + dy * dy;
            // A strict comparison keeps the earlier point on a tie. It is also false for NaN, so a
            // point without a value is passed over.
            if (d < best) {
                best = d;
                cursor.x = p.x[i];
                cursor.y = p.y[i];
            }
        }
    }
}

// Turns an asked range into one that can be drawn. Min and max are written only on success, so on
// false the caller's values are as they were. Refused are ends that are not finite, a reversed
// range and a span too large for a double.
bool FitAxisRange(double* min, double* max) {
    double lo = *min, hi = *max;
    // The span is tested as well because finite ends can still overflow it: -1e308 to 1e308 would
    // span 2e308, which is infinity as a double.
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi || !std::isfinite(hi - lo))
        return false;
    if (lo == hi) {
        // A one-point range still shows its point in the middle.
        const double w = lo == 0 ? 1.0 : std::fabs(lo) * 0.01;
        // 5 to 5 becomes 4.95 to 5.05. Zero has no size to take a hundredth of, so 0 to 0 becomes
        // -1 to 1.
        lo -= w;
        hi += w;
    }
    // Narrower than the doubles there can be divided into ticks: widened about its middle, to
    // twice the least width so that a widened range passes here unchanged.
    const double least = std::max(std::max(std::fabs(lo), std::fabs(hi)) * 1e-12, 1e-300);
    // For 1000000 to 1000000.0000001 the least width is about 1e-6 and the span about 1e-7, so the
    // range becomes the middle plus and minus 1e-6.
    if (hi - lo < least) {
        // Each end is halved before adding, as the sum of two very large ends could overflow.
        const double mid = lo / 2 + hi / 2;
        lo = mid - least;
        hi = mid + least;
    }
    // Checked again because the widening itself can overflow when the ends lie near the largest
    // double.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo)) return false;
    *min = lo;
    *max = hi;
    return true;
}

int GraphModel::SetRange(AxisModel& axis, int mode, double min, double max) {
    // Succeeds without looking at min and max, so a caller changing one axis may pass anything for
    // the other.
    if (mode == kScaleUnchanged) return kUiOk;
    if (mode != kScaleManual) return kUiBadValue;
    // Min and max are this method's own copies, so the widened values land here. The axis is
    // touched only after the range has passed, which lets a failed call leave it whole.
    if (!FitAxisRange(&min, &max)) return kUiBadRange;
    axis.min = min;
    axis.max = max;
    axis.mode = kScaleManual;
    return kUiOk;
}

CellModel* TableModel::Cell(Point p) {
    // Cells are counted from 1, with x the column and y the row: x 2, y 3 is rows[2].cells[1].
    // Checking x against columns is enough because InsertTableRows gives each row one cell per
    // column.
    if (p.y < 1 || p.y > (int)rows.size() || p.x < 1 || p.x > (int)columns.size()) return nullptr;
    return &rows[p.y - 1].cells[p.x - 1];
}

// ---- run-time ---------------------------------------------------------------------------------

int LoadPanel(int parentPanel, int resource) {
    // Makes the model only; a window comes with DisplayPanel. The parent may be 0 for none,
    // otherwise it must be loaded. Both checks come before a handle is taken, so a failed load
    // uses none up.
    const PanelDef* def = FindDef(resource);
    if (!def) return kUiBadPanel;
    if (parentPanel != 0 && !FindPanel(parentPanel)) return kUiBadPanel;
    auto p = std::make_unique<PanelModel>();
    p->handle = g_nextPanel++;
    p->def = def;
    p->parent = parentPanel;
    for (const CtrlDef& cd : def->controls) InitCtrl(p->controls[cd.id], cd);
    // The handle is read before the move, which leaves p empty.
    const int h = p->handle;
    g_panels[h] = std::move(p);
    return h;
}

// Removes a panel and the pages its tab controls hold. This and DeleteTabPage call each other, so
// tabs nested inside pages are taken down too.
int DiscardPanel(int panel) {
    PanelModel* p = FindPanel(panel);
    if (!p) return kUiBadPanel;
    // Done while the panel is still registered, because RemovePopup ends by hiding it through its
    // handle. Without this the other panels would stay disabled with no popup left to remove.
    if (g_popup == panel) RemovePopup(panel);
    // Pages held by this panel's tab controls go with it.
    for (auto& kv : p->controls)
        if (kv.second.def->kind == CtrlKind::Tab) DeleteTabPage(panel, kv.first, 0, -1);
    DestroyPanelView(*p);
    // Last step, since it frees the model: p and pointers to its controls are dead after this.
    g_panels.erase(panel);
    return kUiOk;
}

int DisplayPanel(int panel) {
    PanelModel* p = FindPanel(panel);
    if (!p) return kUiBadPanel;
    // The flag is set even when no window can be shown, so the model tells the same story with and
    // without a GUI.
    p->displayed = true;
    if (ViewsEnabled()) ShowPanelView(*p);
    return kUiOk;
}

int HidePanel(int panel) {
    PanelModel* p = FindPanel(panel);
    if (!p) return kUiBadPanel;
    p->displayed = false;
    // Hiding keeps the model and its handle, so DisplayPanel can show the panel again.
    if (p->view) HidePanelView(*p);
    return kUiOk;
}

// Makes one panel modal: the other loaded panels are disabled, then this one is shown.
int InstallPopup(int panel) {
    PanelModel* p = FindPanel(panel);
    if (!p) return kUiBadPanel;
    g_popup = panel;
    for (auto& kv : g_panels) {
        if (kv.first == panel) continue;
        // The flag is what FireCtrlEvent tests, so events are held back even where there is no
        // window to disable.
        kv.second->disabled = true;
        if (kv.second->view) SetPanelViewEnabled(*kv.second, false);
    }
    return DisplayPanel(panel);
}

// Pass 0 to remove whichever popup is up; another handle must be that of the current popup, or
// nothing changes.
int RemovePopup(int panel) {
    if (g_popup == 0 || (panel != 0 && panel != g_popup)) return kUiBadPanel;
    // Kept aside because g_popup is cleared before the panel is hidden.
    const int popup = g_popup;
    g_popup = 0;
    for (auto& kv : g_panels) {
        kv.second->disabled = false;
        if (kv.second->view) SetPanelViewEnabled(*kv.second, true);
    }
    // The popup is only hidden, not discarded, so its handle and values can still be read
    // afterwards.
    return HidePanel(popup);
}

int GetActivePopup() { return g_popup; }

int SetMouseCursor(int cursor) {
    g_mouseCursor = cursor;
    // The views know only busy or not busy, so a cursor other than kCursorWait ends the busy
    // state. The value itself is remembered with or without views.
    if (ViewsEnabled()) SetViewsBusy(cursor == kCursorWait);
    return kUiOk;
}

int GetMouseCursor() { return g_mouseCursor; }

int ProcessDrawEvents() {
    if (ViewsEnabled()) UpdateAllViews();
    return kUiOk;
}

// ---- controls ---------------------------------------------------------------------------------

int SetCtrlVal(int panel, int control, int value) {
    // The kind of the control decides how the integer is taken. Kinds without a single value, such
    // as graphs and tables, fall to the default and are refused.
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    switch (c->def->kind) {
        case CtrlKind::Switch:
            c->number = value ? 1 : 0;
            break;
        case CtrlKind::Numeric:
            // A value out of range is pulled to the nearest limit and still gives kUiOk: with
            // limits 0 and 10, setting 12 stores 10. Read the control back to learn what was
            // stored.
            c->number = std::clamp(value, c->def->minValue, c->def->maxValue);
            break;
        case CtrlKind::Color:
            // Colors keep their low 24 bits, so 0xFF123456 is stored as 0x123456.
            c->number = value & 0xFFFFFF;
            break;
        case CtrlKind::Indicator:
        case CtrlKind::TextBox:
            // Returns directly because the text overload notifies the view itself. For a text box
            // this adds the number to the text already there.
            return SetCtrlVal(panel, control, std::to_string(value).c_str());
        default:
            return kUiBadValue;
    }
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetCtrlVal(int panel, int control, double value) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    if (c->def->kind == CtrlKind::Indicator || c->def->kind == CtrlKind::TextBox) {
        // %g gives six significant digits, so 1234567.0 is shown as 1.23457e+06.
        return SetCtrlVal(panel, control, PointPrintf("%g", value).c_str());
    }
    // Number controls hold integers. Halves round away from zero, 2.5 to 3 and -2.5 to -3, and the
    // integer overload then applies its limits.
    return SetCtrlVal(panel, control, (int)std::lround(value));
}

// Only indicators and text boxes take text; text is not parsed into a number for the other kinds.
int SetCtrlVal(int panel, int control, const char* utf8) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    if (!utf8) return kUiBadValue;
    if (c->def->kind == CtrlKind::Indicator)
        c->text = utf8;
    else if (c->def->kind == CtrlKind::TextBox)
        c->text += utf8;  // a text box appends
    else
        return kUiBadValue;
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetCtrlVal(int panel, int control, const wxString& text) {
    return SetCtrlVal(panel, control, Utf8(text).c_str());
}

int GetCtrlVal(int panel, int control, int* value) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    if (!value) return kUiBadValue;
    switch (c->def->kind) {
        case CtrlKind::Switch:
        case CtrlKind::Numeric:
        case CtrlKind::Color:
            *value = c->number;
            return kUiOk;
        default:
            return kUiBadValue;
    }
}

// Reads through the integer overload, so it gives whole numbers and refuses text controls. A null
// value is allowed and just leaves the status.
int GetCtrlVal(int panel, int control, double* value) {
    int v = 0;
    int rc = GetCtrlVal(panel, control, &v);
    if (rc == kUiOk && value) *value = v;
    return rc;
}

// Works for both text and number controls. Numbers come out in decimal, so the color 0xFF0000
// reads as 16711680. On failure the caller's string is not touched.
int GetCtrlVal(int panel, int control, std::string* utf8) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    if (!utf8) return kUiBadValue;
    if (c->def->kind == CtrlKind::Indicator || c->def->kind == CtrlKind::TextBox) {
        *utf8 = c->text;
        return kUiOk;
    }
    int v = 0;
    int rc = GetCtrlVal(panel, control, &v);
    if (rc == kUiOk) *utf8 = std::to_string(v);
    return rc;
}

// The buffer is checked only in Copy, so a bad control is reported before a bad buffer. A text too
// long for the buffer is cut and still gives kUiOk.
int GetCtrlVal(int panel, int control, char* buf, size_t size) {
    std::string s;
    int rc = GetCtrlVal(panel, control, &s);
    return rc == kUiOk ? Copy(s, buf, size) : rc;
}

int SetCtrlAttribute(int panel, int control, int attr, int value) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    // Tested before the kind, because any control can be dimmed; the other attributes belong to
    // graphs or tables.
    if (attr == kAttrDimmed) {
        c->dimmed = value ? 1 : 0;
    } else if (c->def->kind == CtrlKind::Graph) {
        GraphModel& g = c->graph;
        switch (attr) {
            case kAttrGridColor:
                g.gridColor = value & 0xFFFFFF;
                break;
            case kAttrPlotAreaColor:
                g.areaColor = value & 0xFFFFFF;
                break;
            case kAttrGraphKeep1118:
                g.keep1118 = value;
                break;
            case kAttrGraphKeep1129:
                g.keep1129 = value;
                break;
            case kAttrGraphKeep1139:
                g.keep1139 = value;
                break;
            case kAttrCursorCount:
                // A graph has room for one cursor, so the count is just off or on. GetGraphCursor
                // and SetGraphCursor refuse to work while it is 0.
                if (value < 0 || value > 1) return kUiBadValue;
                g.cursorCount = value;
                break;
            default:
                return kUiBadAttribute;
        }
    } else if (c->def->kind == CtrlKind::Table && attr == kAttrTableKeep1518) {
        c->table.keep1518 = value;
    } else {
        return kUiBadAttribute;
    }
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetCtrlAttribute(int panel, int control, int attr, double value) {
    return SetCtrlAttribute(panel, control, attr, (int)std::lround(value));
}

int GetCtrlAttribute(int panel, int control, int attr, int* value) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    if (!value) return kUiBadValue;
    if (attr == kAttrDimmed) {
        *value = c->dimmed;
        return kUiOk;
    }
    if (c->def->kind == CtrlKind::Graph) {
        const GraphModel& g = c->graph;
        switch (attr) {
            case kAttrGridColor:
                *value = g.gridColor;
                return kUiOk;
            case kAttrPlotAreaColor:
                *value = g.areaColor;
                return kUiOk;
            case kAttrGraphKeep1118:
                *value = g.keep1118;
                return kUiOk;
            case kAttrGraphKeep1129:
                *value = g.keep1129;
                return kUiOk;
            case kAttrGraphKeep1139:
                *value = g.keep1139;
                return kUiOk;
            case kAttrCursorCount:
                *value = g.cursorCount;
                return kUiOk;
            default:
                // Leaves the switch for the table test below, which a graph fails, and so ends in
                // kUiBadAttribute.
                break;
        }
    }
    if (c->def->kind == CtrlKind::Table && attr == kAttrTableKeep1518) {
        *value = c->table.keep1518;
        return kUiOk;
    }
    return kUiBadAttribute;
}

// Runs a control's callback as if the user had acted on it. kUiOk does not prove that the callback
// ran: a dimmed control, a disabled panel and a control without a callback give it too. Otherwise
// the callback's own result is returned.
int FireCtrlEvent(int panel, int control, int event, int d1, int d2) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    PanelModel* p = FindPanel(panel);
    if (c->dimmed || p->disabled) return kUiOk;  // a dimmed control gives no events
    if (!c->def->callback) return kUiOk;
    // Neither c nor p is used after this call, so this function does not depend on the panel
    // outliving its callback.
    return c->def->callback(panel, control, event, nullptr, d1, d2);
}

// ---- tab control ------------------------------------------------------------------------------

int InsertPanelAsTabPage(int panel, int control, int index, int templatePanel) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Tab);
    PanelModel* t = FindPanel(templatePanel);
    if (!c) return kUiBadControl;
    if (!t) return kUiBadPanel;
    TabModel& tab = c->tab;
    // An index outside the pages means "at the end", so -1 appends. The return value tells where
    // the page went.
    if (index < 0 || index > (int)tab.pages.size()) index = (int)tab.pages.size();
    // A page is a fresh copy of the loaded panel: its controls' state, not its handle.
    const int h = LoadPanel(panel, t->def->resource);
    // Loading adds a panel to the registry but moves none, so c, t and tab stay good across it.
    // The new panel is built from the template's definition and has the tab's panel as its parent.
    if (h < 0) return h;
    PanelModel* copy = FindPanel(h);
    for (auto& kv : t->controls) {
        // Copies the current state, such as texts, numbers, plots and table rows, over the
        // defaults LoadPanel set. Later changes to the template do not reach the page.
        copy->controls[kv.first] = kv.second;
        // The copied entries are handles of the template's own pages. Kept here, two tab controls
        // would hold the same panels and each would discard them.
        copy->controls[kv.first].tab.pages.clear();
    }
    copy->tabOwnerPanel = panel;
    copy->tabOwnerCtrl = control;
    TabPageModel page;
    page.panel = h;
    page.label = t->def->title ? Utf8(t->def->title) : std::string();
    // The page entry holds only the handle and the label's look; the panel itself is owned by the
    // registry.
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
    // An index equal to the number of pages is accepted and removes nothing, so clearing a tab
    // without pages succeeds.
    if (index < 0 || index > n) return kUiBadIndex;
    // A negative count means up to the end, and a count too large is cut: with 5 pages, index 3
    // and count 4 remove the last 2.
    if (count < 0 || index + count > n) count = n - index;
    std::vector<int> gone;
    // The handles are gathered first because erasing the pages loses them.
    for (int i = index; i < index + count; ++i) gone.push_back(tab.pages[i].panel);
    tab.pages.erase(tab.pages.begin() + index, tab.pages.begin() + index + count);
    // If the active index now lies past the end, the last page left becomes active: 3 pages left
    // with active 4 gives 2. With no pages it is 0.
    if (tab.active >= (int)tab.pages.size())
        tab.active = tab.pages.empty() ? 0 : (int)tab.pages.size() - 1;
    NotifyCtrlChanged(panel, control);
    // Discarded only after the pages are gone from the model and the view has been told, so the
    // view is not asked to show a page whose panel no longer exists.
    for (int h : gone) DiscardPanel(h);
    return kUiOk;
}

int GetNumTabPages(int panel, int control, int* count) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Tab);
    if (!c) return kUiBadControl;
    *count = (int)c->tab.pages.size();
    return kUiOk;
}

// Null for a missing control, a control that is no tab and a bad index alike, so callers answer
// kUiBadIndex for all three. The pointer holds only until pages are inserted or deleted.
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
    // Null text is answered with kUiBadAttribute, the same as an attribute that does not take
    // text.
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
    // Pages count from 0 here, unlike table rows and columns. A tab without pages has no index
    // that passes.
    if (index < 0 || index >= (int)c->tab.pages.size()) return kUiBadIndex;
    c->tab.active = index;
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

// Gives 0 for a tab without pages as well as for the first page; GetNumTabPages tells them apart.
int GetActiveTabPage(int panel, int control, int* index) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Tab);
    if (!c) return kUiBadControl;
    *index = c->tab.active;
    return kUiOk;
}

// ---- graph ------------------------------------------------------------------------------------

int PlotXY(int panel, int control, const double* x, const double* y, size_t n, int, int, int, int,
           int color) {
    // The four unnamed integers are accepted but have no effect. The result is the new plot's
    // handle, counted per graph, so two graphs can give out the same number.
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    // Null arrays are fine for an empty plot, which still gets a handle.
    if (n > 0 && (!x || !y)) return kUiBadValue;
    PlotModel p;
    p.handle = c->graph.nextPlot++;
    // The points are copied, so the caller may free or reuse its arrays after the call.
    p.x.assign(x, x + n);
    p.y.assign(y, y + n);
    p.color = color & 0xFFFFFF;
    c->graph.plots.push_back(std::move(p));
    NotifyCtrlChanged(panel, control);
    return c->graph.plots.back().handle;
}

int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color) {
    const double x[2] = {x1, x2}, y[2] = {y1, y2};
    int h = PlotXY(panel, control, x, y, 2, 0, 0, 0, 1, color);
    // A line is an ordinary plot of two points with a mark, so it is deleted and recolored by
    // handle like others while PlaceCursor passes over it. The test keeps error codes from being
    // looked up as handles.
    if (h > 0) FindCtrl(panel, control)->graph.Find(h)->line = true;
    return h;
}

int DeleteGraphPlot(int panel, int control, int plot, int) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    auto& plots = c->graph.plots;
    // -1 deletes all plots and succeeds even when there are none. The handle counter is not reset,
    // so old handles do not come to mean new plots.
    if (plot == -1) {
        plots.clear();
    } else {
        auto it = std::find_if(plots.begin(), plots.end(),
                               [plot](const PlotModel& p) { return p.handle == plot; });
        if (it == plots.end()) return kUiBadPlot;
        plots.erase(it);
    }
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetPlotAttribute(int panel, int control, int plot, int attr, int value) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    PlotModel* p = c->graph.Find(plot);
    if (!p) return kUiBadPlot;
    if (attr == kAttrPlotRole)
        p->role = value;
    else if (attr == kAttrPlotPoints)
        p->points = value ? 1 : 0;
    else
        return kUiBadAttribute;
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int GetPlotAttribute(int panel, int control, int plot, int attr, int* value) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    const PlotModel* p = c->graph.Find(plot);
    if (!p) return kUiBadPlot;
    switch (attr) {
        case kAttrPlotRole:
            *value = p->role;
            return kUiOk;
        case kAttrPlotPoints:
            *value = p->points;
            return kUiOk;
        // The sizes are in bytes, not points: 100 points give 800. Ask for them before reading the
        // data, to know how large a buffer must be.
        case kAttrPlotXSize:
            *value = (int)(p->x.size() * sizeof(double));
            return kUiOk;
        case kAttrPlotYSize:
            *value = (int)(p->y.size() * sizeof(double));
            return kUiOk;
        default:
            return kUiBadAttribute;
    }
}

int GetPlotAttribute(int panel, int control, int plot, int attr, double* buf) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    const PlotModel* p = c->graph.Find(plot);
    if (!p) return kUiBadPlot;
    // The buffer's size is not passed in, so the caller must have room for all the points, as told
    // by kAttrPlotXSize or kAttrPlotYSize.
    if (!buf) return kUiBadValue;
    if (attr == kAttrPlotXData)
        std::copy(p->x.begin(), p->x.end(), buf);
    else if (attr == kAttrPlotYData)
        std::copy(p->y.begin(), p->y.end(), buf);
    else
        return kUiBadAttribute;
    return kUiOk;
}

int SetAxisRange(int panel, int control, int xMode, double xMin, double xMax, int yMode,
                 double yMin, double yMax) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    GraphModel& g = c->graph;
    // Both checked before either changes.
    AxisModel x = g.xAxis, y = g.yAxis;
    int rc = g.SetRange(x, xMode, xMin, xMax);
    // The y range is tried only if x passed, and both work on the copies, so a bad y range leaves
    // the x axis as it was.
    if (rc == kUiOk) rc = g.SetRange(y, yMode, yMin, yMax);
    if (rc != kUiOk) return rc;
    g.xAxis = x;
    g.yAxis = y;
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    if (axis != kAxisX && axis != kAxisLeftY) return kUiBadValue;
    GraphModel& g = c->graph;
    // Works straight on the graph's axis, which is fine for a single one because SetRange changes
    // nothing when it fails.
    int rc = g.SetRange(axis == kAxisX ? g.xAxis : g.yAxis, mode, min, max);
    if (rc == kUiOk) NotifyCtrlChanged(panel, control);
    return rc;
}

// Each output may be null if it is not wanted. The limits are those stored after fitting, so an
// axis set to 5 and 5 reads 4.95 and 5.05.
int GetAxisScalingMode(int panel, int control, int axis, int* mode, double* min, double* max) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    if (axis != kAxisX && axis != kAxisLeftY) return kUiBadValue;
    const AxisModel& a = axis == kAxisX ? c->graph.xAxis : c->graph.yAxis;
    if (mode) *mode = a.mode;
    if (min) *min = a.min;
    if (max) *max = a.max;
    return kUiOk;
}

int GetGraphCursor(int panel, int control, int cursor, double* x, double* y) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    // Cursors count from 1 and there is at most one, so only 1 is valid, and only while the cursor
    // is switched on.
    if (cursor != 1 || c->graph.cursorCount < 1) return kUiBadIndex;
    *x = c->graph.cursor.x;
    *y = c->graph.cursor.y;
    return kUiOk;
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    if (cursor != 1 || c->graph.cursorCount < 1) return kUiBadIndex;
    // With snapping on, the cursor lands on a data point, so GetGraphCursor may give another
    // position than the one asked for here.
    c->graph.PlaceCursor(x, y);
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetCursorAttribute(int panel, int control, int cursor, int attr, int value) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    // The cursor count is not asked for, so color and snapping can be set up before the cursor is
    // switched on. Changing the snap does not move the cursor; it counts from the next placing.
    if (cursor != 1) return kUiBadIndex;
    CursorModel& k = c->graph.cursor;
    if (attr == kAttrCursorColor)
        k.color = value & 0xFFFFFF;
    else if (attr == kAttrCursorSnap)
        k.snap = value;
    else if (attr == kAttrCursorKeep1200)
        k.keep1200 = value;
    else
        return kUiBadAttribute;
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int GetCursorAttribute(int panel, int control, int cursor, int attr, int* value) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    if (cursor != 1) return kUiBadIndex;
    const CursorModel& k = c->graph.cursor;
    if (attr == kAttrCursorColor)
        *value = k.color;
    else if (attr == kAttrCursorSnap)
        *value = k.snap;
    else if (attr == kAttrCursorKeep1200)
        *value = k.keep1200;
    else
        return kUiBadAttribute;
    return kUiOk;
}

// ---- table ------------------------------------------------------------------------------------

int InsertTableRows(int panel, int control, int index, int count, int cellType) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    TableModel& t = c->table;
    if (count < 0) return kUiBadValue;
    // Rows count from 1, and an index out of range appends. The index really used is returned.
    if (index < 1 || index > (int)t.rows.size() + 1) index = (int)t.rows.size() + 1;
    RowModel row;
    // One cell per column, which TableModel::Cell relies on when it checks only the number of
    // columns.
    for (const ColumnDef& col : t.columns) {
        CellModel cell;
        // A negative cell type takes each column's own type; otherwise the whole row gets the
        // given one.
        cell.type = cellType < 0 ? col.cellType : cellType;
        row.cells.push_back(cell);
    }
    t.rows.insert(t.rows.begin() + (index - 1), count, row);
    NotifyCtrlChanged(panel, control);
    return index;
}

int DeleteTableRows(int panel, int control, int index, int count) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    TableModel& t = c->table;
    const int n = (int)t.rows.size();
    // Stricter than inserting: a bad index is refused, not moved to the end. One past the last row
    // passes and deletes nothing.
    if (index < 1 || index > n + 1) return kUiBadIndex;
    // A negative count means to the end. With 5 rows, index 4 and count 9 are cut to 2, rows 4 and
    // 5.
    if (count < 0 || index - 1 + count > n) count = n - (index - 1);
    t.rows.erase(t.rows.begin() + (index - 1), t.rows.begin() + (index - 1 + count));
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int GetNumTableRows(int panel, int control, int* rows) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    *rows = (int)c->table.rows.size();
    return kUiOk;
}

int GetNumTableColumns(int panel, int control, int* columns) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    *columns = (int)c->table.columns.size();
    return kUiOk;
}

// Null for a missing table as well as for a cell outside it, so callers answer kUiBadIndex for
// both.
static CellModel* TableCell(int panel, int control, Point p) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    return c ? c->table.Cell(p) : nullptr;
}

int SetTableCellVal(int panel, int control, Point cell, double value) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    // Number and text are set together so that either can be read back. The number keeps its full
    // precision while the text has six digits: 0.123456789 reads as 0.123457.
    c->number = value;
    // Table numbers are written and read with a point whatever the locale, as the grid
    // parses them.
    c->text = PointPrintf("%g", value);
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetTableCellVal(int panel, int control, Point cell, const char* utf8) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    if (!utf8) return kUiBadValue;
    // The text is kept just as given and the number is parsed from it, whatever the cell's type.
    c->text = utf8;
    c->number = PointStrtod(utf8);
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetTableCellVal(int panel, int control, Point cell, const wxString& text) {
    return SetTableCellVal(panel, control, cell, Utf8(text).c_str());
}

// The cell's type is not asked for: number and text can both be read from any cell.
int GetTableCellVal(int panel, int control, Point cell, double* value) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    *value = c->number;
    return kUiOk;
}

int GetTableCellVal(int panel, int control, Point cell, std::string* utf8) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    *utf8 = c->text;
    return kUiOk;
}

int GetTableCellVal(int panel, int control, Point cell, char* buf, size_t size) {
    std::string s;
    int rc = GetTableCellVal(panel, control, cell, &s);
    return rc == kUiOk ? Copy(s, buf, size) : rc;
}

int SetTableCellAttribute(int panel, int control, Point cell, int attr, int value) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    switch (attr) {
        case kAttrCellTextColor:
            c->textColor = value & 0xFFFFFF;
            break;
        case kAttrCellBold:
            c->bold = value ? 1 : 0;
            break;
        case kAttrCellUnderline:
            c->underline = value ? 1 : 0;
            break;
        case kAttrCellType:
            // Only these three types are stored. Changing the type leaves the cell's number and
            // text as they were.
            if (value != kCellNumber && value != kCellText && value != kCellClick)
                return kUiBadValue;
            c->type = value;
            break;
        default:
            return kUiBadAttribute;
    }
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int GetTableCellAttribute(int panel, int control, Point cell, int attr, int* value) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    switch (attr) {
        case kAttrCellTextColor:
            *value = c->textColor;
            return kUiOk;
        case kAttrCellBold:
            *value = c->bold;
            return kUiOk;
        case kAttrCellUnderline:
            *value = c->underline;
            return kUiOk;
        case kAttrCellType:
            *value = c->type;
            return kUiOk;
        default:
            return kUiBadAttribute;
    }
}

int SetTableRowAttribute(int panel, int control, int row, int attr, int value) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    // Rows count from 1 here as in the cell calls, so 0 is refused and row 1 is rows[0].
    if (row < 1 || row > (int)c->table.rows.size()) return kUiBadIndex;
    RowModel& r = c->table.rows[row - 1];
    if (attr == kAttrRowKeep1621)
        r.keep1621 = value;
    else if (attr == kAttrRowHeight)
        r.height = value;
    else
        return kUiBadAttribute;
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int GetTableRowAttribute(int panel, int control, int row, int attr, int* value) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    if (row < 1 || row > (int)c->table.rows.size()) return kUiBadIndex;
    // Takes the same two attributes as SetTableRowAttribute and gives back what was stored,
    // unchanged.
    const RowModel& r = c->table.rows[row - 1];
    if (attr == kAttrRowKeep1621)
        *value = r.keep1621;
    else if (attr == kAttrRowHeight)
        *value = r.height;
    else
        return kUiBadAttribute;
    return kUiOk;
}
