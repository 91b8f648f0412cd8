// The simple-mode profile editor: two parameter lists at one period, the record counts of
// the two logs and of the event log, and how long the logs last.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/dialog.h>

#include "config/reg_list_editor.h"

class DeviceLink;
class MyFrame;
class wxChoice;
class wxGenericStaticText;
struct DeviceProfile;

// Record counts the size choices offer: 0 and 2^7 .. 2^20.
const std::vector<uint32_t>& LogRecordCounts();

struct RecordPeriod {
    const wchar_t* text;
    uint32_t seconds;
    uint16_t reg;  // data-ready register detector 0 watches
};
const std::vector<RecordPeriod>& RecordPeriods();

// " Хватит на <b>%D д. %H ч. %M м. %S с.</b>" for that many seconds.
wxString DurationMarkup(uint32_t seconds);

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
