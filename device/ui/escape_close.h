// Escape as the close box for the dialogs the toolkit leaves without it: no cancel button (it
// would take the affirmative button, or nothing), or a close handler of their own.
#pragma once

class wxDialog;

namespace qel {

// From now on Escape closes dialog as its close box does: its own close handler runs, and
// without one the dialog ends with wxID_CANCEL, never with its affirmative button.
void EscapeClosesLikeCloseBox(wxDialog* dialog);

}  // namespace qel
