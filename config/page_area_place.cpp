// The move-back that keeps an editor over the page area, and its growth to its pages.
#include "config/page_area_place.h"

#include <algorithm>
#include <memory>

#include <wx/toplevel.h>

#include "device/ui/work_area.h"

namespace {

// rect shifted back inside area as far as it fits there.
wxPoint InsideArea(const wxRect& rect, const wxRect& area) {
    return wxPoint(std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width)),
                   std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height)));
}

}  // namespace

void KeepAtPlace(wxTopLevelWindow* window, const wxWindow* pageArea) {
    auto placed = std::make_shared<bool>(false);
    window->Bind(wxEVT_MOVE, [window, placed, pageArea](wxMoveEvent& event) {
        event.Skip();
        if (*placed) return;
        *placed = true;
        const wxPoint pos = pageArea->GetScreenPosition();
        if (window->GetPosition() != pos) window->Move(pos);
    });
}

void GrowInWorkArea(wxTopLevelWindow* editor, wxSize grow, const wxSize& bars) {
    const wxRect area = WorkArea(editor);
    const wxSize room = area.GetSize() - editor->GetSize();
    auto fit = [&room](const wxSize& g) {
        return wxSize(std::clamp(g.x, 0, std::max(0, room.x)),
                      std::clamp(g.y, 0, std::max(0, room.y)));
    };
    wxSize added = fit(grow);
    // A way that stays short scrolls, and its scroll bar takes room the other way.
    if (added.y < grow.y) {
        grow.x += bars.x;
        added = fit(grow);
    }
    if (added.x < grow.x) {
        grow.y += bars.y;
        added = fit(grow);
    }
    if (added == wxSize(0, 0)) return;
    // Moved only back into the work area; otherwise it keeps the place that KeepAtPlace holds.
    const wxRect r(editor->GetPosition(), editor->GetSize() + added);
    const wxPoint pos = InsideArea(r, area);
    editor->SetSize(r.GetSize());
    if (pos != r.GetPosition()) editor->Move(pos);
}
