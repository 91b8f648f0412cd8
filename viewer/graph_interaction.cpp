// The graph pages' interaction: cursors in step, zoom, axis edits, date and time fields, the
// whole range, copying a range to every page, and the choice of harmonic order.
#include <algorithm>
#include <string>

#include "device/point_numbers.h"
#include "viewer/draw_graph.h"
#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/viewer_callbacks.h"

namespace {

// Answers the user's actions on the graph pages and keeps a page's graphs, date fields and cursor
// read-outs in agreement. A callback finds its page by panel handle, ignores events that don't
// concern it, and works on that page's TabStr entry. Axis changes go to the graphs first and then
// to the date fields, which are read back from the first graph; typed dates go the other way,
// through TakeTimeFields. Cursor moves on multi-graph pages are copied to the sibling graphs, with
// Y looked up in the records by GetY.
const int kTimeCtrls[4][12] = {
    {20, 16, 15, 19, 18, 17, 14, 10, 9, 13, 12, 11},
    {20, 16, 15, 19, 18, 17, 14, 10, 9, 13, 12, 11},
    {20, 16, 15, 19, 18, 17, 14, 10, 9, 13, 12, 11},
    {21, 17, 16, 20, 19, 18, 15, 11, 10, 14, 13, 12},
};

// The cursor's value as its field shows it: no number where the record holds none.
std::string ReadOut(const char* format, double y) {
    return IsAbsent(y) ? std::string() : PointPrintf(format, y);
}

bool IsGraphPage(const TabEntry& t) { return t.type >= 0 && t.type <= 3; }
bool IsMultiGraph(const TabEntry& t) { return t.type >= 1 && t.type <= 3; }

// Callers must pass a graph page, as the type indexes GraphsN; -1 means the control isn't one of
// its graphs.
int GraphIndex(const TabEntry& t, int control) {
    for (int g = 0; g < GraphsN[t.type]; ++g)
        if (t.graphCtrl[g] == control) return g;
    return -1;
}

// Leaves the Y axis alone: its two zeros go with kScaleUnchanged. A caller reacting to one graph
// passes it as except, since that graph already shows the range.
void SetXRange(const TabEntry& t, double lo, double hi, int except = -1) {
    for (int g = 0; g < GraphsN[t.type]; ++g)
        if (t.graphCtrl[g] != except)
            SetAxisRange(t.panel, t.graphCtrl[g], kScaleManual, lo, hi, kScaleUnchanged, 0, 0);
}

// Reads six fields (day, month, year, hour, minute, second) into a date; false when they
// name no date (a 31 February).
bool ReadTime(const TabEntry& t, int first, double* out) {
    int v[6];
    for (int k = 0; k < 6; ++k) GetCtrlVal(t.panel, GetTimeCtrl(first + k, t.type), &v[k]);
    // The fields come day first, but the call wants time, month, day, year: 5 March 2024, 14:30:00
    // is read as {5, 3, 2024, 14, 30, 0} and passed as 14, 30, 0, 3, 5, 2024.
    return MakeExactDateTime(v[3], v[4], v[5], v[1], v[0], v[2], out) == kUiOk;
}

// The range the start and end fields give, shown by the graphs; a date that does not exist or
// a start not before the end is refused with its message, and the fields keep what was typed.
void TakeTimeFields(int tab) {
    TabEntry& t = TabStr[tab];
    double lo = 0, hi = 0;
    const char* refusal = nullptr;
    // The first failing test gives the message. The order test comes last because it needs both
    // dates, and it also refuses a start equal to the end.
    if (!ReadTime(t, 0, &lo))
        refusal = "Начало периода: такой даты нет";
    else if (!ReadTime(t, 6, &hi))
        refusal = "Конец периода: такой даты нет";
    else if (!(lo < hi))
        refusal = "Начало периода должно быть раньше его конца";
    // Returns before the view or an axis is touched, so the graphs go on showing the previous
    // range.
    if (refusal) {
        MessagePopup(wxS("Ошибка ввода"), wxString::FromUTF8(refusal));
        return;
    }
    t.viewStart = lo;
    t.viewEnd = hi;
    SetXRange(t, lo, hi);
}

void WriteTime(const TabEntry& t, int first, double time) {
    int h, mi, s, mo, d, y;
    // A time that can't be split into elements leaves all six fields as they were.
    if (GetDateTimeElements(time, &h, &mi, &s, &mo, &d, &y) != kUiOk) return;
    // Put into the field order of kTimeCtrls, the reverse of what ReadTime does.
    const int v[6] = {d, mo, y, h, mi, s};
    for (int k = 0; k < 6; ++k) SetCtrlVal(t.panel, GetTimeCtrl(first + k, t.type), v[k]);
}

}  // namespace

int GetTimeCtrl(int element, int type) {
    if (type < 0 || type > 3 || element < 0 || element > 11) return 0;
    // Elements 0 to 5 are the start and 6 to 11 the end: element 7 of type 3, the end month, is
    // control 11.
    return kTimeCtrls[type][element];
}

double GetY(double x, int tab, int graph, int harmonic) {
    const TabEntry& t = TabStr[tab];
    // Each graph's own record: a harmonics page has one per phase.
    const int src = t.type == 2 ? t.sourceIndex[graph] : t.sourceIndex[0];
    // A phase that isn't loaded has a negative index, so its graph gets an absent value instead of
    // a read outside ReportData.
    if (src < 0 || src >= ReportDataN) return kAbsentValue;
    const ReportRec& r = ReportData[src];
    // On a harmonics page the order is shifted past column 0: harmonic 4 reads column 5. Other
    // pages use the graph number as the column.
    const int col = t.type == 2 ? harmonic + 1 : graph;
    if (col < 0 || col >= r.valuesPerRow) return kAbsentValue;
    const int j = r.FirstRowNotBefore(x);
    // The value is taken from a single row, without interpolation; a row index at or past rowCount
    // gives an absent value.
    return j < r.rowCount ? r.row(j)[col] : kAbsentValue;
}

void ConfigureCursor(int tab) {
    const TabEntry& t = TabStr[tab];
    if (!IsGraphPage(t)) return;
    SetCtrlVal(t.panel, kPageCursorSwitch, t.cursorOn);
    for (int g = 0; g < GraphsN[t.type]; ++g) {
        const int graph = t.graphCtrl[g];
        if (t.cursorOn) {
            // The count is set first because the attributes that follow address cursor 1.
            SetCtrlAttribute(t.panel, graph, kAttrCursorCount, 1);
            SetCursorAttribute(t.panel, graph, 1, kAttrCursorColor, 0xFF0000);
            SetCursorAttribute(t.panel, graph, 1, kAttrCursorSnap, 1);
            SetCursorAttribute(t.panel, graph, 1, kAttrCursorKeep1200, 1);
        } else {
            SetCtrlAttribute(t.panel, graph, kAttrCursorCount, 0);
        }
    }
}

void UpdateCursorInfo(int tab) {
    const TabEntry& t = TabStr[tab];
    if (!IsGraphPage(t)) return;
    const int date = kTypeCursorDateCtrl[t.type];
    const int n = GraphsN[t.type];
    // Dimming is set in both states, before the early return, so switching the cursor off greys
    // the fields but leaves their last text.
    SetCtrlAttribute(t.panel, date, kAttrDimmed, t.cursorOn ? 0 : 1);
    for (int g = 0; g < n; ++g)
        SetCtrlAttribute(t.panel, kTypeValueCtrls[t.type][g], kAttrDimmed, t.cursorOn ? 0 : 1);
    if (!t.cursorOn) return;
    double x, y;
    if (!IsMultiGraph(t)) {
        // A single-graph page takes the time straight from its cursor; multi-graph pages use
        // cursorTime, the one time their cursors share.
        if (GetGraphCursor(t.panel, t.graphCtrl[0], 1, &x, &y) != kUiOk) return;
        SetCtrlVal(t.panel, kTypeValueCtrls[t.type][0], ReadOut("%.2f", y).c_str());
        SetCtrlVal(t.panel, date, FormatDateTime(x, "%c").c_str());
        return;
    }
    SetCtrlVal(t.panel, date, FormatDateTime(t.cursorTime, "%c").c_str());
    for (int g = 0; g < n; ++g)
        if (GetGraphCursor(t.panel, t.graphCtrl[g], 1, &x, &y) == kUiOk)
            SetCtrlVal(t.panel, kTypeValueCtrls[t.type][g], ReadOut("%.3f", y).c_str());
}

void UpdateTimeCtrlVal(int tab) {
    const TabEntry& t = TabStr[tab];
    if (!IsGraphPage(t)) return;
    double lo, hi;
    int mode;
    // The first graph stands for the whole page, so callers must bring the graphs to one X range
    // before calling this.
    if (GetAxisScalingMode(t.panel, t.graphCtrl[0], kAxisX, &mode, &lo, &hi) != kUiOk) return;
    WriteTime(t, 0, lo);
    WriteTime(t, 6, hi);
}

int GRAPH_F(int panel, int control, int event, void*, int d1, int) {
    const int tab = GetTabByPanelHandle(panel);
    if (tab < 0) return 0;
    TabEntry& t = TabStr[tab];
    if (!IsGraphPage(t)) return 0;
    const int me = GraphIndex(t, control);
    if (me < 0) return 0;
    const int n = GraphsN[t.type];
    if (event == kEventCommit || event == kEventValueChanged) {
        if (IsMultiGraph(t)) {
            double x, y;
            if (GetGraphCursor(panel, control, 1, &x, &y) != kUiOk) return 0;
            // Stored before UpdateCursorInfo, which shows this time in the date field.
            t.cursorTime = x;
            // The other cursors go to the same time, each at its own record's value; the moved one
            // is left where the user put it.
            for (int g = 0; g < n; ++g)
                if (g != me)
                    SetGraphCursor(panel, t.graphCtrl[g], 1, x, GetY(x, tab, g, t.harmIndex));
        }
        UpdateCursorInfo(tab);
    } else if (event == kEventZoom) {
        double lo, hi;
        int mode;
        GetAxisScalingMode(panel, control, kAxisX, &mode, &lo, &hi);
        if (IsMultiGraph(t)) SetXRange(t, lo, hi, control);
        UpdateTimeCtrlVal(tab);
    } else if (event == kEventAxisChanged) {
        double lo, hi;
        int mode;
        if (d1 == kAxisLeftY) {
            GetAxisScalingMode(panel, control, kAxisLeftY, &mode, &lo, &hi);
            t.yMin = lo;
            t.yMax = hi;
            // Remembered for the chosen order, so DrawHarmTab uses this upper limit again when the
            // order is next drawn.
            if (t.type == 2) t.harmLimit[t.harmIndex] = hi;
            // Every graph of the page gets the same Y range, while their X axes stay unchanged.
            if (IsMultiGraph(t))
                for (int g = 0; g < n; ++g)
                    SetAxisRange(panel, t.graphCtrl[g], kScaleUnchanged, 0, 0, kScaleManual, lo,
                                 hi);
        } else if (d1 == kAxisX) {
            GetAxisScalingMode(panel, control, kAxisX, &mode, &lo, &hi);
            if (IsMultiGraph(t)) SetXRange(t, lo, hi, control);
            UpdateTimeCtrlVal(tab);
        }
    }
    return 0;
}

int CURSOR_F(int panel, int control, int event, void*, int, int) {
    const int tab = GetTabByPanelHandle(panel);
    if (tab < 0 || event != kEventCommit) return 0;
    // The new state must be in TabStr before the two calls below, which read it there and do
    // nothing on a page without graphs.
    GetCtrlVal(panel, control, &TabStr[tab].cursorOn);
    ConfigureCursor(tab);
    UpdateCursorInfo(tab);
    return 0;
}

int XSCALE_ORIGIN_F(int panel, int, int event, void*, int, int) {
    const int tab = GetTabByPanelHandle(panel);
    if (tab < 0 || event != kEventCommit || !IsGraphPage(TabStr[tab])) return 0;
    // Goes back to the range kept by the last DrawGraph(0), whatever zoom or typed dates came
    // since.
    SetXRange(TabStr[tab], TabStr[tab].fullStart, TabStr[tab].fullEnd);
    UpdateTimeCtrlVal(tab);
    return 0;
}

int TIME_START_F(int panel, int, int event, void*, int, int) {
    const int tab = GetTabByPanelHandle(panel);
    if (tab < 0 || event != kEventCommit || !IsGraphPage(TabStr[tab])) return 0;
    // An edit of either end takes both dates again, so the new start is checked against the
    // current end.
    TakeTimeFields(tab);
    return 0;
}

int TIME_END_F(int panel, int, int event, void*, int, int) {
    const int tab = GetTabByPanelHandle(panel);
    if (tab < 0 || event != kEventCommit || !IsGraphPage(TabStr[tab])) return 0;
    TakeTimeFields(tab);
    return 0;
}

int CLONE_F(int panel, int, int event, void*, int, int) {
    const int tab = GetTabByPanelHandle(panel);
    if (tab < 0 || event != kEventCommit || !IsGraphPage(TabStr[tab])) return 0;
    double lo, hi;
    int mode;
    // The range is read from the axis rather than from viewStart, so what the graph shows now,
    // zoom included, is what gets copied.
    if (GetAxisScalingMode(panel, TabStr[tab].graphCtrl[0], kAxisX, &mode, &lo, &hi) != kUiOk)
        return 0;
    for (int i = 0; i < TabsN; ++i) {
        TabEntry& t = TabStr[i];
        // Event pages have no time axis and are passed over. The source page isn't excluded, so
        // its stored view is brought up to date too.
        if (!t.present || !IsGraphPage(t) || t.panel <= 0) continue;
        SetXRange(t, lo, hi);
        t.viewStart = lo;
        t.viewEnd = hi;
        UpdateTimeCtrlVal(i);
    }
    return 0;
}

int HARM_TAB_TABLE_F(int panel, int, int event, void*, int row, int column) {
    const int tab = GetTabByPanelHandle(panel);
    if (tab < 0 || event != kEventCommit || row == 0 || column == 0) return 0;
    // Keeps harmIndex within 0 to kHarmOrders - 1, as it indexes harmLimit and picks the record
    // column.
    if (column < 1 || column > kHarmOrders) return 0;
    TabStr[tab].harmIndex = column - 1;
    // The nonzero argument keeps each page's stored full range. All present pages are redrawn, not
    // just this one.
    DrawGraph(1);
    return 0;
}
