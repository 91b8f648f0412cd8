// The shared colours of qelcenter's windows.
#include "device/ui/palette.h"

namespace qel {

const wxColour kHeaderColour(102, 169, 189);
const wxColour kValueColour(213, 234, 240);
const wxColour kPhaseColours[3] = {wxColour(255, 255, 0), wxColour(0, 255, 0), wxColour(192, 0, 0)};

}  // namespace qel
