// Small helpers shared by the views, the graph painter and the drawing of whole panels.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "viewer/ui/panel_model.h"

// Colours of the models are 0xRRGGBB.
inline wxColour Rgb(int v) { return wxColour((v >> 16) & 255, (v >> 8) & 255, v & 255); }
inline int FromColour(const wxColour& c) { return (c.Red() << 16) | (c.Green() << 8) | c.Blue(); }
// Texts of the models are UTF-8.
inline wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

inline wxRect DefRect(const CtrlDef& d) { return wxRect(d.x, d.y, d.w, d.h); }
inline wxString DefLabel(const CtrlDef& d) { return d.label ? wxString(d.label) : wxString(); }

struct NumberRule;
class wxWindow;
// What the fields and cells of real numbers take: up to 15 significant digits (what a double
// keeps as typed) within a stated range.
NumberRule ShownRealRule();
// v as those fields and cells show it, in a form their rule reads back: fixed decimals, no
// exponent, at most 15 significant digits, trailing zeros dropped; with the desktop's separator,
// or with a point for the painted labels' text of ShownNumberPoint.
wxString ShownNumberText(double v);
std::string ShownNumberPoint(double v);
// A refusal of typed input, shown once the focus handling that found it is over; then, when
// given and still there, done() puts the field back to the user (its text, mark and focus).
void RefuseInputLater(const wxString& message, std::function<void()> done = nullptr);

// Labels of a tab control, drawn from the model so colour and bold show; returns the height.
int PaintTabStrip(const TabModel& t, wxDC& dc, const wxSize& size, std::vector<wxRect>* hits);
