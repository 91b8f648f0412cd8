// The scripted prompt for tests; it lives in device/ui beside the Prompt seam.
#pragma once

#include "device/ui/scripted_prompt.h"
