// The viewer's options file "qel_viewer.set" in the program's folder.
#pragma once

#include <cstddef>
#include <string>

int LoadOption();
int SaveOption();
// Temporary file beside path, renamed over it: the file is written whole or not at all.
bool WriteWholeViewerFile(const std::string& path, const void* data, size_t size);
