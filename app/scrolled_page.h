// A page of the main window that scrolls, with its bars drawn, when the window is smaller than
// the page.
#pragma once

#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include "app/compact_style.h"

// It still reports the size of its content as its best size, by which the window and the
// notebook size themselves: a plain scrolled window reports almost nothing.
class ScrolledPage : public wxScrolledWindow {
  public:
    ScrolledPage(wxWindow* parent, wxWindowID id, long style, const wxString& name)
        : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                           style | wxHSCROLL | wxVSCROLL, name) {
        SetScrollRate(10, 10);
        KeepScrollBarsDrawn(this);
    }

  protected:
    wxSize DoGetBestSize() const override {
        wxSizer* sizer = GetSizer();
        return sizer ? sizer->GetMinSize() : wxScrolledWindow::DoGetBestSize();
    }
};
