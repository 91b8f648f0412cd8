// The graph control: painting of plots, grid, axes with date labels and the cursor; cursor drag,
// Ctrl-drag zoom and editing of an axis's end label.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "device/point_numbers.h"
#include "device/ui/number_entry.h"
#include "viewer/ui/panel_view.h"
#include "viewer/ui/panel_view_shared.h"

namespace {

const int kLeft = 64, kRight = 12, kTop = 10, kBottom = 38;

// Multiples of step from lo up to hi + slack, at most kMaxAxisTicks of them. Where the doubles
// are spaced wider than the step (a range narrower than they can divide), repeats are dropped
// instead of stepping forever.
std::vector<double> StepTicks(double lo, double hi, double step, double slack, bool snapZero) {
    std::vector<double> out;
    if (!(step > 0) || !std::isfinite(step)) return out;
    const double first = std::ceil(lo / step) * step;
    if (!std::isfinite(first)) return out;
    for (int i = 0; i < kMaxAxisTicks; ++i) {
        double v = first + i * step;
        if (v > hi + slack) break;
        if (snapZero && std::fabs(v) < step * 1e-9) v = 0.0;
        if (out.empty() || v > out.back()) out.push_back(v);
    }
    return out;
}

}  // namespace

// Nice ticks for a numeric axis.
std::vector<double> AxisNumberTicks(double lo, double hi, int want) {
    const double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span) || want < 1) return {};
    const double raw = span / want;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * mag >= raw) {
            step = f * mag;
            break;
        }
    return StepTicks(lo, hi, step, step * 1e-9, true);
}

// Ticks for a time axis (seconds), on whole seconds, minutes, hours, days or years.
std::vector<double> AxisTimeTicks(double lo, double hi, int want) {
    static const double steps[] = {1,      2,      5,       10,      15,      30,
                                   60,     120,    300,     600,     900,     1800,
                                   3600,   7200,   10800,   21600,   43200,   86400,
                                   172800, 604800, 1209600, 2592000, 7776000, 31536000};
    const double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span) || want < 1) return {};
    const double year = steps[sizeof steps / sizeof steps[0] - 1];
    double step = std::ceil(span / want / year) * year;  // spans of many years
    for (double s : steps)
        if (span / s <= want) {
            step = s;
            break;
        }
    return StepTicks(lo, hi, step, 0, false);
}

namespace {

// Labels and the end editor show a number as the end's field takes it back.
wxString NumberLabel(double v) { return ShownNumberText(v); }

unsigned long g_plotStrokes = 0;

}  // namespace

GraphPainter::GraphPainter(const GraphModel& g, const wxSize& size, PlotDetail detail)
    : m_g(g), m_size(size), m_detail(detail) {
    m_plot = wxRect(kLeft, kTop, std::max(10, size.x - kLeft - kRight),
                    std::max(10, size.y - kTop - kBottom));
}

wxPoint GraphPainter::ToPixel(double x, double y) const {
    const double fx = (x - m_g.xAxis.min) / (m_g.xAxis.max - m_g.xAxis.min);
    const double fy = (y - m_g.yAxis.min) / (m_g.yAxis.max - m_g.yAxis.min);
    const double px = m_plot.x + fx * (m_plot.width - 1);
    const double py = m_plot.y + (1 - fy) * (m_plot.height - 1);
    auto clampi = [](double v) { return (int)std::lround(std::max(-1e6, std::min(1e6, v))); };
    return wxPoint(clampi(px), clampi(py));
}

void GraphPainter::FromPixel(const wxPoint& p, double* x, double* y) const {
    const double fx = double(p.x - m_plot.x) / std::max(1, m_plot.width - 1);
    const double fy = 1 - double(p.y - m_plot.y) / std::max(1, m_plot.height - 1);
    *x = m_g.xAxis.min + fx * (m_g.xAxis.max - m_g.xAxis.min);
    *y = m_g.yAxis.min + fy * (m_g.yAxis.max - m_g.yAxis.min);
}

wxRect GraphPainter::EndLabelRect(int axis, int end) const {
    if (axis == kAxisLeftY) {
        const int y = end ? m_plot.y : m_plot.GetBottom();
        return wxRect(0, y - 8, kLeft - 4, 16);
    }
    const int w = 70;
    const int x = end ? m_plot.GetRight() - w + 1 : m_plot.x;
    return wxRect(x, m_plot.GetBottom() + 3, w, kBottom - 4);
}

void GraphPainter::Paint(wxDC& dc) const {
    const GraphModel& g = m_g;
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(Rgb(g.areaColor)));
    dc.DrawRectangle(wxRect(m_plot).Inflate(1));
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(8);
    dc.SetFont(font);
    dc.SetTextForeground(*wxBLACK);
    PaintGrid(dc);
    PaintEndLabels(dc);

    // Plots, clipped to the plot area: data first, then danger and alarm lines on top.
    dc.SetClippingRegion(m_plot);
    for (int pass = 0; pass < 2; ++pass) {
        for (const PlotModel& p : g.plots) {
            const bool isLine = p.role == kPlotAlarm || p.role == kPlotDanger;
            if ((pass == 0) == isLine) continue;
            PaintPlot(dc, p, isLine);
        }
    }
    if (g.cursorCount > 0 && !std::isnan(g.cursor.x)) {
        wxPoint c = ToPixel(g.cursor.x, g.cursor.y);
        dc.SetPen(wxPen(Rgb(g.cursor.color), 1));
        dc.DrawLine(c.x, m_plot.y, c.x, m_plot.GetBottom() + 1);
        if (!std::isnan(g.cursor.y)) dc.DrawLine(m_plot.x, c.y, m_plot.GetRight() + 1, c.y);
    }
    dc.DestroyClippingRegion();
}

// Grid and labels. End labels always show the range; inner ticks only where room is left.
void GraphPainter::PaintGrid(wxDC& dc) const {
    const GraphModel& g = m_g;
    dc.SetPen(wxPen(Rgb(g.gridColor), 1));
    for (double v : AxisNumberTicks(g.yAxis.min, g.yAxis.max, 6)) {
        const int y = ToPixel(g.xAxis.min, v).y;
        dc.DrawLine(m_plot.x, y, m_plot.GetRight(), y);
        if (y - m_plot.y > 14 && m_plot.GetBottom() - y > 14) {
            wxString s = NumberLabel(v);
            dc.DrawText(s, kLeft - 6 - dc.GetTextExtent(s).x, y - 6);
        }
    }
    for (double v : AxisTimeTicks(g.xAxis.min, g.xAxis.max, 6)) {
        const int x = ToPixel(v, g.yAxis.min).x;
        dc.DrawLine(x, m_plot.y, x, m_plot.GetBottom());
        if (x - m_plot.x > 80 && m_plot.GetRight() - x > 80) {
            wxString d = FormatDateTime(v, "%d.%m.%y"), t = FormatDateTime(v, "%H:%M:%S");
            dc.DrawText(d, x - dc.GetTextExtent(d).x / 2, m_plot.GetBottom() + 4);
            dc.DrawText(t, x - dc.GetTextExtent(t).x / 2, m_plot.GetBottom() + 18);
        }
    }
}

void GraphPainter::PaintEndLabels(wxDC& dc) const {
    const GraphModel& g = m_g;
    for (int end = 0; end < 2; ++end) {
        wxRect r = EndLabelRect(kAxisLeftY, end);
        wxString s = NumberLabel(end ? g.yAxis.max : g.yAxis.min);
        dc.DrawText(s, r.GetRight() - 2 - dc.GetTextExtent(s).x, r.y + 2);
        r = EndLabelRect(kAxisX, end);
        const double t = end ? g.xAxis.max : g.xAxis.min;
        wxString d = FormatDateTime(t, "%d.%m.%y"), h = FormatDateTime(t, "%H:%M:%S");
        const int x = end ? r.GetRight() - dc.GetTextExtent(d).x : r.x;
        dc.DrawText(d, x, r.y + 1);
        dc.DrawText(h, x, r.y + 15);
    }
}

void GraphPainter::PaintPlot(wxDC& dc, const PlotModel& p, bool isLine) const {
    wxPen pen(Rgb(p.color), 1);
    if (p.role == kPlotAlarm) pen.SetWidth(2);
    if (p.role == kPlotDanger) pen.SetStyle(wxPENSTYLE_LONG_DASH);
    // Data strokes cover whole pixels at their ends: one stroke over a column's span lights
    // what the many strokes between its points light, and its ends shade the same.
    if (!isLine) pen.SetCap(wxCAP_PROJECTING);
    dc.SetPen(pen);
    dc.SetBrush(wxBrush(Rgb(p.color)));
    const size_t n = std::min(p.x.size(), p.y.size());
    PaintData(dc, p, isLine, n);
}

void GraphPainter::PaintData(wxDC& dc, const PlotModel& p, bool isLine, size_t n) const {
    if (!isLine && m_detail == PlotDetail::PerColumn) {
        // Over time-ordered points only the shown range and one point either side (for the
        // lines into it) are looked at. The first and last columns reach half a column beyond
        // the axis's ends, and so does the range.
        size_t from = 0, to = n;
        if (p.ascending && n > 2) {
            const auto b = p.x.begin(), e = b + n;
            const double half =
                0.5 * (m_g.xAxis.max - m_g.xAxis.min) / std::max(1, m_plot.width - 1);
            from = std::lower_bound(b, e, m_g.xAxis.min - half) - b;
            to = std::upper_bound(b, e, m_g.xAxis.max + half) - b;
            from = from > 0 ? from - 1 : 0;
            to = std::min(n, to + 1);
        }
        if (p.points) PaintMarkers(dc, p, from, to);
        PaintColumns(dc, p, from, to);
        return;
    }
    // A point without a value (NaN) is not drawn, and the line breaks there.
    auto absent = [&p](size_t i) { return std::isnan(p.x[i]) || std::isnan(p.y[i]); };
    if (p.points && !isLine) {
        for (size_t i = 0; i < n; ++i) {
            if (absent(i)) continue;
            wxPoint q = ToPixel(p.x[i], p.y[i]);
            dc.DrawRectangle(q.x - 1, q.y - 1, 3, 3);
            ++g_plotStrokes;
        }
    }
    wxPoint prev;
    bool joined = false;
    for (size_t i = 0; i < n; ++i) {
        if (absent(i)) {
            joined = false;
            continue;
        }
        wxPoint q = ToPixel(p.x[i], p.y[i]);
        if (joined && q == prev) continue;
        if (joined)
            dc.DrawLine(prev, q);
        else
            dc.DrawPoint(q);
        ++g_plotStrokes;
        prev = q;
        joined = true;
    }
}

// The line through points from..to-1 drawn per pixel column: where a run of points falls into
// one column, the line into its first point and one stroke from its highest to its lowest, which
// are the pixels the strokes between those points light when drawn one by one; then on from its
// last point. A point without a value breaks the line.
void GraphPainter::PaintColumns(wxDC& dc, const PlotModel& p, size_t from, size_t to) const {
    // The column of a point as ToPixel rounds it: columns k - 0.5 <= v < k + 0.5 (a point on
    // an edge, to the last bit, may fall to the column beside: one pixel, never a lost point).
    const double x0 = m_g.xAxis.min;
    const double scale = (m_plot.width - 1) / (m_g.xAxis.max - m_g.xAxis.min);
    wxPoint prev;
    bool joined = false, open = false;
    double lo = 0, hi = 0, top = 0, bottom = 0;
    size_t first = 0, last = 0;
    auto close = [&]() {
        if (!open) return;
        open = false;
        const wxPoint f = ToPixel(p.x[first], p.y[first]);
        if (!joined) {
            dc.DrawPoint(f);
            ++g_plotStrokes;
        } else if (f != prev) {
            dc.DrawLine(prev, f);
            ++g_plotStrokes;
        }
        const wxPoint t = ToPixel(p.x[first], top), b = ToPixel(p.x[first], bottom);
        if (t != b) {
            dc.DrawLine(t, b);
            ++g_plotStrokes;
        }
        prev = ToPixel(p.x[last], p.y[last]);
        joined = true;
    };
    for (size_t i = from; i < to; ++i) {
        // A whole block of time-ordered points whose last one lies in the open column: all of
        // it does, and only its extremes count.
        if (open && i % kPlotBlock == 0 && i / kPlotBlock < p.blocks.size() &&
            i + kPlotBlock <= to) {
            const PlotBlock& k = p.blocks[i / kPlotBlock];
            const double v = m_plot.x + (p.x[i + kPlotBlock - 1] - x0) * scale;
            if (!k.absent && v >= lo && v < hi) {
                top = std::max(top, k.max);
                bottom = std::min(bottom, k.min);
                last = i + kPlotBlock - 1;
                i = last;
                continue;
            }
        }
        const double x = p.x[i], y = p.y[i];
        if (std::isnan(x) || std::isnan(y)) {
            close();
            joined = false;
            continue;
        }
        const double v = m_plot.x + (x - x0) * scale;
        if (open && v >= lo && v < hi) {
            top = std::max(top, y);
            bottom = std::min(bottom, y);
            last = i;
            continue;
        }
        close();
        open = true;
        const double k = std::round(std::max(-1e6, std::min(1e6, v)));
        lo = k - 0.5;
        hi = k + 0.5;
        top = bottom = y;
        first = last = i;
    }
    close();
}

// The points' marks, each pixel's once.
void GraphPainter::PaintMarkers(wxDC& dc, const PlotModel& p, size_t from, size_t to) const {
    std::vector<int> markedIn(m_plot.height + 2, INT_MIN);  // per pixel row: column marked last
    for (size_t i = from; i < to; ++i) {
        if (std::isnan(p.x[i]) || std::isnan(p.y[i])) continue;
        const wxPoint q = ToPixel(p.x[i], p.y[i]);
        if (q.x < m_plot.x - 1 || q.x > m_plot.GetRight() + 1) continue;
        const int row = q.y - m_plot.y + 1;
        if (row >= 0 && row < (int)markedIn.size()) {
            if (markedIn[row] == q.x) continue;
            markedIn[row] = q.x;
        }
        dc.DrawRectangle(q.x - 1, q.y - 1, 3, 3);
        ++g_plotStrokes;
    }
}

unsigned long GraphPlotStrokes() { return g_plotStrokes; }

// ---- view -------------------------------------------------------------------------------------

GraphView::GraphView(wxWindow* parent, int panel, int control, const wxPoint& pos,
                     const wxSize& size)
    : wxWindow(parent, wxID_ANY, pos, size, wxFULL_REPAINT_ON_RESIZE),
      m_panel(panel),
      m_control(control) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &GraphView::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &GraphView::OnLeftDown, this);
    Bind(wxEVT_MOTION, &GraphView::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &GraphView::OnLeftUp, this);
}

const GraphModel* GraphView::Model() const {
    CtrlModel* c = FindCtrl(m_panel, m_control);
    return c ? &c->graph : nullptr;
}

GraphPainter GraphView::Painter() const { return GraphPainter(*Model(), GetClientSize()); }

void GraphView::Render(wxDC& dc, const wxSize& size) {
    if (const GraphModel* g = Model()) GraphPainter(*g, size).Paint(dc);
}

void GraphView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc, GetClientSize());
    if (m_drag == Drag::Zoom) {
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SHORT_DASH));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        const wxRect p = Painter().PlotRect();
        dc.DrawRectangle(std::min(m_from.x, m_to.x), p.y, std::abs(m_to.x - m_from.x) + 1,
                         p.height);
    }
}

void GraphView::OnLeftDown(wxMouseEvent& e) {
    CtrlModel* c = FindCtrl(m_panel, m_control);
    PanelModel* pm = FindPanel(m_panel);
    if (!c || c->dimmed || (pm && pm->disabled)) return;
    GraphPainter gp = Painter();
    const wxPoint p = e.GetPosition();
    for (int axis = 0; axis < 2; ++axis)
        for (int end = 0; end < 2; ++end)
            if (gp.EndLabelRect(axis, end).Contains(p)) {
                EditEndLabel(axis, end);
                return;
            }
    if (!gp.PlotRect().Contains(p)) return;
    m_from = m_to = p;
    if (e.ControlDown()) {
        m_drag = Drag::Zoom;
    } else if (c->graph.cursorCount > 0) {
        m_drag = Drag::Cursor;
        double x, y;
        gp.FromPixel(p, &x, &y);
        c->graph.PlaceCursor(x, y);
        Refresh();
        FireCtrlEvent(m_panel, m_control, kEventValueChanged);
    }
    if (m_drag != Drag::None) CaptureMouse();
}

void GraphView::OnMotion(wxMouseEvent& e) {
    if (m_drag == Drag::None || !e.LeftIsDown()) return;
    CtrlModel* c = FindCtrl(m_panel, m_control);
    if (!c) return;
    GraphPainter gp = Painter();
    wxRect r = gp.PlotRect();
    m_to = wxPoint(std::max(r.x, std::min(r.GetRight(), e.GetX())),
                   std::max(r.y, std::min(r.GetBottom(), e.GetY())));
    if (m_drag == Drag::Cursor) {
        double x, y;
        gp.FromPixel(m_to, &x, &y);
        c->graph.PlaceCursor(x, y);
        FireCtrlEvent(m_panel, m_control, kEventValueChanged);
    }
    Refresh();
}

void GraphView::OnLeftUp(wxMouseEvent& e) {
    if (m_drag == Drag::None) return;
    if (HasCapture()) ReleaseMouse();
    const Drag drag = m_drag;
    m_drag = Drag::None;
    CtrlModel* c = FindCtrl(m_panel, m_control);
    if (!c) return;
    GraphPainter gp = Painter();
    wxRect r = gp.PlotRect();
    m_to = wxPoint(std::max(r.x, std::min(r.GetRight(), e.GetX())), m_to.y);
    if (drag == Drag::Cursor) {
        Refresh();
        FireCtrlEvent(m_panel, m_control, kEventCommit);
    } else if (std::abs(m_to.x - m_from.x) > 2) {
        double x1, x2, y;
        gp.FromPixel(m_from, &x1, &y);
        gp.FromPixel(m_to, &x2, &y);
        SetAxisRange(m_panel, m_control, kScaleManual, std::min(x1, x2), std::max(x1, x2),
                     kScaleUnchanged, 0, 0);
        Refresh();
        FireCtrlEvent(m_panel, m_control, kEventZoom);
    } else {
        Refresh();
    }
}

void GraphView::EditEndLabel(int axis, int end) {
    CtrlModel* c = FindCtrl(m_panel, m_control);
    if (!c) return;
    CloseEditor();
    const AxisModel& a = axis == kAxisX ? c->graph.xAxis : c->graph.yAxis;
    const double v = end ? a.max : a.min;
    // An X end is typed as a date and time, a Y end as a number.
    wxString text =
        axis == kAxisX ? wxString(FormatDateTime(v, "%d.%m.%Y %H:%M:%S")) : NumberLabel(v);
    wxRect r = Painter().EndLabelRect(axis, end);
    if (axis == kAxisX) r.width = 130;
    if (r.GetRight() >= GetClientSize().x) r.x = GetClientSize().x - r.width;
    m_editor = new wxTextCtrl(this, wxID_ANY, text, r.GetTopLeft(), wxSize(r.width, 24),
                              wxTE_PROCESS_ENTER, wxDefaultValidator, "axis-label-editor");
    if (axis != kAxisX) WatchNumberField(m_editor, ShownRealRule);
    m_editAxis = axis;
    m_editEnd = end;
    m_editShown = text;
    m_refusing = false;
    m_editor->SetFocus();
    m_editor->SelectAll();
    m_editor->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { CommitEdit(true); });
    // Leaving the editor drops it, unless a refusal of its text is being told.
    m_editor->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        CallAfter([this] {
            if (!m_refusing) CommitEdit(false);
        });
    });
}

void GraphView::RefuseEdit(const wxString& message) {
    m_refusing = true;
    wxWeakRef<GraphView> self(this);
    RefuseInputLater(message, [self] {
        if (!self) return;
        self->m_refusing = false;
        if (!self->m_editor) return;
        if (self->m_editAxis != kAxisX) MarkNumberField(self->m_editor, true, ShownRealRule());
        self->m_editor->SetFocus();
    });
}

void GraphView::CommitEdit(bool apply) {
    if (!m_editor || m_refusing) return;
    const wxString typed = m_editor->GetValue();
    wxString got = typed;
    got.Trim().Trim(false);
    CtrlModel* c = FindCtrl(m_panel, m_control);
    // The end as shown, taken unchanged, keeps its value to the last bit.
    if (!apply || !c || typed == m_editShown) {
        CloseEditor();
        return;
    }
    const int axis = m_editAxis;
    AxisModel a = axis == kAxisX ? c->graph.xAxis : c->graph.yAxis;
    double& v = m_editEnd ? a.max : a.min;
    // A refused text leaves the axis as it was, says why and stays in the editor.
    const wxString field = wxString(axis == kAxisX ? wxS("Ось X") : wxS("Ось Y")) +
                           (m_editEnd ? wxS(", конец") : wxS(", начало"));
    if (axis == kAxisX) {
        if (ParseDateTimeText(got, &v) != kUiOk) {
            RefuseEdit(wxString::Format(wxS("%s: \"%s\" — нужны дата и время ДД.ММ.ГГГГ ЧЧ:ММ:СС"),
                                        field, got));
            return;
        }
    } else {
        TypedNumber n;
        if (!ReadTypedNumber(got, ShownRealRule(), &n)) {
            RefuseEdit(NumberRefusalText(field, got, ShownRealRule()));
            return;
        }
        v = n.value;
    }
    if (!(a.min < a.max)) {
        RefuseEdit(field + wxS(": \"") + got + wxS("\" — начало оси должно быть меньше её конца"));
        return;
    }
    CloseEditor();
    int rc =
        axis == kAxisX
            ? SetAxisRange(m_panel, m_control, kScaleManual, a.min, a.max, kScaleUnchanged, 0, 0)
            : SetAxisRange(m_panel, m_control, kScaleUnchanged, 0, 0, kScaleManual, a.min, a.max);
    if (rc != kUiOk) return;
    Refresh();
    FireCtrlEvent(m_panel, m_control, kEventAxisChanged, axis);
}

void GraphView::CloseEditor() {
    if (!m_editor) return;
    // Not deleted inside its own event handler.
    m_editor->Hide();
    wxTheApp->ScheduleForDestruction(m_editor);
    m_editor = nullptr;
}
