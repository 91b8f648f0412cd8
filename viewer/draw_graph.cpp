// DrawGraph: graphs with threshold lines, alarm marks of labels and harmonic cells, the event
// table.
#include "viewer/draw_graph.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include <wx/string.h>

#include "device/point_numbers.h"
#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/viewer_globals.h"

namespace {

// Value c of row j; absent past the row.
double Val(const ReportRec& r, int j, int c) {
    // Only the upper bound of c is tested; j must be a valid row and c not negative.
    return c < r.valuesPerRow ? r.row(j)[c] : kAbsentValue;
}

// A cell of a number, empty for an absent value.
std::string Number(const char* format, double v) {
    return IsAbsent(v) ? "" : PointPrintf(format, v);
}

// Both attributes are written in either case, so a redraw without an alarm removes the mark of an
// earlier one.
void MarkLabel(const TabEntry& t) {
    SetTabPageAttribute(panelHandle, kMainTab, t.pageIndex, kAttrTabLabelColor,
                        t.alarm ? AlarmColor : 0);
    SetTabPageAttribute(panelHandle, kMainTab, t.pageIndex, kAttrTabLabelBold, t.alarm ? 1 : 0);
}

void SetGraphLook(int panel, int graph, int keep1118, int keep1129) {
    SetCtrlAttribute(panel, graph, kAttrPlotAreaColor, GraphBackgroundColor);
    SetCtrlAttribute(panel, graph, kAttrGridColor, GraphGridColor);
    SetCtrlAttribute(panel, graph, kAttrGraphKeep1139, 1);
    SetCtrlAttribute(panel, graph, kAttrGraphKeep1118, keep1118);
    SetCtrlAttribute(panel, graph, kAttrGraphKeep1129, keep1129);
}

void Line(int panel, int graph, double x0, double x1, double y, int color, int role) {
    // A horizontal line is two points at the same y. The role is set only on a valid handle and
    // tells threshold lines from the data plot.
    const int h = PlotLine(panel, graph, x0, y, x1, y, color);
    if (h > 0) SetPlotAttribute(panel, graph, h, kAttrPlotRole, role);
}

// The record needs at least one time, as front() and back() are undefined on an empty vector. The
// view always returns to the record's whole span; fullStart and fullEnd, which XSCALE_ORIGIN_F
// goes back to, change only when full is 0.
void SetRanges(TabEntry& t, const ReportRec& r, int full) {
    t.viewStart = r.times.front();
    t.viewEnd = r.times.back();
    if (full == 0) {
        t.fullStart = t.viewStart;
        t.fullEnd = t.viewEnd;
    }
}

// Draws a page whose graphs share one record: graph g shows column g against the common times. The
// record must have rows, since x[0] and x[n - 1] set the axis.
void DrawGraphTab(TabEntry& t, int full) {
    SetCtrlVal(t.panel, kTypeSerialCtrl[t.type], Qel500Serial);
    const ReportRec& r = ReportData[t.sourceIndex[0]];
    const int n = r.rowCount;
    std::vector<double> x(r.times.begin(), r.times.end()), y(n);
    for (int g = 0; g < GraphsN[t.type]; ++g) {
        const int graph = t.graphCtrl[g];
        DeleteGraphPlot(t.panel, graph, -1, 1);
        // Cleared with the deleted plot, so a graph that stays empty keeps no stale handle; the
        // CSV export takes 0 as no data.
        t.plot[g] = 0;
        if (g == 0) SetRanges(t, r, full);
        SetAxisRange(t.panel, graph, kScaleManual, x[0], x[n - 1], kScaleManual, t.yMin, t.yMax);
        SetGraphLook(t.panel, graph, 810, 60);
        if (g >= r.valuesPerRow) continue;  // the record has no such column: the graph stays empty
        for (int j = 0; j < n; ++j) y[j] = r.row(j)[g];
        t.plot[g] = PlotXY(t.panel, graph, x.data(), y.data(), n, 0, 24, 0, 1, GraphColor);
        SetPlotAttribute(t.panel, graph, t.plot[g], kAttrPlotRole, kPlotData);
        SetPlotAttribute(t.panel, graph, t.plot[g], kAttrPlotPoints, LinesPoints ? 1 : 0);
        if (t.maxOn) {
            Line(t.panel, graph, x[0], x[n - 1], t.max, AlarmColor, kPlotAlarm);
            // Reaching the limit is enough: with max 250, a value of 250.0 raises the alarm. The
            // scan stops once any graph of the page has raised it.
            for (int j = 0; j < n && !t.alarm; ++j)
                if (y[j] >= t.max) t.alarm = 1;
        }
        if (t.minOn) {
            Line(t.panel, graph, x[0], x[n - 1], t.min, AlarmColor, kPlotAlarm);
            for (int j = 0; j < n && !t.alarm; ++j)
                if (y[j] <= t.min) t.alarm = 1;
        }
        // Danger lines are only drawn; they don't affect t.alarm or the tab label.
        if (t.maxOn && DangerOn)
            Line(t.panel, graph, x[0], x[n - 1], t.dangerMax, DangerColor, kPlotDanger);
        if (t.minOn && DangerOn)
            Line(t.panel, graph, x[0], x[n - 1], t.dangerMin, DangerColor, kPlotDanger);
    }
    MarkLabel(t);
}

// Each of the three graphs has its own record, one per phase. Only the order in harmIndex is
// plotted, but every order the record holds is tested, so an alarm in an order not on view still
// marks its cell and the tab.
void DrawHarmTab(TabEntry& t, int full) {
    SetCtrlVal(t.panel, kTypeSerialCtrl[t.type], Qel500Serial);
    bool rangesSet = false;
    for (int g = 0; g < 3; ++g) {
        const int graph = t.graphCtrl[g];
        DeleteGraphPlot(t.panel, graph, -1, 1);
        t.plot[g] = 0;
        // Skipped after the old plot is deleted, so a phase that is no longer loaded doesn't keep
        // its former curve.
        if (t.sourceIndex[g] < 0) continue;  // phase not loaded: empty
        const ReportRec& r = ReportData[t.sourceIndex[g]];
        const int n = r.rowCount;
        // The first loaded phase gives the page's time range.
        if (!rangesSet) {
            SetRanges(t, r, full);
            rangesSet = true;
        }
        std::vector<double> x(r.times.begin(), r.times.end()), y(n);
        for (int h = 0; h < kHarmOrders; ++h) {
            if (h + 1 >= r.valuesPerRow) break;  // nothing past the row
            // The alarm limit is one and a half times the danger threshold: a threshold of 2.0
            // gives an alarm at 3.0.
            const double limit = 1.5 * DangerHarmPorog[h];
            // Column 0 isn't a harmonic order here: order index h is in column h + 1.
            for (int j = 0; j < n; ++j) y[j] = r.row(j)[h + 1];
            if (h == t.harmIndex) {
                // The top of the Y axis is kept per order in harmLimit, while yMin is shared by
                // the orders.
                SetAxisRange(t.panel, graph, kScaleManual, x[0], x[n - 1], kScaleManual, t.yMin,
                             t.harmLimit[h]);
                SetGraphLook(t.panel, graph, 830, 40);
                t.plot[g] = PlotXY(t.panel, graph, x.data(), y.data(), n, 0, 24, 0, 1, GraphColor);
                SetPlotAttribute(t.panel, graph, t.plot[g], kAttrPlotRole, kPlotData);
                Line(t.panel, graph, x[0], x[n - 1], limit, AlarmColor, kPlotAlarm);
                Line(t.panel, graph, x[0], x[n - 1], DangerHarmPorog[h], DangerColor, kPlotDanger);
            }
            for (int j = 0; j < n; ++j)
                if (y[j] >= limit) {
                    // The flags add up over the phases: one phase at the limit marks the order,
                    // and a later phase doesn't clear it.
                    t.harmAlarm[h] = 1;
                    t.alarm = 1;
                    break;
                }
        }
    }
    MarkLabel(t);
    // The page index comes from pointer arithmetic, so t must refer to an element of TabStr
    // itself, not to a copy.
    ConfigureHarmTabButtons((int)(&t - TabStr));
}

void DrawEventTab(TabEntry& t) {
    SetCtrlVal(t.panel, kTypeSerialCtrl[t.type], Qel500Serial);
    const ReportRec& r = ReportData[t.sourceIndex[0]];
    // Emptied first, so a redraw lists each event once.
    DeleteTableRows(t.panel, kPageEventTable, 1, -1);
    for (int k = 0; k < r.rowCount; ++k) {
        // Listed: finished events; an event without its flag is not known to be finished.
        if (IsAbsent(Val(r, k, 1)) || (int)Val(r, k, 1) != 0) continue;
        // An absent kind becomes -1, which matches no divisor case and no name below.
        const int kind = IsAbsent(Val(r, k, 0)) ? -1 : (int)Val(r, k, 0);
        const double high = Val(r, k, 2), low = Val(r, k, 3);
        // The duration is a 32-bit count of milliseconds in two 16-bit halves: high 1 and low
        // 34464 give 65536 + 34464 = 100000, shown as 100.000 seconds. If either half is absent,
        // the cell stays empty.
        const double seconds =
            IsAbsent(high) || IsAbsent(low)
                ? kAbsentValue
                : (((uint32_t)(int64_t)high << 16) | (uint32_t)(int64_t)low) / 1000.0;
        // The stored value's scale depends on the kind: 1250 reads 1.250 for kind 1, 12.500 for
        // kinds 0 and 2, and 1250.000 for any other.
        const double divisor = kind == 1 ? 1000.0 : (kind == 0 || kind == 2) ? 100.0 : 1.0;
        const int state = (int)Val(r, k, 1);
        const wxString kinds[] = {wxS("провал"), wxS("превышение"), wxS("прерывание")};
        const wxString states[] = {wxS("завершено"), wxS("продолжается")};
        const int row = InsertTableRows(t.panel, kPageEventTable, -1, 1, kCellText);
        SetTableCellVal(t.panel, kPageEventTable, MakePoint(1, row),
                        FormatDateTime(r.times[k], "%c").c_str());
        SetTableCellVal(t.panel, kPageEventTable, MakePoint(2, row),
                        Number("%.3f", seconds).c_str());
        SetTableCellVal(t.panel, kPageEventTable, MakePoint(3, row),
                        kind >= 0 && kind <= 2 ? kinds[kind] : wxString(wxS("отсутствует")));
        SetTableCellVal(t.panel, kPageEventTable, MakePoint(4, row),
                        Number("%.3f", Val(r, k, 4) / divisor).c_str());
        SetTableCellVal(t.panel, kPageEventTable, MakePoint(5, row),
                        state >= 0 && state <= 1 ? states[state] : wxString(wxS("отсутствует")));
    }
}

}  // namespace

// Redraws the present pages one after another and returns 0, or 2 when memory runs out; pages
// finished before that keep their new drawing and later ones their old. The draw routine goes
// before UpdateTimeCtrlVal because the date fields are read back from the axis it sets.
int DrawGraph(int full) {
    try {
        for (int i = 0; i < TabsN; ++i) {
            TabEntry& t = TabStr[i];
            if (!t.present || t.panel <= 0) continue;
            // The draw routines only ever raise alarms, so both the page flag and the harmonic
            // flags must be lowered first.
            t.alarm = 0;
            for (int& a : t.harmAlarm) a = 0;
            ConfigureCursor(i);
            if (t.type == 2)
                DrawHarmTab(t, full);
            else if (t.type == 4)
                DrawEventTab(t);
            else
                DrawGraphTab(t, full);
            if (full == 0 && t.type <= 3) UpdateTimeCtrlVal(i);
            UpdateCursorInfo(i);
        }
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return 0;
}
