// What the three drawn indicator controls share: their font, the resize after a label or
// font change, and the double-buffered paint (off-screen bitmap, anti-aliased DC, one blit).
#pragma once

#include <functional>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/window.h>

namespace qel {

// The control's font, or the default GUI font when the control has none.
wxFont IndicatorFont(const wxWindow* win);

// After a label or font change: resize the control to its best size unless the window
// style carries the no-autoresize bit.
void IndicatorAutoResize(wxWindow* win);

// Paints draw() into a bitmap of drawSize through an anti-aliased DC, then copies blitSize
// of it onto target at (0, 0) in one blit. Nothing happens for an empty size.
void IndicatorPaint(wxDC& target, const wxSize& drawSize, const wxSize& blitSize,
                    const wxWindow* win, const std::function<void(wxDC&)>& draw);

// 10^e formed by repeated multiplication (its reciprocal for a negative e).
double DecadePower(int e);

// The multiplier text of a decade exponent: "x1/100", "x1/10", "x1", "x10", "x100",
// otherwise "x10e<e>".
wxString DecadeMultiplierText(int e);

}  // namespace qel
