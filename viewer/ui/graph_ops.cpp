// Operations on graph controls: plots, axes and the cursor.
#include <algorithm>
#include <cmath>

#include "viewer/ui/panel_ops_shared.h"

// Keeps the plots, axis ranges and cursor of a graph control in its GraphModel. PlotXY copies the
// caller's points, prepares block extremes and index lists for plots whose x values are in order,
// and returns a handle by which the other functions change, read or delete the plot. Results above
// 0 from PlotXY and PlotLine are handles; the remaining functions return kUi codes. Functions that
// change the model call NotifyCtrlChanged after success, and the getters leave it alone.
int PlotXY(int panel, int control, const double* x, const double* y, size_t n, int, int, int, int,
           int color) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    // Null arrays are fine for n = 0, which makes an empty plot with a handle of its own.
    if (n > 0 && (!x || !y)) return kUiBadValue;
    PlotModel p;
    // Deleting plots does not turn the counter back, so an old handle does not come to name a
    // newer plot.
    p.handle = c->graph.nextPlot++;
    p.x.assign(x, x + n);
    p.y.assign(y, y + n);
    p.color = color & 0xFFFFFF;
    // NaN has to be ruled out first, since its comparisons are all false and is_sorted would mean
    // nothing. Equal neighbours count as in order, and so does an empty plot.
    p.ascending = std::none_of(p.x.begin(), p.x.end(), [](double v) { return std::isnan(v); }) &&
                  std::is_sorted(p.x.begin(), p.x.end());
    // Extremes by blocks, so that drawing a long plot passes over most points a block at a time.
    if (p.ascending)
        for (size_t b = 0; b + kPlotBlock <= n; b += kPlotBlock) {
            // Only full blocks are made: with 2 * kPlotBlock + 5 points there are two, and the
            // last five points belong to none, so code using the blocks must go through that tail
            // point by point.
            PlotBlock k;
            // A NaN in the first point stays in both extremes, because std::min and std::max keep
            // their first argument when the comparison is false. A later NaN is passed over: 3,
            // NaN, 5 gives 3 and 5, but NaN, 3, 5 gives NaN. Look at absent before relying on min
            // and max.
            k.min = k.max = p.y[b];
            for (size_t i = b; i < b + kPlotBlock; ++i) {
                k.absent = k.absent || std::isnan(p.y[i]);
                k.min = std::min(k.min, p.y[i]);
                k.max = std::max(k.max, p.y[i]);
            }
            p.blocks.push_back(k);
        }
    // Splits the point indices into two rising lists: y values 1, NaN, 4 give valued {0, 2} and
    // absent {1}. Plots not in order get neither lists nor blocks.
    if (p.ascending)
        for (size_t i = 0; i < n; ++i) (std::isnan(p.y[i]) ? p.absent : p.valued).push_back(i);
    c->graph.plots.push_back(std::move(p));
    NotifyCtrlChanged(panel, control);
    // The local plot has been moved from, so the handle is read from the stored one.
    return c->graph.plots.back().handle;
}

// A line is an ordinary two-point plot with a flag, so it is deleted and read by handle like the
// others. With x1 greater than x2 it does not count as ascending.
int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color) {
    const double x[2] = {x1, x2}, y[2] = {y1, y2};
    int h = PlotXY(panel, control, x, y, 2, 0, 0, 0, 1, color);
    if (h > 0) FindCtrl(panel, control)->graph.Find(h)->line = true;
    return h;
}

int DeleteGraphPlot(int panel, int control, int plot, int) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    auto& plots = c->graph.plots;
    // Removing all plots succeeds even when there are none, while a single unknown handle is
    // refused.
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
        // Sizes are in bytes, not points: 100 points give 800. Divide by sizeof(double) to get the
        // count.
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

// Copies all points with no size argument, so the caller must first ask for kAttrPlotXSize or
// kAttrPlotYSize and provide that much room.
int GetPlotAttribute(int panel, int control, int plot, int attr, double* buf) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    const PlotModel* p = c->graph.Find(plot);
    if (!p) return kUiBadPlot;
    if (!buf) return kUiBadValue;
    if (attr == kAttrPlotXData)
        std::copy(p->x.begin(), p->x.end(), buf);
    else if (attr == kAttrPlotYData)
        std::copy(p->y.begin(), p->y.end(), buf);
    else
        return kUiBadAttribute;
    return kUiOk;
}

// Sets both axes or neither: the ranges are tried on copies, so a refused y range also drops an x
// range that was accepted, and the graph is not notified.
int SetAxisRange(int panel, int control, int xMode, double xMin, double xMax, int yMode,
                 double yMin, double yMax) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    GraphModel& g = c->graph;
    // Both checked before either changes.
    AxisModel x = g.xAxis, y = g.yAxis;
    int rc = g.SetRange(x, xMode, xMin, xMax);
    // Skipped when x was refused, so the code returned is that of the first refusal.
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
    // Works on the one axis in place, leaving the other as it is; the result of SetRange is passed
    // on to the caller.
    int rc = g.SetRange(axis == kAxisX ? g.xAxis : g.yAxis, mode, min, max);
    if (rc == kUiOk) NotifyCtrlChanged(panel, control);
    return rc;
}

// Each output pointer may be null when the caller does not need that part.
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
    // Cursors count from 1 and there is just one. It must first be switched on through
    // kAttrCursorCount, or even number 1 is refused.
    if (cursor != 1 || c->graph.cursorCount < 1) return kUiBadIndex;
    *x = c->graph.cursor.x;
    *y = c->graph.cursor.y;
    return kUiOk;
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    if (cursor != 1 || c->graph.cursorCount < 1) return kUiBadIndex;
    c->graph.PlaceCursor(x, y);
    NotifyCtrlChanged(panel, control);
    return kUiOk;
}

int SetCursorAttribute(int panel, int control, int cursor, int attr, int value) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Graph);
    if (!c) return kUiBadControl;
    // Unlike the position functions, this does not look at cursorCount, so colour and snapping can
    // be set before the cursor is switched on.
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
