// Small helpers shared by the views, the graph painter and the drawing of whole panels.
#pragma once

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
// What a field or cell shown with "%g" takes back as typed: a number of up to six decimals.
NumberRule ShownRealRule();
// A refusal of typed input, shown once the focus handling that found it is over.
void RefuseInputLater(const wxString& message);

// Labels of a tab control, drawn from the model so colour and bold show; returns the height.
int PaintTabStrip(const TabModel& t, wxDC& dc, const wxSize& size, std::vector<wxRect>* hits);
