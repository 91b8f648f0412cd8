// The layout check of a shown window: every control of the shown parts inside the window (or the
// area its page scrolls over), not empty, its text not cut, none overlapping (header only: it
// needs the GUI library).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/calctrl.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/scrolwin.h>
#include <wx/timectrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace qeltest {

// Leaf controls of the shown parts of w, with their rectangles in top's client coordinates;
// notebook pages other than the selected one are skipped, and the controls made of controls
// (calendar, time picker) count as one.
inline void LeafControls(wxWindow* top, wxWindow* w,
                         std::vector<std::pair<wxWindow*, wxRect>>* out) {
    auto* book = dynamic_cast<wxNotebook*>(w);
    for (wxWindow* c : w->GetChildren()) {
        if (!c->IsShown()) continue;
        if (book && book->GetCurrentPage() != c) continue;
        if (c->GetChildren().empty() || dynamic_cast<wxCalendarCtrl*>(c) ||
            dynamic_cast<wxTimePickerCtrl*>(c)) {
            wxRect r = c->GetScreenRect();
            r.SetPosition(top->ScreenToClient(r.GetPosition()));
            out->push_back({c, r});
        } else {
            LeafControls(top, c, out);
        }
    }
}

// The room a leaf control of top has, in top's client coordinates: the area that its nearest
// scrolled ancestor scrolls over, or top's client area.
inline wxRect RoomOf(wxWindow* top, wxWindow* leaf) {
    for (wxWindow* w = leaf->GetParent(); w && w != top; w = w->GetParent())
        if (auto* scrolled = dynamic_cast<wxScrollHelperBase*>(w))
            return wxRect(top->ScreenToClient(
                              w->ClientToScreen(scrolled->CalcScrolledPosition(wxPoint(0, 0)))),
                          w->GetVirtualSize());
    return wxRect(wxPoint(0, 0), top->GetClientSize());
}

// Every control of the shown parts of top inside its room (RoomOf), not empty, buttons and labels
// not cut, none overlapping.
inline void ExpectTidy(wxWindow* top) {
    std::vector<std::pair<wxWindow*, wxRect>> leaves;
    LeafControls(top, top, &leaves);
    ASSERT_FALSE(leaves.empty());
    for (size_t i = 0; i < leaves.size(); ++i) {
        wxWindow* w = leaves[i].first;
        const wxRect& r = leaves[i].second;
        EXPECT_TRUE(RoomOf(top, w).Contains(r))
            << w->GetName() << " " << w->GetLabel() << " outside";
        EXPECT_GT(r.width, 0) << w->GetName() << " " << w->GetLabel();
        EXPECT_GT(r.height, 0) << w->GetName() << " " << w->GetLabel();
        // Buttons and labels show their whole text.
        if (dynamic_cast<wxButton*>(w) || dynamic_cast<wxStaticText*>(w)) {
            const wxSize need = w->GetBestSize();
            EXPECT_GE(r.width, need.x - 1) << w->GetLabel() << " cut";
            EXPECT_GE(r.height, need.y - 1) << w->GetLabel() << " cut";
        }
        for (size_t j = i + 1; j < leaves.size(); ++j)
            EXPECT_FALSE(r.Intersects(leaves[j].second))
                << w->GetName() << " " << w->GetLabel() << " overlaps "
                << leaves[j].first->GetName() << " " << leaves[j].first->GetLabel();
    }
}

// Every button and label under w shows its whole text in the font it has now (its best size
// measured again, not the one remembered from an earlier font).
inline void ExpectTextsWhole(wxWindow* w) {
    for (wxWindow* c : w->GetChildren()) {
        if (!c->IsShown()) continue;
        if (dynamic_cast<wxButton*>(c) || dynamic_cast<wxStaticText*>(c)) {
            c->InvalidateBestSize();
            const wxSize need = c->GetBestSize();
            EXPECT_GE(c->GetSize().x, need.x) << c->GetLabel() << " cut";
            EXPECT_GE(c->GetSize().y, need.y) << c->GetLabel() << " cut";
        }
        ExpectTextsWhole(c);
    }
}

// The text as the window draws it in its font fits the window's client area.
inline void ExpectTextInside(wxWindow* w, const wxString& text) {
    const wxSize need = w->GetTextExtent(text);
    const wxSize room = w->GetClientSize();
    EXPECT_LE(need.x, room.x) << text << " cut: " << need.x << " in " << room.x;
    EXPECT_LE(need.y, room.y) << text << " cut: " << need.y << " in " << room.y;
}

// Each item of the choice shows whole in its field: its text beside the room that the toolkit
// gives a choice around its text (measured on a choice of one short item in the same font).
inline void ExpectChoiceItemsWhole(wxChoice* c) {
    wxArrayString one;
    one.Add(wxS("x"));
    auto* probe = new wxChoice(c->GetParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, one);
    probe->Hide();
    probe->SetFont(c->GetFont());
    const int room = probe->GetBestSize().x - probe->GetTextExtent(wxS("x")).x;
    probe->Destroy();
    for (unsigned i = 0; i < c->GetCount(); ++i) {
        const int need = c->GetTextExtent(c->GetString(i)).x + room;
        EXPECT_LE(need, c->GetSize().x) << c->GetString(i) << " cut in its choice";
    }
}

// Each row of the check list shows whole: its text beside the check box, inside the list.
inline void ExpectCheckListRowsWhole(wxCheckListBox* list) {
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        const wxString& t = list->GetString(i);
        EXPECT_GE(list->GetClientSize().x, list->GetTextExtent(t).x + 30) << t;
    }
}

// Each group frame under w is wide enough for its title.
inline void ExpectBoxTitlesWhole(wxWindow* w) {
    for (wxWindow* c : w->GetChildren()) {
        if (auto* box = dynamic_cast<wxStaticBox*>(c)) {
            EXPECT_GE(box->GetSize().x, box->GetTextExtent(box->GetLabel()).x + box->GetCharWidth())
                << box->GetLabel() << " cut";
        }
        ExpectBoxTitlesWhole(c);
    }
}

// The rectangle r in w's client coordinates shows in view: inside the client area of view, an
// ancestor of w, without scrolling it.
inline void ExpectInView(wxWindow* view, wxWindow* w, const wxRect& r, const wxString& what) {
    const wxRect shown(view->GetScreenPosition(), view->GetClientSize());
    const wxRect onScreen(w->ClientToScreen(r.GetPosition()), r.GetSize());
    EXPECT_TRUE(shown.Contains(onScreen))
        << what << " out of view: " << onScreen.x << "," << onScreen.y << " " << onScreen.width
        << "x" << onScreen.height << " in " << shown.x << "," << shown.y << " " << shown.width
        << "x" << shown.height;
}

// A shown top-level window on a screen whose work area is area: its frame inside the area, and
// every button of its shown parts reachable: inside the client area of the window (a frame's
// tool and status bars with it) or, under a scrolled window, inside what that scrolls over.
// With everyControl, a window whose content scrolls: every control of its pages reachable so.
inline void ExpectOnScreen(wxTopLevelWindow* top, const wxRect& area, bool everyControl = false) {
    const wxRect frame = top->GetScreenRect();
    EXPECT_TRUE(area.Contains(frame)) << top->GetTitle() << " at " << frame.x << "," << frame.y
                                      << " " << frame.width << "x" << frame.height;
    std::vector<std::pair<wxWindow*, wxRect>> leaves;
    LeafControls(top, top, &leaves);
    for (const auto& leaf : leaves) {
        if (!everyControl && !dynamic_cast<wxAnyButton*>(leaf.first) &&
            !dynamic_cast<wxToolBar*>(leaf.first))
            continue;
        if (dynamic_cast<wxStatusBar*>(leaf.first->GetParent())) continue;
        wxRect r = leaf.first->GetScreenRect();
        // The tool and status bars of a frame lie outside its client area.
        bool onBar = dynamic_cast<wxToolBar*>(leaf.first) != nullptr;
        wxWindow* w = leaf.first->GetParent();
        for (; w && w != top; w = w->GetParent()) {
            if (dynamic_cast<wxStatusBar*>(w) || dynamic_cast<wxToolBar*>(w)) onBar = true;
            auto* scrolled = dynamic_cast<wxScrollHelperBase*>(w);
            if (!scrolled) continue;
            const wxRect over(w->ClientToScreen(scrolled->CalcScrolledPosition(wxPoint(0, 0))),
                              w->GetVirtualSize());
            EXPECT_TRUE(over.Contains(r)) << leaf.first->GetLabel() << " beyond its scroll area";
            // Scrolled into view it stands where its scrolled window is.
            r = wxRect(w->GetScreenPosition(), wxSize(1, 1));
        }
        const wxRect client =
            onBar ? top->GetScreenRect()
                  : wxRect(top->ClientToScreen(wxPoint(0, 0)), top->GetClientSize());
        EXPECT_TRUE(client.Contains(r)) << top->GetTitle() << ": " << leaf.first->GetLabel()
                                        << " outside the visible window at " << r.x << "," << r.y
                                        << " " << r.width << "x" << r.height;
    }
}

// The common small screens every window must fit, each with the desktop's 40-pixel panel along
// its top; a parameter of the screen-fit tests (the test's name shows the screen).
struct SmallScreen {
    const char* name;
    int width, height;
    wxRect WorkArea() const { return wxRect(0, 40, width, height - 40); }
};
inline void PrintTo(const SmallScreen& s, std::ostream* os) { *os << s.name; }
constexpr SmallScreen kSmallScreens[] = {{"1366x768", 1366, 768}, {"1024x768", 1024, 768}};
inline std::string SmallScreenName(const testing::TestParamInfo<SmallScreen>& i) {
    return i.param.name;
}

}  // namespace qeltest
