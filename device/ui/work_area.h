// The part of the screen that windows may take, and keeping top-level windows inside it.
#pragma once

#include <wx/gdicmn.h>

class wxArrayString;
class wxTopLevelWindow;
class wxWindow;

// The work area of the display that shows window (the primary one without it): the screen less
// the desktop's panels. SetWorkArea replaces it (a test stands in for a smaller screen); an
// empty rectangle gives the display's back.
wxRect WorkArea(const wxWindow* window = nullptr);
void SetWorkArea(const wxRect& area);
// The largest client size a top-level window can have there: the work area less its frame.
wxSize WorkAreaClientRoom(const wxWindow* topLevel);

// Shrinks a top-level window larger than the work area to it, lowering its minimum size as far
// as needed, and moves it so that its frame lies inside; a window that fits stays as it is.
void KeepInWorkArea(wxTopLevelWindow* window);

// From now on every top-level window is kept inside the work area when it is shown, so that no
// dialog opens with its buttons or its close box off the screen.
void KeepWindowsInWorkArea();

// Room beside an item's text in a check list: its check box and the gaps around it.
constexpr int kCheckListItemRoom = 48;
// The width a check list needs to show each of items whole in its font, beside the check box and
// the vertical scroll bar, at most the work area's width less a margin of 40 pixels and never
// below least (a wider item scrolls sideways).
int CheckListWidth(const wxWindow* list, const wxArrayString& items, int least);
