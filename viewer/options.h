// The viewer's options file "qel_viewer.set" in the program's folder.
#pragma once

int LoadOption();
int SaveOption();
