// The full profile editor: log sizes, register maps and detectors of a profile.
#pragma once

#include <wx/dialog.h>

class MyFrame;
struct DeviceProfile;

class ProfileFrame : public wxDialog {
  public:
    ProfileFrame(MyFrame* parent, wxWindowID id, DeviceProfile* profile, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ProfileFrame() override;

    DeviceProfile* m_profile;
};
