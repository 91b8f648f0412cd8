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

namespace {

unsigned long g_cursorVisits = 0;

// The point nearest in time so far; a tie keeps the one offered first.
struct Nearest {
    double d = INFINITY, x = NAN, y = NAN;
    void Offer(const PlotModel& p, size_t i, double at) {
        ++g_cursorVisits;
        const double dist = std::fabs(p.x[i] - at);
        if (dist < d) {
            d = dist;
            x = p.x[i];
            y = p.y[i];
        }
    }
};

// The first of n positions whose time is not before x (n when none), for ascending times.
template <class Time>
size_t FirstNotBefore(size_t n, double x, Time time) {
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        ++g_cursorVisits;
        if (time(mid) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Offers the points either side of x among n ascending positions: the last one before x (the
// first of its equal times, as a scan from the start meets it) and the first one not before.
template <class Index>
void OfferAround(const PlotModel& p, size_t n, double x, Index index, Nearest* best) {
    auto time = [&](size_t k) { return p.x[index(k)]; };
    const size_t k = FirstNotBefore(n, x, time);
    if (k > 0) best->Offer(p, index(FirstNotBefore(k, time(k - 1), time)), x);
    if (k < n) best->Offer(p, index(k), x);
}

}  // namespace

unsigned long CursorPointVisits() { return g_cursorVisits; }

void GraphModel::PlaceCursor(double x, double y) {
    cursor.x = x;
    cursor.y = y;
    if (!cursor.snap) return;
    // The data point nearest in time, one with a value where there is any; searched in the
    // ordered times, so a move costs the same on a long page as on a short one.
    Nearest valued;
    for (const PlotModel& p : plots) {
        // Asked for no value (none at that time on a graph beside), no point with one is near.
        if (p.line || std::isnan(y)) continue;
        if (p.ascending) {
            OfferAround(
                p, p.valued.size(), x, [&](size_t k) { return p.valued[k]; }, &valued);
            continue;
        }
        for (size_t i = 0; i < p.x.size() && i < p.y.size(); ++i)
            if (!std::isnan(p.y[i])) valued.Offer(p, i, x);
    }
    if (valued.d < INFINITY) {
        cursor.x = valued.x;
        cursor.y = valued.y;
        return;
    }
    // Else the nearest point without a value (NaN): the cursor takes its time and shows no
    // value.
    Nearest absent;
    for (const PlotModel& p : plots) {
        if (p.line) continue;
        if (p.ascending) {
            OfferAround(
                p, p.absent.size(), x, [&](size_t k) { return p.absent[k]; }, &absent);
            continue;
        }
        for (size_t i = 0; i < p.x.size() && i < p.y.size(); ++i)
            if (std::isnan(p.y[i])) absent.Offer(p, i, x);
    }
    // No data point at all: the cursor stands on nothing.
    cursor.x = absent.x;
    cursor.y = absent.y;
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
