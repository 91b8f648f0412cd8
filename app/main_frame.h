// The main window of qelcenter: toolbar, status line with two lamps, the page notebook,
// the polling thread (its own Entry), the registration thread and the main timer.
//
// The handlers are defined by the subsystem they belong to:
//   app/main_frame.cpp        construction, toolbar, OnAbout, OnRunViewer, OnRunXlsJoin,
//                             OnClose, shut-down
//   app/frame_connect.cpp     OnConnect
//   app/frame_polling.cpp     Entry, OnTimer, OnThreadUpdate, OnThreadStatus,
//                             OnOnlineStartStop, OnRegStartStop, OnSelectDbParams
#pragma once

#include <cstdint>
#include <vector>

#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "app/cmdline.h"

class wxNotebook;
class wxProgressDialog;
class wxThreadEvent;
class wxToolBar;

class BasePanel;
class DBThread;
class DeviceLink;
class HIPanel;
class HUPanel;
class OtherPanel;
class TablePanel;
class wxLEDkym;
struct DeviceProfile;
struct ReportContext;

// Command ids of the main window.
enum {
    ID_CMD_DOWNLOAD = 6296,
    ID_CONNECT = 6298,
    ID_DEVICE_SETTINGS = 6300,
    ID_REG_START_STOP = 6303,
    ID_SELECT_DB_PARAMS = 6304,
    ID_EXPORT_DB = 6305,
    ID_REPORT_WIZARD = 6306,
    ID_READ_DEVICE = 6307,
    ID_SETUP_REPORT = 6308,
    ID_EXPORT_DEVICE_DATA = 6309,
    ID_CLOCK_SET = 6310,
    ID_RUN_VIEWER = 6311,
    ID_ONLINE_START_STOP = 6312,
    ID_RUN_XLSJOIN = 6313,
    ID_THREAD_UPDATE = 6314,
    ID_THREAD_STATUS = 6315,
    ID_THREAD_LINK = 6317,  // the poller found the device lost, or answering again
    ID_CHANGE_CONFIG = 6319,
    ID_NEW_CONFIG = 6320,
    ID_MAIN_TIMER = 6349,
};

// The device list file: devlist.xml in the program's data folder under docsDir, or what the
// options list and file choose.
wxString DeviceListPath(const wxString& docsDir, const CmdLineRecord& options);

class MyFrame : public wxFrame, public wxThreadHelper {
  public:
    MyFrame(const wxString& title, long style, const wxPoint& pos);
    ~MyFrame() override;

    void CreateTools(wxToolBar* toolBar);

    // Shell (app/main_frame.cpp).
    void OnClose(wxCloseEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnRunViewer(wxCommandEvent& event);
    void OnRunXlsJoin(wxCommandEvent& event);

    // Connect sequence (app/frame_connect.cpp): the tool and the "CmdConnect" action.
    void OnConnect(wxCommandEvent& event);

    // Polling, timer and registration switches (app/frame_polling.cpp).
    wxThread::ExitCode Entry() override;
    void OnTimer(wxTimerEvent& event);
    void OnThreadUpdate(wxThreadEvent& event);
    void OnThreadStatus(wxThreadEvent& event);
    void OnLinkState(wxThreadEvent& event);
    void OnOnlineStartStop(wxCommandEvent& event);
    void OnRegStartStop(wxCommandEvent& event);
    void OnSelectDbParams(wxCommandEvent& event);

    // Read-out (device subsystem): the tool and the "CmdDownload" action.
    void OnReadDeviceData(wxCommandEvent& event);
    void OnCmdDownload(wxCommandEvent& event);

    // Configuration editors (config/).
    void OnDeviceSettings(wxCommandEvent& event);
    void OnClockSet(wxCommandEvent& event);
    void OnNewConfig(wxCommandEvent& event);
    void OnChangeConfig(wxCommandEvent& event);
    void BuildSimpleProfile(DeviceProfile* out);
    void BuildReportProfile(DeviceProfile* out, wxDateTime start, int days, bool noStop,
                            DeviceProfile base);
    void EditSimpleProfile(DeviceProfile* profile);
    void EditFullProfile(DeviceProfile* profile);
    void EditReportProfile(DeviceProfile* profile);
    // 0 written and formatted, 1 refused or failed, 3 the user stopped following the formatting.
    uint32_t WriteProfileToDevice(const DeviceProfile* profile, uint16_t password);

    // Report and export (report/).
    void OnSetupReport(wxCommandEvent& event);
    void OnExportDb(wxCommandEvent& event);
    void OnExportDeviceData(wxCommandEvent& event);
    void OnReportWizard(wxCommandEvent& event);
    bool UpdateReportProgress(wxProgressDialog* dialog, int step, const wxString& text);
    int WriteDocxReport(ReportContext& context);

    DBThread* m_dbThread = nullptr;  // registration thread, joinable
    wxToolBar* m_toolBar = nullptr;
    DeviceLink* m_device = nullptr;  // the one device link, owned
    wxLEDkym* m_dataLed = nullptr;   // "Данные: " lamp: online reading
    wxLEDkym* m_dbLed = nullptr;     // "БД: " lamp: registration
    wxString m_docsDir;              // the user's documents folder
    wxString m_lastDbFile;           // log database of the last interactive read-out
    wxString m_lastExport;           // list file of the last device-log export
    wxString m_devListPath;          // devlist.xml in use
    bool m_fwReportOk = false;       // firmware 2.2.17 or newer
    bool m_fwOld = false;            // firmware older than 3.1.4
    wxNotebook* m_notebook = nullptr;
    BasePanel* m_basePanel = nullptr;    // page 0
    OtherPanel* m_otherPanel = nullptr;  // page 1
    HUPanel* m_huPanel = nullptr;        // page 2
    HIPanel* m_hiPanel = nullptr;        // page 3
    TablePanel* m_tablePanel = nullptr;  // page 4
    std::vector<int32_t> m_regParams;    // catalogue rows of the registered parameters
    int32_t m_pollRebuild = 0;           // 1: the polling thread rebuilds its block usage
    wxTimer m_timer;                     // main timer, ID_MAIN_TIMER, owner this window
    int32_t m_dbTicks = 0;
    int32_t m_refreshTicks = 0;
    wxString m_programDir;  // folder of the running program: the outside tools
    wxString m_linkTitle;   // title and status field 1 to show again when a lost device
    wxString m_linkStatus;  // answers again

  private:
    void CreatePages();
    // Starts an outside program of m_programDir with one argument, without waiting.
    bool StartProgram(const wxString& baseName, const wxString& argument);
    // Stops the timer and both threads, in this order, and waits for them.
    void StopWorkers();

    wxDECLARE_EVENT_TABLE();
};
