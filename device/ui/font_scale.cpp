// The larger font of qelcenter's windows.
#include "device/ui/font_scale.h"

namespace qel {

wxFont LargerFont(const wxFont& font) {
    wxFont larger = font;
    larger.SetFractionalPointSize(font.GetFractionalPointSize() * 1.2);
    return larger;
}

}  // namespace qel
