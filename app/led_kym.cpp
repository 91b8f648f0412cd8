// The lamp control: style decoding, best size and the shaded drawing.
#include "app/led_kym.h"

#include <cmath>
#include <cstdlib>

#include <wx/dcclient.h>

#include "app/indicator_common.h"

// Draws a shaded round lamp with a text label, taking size, lit and unlit colours and label side
// from the style word once, at construction. Label and font changes lead to a new best size. Paint
// events go to Render, which places lamp and label on an off-screen surface and leaves the lamp
// itself to DrawLamp. SetState only stores the value, and DrawLamp reads it at the next paint.
wxIMPLEMENT_DYNAMIC_CLASS(wxLEDkym, wxControl);

wxBEGIN_EVENT_TABLE(wxLEDkym, wxControl) EVT_PAINT(wxLEDkym::OnPaint)
    EVT_ERASE_BACKGROUND(wxLEDkym::OnEraseBackground) wxEND_EVENT_TABLE()

        namespace {
    // Channel masks (red, green, blue) by colour code; 1 = the channel follows the shading.
    struct Mask {
        int r, g, b;
    };

    // A channel marked 0 stays at full brightness while the others grow towards the centre, so
    // red's {0, 1, 1} runs from deep red to nearly white. The default row serves kGreen and any
    // unknown code.
    Mask MaskOf(int colour) {
        switch (colour) {
            case wxLEDkym::kRed:
                return {0, 1, 1};
            case wxLEDkym::kBlue:
                return {1, 1, 0};
            case wxLEDkym::kYellow:
                return {0, 0, 1};
            default:
                return {1, 0, 1};
        }
    }

}  // namespace

wxLEDkym::wxLEDkym() = default;

wxLEDkym::wxLEDkym(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                   const wxSize& size, long style, const wxString& name) {
    // The LED style bits are deliberately not passed to the window: LED_SIZE_1 has the same value
    // as the bit that makes IndicatorAutoResize return early.
    Create(parent, id, pos, size, wxBORDER_NONE, wxDefaultValidator, name);
    SetInitialSize(size);

    if (style & LED_SIZE_1)
        m_sizeFactor = 1;
    else if (style & LED_SIZE_2)
        m_sizeFactor = 2;
    else if (style & LED_SIZE_4)
        m_sizeFactor = 4;
    else
        m_sizeFactor = 1;

    if (style & LED_ON_RED)
        m_onColour = kRed;
    else if (style & LED_ON_GREEN)
        m_onColour = kGreen;
    else if (style & LED_ON_BLUE)
        m_onColour = kBlue;
    else if (style & LED_ON_YELLOW)
        m_onColour = kYellow;
    else
        m_onColour = kGreen;

    // Must follow the choice of the lit colour, which is copied when no unlit colour is given.
    if (style & LED_OFF_RED)
        m_offColour = kRed;
    else if (style & LED_OFF_GREEN)
        m_offColour = kGreen;
    else if (style & LED_OFF_BLUE)
        m_offColour = kBlue;
    else if (style & LED_OFF_YELLOW)
        m_offColour = kYellow;
    else
        m_offColour = m_onColour;
    m_colour = m_onColour;

    // The codes equal the LED_LABEL_ bits (0x0010 is 16), and both DoGetBestSize and Render branch
    // on them.
    if (style & LED_LABEL_LEFT)
        m_labelPos = 16;
    else if (style & LED_LABEL_RIGHT)
        m_labelPos = 32;
    else if (style & LED_LABEL_TOP)
        m_labelPos = 64;
    else if (style & LED_LABEL_BOTTOM)
        m_labelPos = 128;
    else
        m_labelPos = 32;

    m_state = 0;
    // Comes last because it triggers a resize, and the best size depends on m_sizeFactor and
    // m_labelPos.
    SetLabel(label);
}

void wxLEDkym::SetLabel(const wxString& label) {
    wxControl::SetLabel(label);
    InvalidateBestSize();
    qel::IndicatorAutoResize(this);
}

bool wxLEDkym::SetFont(const wxFont& font) {
    bool ok = wxControl::SetFont(font);
    qel::IndicatorAutoResize(this);
    return ok;
}

int wxLEDkym::GetState() { return m_state; }

int wxLEDkym::SetState(int state) {
    m_state = state;
    return m_state;
}

wxSize wxLEDkym::DoGetBestSize() const {
    wxClientDC dc(const_cast<wxLEDkym*>(this));
    dc.SetFont(qel::IndicatorFont(this));
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(GetLabelText(), &tw, &th);
    // The lamp's diameter is the factor times the text height. With factor 2 and a 40 x 15 label,
    // a side label gives 30 + 40 + 3 = 73 by 33, and a label above or below gives 40 by 48.
    const int f = m_sizeFactor;
    wxSize best;
    if (m_labelPos == 64 || m_labelPos == 128)
        best = wxSize(std::max<int>(tw, f * th), (f + 1) * th + 3);
    else
        best = wxSize(f * th + tw + 3, f * th + 3);
    CacheBestSize(best);
    return best;
}

void wxLEDkym::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
    wxControl::DoSetSize(x, y, width, height, sizeFlags);
    // Lamp and label positions are computed from the client size, so a resize needs a full redraw.
    Refresh(true);
}

void wxLEDkym::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Render(dc, GetClientSize());
}

// Left empty because Render fills the whole area itself; erasing first would cause flicker.
void wxLEDkym::OnEraseBackground(wxEraseEvent&) {}

void wxLEDkym::Render(wxDC& target, const wxSize& size) {
    const int W = size.x, H = size.y;
    qel::IndicatorPaint(target, size, size, this, [&](wxDC& dc) {
        const wxString text = GetLabelText();
        wxCoord tw = 0, th = 0;
        dc.GetTextExtent(text, &tw, &th);
        dc.SetBackground(wxBrush(GetBackgroundColour(), wxBRUSHSTYLE_SOLID));
        dc.SetTextForeground(GetForegroundColour());
        dc.Clear();

        // Depends on the font and not on the control's size, so a larger control gets more space
        // around the same lamp.
        const int d = m_sizeFactor * th;
        wxPoint lamp(0, 0), label(0, 0);
        switch (m_labelPos) {
            case 16:
                lamp = wxPoint(W - H, 0);
                label = wxPoint(W - H - tw, (H - th) / 2);
                break;
            case 32:
                lamp = wxPoint(0, 0);
                label = wxPoint(H + 3, (H - th) / 2);
                break;
            case 64:
                lamp = wxPoint(W / 2 - d / 2, th + 3);
                label = wxPoint((W - tw) / 2, 0);
                break;
            case 128:
                lamp = wxPoint(W / 2 - d / 2, 0);
                label = wxPoint((W - tw) / 2, d + 3);
                break;
            default:
                break;
        }
        DrawLamp(dc, lamp.x, lamp.y, d);
        dc.DrawText(text, label.x, label.y);
    });
}

// Half the angle goes into the cosine, so the grey falls from base + 96 at 0 degrees to base at
// 180 and rises again towards 360. With base 64 that is 160 at 0, 112 at 120 and 64 at 180. The
// largest base used, 128, peaks at 224 and stays within a colour byte.
int wxLEDkym::BezelGrey(int a, int base) {
    return (int)(std::fabs(std::cos(a * 3.1415 / 360) * 96) + base);
}

wxLEDkym::BodyRing wxLEDkym::ComputeBodyRing(int j, int d, int brightness, int colour) {
    // Needs d above 0, and j below d / 2 keeps g under the brightness. With d = 30 and brightness
    // 255, j = 3 gives 51 and j = 14 gives 238.
    const int g = (2 * brightness * j) / d;
    const Mask m = MaskOf(colour);
    BodyRing ring;
    ring.r = (unsigned char)(m.r ? g : brightness);
    ring.g = (unsigned char)(m.g ? g : brightness);
    ring.b = (unsigned char)(m.b ? g : brightness);
    // Rings are concentric up to a third of the diameter; beyond that they shift to the upper
    // left, which forms the highlight. For d = 30, j = 10 keeps offset 10, but j = 12 gets 9.
    ring.offset = (j <= d - 2 * j) ? j : (3 * j) / 4;
    ring.size = d - 2 * j;
    return ring;
}

void wxLEDkym::DrawLamp(wxDC& dc, int x, int y, int d) {
    m_colour = m_offColour;
    // When both states share a colour, the unlit lamp is dimmed to 160 so that it still differs
    // from the lit one.
    int brightness = (m_offColour != m_onColour) ? 255 : 160;
    if (GetState() != 0) {
        brightness = 255;
        m_colour = m_onColour;
    }

    static const int kBezelBase[3] = {64, 96, 128};
    // Three rings, each one pixel inside the last; the size test stops early for a tiny lamp.
    for (int k = 0; k < 3 && d - 2 * k > 0; ++k) {
        int prev = 0;
        for (int a = 0; a <= 350; a += 10) {
            const int v = BezelGrey(a, kBezelBase[k]);
            const wxColour grey(v, v, v);
            dc.SetPen(wxPen(grey, 1));
            dc.SetBrush(wxBrush(grey));
            // Each sector starts where the previous one ended. The turn by -45 degrees puts the
            // lightest grey at the lower right and the darkest at the upper left.
            dc.DrawEllipticArc(x + k, y + k, d - 2 * k, d - 2 * k, prev - 45, a - 45);
            prev = a;
        }
    }

    // Starts inside the three bezel rings and goes from large to small, so each ellipse covers the
    // middle of the one before. A diameter below 8 gets no body.
    for (int j = 3; j < d / 2; ++j) {
        const BodyRing ring = ComputeBodyRing(j, d, brightness, m_colour);
        const wxColour c(ring.r, ring.g, ring.b);
        dc.SetPen(wxPen(c, 1));
        dc.SetBrush(wxBrush(c));
        dc.DrawEllipse(x + ring.offset, y + ring.offset, ring.size, ring.size);
    }
}
