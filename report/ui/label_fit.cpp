/*
 * Walks a sizer tree recursively and raises minimum sizes to the measured text, so it must run
 * after fonts and labels are set and before the sizer is fitted.
 */
#include "report/ui/label_fit.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

// Frame line, the gap before the title and the gap after it.
constexpr int kTitleMargin = 24;

}  // namespace

void FitLabelsToFont(wxSizer* sizer) {
    if (!sizer) return;
    if (auto* boxed = dynamic_cast<wxStaticBoxSizer*>(sizer)) {
        wxStaticBox* box = boxed->GetStaticBox();
        // A title 180 pixels wide gives a minimum of 204; -1 leaves the height unset.
        const int title = box->GetTextExtent(box->GetLabel()).x + kTitleMargin;
        boxed->SetMinSize(wxSize(title, -1));
    }
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->IsSizer()) {
            FitLabelsToFont(item->GetSizer());
        } else if (auto* text = dynamic_cast<wxStaticText*>(item->GetWindow())) {
            if (text->HasFlag(wxST_NO_AUTORESIZE)) continue;  // its width is given
            const wxSize extent = text->GetTextExtent(text->GetLabel()) + wxSize(2, 0);
            const wxSize best = text->GetBestSize();
            // The larger value is taken per axis, so a sufficient best size is not reduced.
            text->SetMinSize(wxSize(std::max(best.x, extent.x), std::max(best.y, extent.y)));
        }
    }
}
