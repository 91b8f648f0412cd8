// The viewer's number fields: a typed "." or "," is the decimal point, the field keeps its
// points; a key that cannot be part of the number is refused with the bell, never dropped
// unheard.
#pragma once

#include <wx/string.h>

class wxKeyEvent;
class wxTextCtrl;

// Filters the typed keys of a field that holds a number (a whole one when integer).
void FilterNumberField(wxTextCtrl* field, bool integer);

// Types the character of key into field by that rule; false when it was refused.
bool TypeNumberFieldKey(wxTextCtrl* field, const wxKeyEvent& key, bool integer);

// A number written with a point or a comma, blanks around it allowed; false when text holds
// no single number.
bool ParseNumberField(const wxString& text, double* value);

// The keys the number fields refused since the start.
unsigned long RefusedNumberFieldKeys();
