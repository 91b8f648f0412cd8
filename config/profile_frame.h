// The full profile editor: log sizes, register maps and detectors of a profile.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/dialog.h>

#include "config/reg_list_editor.h"

class DeviceLink;
class MyFrame;
class wxArrayString;
class wxBitmap;
class wxChoice;
class wxColour;
class wxFont;
class wxGauge;
class wxNotebook;
class wxSpinCtrl;
class wxSizer;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;
struct DeviceProfile;

// Command ids of the dialog. Those within 6300..6328 equal main-window ids; the dialog keeps
// the toolkit's event blocking, so none of its commands reaches the main window.
enum {
    ID_PF_CLEAR = 6300,
    ID_PF_SAVE = 6301,
    ID_PF_LOAD = 6302,
    ID_PF_BACK = 6303,
    ID_PF_LOG_CHOICE = 6304,
    ID_PF_ADD = 6305,
    ID_PF_UP = 6306,
    ID_PF_DOWN = 6307,
    ID_PF_REMOVE = 6308,
    ID_PF_DETECTOR_CHOICE = 6310,
    ID_PF_GOTO_DETECTOR = 6313,  // .. 6328, detectors 0 to 15
    ID_PF_SIZE = 6329,           // .. 6336, logs 0 to 7
    ID_PF_ENTER_COUNT = 6338,    // .. 6346, logs 0 to 8
    ID_PF_COUNT_DOWN = 6347,     // .. 6355
    ID_PF_COUNT_UP = 6356,       // .. 6364
    ID_PF_COUNT_X10 = 6365,      // .. 6373
    ID_PF_COUNT_TEXT = 6374,     // .. 6382, no handler
    ID_PF_GOTO_MAP = 6383,       // .. 6390, logs 0 to 7
    ID_PF_ON_PARAM = 6392,       // .. 6395, conditions 0 to 3
    ID_PF_OFF_PARAM = 6396,      // .. 6399
    ID_PF_ON_EDIT = 6400,        // .. 6403
    ID_PF_OFF_EDIT = 6404,       // .. 6407
    ID_PF_ON_LOGIC = 6408,       // + k, k = 1..3 (6408 is never used)
    ID_PF_ON_COMPARE = 6412,     // + k
    ID_PF_ON_ACTION = 6416,      // + j
    ID_PF_OFF_LOGIC = 6420,      // + k, k = 1..3 (6420 is never used)
    ID_PF_OFF_COMPARE = 6424,
    ID_PF_OFF_ACTION = 6428,
    ID_PF_ON_DELAY = 6432,
    ID_PF_OFF_DELAY = 6433,
};

class ProfileFrame : public wxDialog {
  public:
    ProfileFrame(MyFrame* parent, wxWindowID id, DeviceProfile* profile, const wxString& title,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ProfileFrame() override;

    bool TransferDataToWindow() override;
    // Stores the shown detector: false, after its message, when a delay's text is refused.
    bool TransferDataFromWindow() override;

    // Page 0: log sizes.
    void CreateLogSizesPage(wxWindow* page);
    uint32_t SetLogRecordCount(int log, uint64_t requested);
    void UpdateMemoryUsage();
    void CheckRam(wxCommandEvent& event);
    void OnEnterRecordCount(wxCommandEvent& event);
    void OnRecordCountDown(wxCommandEvent& event);
    void OnRecordCountUp(wxCommandEvent& event);
    void OnRecordCountTimesTen(wxCommandEvent& event);
    void OnGotoLogMap(wxCommandEvent& event);
    void OnGotoDetector(wxCommandEvent& event);
    void OnBack(wxCommandEvent& event);

    // Page 1: register maps, over the shared register-list editor.
    void CreateRegMapsPage(wxWindow* page);
    void OnClear(wxCommandEvent& event);
    void OnSaveProfile(wxCommandEvent& event);
    void OnLoadProfile(wxCommandEvent& event);
    void OnLogChoice(wxCommandEvent& event);
    void OnAddParams(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnRemoveParam(wxCommandEvent& event);

    // Page 2: detectors.
    void CreateDetectorsPage(wxWindow* page);
    // keepWrongDelays: a delay field whose text is refused keeps the text as typed.
    void ShowDetector(bool keepWrongDelays = false);
    // False when a delay's text is refused (told when tell); the other fields are stored.
    bool StoreDetector(bool tell = false);
    uint32_t EditSetpoint(uint16_t reg, uint32_t raw);
    void OnDetectorSelect(wxCommandEvent& event);
    void OnDetectorChange(wxCommandEvent& event);
    void OnDetectorSpin(wxSpinEvent& event);
    void OnDetectorButton(wxCommandEvent& event);

    DeviceLink* m_device;
    wxNotebook* m_notebook = nullptr;
    bool m_fwOld;
    DeviceProfile* m_profile;

    wxChoice* m_sizeChoice[8] = {};
    wxTextCtrl* m_countText[9] = {};
    wxGauge* m_ramGauge = nullptr;
    wxGauge* m_flashGauge = nullptr;
    wxStaticText* m_ramTotal = nullptr;
    wxStaticText* m_ramUsed = nullptr;
    wxStaticText* m_flashTotal = nullptr;
    wxStaticText* m_flashUsed = nullptr;

    // Register maps page: the tree, the list, the shown log, its entries and the selected row
    // live in the shared editor.
    std::unique_ptr<RegListEditor> m_editor;
    wxChoice* m_logChoice = nullptr;
    int m_prevPage = 0;  // the page the back button returns to

    // Detector page.
    wxChoice* m_detectorChoice = nullptr;
    int m_detector = 0;
    wxChoice* m_onLogic[4] = {};  // element 0 is never created
    wxTextCtrl* m_onParam[4] = {};
    wxChoice* m_onCompare[4] = {};
    wxTextCtrl* m_onValue[4] = {};
    wxChoice* m_onAction[4] = {};
    wxSpinCtrl* m_onDelay = nullptr;
    uint32_t m_onSetpoint[4] = {};
    uint16_t m_onReg[4] = {};
    wxChoice* m_offLogic[4] = {};
    wxTextCtrl* m_offParam[4] = {};
    wxChoice* m_offCompare[4] = {};
    wxTextCtrl* m_offValue[4] = {};
    wxChoice* m_offAction[4] = {};
    wxSpinCtrl* m_offDelay = nullptr;
    uint32_t m_offSetpoint[4] = {};
    uint16_t m_offReg[4] = {};

  private:
    struct DetectorTexts;

    // Parts of page 0.
    wxSizer* CreateLogGrid(wxWindow* logBox, const wxColour& back, const wxFont& f);
    void AddLogRow(wxSizer* grid, wxWindow* logBox, int i, const wxArrayString& sizes,
                   const wxColour& back, const wxFont& f);
    wxSizer* CreateMemoryGauges(wxWindow* page, const wxColour& back, const wxFont& f);
    wxSizer* CreateDetectorLinks(wxWindow* page, const wxFont& f);
    // Parts of page 2.
    DetectorTexts MakeDetectorTexts() const;
    wxSizer* CreateDetectorSide(wxWindow* page, bool on, const DetectorTexts& texts,
                                const wxBitmap& pencil, const wxColour& back, wxFont& f);
    wxSizer* CreateConditionRows(wxWindow* box, bool on, const DetectorTexts& texts,
                                 const wxBitmap& pencil, const wxColour& back, const wxFont& f);
    wxSizer* CreateDetectorTail(wxWindow* box, bool on, const DetectorTexts& texts,
                                const wxFont& f);
    // After a count change: the count text of the log and both gauges.
    void ShowRecordCount(int log);
    // The log of a count button's id, set to what `request` gives for it.
    void ApplyCountRequest(const wxCommandEvent& event, int firstId,
                           uint64_t (*request)(const DeviceProfile&, int));
    int DetectorCount() const { return m_fwOld ? 8 : 16; }
    // Once the fonts count: as large as the widest and the highest page needs, from the main
    // window's page area on and within the work area; the main window keeps its size.
    void GrowToPages();
    bool m_fontsFitted = false;

    wxDECLARE_EVENT_TABLE();
};
