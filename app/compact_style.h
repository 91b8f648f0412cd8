// Tighter toolbar buttons and notebook tabs where the toolkit's theme pads them widely, so the
// main window's sixteen tools and five tabs fit its 1024 pixels; scroll bars drawn in a strip.
#pragma once

class wxWindow;

// Safe to call more than once and on any platform; does nothing where it does not apply.
void ApplyCompactStyle();

// GTK draws a scroll bar as a thin overlay that shows only under the pointer, so nothing tells
// that a page goes on past the edge: the scroll bars of a scrolled page keep a strip of their
// own instead. Does nothing where it does not apply.
void KeepScrollBarsDrawn(wxWindow* scrolled);
