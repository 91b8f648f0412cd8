// Shared helpers of the drawn indicator controls.
#include "app/indicator_common.h"

#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

namespace qel {

// Gives drawn controls their font, their automatic resize and an off-screen paint, and turns
// decade exponents into factors and text. IndicatorPaint uses IndicatorFont to prepare the drawing
// context before it calls the control's own drawing function. The helpers keep no state between
// calls.
wxFont IndicatorFont(const wxWindow* win) {
    wxFont font = win ? win->GetFont() : wxNullFont;
    if (!font.IsOk()) font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    return font;
}

void IndicatorAutoResize(wxWindow* win) {
    if (win->GetWindowStyle() & 0x0001) return;
    // The cached best size must go first, or the automatic sizing would reuse the old one.
    win->InvalidateBestSize();
    win->SetSize(-1, -1, -1, -1, wxSIZE_AUTO_WIDTH | wxSIZE_AUTO_HEIGHT);
}

void IndicatorPaint(wxDC& target, const wxSize& drawSize, const wxSize& blitSize,
                    const wxWindow* win, const std::function<void(wxDC&)>& draw) {
    if (drawSize.x <= 0 || drawSize.y <= 0) return;
    wxBitmap bitmap(drawSize.x, drawSize.y);
    wxMemoryDC memDC(bitmap);
    {
        // The inner block destroys this context before the blit, so all its drawing has reached
        // the bitmap.
        wxGCDC gdc(memDC);
        gdc.SetFont(IndicatorFont(win));
        if (win) gdc.SetTextForeground(win->GetForegroundColour());
        draw(gdc);
    }
    if (blitSize.x > 0 && blitSize.y > 0)
        target.Blit(0, 0, blitSize.x, blitSize.y, &memDC, 0, 0, wxCOPY, false);
    memDC.SelectObject(wxNullBitmap);
}

double DecadePower(int e) {
    double p = 1.0;
    // For -2 the loop builds 100 and the return gives 1/100; for 0 it does not run and the result
    // is 1.
    for (int i = 0; i < (e < 0 ? -e : e); ++i) p *= 10.0;
    return e < 0 ? 1.0 / p : p;
}

wxString DecadeMultiplierText(int e) {
    switch (e) {
        case -2:
            return "x1/100";
        case -1:
            return "x1/10";
        case 0:
            return "x1";
        case 1:
            return "x10";
        case 2:
            return "x100";
        default:
            return wxString::Format("x10e%d", e);
    }
}

}  // namespace qel
