// The level file lvlset.xml in a device's working folder: the warning and error limits of
// the level table in thousandths.
#pragma once

#include <vector>

#include <wx/string.h>

#include "device/levels.h"

// The file's name inside the device folder.
extern const wxString kLevelSetFileName;

// The limit as written: the nearest whole number to limit x 1000 (0 for a limit that is
// not a number).
long long LevelToThousandths(double limit);

// The file's text for the limits of levels, every attribute on a line of its own.
wxString LevelSetText(const std::vector<LevelRec>& levels);

// Writes the file whole (an old file is replaced only by a complete new one); true when
// it was written, else false with the system's reason in *error.
bool WriteLevelSetFile(const wxString& path, const std::vector<LevelRec>& levels,
                       wxString* error = nullptr);

// Reads the limits into levels: 0 every limit read; 1 the file cannot be loaded, is not a
// level file, or a limit is missing or not a whole decimal number in the 32-bit range (the
// limits that did read stay stored, the others keep their values).
int ReadLevelSetFile(const wxString& path, std::vector<LevelRec>& levels);
