// The programs' locale: the toolkit's texts and the date forms follow the desktop.
// The viewer and qelupdate compile this file in as their own copies.
#pragma once

// Takes the UI locale from the environment (LANG, LC_ALL, ...), the C library's included, and
// loads the toolkit's own translations. Returns false when the environment's locale is not
// installed (the programs then run as under LANG=C).
bool UseDesktopLocale();
