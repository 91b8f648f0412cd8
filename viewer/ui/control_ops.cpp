// Operations on controls: values, attributes and events.
#include <algorithm>
#include <cmath>
#include <string>

#include "device/point_numbers.h"
#include "viewer/ui/panel_ops_shared.h"

// Reads and writes the stored value and attributes of a control, and passes events to its
// callback. A function finds the CtrlModel by panel and control id, and the kind in its definition
// decides which values and attributes it accepts. The overloads lead into one another: numbers for
// text controls go to the UTF-8 overload, and doubles for other kinds are rounded and go to the
// int one. Setters call NotifyCtrlChanged once a value is accepted; they do not run the control's
// callback themselves, which is left to FireCtrlEvent.
int SetCtrlVal(int panel, int control, int value) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    switch (c->def->kind) {
        case CtrlKind::Switch:
            c->number = value ? 1 : 0;
            break;
        case CtrlKind::Numeric:
            // An out-of-range value is not refused: 40 in a field limited to 1..31 is stored as 31
            // and kUiOk is returned, so a caller that needs to know must read the value back.
            c->number = std::clamp(value, c->def->minValue, c->def->maxValue);
            break;
        case CtrlKind::Color:
            c->number = value & 0xFFFFFF;
            break;
        case CtrlKind::Indicator:
        case CtrlKind::TextBox:
            // Returns at once because the text overload does its own notifying. In a text box the
            // digits are added to what is already there.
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
        // %g keeps six significant digits, so 1234567.0 is shown as 1.23457e+06. Callers that need
        // more should format the text themselves.
        return SetCtrlVal(panel, control, PointPrintf("%g", value).c_str());
    }
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3, and the int overload then applies the
    // limits of the kind.
    return SetCtrlVal(panel, control, (int)std::lround(value));
}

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
        // Text controls, graphs and tables hold no number, and the caller's variable stays as it
        // was.
        default:
            return kUiBadValue;
    }
}

// A null pointer is accepted here; the result then only tells whether the control holds a number.
int GetCtrlVal(int panel, int control, double* value) {
    int v = 0;
    int rc = GetCtrlVal(panel, control, &v);
    if (rc == kUiOk && value) *value = v;
    return rc;
}

int GetCtrlVal(int panel, int control, std::string* utf8) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    if (!utf8) return kUiBadValue;
    if (c->def->kind == CtrlKind::Indicator || c->def->kind == CtrlKind::TextBox) {
        *utf8 = c->text;
        return kUiOk;
    }
    // Switches, numerics and colours come back as decimal text, so a switch that is on gives "1".
    int v = 0;
    int rc = GetCtrlVal(panel, control, &v);
    if (rc == kUiOk) *utf8 = std::to_string(v);
    return rc;
}

int GetCtrlVal(int panel, int control, char* buf, size_t size) {
    std::string s;
    int rc = GetCtrlVal(panel, control, &s);
    // On failure the buffer is not touched, so it must not be read without checking the result.
    return rc == kUiOk ? Copy(s, buf, size) : rc;
}

int SetCtrlAttribute(int panel, int control, int attr, int value) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    // Tested before the kind, because any control can be dimmed.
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
                // The graph model has a single cursor, so the count only switches it on or off. At
                // 0, GetGraphCursor and SetGraphCursor refuse.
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

// Mirrors SetCtrlAttribute case by case; a new attribute has to be added to both to be readable.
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
                // A graph is not a table, so an unknown attribute drops through to the final
                // refusal.
                break;
        }
    }
    if (c->def->kind == CtrlKind::Table && attr == kAttrTableKeep1518) {
        *value = c->table.keep1518;
        return kUiOk;
    }
    return kUiBadAttribute;
}

// Returns the callback's own result. A control without a callback, or one that is dimmed or on a
// disabled panel, gives kUiOk, so that value does not prove that a callback ran.
int FireCtrlEvent(int panel, int control, int event, int d1, int d2) {
    CtrlModel* c = FindCtrl(panel, control);
    if (!c) return kUiBadControl;
    PanelModel* p = FindPanel(panel);
    if (c->dimmed || p->disabled) return kUiOk;  // a dimmed control gives no events
    if (!c->def->callback) return kUiOk;
    return c->def->callback(panel, control, event, nullptr, d1, d2);
}
