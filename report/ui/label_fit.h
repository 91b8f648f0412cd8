// Widths of labels drawn in a font set after their creation.
#pragma once

class wxSizer;

// Under GTK a label reports its best size in the font it was created with until it is shown,
// so on a page whose font was scaled its text would be cut. Walks the sizer tree: every static
// text is given at least the width of its text in its own font, and every framed group at
// least the width of its title.
void FitLabelsToFont(wxSizer* sizer);
