// Keeping top-level windows inside the screen's work area.
#include "device/ui/work_area.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

namespace {

wxRect g_workArea;

class WorkAreaKeeper : public wxEventFilter {
  public:
    // Shown, and resized while shown: the toolkit may still grow a window to its controls'
    // natural sizes after it is shown, and a dialog centres itself again then.
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if ((type == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown()) ||
            type == wxEVT_SIZE)
            if (auto* w = dynamic_cast<wxTopLevelWindow*>(event.GetEventObject()))
                if (w->IsShown()) KeepInWorkArea(w);
        return Event_Skip;
    }
};

}  // namespace

wxRect WorkArea(const wxWindow* window) {
    if (!g_workArea.IsEmpty()) return g_workArea;
    // A window not shown yet has no place on the screen to ask for: the display of the
    // place it is to be shown at.
    const wxWindow* top = window ? wxGetTopLevelParent(const_cast<wxWindow*>(window)) : nullptr;
    int n = wxNOT_FOUND;
    if (top && top->IsShown())
        n = wxDisplay::GetFromWindow(window);
    else if (top && top->GetPosition() != wxDefaultPosition)
        n = wxDisplay::GetFromPoint(top->GetRect().GetPosition());
    return wxDisplay(n == wxNOT_FOUND ? 0u : unsigned(n)).GetClientArea();
}

void SetWorkArea(const wxRect& area) { g_workArea = area; }

wxSize WorkAreaClientRoom(const wxWindow* topLevel) {
    return WorkArea(topLevel).GetSize() - (topLevel->GetSize() - topLevel->GetClientSize());
}

void KeepInWorkArea(wxTopLevelWindow* window) {
    const wxRect area = WorkArea(window);
    if (area.IsEmpty() || window->IsMaximized() || window->IsFullScreen()) return;
    wxRect r = window->GetRect();
    if (r.width > area.width || r.height > area.height) {
        const wxSize min = window->GetMinSize();
        window->SetMinSize(wxSize(std::min(min.x, area.width), std::min(min.y, area.height)));
        r.width = std::min(r.width, area.width);
        r.height = std::min(r.height, area.height);
        window->SetSize(r.GetSize());
        r.SetSize(window->GetSize());
    }
    r.x = std::max(area.x, std::min(r.x, area.GetRight() + 1 - r.width));
    r.y = std::max(area.y, std::min(r.y, area.GetBottom() + 1 - r.height));
    if (r.GetPosition() != window->GetPosition()) window->Move(r.GetPosition());
}

void KeepWindowsInWorkArea() {
    static WorkAreaKeeper* keeper = nullptr;
    if (keeper) return;
    keeper = new WorkAreaKeeper();
    wxEvtHandler::AddFilter(keeper);
}

int CheckListWidth(const wxWindow* list, const wxArrayString& items, int least) {
    int widest = 0;
    for (const wxString& t : items) widest = std::max(widest, list->GetTextExtent(t).x);
    const int need = widest + kCheckListItemRoom +
                     std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list));
    const int room = WorkArea(list).width - 40;
    return std::max(least, std::min(need, room));
}
