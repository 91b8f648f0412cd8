// The Prompt seam (message boxes, questions, number entry, file and folder choice). It lives
// in device/ui so the device dialogs can use it too; the GUI folders above include it from here.
#pragma once

#include "device/ui/prompt.h"
