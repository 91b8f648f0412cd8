// Full profile editor; its pages are not built yet, so it only offers OK and Cancel.
#include "config/profile_frame.h"

#include <wx/sizer.h>

#include "app/main_frame.h"

ProfileFrame::ProfileFrame(MyFrame* parent, wxWindowID id, DeviceProfile* profile,
                           const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, title, pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
               wxS("dialog")),
      m_profile(profile) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer();
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 6);
    SetSizer(sizer);
}

ProfileFrame::~ProfileFrame() = default;
