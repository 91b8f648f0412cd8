// The programs' locale from the environment, with the toolkit's message catalogue.
#include "device/desktop_locale.h"

#include <wx/translation.h>
#include <wx/uilocale.h>

bool UseDesktopLocale() {
    const bool ok = wxUILocale::UseDefault();
    // Stock buttons, progress texts and questions speak the desktop's language.
    wxTranslations* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->AddStdCatalog();
    // The whole C locale follows (the toolkit's number fields read and write the desktop's
    // decimal comma through it); numbers for files and devices go through point_numbers.h.
    return ok;
}
