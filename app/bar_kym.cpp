// The bar indicator: its three drawings over a common frame with label strip and scale column.
#include "app/bar_kym.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>

#include "app/indicator_common.h"
#include "device/ui/palette.h"

// Paints a control in one of three drawings, chosen at construction, from a list of up to six
// numbers. A paint event leads through Render to DrawFrame, which clears the area and draws the
// title strip and scale column, and then to the drawing for m_style. The two bar drawings get
// pixel heights from BarHeight and share DrawBars; the phasor gets its radii from PhasorRing.
// SetValues only stores, so the caller has to refresh the control.
wxIMPLEMENT_DYNAMIC_CLASS(wxBARkym, wxControl);

wxBEGIN_EVENT_TABLE(wxBARkym, wxControl) EVT_PAINT(wxBARkym::OnPaint)
    EVT_ERASE_BACKGROUND(wxBARkym::OnEraseBackground) wxEND_EVENT_TABLE()

        namespace {
    const wxColour kPhaseColour[3] = {wxColour(255, 221, 0), wxColour(0, 127, 0),
                                      wxColour(192, 0, 0)};
    constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

    // Angles run counter-clockwise from the right while y grows downwards, hence the minus: 90
    // degrees at radius 100 gives (0, -100). A non-finite angle falls back to the centre, since
    // casting NaN to int is undefined.
    wxPoint Polar(double angleDeg, double radius) {
        if (!std::isfinite(angleDeg)) return wxPoint(0, 0);
        return wxPoint((int)(radius * std::cos(angleDeg * kDegToRad)),
                       (int)(-radius * std::sin(angleDeg * kDegToRad)));
    }

}  // namespace

wxBARkym::wxBARkym() = default;

wxBARkym::wxBARkym(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                   const wxSize& size, long style, const wxString& name) {
    // The window style is fixed to no border; the style argument selects the drawing and is stored
    // in m_style below.
    Create(parent, id, pos, size, wxBORDER_NONE, wxDefaultValidator, name);
    wxSize initial = size;
    if (initial.x < 100) initial.x = 100;
    SetInitialSize(initial);
    SetLabel(label);
    m_values.assign(6, 0.0);
    m_scaleFloor = 1e-7;
    m_style = (int)style;
}

wxBARkym::~wxBARkym() { m_values.clear(); }

void wxBARkym::SetLabel(const wxString& label) {
    wxControl::SetLabel(label);
    InvalidateBestSize();
    qel::IndicatorAutoResize(this);
}

bool wxBARkym::SetFont(const wxFont& font) {
    bool ok = wxControl::SetFont(font);
    qel::IndicatorAutoResize(this);
    return ok;
}

// GetValues returns a reference to m_values, so the argument may be that very vector. No length is
// checked: Value reads a missing entry as 0.
void wxBARkym::SetValues(const wxVector<double>& values) {
    if (&values == &m_values) return;
    m_values = values;
}

// The height follows from the current client width at 2 to 3: 300 wide asks for 200 high, and
// anything under 100 wide counts as 100.
wxSize wxBARkym::DoGetBestSize() const {
    int w = 0, h = 0;
    DoGetClientSize(&w, &h);
    const int width = std::max(w, 100);
    const wxSize best(width, (2 * width) / 3);
    CacheBestSize(best);
    return best;
}

namespace {
// The frame's inset on each side and the title's gap to the ends of its strip.
constexpr int kInset = 3, kTitleGap = 2;
}  // namespace

// The title is turned upright, so its text width becomes a height: a text 120 long needs 130, with
// 3 of inset and 2 of gap at each end.
int wxBARkym::TitleHeight() const { return GetTextExtent(GetLabel()).x + 2 * (kInset + kTitleGap); }

wxRect wxBARkym::TitleStrip(const wxSize& size) const {
    const int H = std::max(size.y, 60);
    return wxRect(kInset, kInset, GetCharHeight(), H - 2 * kInset);
}

// With a text 120 long, characters 8 wide and a height of 200, base is 178 and the rectangle runs
// from y 61 to 180.
wxRect wxBARkym::TitleRect(const wxSize& size) const {
    const int Hp = std::max(size.y, 60) - 2 * kInset;
    const wxSize text = GetTextExtent(GetLabel());
    // The text reads upwards from two characters above the strip's foot when the strip has the
    // room, else from lower down, at the lowest from the gap at the foot.
    const int base =
        std::min(Hp - kTitleGap, std::max(Hp - 2 * GetCharWidth(), text.x + kTitleGap));
    return wxRect(kInset, kInset + base - text.x, text.y, text.x);
}

void wxBARkym::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    wxControl::DoSetSize(x, y, width, height, sizeFlags);
    Refresh(true);
}

void wxBARkym::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Render(dc, GetClientSize());
}

// Taking the event without Skip keeps the default erase from running; DrawFrame clears the
// background itself.
void wxBARkym::OnEraseBackground(wxEraseEvent&) {}

// Brings the largest value into 1 to 10 and counts the decades: 230 becomes 2.3 with e = 2, a full
// scale of 1000; 0.05 becomes 5 with e = -2. Exactly 10 stays at e = 0.
int wxBARkym::DecadeExponent(const wxVector<double>& values, double floor) {
    double M = floor;
    for (size_t i = 0; i < 3 && i < values.size(); ++i)
        if (std::isfinite(values[i]) && values[i] > M) M = values[i];
    int e = 0;
    // The loops below would not end for zero or infinity, so those leave with exponent 0.
    if (!std::isfinite(M) || M <= 0) return e;
    while (M < 1) {
        M *= 10;
        --e;
    }
    while (M > 10) {
        M /= 10;
        ++e;
    }
    return e;
}

int wxBARkym::BarHeight(double value, double fullScale, int span) {
    const double h = value / fullScale * span;
    if (!std::isfinite(h)) return 0;
    // Far beyond the drawing the clipping cuts it anyway; keep the cast defined.
    return (int)std::max(-1e6, std::min(1e6, h));
}

// For 300 x 200 with characters 8 x 16, outer is 94, inner 79, middle 86 and the centre (130,
// 100). In each branch inner is at least 3 and less than outer, which DrawPhasor needs for its pen
// width R - r and its radius r - 2.
wxBARkym::Ring wxBARkym::PhasorRing(int W, int H, int cw, int ch) {
    const int Wp = W - 6, Hp = H - 6;
    const int R0 = std::min(Hp / 2, (Wp - 7 * cw - ch) / 2);
    Ring ring;
    ring.outer = R0 - 3;
    if (ring.outer < 4) {
        ring.outer = 4;
        ring.inner = 3;
    } else if (ring.outer <= 18) {
        ring.inner = 3;
    } else {
        ring.inner = ring.outer - 15;
    }
    ring.middle = (ring.inner + ring.outer) / 2;
    ring.centre = wxPoint((Wp - 7 * cw - ch) / 2 + ch + 3, Hp / 2 + 3);
    return ring;
}

void wxBARkym::Render(wxDC& target, const wxSize& size) {
    const int W = std::max(size.x, 60), H = std::max(size.y, 60);
    const wxSize blit = m_style == kPhasor ? size : wxSize(W, H);
    qel::IndicatorPaint(target, wxSize(W, H), blit, this, [&](wxDC& dc) {
        const int cw = GetCharWidth(), ch = GetCharHeight();
        DrawFrame(dc, W, H, cw, ch);
        switch (m_style) {
            case kDeviation:
                DrawDeviation(dc, W, H, cw, ch);
                break;
            case kScaled:
                DrawScaled(dc, W, H, cw, ch);
                break;
            case kPhasor:
                DrawPhasor(dc, W, H, cw, ch);
                break;
            default:
                break;
        }
    });
}

void wxBARkym::DrawFrame(wxDC& dc, int W, int H, int cw, int ch) {
    const int Wp = W - 6, Hp = H - 6;
    dc.SetBackground(wxBrush(qel::kValueColour, wxBRUSHSTYLE_SOLID));
    dc.Clear();
    dc.SetBrush(wxBrush(qel::kValueColour));
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.SetDeviceOrigin(3, 3);
    dc.DrawRectangle(0, 0, Wp, Hp);
    dc.SetBrush(wxBrush(qel::kHeaderColour));
    dc.SetPen(wxPen(qel::kHeaderColour, 1));
    dc.DrawRectangle(0, 0, ch, Hp);
    const wxRect title = TitleRect(wxSize(W, H));
    // GetBottom is the last row inside the rectangle, so 1 is added to get the edge from which the
    // turned text climbs.
    dc.DrawRotatedText(GetLabel(), 0, title.GetBottom() + 1 - kInset, 90);
    dc.DrawRectangle(Wp - 5 * cw, 0, 5 * cw, Hp);
}

void wxBARkym::DrawBars(wxDC& dc, const int h[3], int PW, int BW) {
    int x = PW / 8 + 5;
    for (int i = 0; i < 3; ++i) {
        dc.SetBrush(wxBrush(kPhaseColour[i]));
        dc.SetPen(wxPen(kPhaseColour[i], 1));
        // A value of 0 still shows as a sliver 2 pixels high. Positive bars end at the base line,
        // the others start just below it.
        const int height = h[i] == 0 ? 2 : std::abs(h[i]);
        const int top = h[i] > 0 ? -h[i] : 1;
        dc.DrawRectangle(x, top, BW, height);
        x += BW;
    }
}

void wxBARkym::DrawDeviation(wxDC& dc, int W, int H, int cw, int ch) {
    const int Wp = W - 6, Hp = H - 6;
    const int PW = Wp - 5 * cw - ch - 5;
    const int BW = PW / 4 - 5;
    const int half = Hp / 2 - ch;
    const int q = half / 2;
    int h[3];
    // A full scale of 100 over ten times half puts 10 at half: with half = 81, a value of 5 gives
    // 40, the same as q.
    for (int i = 0; i < 3; ++i) h[i] = BarHeight(Value(i), 100.0, 10 * half);

    dc.SetDeviceOrigin(ch + 5, H / 2);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(0, 0, PW, 0);
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.DrawLine(0, half, PW, half);
    dc.DrawLine(0, -half, PW, -half);
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.DrawLine(0, q, PW, q);
    dc.DrawLine(0, -q, PW, -q);

    dc.SetDeviceOrigin(0, 0);
    // Set while the origin is at the corner, so the region is in drawing coordinates; it cuts off
    // bars too tall for the chart.
    dc.SetClippingRegion(5, 5, W, H);
    dc.SetDeviceOrigin(ch + 10, H / 2);
    DrawBars(dc, h, PW, BW);
    dc.DestroyClippingRegion();

    dc.SetDeviceOrigin(ch + 5, H / 2);
    dc.SetPen(*wxBLACK_PEN);
    const int tx = W - 5 * cw - ch;
    dc.DrawText("10", tx, -half - ch / 2);
    dc.DrawText("5", tx, -q - ch / 2);
    dc.DrawText("0", tx, -(ch / 2));
    dc.DrawText("-5", tx, q - ch / 2);
    dc.DrawText("-10", tx, half - ch / 2);
}

void wxBARkym::DrawScaled(wxDC& dc, int W, int H, int cw, int ch) {
    const int Wp = W - 6, Hp = H - 6;
    const int PW = Wp - 5 * cw - ch - 5;
    const int BW = PW / 4 - 5;
    const int PH = Hp - ch;
    const int e = DecadeExponent(m_values, m_scaleFloor);
    // The axis reads 0 to 10 and the multiplier text carries the decade: a largest value of 230
    // gives F = 1000 and a bar up to 2.3.
    const double F = 10.0 * qel::DecadePower(e);
    int h[3];
    for (int i = 0; i < 3; ++i) h[i] = BarHeight(Value(i), F, PH);
    const int step = PH / 10;

    dc.SetDeviceOrigin(ch + 5, Hp - ch / 2);
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.DrawLine(0, 0, PW, 0);
    dc.SetPen(*wxLIGHT_GREY_PEN);
    for (int k = 1; k <= 10; ++k) dc.DrawLine(0, -k * step, PW, -k * step);
    dc.SetPen(*wxBLACK_PEN);
    for (int k = 0; k <= 10; k += 2)
        dc.DrawText(wxString::Format("%d", k), W - 5 * cw - ch, -k * step - ch / 2);

    dc.SetDeviceOrigin(0, 0);
    dc.DrawText(qel::DecadeMultiplierText(e), ch + 10, ch / 2);

    dc.SetClippingRegion(5, 5, W, H);
    dc.SetDeviceOrigin(ch + 10, Hp - ch / 2);
    DrawBars(dc, h, PW, BW);
    dc.DestroyClippingRegion();
}

void wxBARkym::DrawPhasor(wxDC& dc, int W, int H, int cw, int ch) {
    const Ring ring = PhasorRing(W, H, cw, ch);
    const int R = ring.outer, r = ring.inner, m = ring.middle;
    dc.SetDeviceOrigin(ring.centre.x, ring.centre.y);

    dc.DrawText(wxString::FromUTF8("0°"), R + 5, -(ch / 2));
    dc.DrawText(wxString::FromUTF8(" 120°"), -R, -R);
    dc.DrawText(wxString::FromUTF8("-120°"), -R, R - ch);

    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(wxColour(0, 0, 0, 0), wxBRUSHSTYLE_SOLID));
    dc.DrawEllipticArc(-R, -R, 2 * R, 2 * R, 0, 360);
    dc.DrawEllipticArc(1 - r, 1 - r, 2 * r - 2, 2 * r - 2, 0, 360);

    // Adding 360 to B makes the angles ascend: 0, -120 and 120 for A, B and C become 0, 240 and
    // 120. The sectors A to C, C to B and B to A + 360 then close the ring, each in the colour of
    // the phase at its counter-clockwise end.
    const double aA = Value(0), aC = Value(2), aB = Value(1) + 360;
    const double fA = Value(3), fC = Value(5), fB = Value(4);

    auto ringPen = [&](int phase) {
        wxPen pen(kPhaseColour[phase], R - r);
        pen.SetCap(wxCAP_BUTT);
        dc.SetPen(pen);
    };
    ringPen(2);
    dc.DrawEllipticArc(-m, -m, 2 * m, 2 * m, aA, aC);
    ringPen(0);
    dc.DrawEllipticArc(-m, -m, 2 * m, 2 * m, aB, aA + 360);
    ringPen(1);
    dc.DrawEllipticArc(-m, -m, 2 * m, 2 * m, aC, aB);

    for (int a = 0; a <= 360; a += 10) {
        if (a == 0 || a == 120 || a == 240)
            dc.SetPen(wxPen(*wxBLACK, 3));
        else
            dc.SetPen(*wxBLACK_PEN);
        dc.DrawLine(Polar(a, r), Polar(a, R));
    }

    const int r2 = r - 2;
    const struct {
        double angle, shift;
        int phase;
    } vectors[3] = {{aA, fA, 0}, {aC, fC, 2}, {aB, fB, 1}};
    dc.SetBrush(*wxLIGHT_GREY_BRUSH);
    dc.SetPen(wxPen(wxColour(192, 192, 192), 1));
    for (const auto& v : vectors) {
        // Arcs run counter-clockwise from start to end, so a negative shift is put in order: angle
        // 0 with shift -30 runs from -30 to 0. The small addition matters at shift 0, where equal
        // ends would draw a complete ellipse.
        const double lo = std::min(v.angle, v.angle + v.shift);
        const double hi = std::max(v.angle, v.angle + v.shift) + 0.000001;
        dc.DrawEllipticArc(-r2, -r2, 2 * r2, 2 * r2, lo, hi);
    }
    // A second loop, so that no shift sector covers a vector. The thin line is the voltage angle,
    // the thick one that angle plus the shift.
    for (const auto& v : vectors) {
        dc.SetPen(wxPen(kPhaseColour[v.phase], 1));
        dc.DrawLine(wxPoint(0, 0), Polar(v.angle, r2));
        dc.SetPen(wxPen(kPhaseColour[v.phase], 3));
        dc.DrawLine(wxPoint(0, 0), Polar(v.angle + v.shift, r2));
    }
}
