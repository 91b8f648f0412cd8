// Tighter toolbar buttons and notebook tabs where the toolkit's theme pads them widely, so the
// main window's sixteen tools and five tabs fit its 1024 pixels; scroll bars always drawn.
#pragma once

// Safe to call more than once and on any platform; does nothing where it does not apply.
void ApplyCompactStyle();
