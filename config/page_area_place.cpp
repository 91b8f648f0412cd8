// The move-back that keeps an editor over the page area.
#include "config/page_area_place.h"

#include <memory>

#include <wx/toplevel.h>

void KeepAtPlace(wxTopLevelWindow* window, const wxPoint& pos) {
    auto placed = std::make_shared<bool>(false);
    window->Bind(wxEVT_MOVE, [window, placed, pos](wxMoveEvent& event) {
        event.Skip();
        if (*placed) return;
        *placed = true;
        if (window->GetPosition() != pos) window->Move(pos);
    });
}
