// The simple-mode profile editor: two parameter lists at one period, the record counts of
// the two logs and of the event log, and how long the logs last.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/dialog.h>

#include "config/core/profile_templates.h"
#include "config/reg_list_editor.h"

class DeviceLink;
class MyFrame;
class wxChoice;
class wxGenericStaticText;
struct DeviceProfile;

class EasyProfFrame : public wxDialog {
  public:
    EasyProfFrame(MyFrame* parent, wxWindowID id, DeviceProfile* profile, const wxString& title,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~EasyProfFrame() override;
    bool TransferDataToWindow() override;

    void CreatePage();
    void OnOptionChoice(wxCommandEvent& event);
    void OnLogChoice(wxCommandEvent& event);

    DeviceLink* m_device;
    DeviceProfile* m_profile;
    int m_sizeCount = 4;
    int m_eventSizeCount = 4;
    wxChoice* m_pageChoice = nullptr;
    wxChoice* m_logSizeChoice = nullptr;
    wxChoice* m_eventSizeChoice = nullptr;
    wxChoice* m_periodChoice = nullptr;
    wxGenericStaticText* m_durationText = nullptr;
    std::unique_ptr<RegListEditor> m_editor;  // tree, list, entries, log index, current row
    // What each size choice offers: the counts above, plus a loaded count they lack.
    std::vector<uint32_t> m_logCounts, m_eventCounts;

  private:
    void ShowDuration();
    MyFrame* m_frame;
};
