// The dial instrument: scale choice, needle angle and the drawing of dial, numbers and needle.
#include "app/meter_kym.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>

#include "app/indicator_common.h"

// Draws an analogue dial whose scale comes from a nominal value and whose needle follows a stored
// reading. SetRange reduces the nominal value to a division count and a decade exponent, SetValue
// stores the reading, and a paint runs through OnPaint and Render to Draw, which asks
// GetNeedleAngle for the direction. The drawing is proportioned from the width, with the pivot
// below the control, so just a 50-degree arc is visible. Neither setter requests a repaint; a
// change shows at the next paint.
wxIMPLEMENT_DYNAMIC_CLASS(wxMETERkym, wxControl);

wxBEGIN_EVENT_TABLE(wxMETERkym, wxControl) EVT_PAINT(wxMETERkym::OnPaint)
    EVT_ERASE_BACKGROUND(wxMETERkym::OnEraseBackground) wxEND_EVENT_TABLE()

        namespace {
    constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

    // Angles run counter-clockwise from the right, so y is negated for a device axis that points
    // down. The result is relative to the pivot and needs the device origin moved there first.
    wxPoint Polar(double angleDeg, double radius) {
        return wxPoint((int)(radius * std::cos(angleDeg * kDegToRad)),
                       (int)(-radius * std::sin(angleDeg * kDegToRad)));
    }

    // A sector of the dial between 65 and 115 degrees; a tiny control has radii of 0 or less,
    // which the drawing context cannot scale.
    void DialSector(wxDC & dc, int rho) {
        if (rho > 0) dc.DrawEllipticArc(-rho, -rho, 2 * rho, 2 * rho, 65, 115);
    }

}  // namespace

wxMETERkym::wxMETERkym() = default;

wxMETERkym::wxMETERkym(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                       const wxSize& size, long /*style*/, const wxString& name) {
    Create(parent, id, pos, size, wxBORDER_NONE, wxDefaultValidator, name);
    wxSize initial = size;
    // The default width of -1 becomes 100 here; a height left at -1 is filled in by SetInitialSize
    // from the best size.
    if (initial.x < 100) initial.x = 100;
    SetInitialSize(initial);
    SetLabel(label);
    m_value = 0.0;
}

void wxMETERkym::SetLabel(const wxString& label) {
    wxControl::SetLabel(label);
    InvalidateBestSize();
    qel::IndicatorAutoResize(this);
}

bool wxMETERkym::SetFont(const wxFont& font) {
    bool ok = wxControl::SetFont(font);
    qel::IndicatorAutoResize(this);
    return ok;
}

double wxMETERkym::GetValue() { return m_value; }

void wxMETERkym::SetValue(double value) { m_value = value; }

void wxMETERkym::SetRange(double x) {
    // A device may report a nominal value of 0; the search below would never end.
    if (!std::isfinite(x) || x <= 0) return;
    int e = 0;
    // Scales x into 1..10 while e counts the decades: 300 becomes 3 with e = 2, so 5 divisions and
    // a full scale of 500. Exactly 10 stays in its decade and gets 10 divisions.
    while (x < 1) {
        x *= 10;
        --e;
    }
    while (x > 10) {
        x /= 10;
        ++e;
    }
    m_exponent = e;
    m_divisions = x > 5 ? 10 : (x > 2 ? 5 : 2);
}

double wxMETERkym::GetFullScale() const { return m_divisions * qel::DecadePower(m_exponent); }

double wxMETERkym::GetNeedleAngle() const {
    // The scale covers 50 degrees: 250 of 500 gives 25 and an upright needle at 90. A reading of
    // 600 gives 60, is held at 51 and points to 64; NaN rests at 116 like a negative value.
    double x = 50 * m_value / GetFullScale();
    if (std::isnan(x) || x < 0) x = -1;
    if (x > 50) x = 51;
    return 115 - x;
}

wxString wxMETERkym::GetMultiplierText() const { return qel::DecadeMultiplierText(m_exponent); }

wxString wxMETERkym::GetReadoutText() const { return wxString::Format(" > %.1f", m_value); }

wxSize wxMETERkym::DoGetBestSize() const {
    int w = 0, h = 0;
    DoGetClientSize(&w, &h);
    const wxSize best(w, w / 2);
    CacheBestSize(best);
    return best;
}

void wxMETERkym::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    wxControl::DoSetSize(x, y, width, height, sizeFlags);
    Refresh(true);
}

void wxMETERkym::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Render(dc, GetClientSize());
}

// Left empty on purpose: Draw fills the whole area itself, and a separate erase before it would
// flicker.
void wxMETERkym::OnEraseBackground(wxEraseEvent&) {}

void wxMETERkym::Render(wxDC& target, const wxSize& size) {
    qel::IndicatorPaint(target, size, size, this, [&](wxDC& dc) { Draw(dc, size.x, size.y); });
}

void wxMETERkym::Draw(wxDC& dc, int W, int H) {
    const int a = W / 20;
    dc.SetBackground(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
    dc.SetTextForeground(GetForegroundColour());
    dc.Clear();

    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawRectangle(0, 0, W, H);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(a, a, W - W / 10 + 2, H - W / 10 + 2);

    dc.SetPen(*wxLIGHT_GREY_PEN);
    const wxPoint shade[3] = {wxPoint(a, H - a), wxPoint(W - a, H - a), wxPoint(W - a, a)};
    dc.DrawLines(3, shade);
    dc.SetPen(*wxBLACK_PEN);
    const wxPoint outer[3] = {wxPoint(W - 1, 0), wxPoint(W - 1, H - 1), wxPoint(0, H - 1)};
    dc.DrawLines(3, outer);
    const wxPoint inner[3] = {wxPoint(a, H - a), wxPoint(a, a), wxPoint(W - a, a)};
    dc.DrawLines(3, inner);

    // For W = 200 and H = 100 the pivot is at (100, 225), so an arc of radius 200 peaks at y = 25.
    const wxPoint centre(W / 2, H + (5 * W) / 8);
    // The clip is given in control coordinates, so it must be set before the origin moves to the
    // pivot.
    dc.SetClippingRegion(a, a, W - W / 10, H - W / 10);
    dc.SetDeviceOrigin(centre.x, centre.y);

    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    // Largest radius first: the sectors are filled, and a larger one drawn later would cover the
    // smaller. The three neighbouring radii merge into one thick line.
    for (int rho : {W, W - a + 1, W - a, W - a - 1}) DialSector(dc, rho);

    // A new clipping region is intersected with the current one, so the narrow one has to be
    // dropped before the wider one is set.
    dc.DestroyClippingRegion();
    dc.SetDeviceOrigin(0, 0);
    dc.SetClippingRegion(0, 0, W - 1, H - 1);
    dc.SetDeviceOrigin(centre.x, centre.y);

    const int h = (6 * W) / 8;
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.SetPen(*wxLIGHT_GREY_PEN);
    DialSector(dc, h);
    dc.SetPen(*wxWHITE_PEN);
    DialSector(dc, h - 1);

    const double theta = GetNeedleAngle();

    dc.SetPen(*wxBLACK_PEN);
    const int ticks = 5 * m_divisions;
    double t = 115;
    // Five ticks make a division. With 5 divisions there are 25 steps of 2 degrees from 115 down
    // to 65, so the last number stands where the needle points at full scale.
    for (int k = 0; k <= ticks; ++k) {
        const int L = (k % 5 == 0) ? W / 20 : W / 80;
        dc.DrawLine(Polar(t, W - L), Polar(t, W + 1));
        if (k % 5 == 0) {
            const wxString num = wxString::Format("%2ld", (long)(k / 5));
            const int tw = dc.GetTextExtent(num).x;
            dc.DrawText(num, (int)((W - a) * std::cos(t * kDegToRad) - tw / 2),
                        (int)(-(W - a) * std::sin(t * kDegToRad)));
        }
        t -= 50.0 / ticks;
    }

    const wxString label = GetLabel();
    dc.DrawText(label, -(dc.GetTextExtent(label).x / 2), (-15 * W) / 18);
    const wxString mult = GetMultiplierText();
    dc.DrawText(mult, -(dc.GetTextExtent(mult).x / 2), (-23 * W) / 32);

    dc.SetBrush(*wxRED_BRUSH);
    dc.SetPen(wxPen(wxColour(255, 0, 0), 3));
    // Drawn after the numbers and label so that it lies over them; it starts just outside the
    // inner sector.
    dc.DrawLine(Polar(theta, (6 * W) / 8 + 2), Polar(theta, W - W / 40));

    dc.SetDeviceOrigin(0, 0);
    dc.DrawText(GetReadoutText(), W / 20, W / 20);
}
