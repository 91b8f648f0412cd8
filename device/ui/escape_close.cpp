// Escape sent to the close box's event.
#include "device/ui/escape_close.h"

#include <wx/dialog.h>

namespace qel {

void EscapeClosesLikeCloseBox(wxDialog* dialog) {
    // The close box's default ends the dialog through its escape button: a cancel button or
    // none, so that a dialog without one ends with wxID_CANCEL rather than wxID_OK.
    dialog->SetEscapeId(wxID_CANCEL);
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog](wxKeyEvent& key) {
        if (key.GetKeyCode() == WXK_ESCAPE)
            dialog->Close();
        else
            key.Skip();
    });
}

}  // namespace qel
