// Spin controls as number fields: the rule of their range and digits, and a GTK spin button
// that keeps a wrong text as typed instead of dropping keys or putting back its own reading.
#pragma once

class wxWindow;
struct NumberRule;

// What a spin control (wxSpinCtrl, wxSpinCtrlDouble) takes: its range, and its digits. False
// for other windows.
bool SpinNumberRule(wxWindow* spin, NumberRule* rule);

// The spin button's numeric mode goes and its reading of its text follows its rule: a wrong
// text stays as typed and the value stays as it was. Nothing off GTK.
void KeepSpinTextAsTyped(wxWindow* spin);
