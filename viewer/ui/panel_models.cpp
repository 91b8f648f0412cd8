// The models' own operations: finding plots, placing the cursor, fitting axis ranges, table
// cells.
#include <algorithm>
#include <cmath>

#include "viewer/ui/panel_model.h"

const PlotModel* GraphModel::Find(int h) const {
    for (const PlotModel& p : plots)
        if (p.handle == h) return &p;
    return nullptr;
}

PlotModel* GraphModel::Find(int h) {
    for (PlotModel& p : plots)
        if (p.handle == h) return &p;
    return nullptr;
}

void GraphModel::PlaceCursor(double x, double y) {
    cursor.x = x;
    cursor.y = y;
    if (!cursor.snap) return;
    // Nearest data point in the plot area's proportions, so neither axis's unit dominates.
    const double sx = std::max(xAxis.max - xAxis.min, 1e-300);
    const double sy = std::max(yAxis.max - yAxis.min, 1e-300);
    double best = INFINITY;
    for (const PlotModel& p : plots) {
        if (p.line) continue;
        for (size_t i = 0; i < p.x.size() && i < p.y.size(); ++i) {
            const double dx = (p.x[i] - x) / sx, dy = (p.y[i] - y) / sy;
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                cursor.x = p.x[i];
                cursor.y = p.y[i];
            }
        }
    }
    if (best < INFINITY) return;
    // Only points without a value (NaN) near: the cursor takes the nearest one's time and
    // shows no value.
    for (const PlotModel& p : plots) {
        if (p.line) continue;
        for (size_t i = 0; i < p.x.size() && i < p.y.size(); ++i) {
            if (!std::isnan(p.y[i])) continue;
            const double d = std::fabs(p.x[i] - x);
            if (d < best) {
                best = d;
                cursor.x = p.x[i];
                cursor.y = p.y[i];
            }
        }
    }
    // No data point at all: the cursor stands on nothing.
    if (best == INFINITY) cursor.x = cursor.y = NAN;
}

bool FitAxisRange(double* min, double* max) {
    double lo = *min, hi = *max;
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi || !std::isfinite(hi - lo))
        return false;
    if (lo == hi) {
        // A one-point range still shows its point in the middle.
        const double w = lo == 0 ? 1.0 : std::fabs(lo) * 0.01;
        lo -= w;
        hi += w;
    }
    // Narrower than the doubles there can be divided into ticks: widened about its middle, to
    // twice the least width so that a widened range passes here unchanged.
    const double least = std::max(std::max(std::fabs(lo), std::fabs(hi)) * 1e-12, 1e-300);
    if (hi - lo < least) {
        const double mid = lo / 2 + hi / 2;
        lo = mid - least;
        hi = mid + least;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo)) return false;
    *min = lo;
    *max = hi;
    return true;
}

int GraphModel::SetRange(AxisModel& axis, int mode, double min, double max) {
    if (mode == kScaleUnchanged) return kUiOk;
    if (mode != kScaleManual) return kUiBadValue;
    if (!FitAxisRange(&min, &max)) return kUiBadRange;
    axis.min = min;
    axis.max = max;
    axis.mode = kScaleManual;
    return kUiOk;
}

CellModel* TableModel::Cell(Point p) {
    if (p.y < 1 || p.y > (int)rows.size() || p.x < 1 || p.x > (int)columns.size()) return nullptr;
    return &rows[p.y - 1].cells[p.x - 1];
}

namespace {

// The least size of a side that stretches: its own least, and never so small that the span
// would vanish.
int LeastSide(const StretchSpan& s, int design) {
    return std::max(s.least > 0 ? s.least : design, design - (s.hi - s.lo) + 1);
}

int FitSide(const StretchSpan& s, int design, int room) {
    return s.hi > s.lo ? std::max(room, LeastSide(s, design)) : design;
}

// Where a designed coordinate lies when its side is size instead of design.
int Stretch(const StretchSpan& s, int design, int size, int v) {
    const int delta = size - design;
    if (s.hi <= s.lo || v <= s.lo) return v;
    if (v >= s.hi) return v + delta;
    return s.lo + (int)((long long)(v - s.lo) * (s.hi - s.lo + delta) / (s.hi - s.lo));
}

}  // namespace

void FitPanelSize(const PanelDef& p, int roomW, int roomH, int* w, int* h) {
    *w = FitSide(p.stretchX, p.w, roomW);
    *h = FitSide(p.stretchY, p.h, roomH);
}

void FitCtrlRect(const PanelDef& p, const CtrlDef& d, int w, int h, int* x, int* y, int* cw,
                 int* ch) {
    if (d.pinX) {
        *x = d.x;
        *cw = d.w;
    } else {
        *x = Stretch(p.stretchX, p.w, w, d.x);
        *cw = Stretch(p.stretchX, p.w, w, d.x + d.w) - *x;
    }
    if (d.pinY) {
        *y = d.y;
        *ch = d.h;
    } else {
        *y = Stretch(p.stretchY, p.h, h, d.y);
        *ch = Stretch(p.stretchY, p.h, h, d.y + d.h) - *y;
    }
}
