// The larger font of qelcenter's pages, dialogs and headings: the point size times 1.2.
#pragma once

#include <wx/font.h>

namespace qel {

// font with its point size times 1.2 (a fractional size stays fractional).
wxFont LargerFont(const wxFont& font);

}  // namespace qel
