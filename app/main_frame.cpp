// The main window: construction, toolbar, status line and lamps, notebook, the two outside
// programs and the ordered shut-down.
#include "app/main_frame.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/platinfo.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "app/base_panel.h"
#include "app/compact_style.h"
#include "app/harmonic_pages.h"
#include "app/led_kym.h"
#include "app/other_panel.h"
#include "app/prompt.h"
#include "app/table_panel.h"
#include "app/tool_pictures.h"
#include "device/db_thread.h"
#include "device/device_link.h"
#include "device/ui/work_area.h"

// clang-format off
wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_CLOSE(MyFrame::OnClose)
    EVT_MENU(wxID_ABOUT, MyFrame::OnAbout)
    EVT_MENU(ID_CONNECT, MyFrame::OnConnect)
    EVT_MENU(ID_DEVICE_SETTINGS, MyFrame::OnDeviceSettings)
    EVT_MENU(ID_REG_START_STOP, MyFrame::OnRegStartStop)
    EVT_MENU(ID_ONLINE_START_STOP, MyFrame::OnOnlineStartStop)
    EVT_MENU(ID_SELECT_DB_PARAMS, MyFrame::OnSelectDbParams)
    EVT_MENU(ID_EXPORT_DB, MyFrame::OnExportDb)
    EVT_MENU(ID_CLOCK_SET, MyFrame::OnClockSet)
    EVT_MENU(ID_RUN_VIEWER, MyFrame::OnRunViewer)
    EVT_MENU(ID_RUN_XLSJOIN, MyFrame::OnRunXlsJoin)
    EVT_COMMAND(ID_CONNECT, wxEVT_CMDLINE_ACTION, MyFrame::OnConnect)
    EVT_COMMAND(ID_CMD_DOWNLOAD, wxEVT_CMDLINE_ACTION, MyFrame::OnCmdDownload)
    EVT_MENU(ID_CHANGE_CONFIG, MyFrame::OnChangeConfig)
    EVT_MENU(ID_NEW_CONFIG, MyFrame::OnNewConfig)
    EVT_THREAD(ID_THREAD_UPDATE, MyFrame::OnThreadUpdate)
    EVT_THREAD(ID_THREAD_STATUS, MyFrame::OnThreadStatus)
    EVT_THREAD(ID_THREAD_LINK, MyFrame::OnLinkState)
    EVT_MENU(ID_SETUP_REPORT, MyFrame::OnSetupReport)
    EVT_MENU(ID_READ_DEVICE, MyFrame::OnReadDeviceData)
    EVT_MENU(ID_REPORT_WIZARD, MyFrame::OnReportWizard)
    EVT_MENU(ID_EXPORT_DEVICE_DATA, MyFrame::OnExportDeviceData)
    EVT_TIMER(ID_MAIN_TIMER, MyFrame::OnTimer)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace {
    enum ToolKind { kTool, kCheck, kSeparator, kStretch };

    struct ToolDef {
        ToolKind kind;
        int id;
        const char* const* picture;
        const wchar_t* label;
        const wchar_t* tip;  // null: the label
    };

    // clang-format off
const ToolDef kTools[] = {
    {kTool,  ID_CONNECT,            tool_connect_xpm,     L"Менеджер подключений к QEL-500", nullptr},
    {kTool,  ID_DEVICE_SETTINGS,    tool_settings_xpm,    L"Настройки QEL-500", nullptr},
    {kTool,  ID_CLOCK_SET,          tool_clock_xpm,       L"Установка часов QEL-500", nullptr},
    {kSeparator, 0, nullptr, nullptr, nullptr},
    {kCheck, ID_ONLINE_START_STOP,  tool_online_xpm,      L"Старт/Стоп онлайн чтения данных", nullptr},
    {kTool,  ID_SELECT_DB_PARAMS,   tool_db_params_xpm,   L"Выбор параметров для регистрации в БД", nullptr},
    {kCheck, ID_REG_START_STOP,     tool_db_record_xpm,   L"Старт/Стоп регистрации параметров в БД", nullptr},
    {kTool,  ID_EXPORT_DB,          tool_db_export_xpm,   L"Экспорт из БД в многостраничный XLSX файл", nullptr},
    {kSeparator, 0, nullptr, nullptr, nullptr},
    {kTool,  ID_NEW_CONFIG,         tool_new_config_xpm,  L"Новая конфигурация прибора", nullptr},
    {kTool,  ID_CHANGE_CONFIG,      tool_edit_config_xpm, L"Изменение конфигурации прибора", nullptr},
    {kTool,  ID_SETUP_REPORT,       tool_setup_report_xpm, L"Настроить на отчет по ГОСТ", nullptr},
    {kSeparator, 0, nullptr, nullptr, nullptr},
    {kTool,  ID_READ_DEVICE,        tool_read_device_xpm, L"Чтение данных из прибора", nullptr},
    {kStretch, 0, nullptr, nullptr, nullptr},
    {kTool,  ID_EXPORT_DEVICE_DATA, tool_log_export_xpm,  L"Экспорт считанных из прибора данных в XLSX", nullptr},
    {kTool,  ID_RUN_VIEWER,         tool_viewer_xpm,      L"Утилита визуализации данных из DB файла",
                                                          L"Утилита визуализации данных из DB файла"},
    {kTool,  ID_RUN_XLSJOIN,        tool_xlsjoin_xpm,     L"Утилита экспорта данных из XLSX файлов в XLSX шаблон", nullptr},
    {kTool,  ID_REPORT_WIZARD,      tool_wizard_xpm,      L"Мастер отчета по ГОСТ", nullptr},
    {kSeparator, 0, nullptr, nullptr, nullptr},
    {kTool,  wxID_ABOUT,            tool_about_xpm,       L"О программе", nullptr},
};
    // clang-format on

    // Program file of an outside tool in a folder: the platform's executable suffix added.
    wxString ProgramFile(const wxString& folder, const wxString& baseName) {
        wxString name = baseName;
        if (wxPlatformInfo::Get().GetOperatingSystemId() & wxOS_WINDOWS) name += wxS(".exe");
        return folder + wxFileName::GetPathSeparator() + name;
    }

}  // namespace

wxString DeviceListPath(const wxString& docsDir, const CmdLineRecord& options) {
    const wxString appDir = docsDir + wxS("/qelcenter2");
    if (options.fileOnly) {
        // file: the list option names only a file in the program's data folder
        return options.listGiven ? appDir + wxS("/") + options.listPath
                                 : appDir + wxS("/devlist.xml");
    }
    return options.listGiven ? options.listPath : appDir + wxS("/devlist.xml");
}

MyFrame::MyFrame(const wxString& title, long style, const wxPoint& pos) : wxFrame() {
    ApplyCompactStyle();  // before the first toolbar and notebook are made
    Create(nullptr, wxID_ANY, title, pos, wxSize(1024, 768), style, wxS("frame"));
    SetIcon(wxIcon(mondrian_xpm));

    m_docsDir = wxStandardPaths::Get().GetDocumentsDir();
    m_programDir =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(wxPATH_GET_VOLUME);

    const wxString appDir = m_docsDir + wxS("/qelcenter2");
    m_devListPath = DeviceListPath(m_docsDir, CmdLineOptions);

    // Created silently on the first start; a failure shows where the list is read.
    if (!wxFileName::DirExists(appDir)) {
        wxLogNull quiet;
        wxMkdir(appDir, 0777);
        wxMkdir(appDir + wxS("/QelData"), 0777);
    }

    CreateStatusBar(4, wxSTB_DEFAULT_STYLE, 0, wxS("status_line"));
    // Equal fields cut the GPS state short at the window's starting width; the lamps need
    // the least room.
    const int widths[4] = {-2, -3, -3, -4};
    GetStatusBar()->SetStatusWidths(4, widths);

    m_device = new DeviceLink();

    wxStatusBar* status = GetStatusBar();
    wxRect field;
    status->GetFieldRect(0, field);
    m_dataLed = new wxLEDkym(status, wxID_ANY, wxS("Данные: "), wxPoint(field.x + 3, field.y + 2),
                             wxDefaultSize, 0x1211, wxS("LEDkym"));
    // The second lamp stands 78 pixels in, or further when the first one's label is wider
    // in this font, so that it does not cover the first lamp.
    const int dbX = std::max(field.x + 78, m_dataLed->GetRect().GetRight() + 6);
    m_dbLed = new wxLEDkym(status, wxID_ANY, wxS("БД: "), wxPoint(dbX, field.y + 2), wxDefaultSize,
                           0x1211, wxS("LEDkym"));

    m_fwReportOk = false;
    m_fwOld = false;
    m_device->m_serviceMode = CmdLineOptions.intDebug;

    m_toolBar = CreateToolBar(wxTB_FLAT, wxID_ANY, wxS("toolbar"));
    CreateTools(m_toolBar);

    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_BOTTOM,
                                wxS("notebook"));
    SetMinClientSize(m_notebook->GetBestSize());
    CreatePages();

    // A database failure is reported from the registration thread; the GUI thread shows it.
    m_dbThread = new DBThread(m_device, &m_regParams, [this](const wxArrayString& texts) {
        CallAfter([texts] {
            for (const wxString& text : texts) ShowMessage(text, kDbErrorCaption, wxOK, nullptr);
        });
    });
    m_dbThread->Run();

    if (CreateThread(wxTHREAD_JOINABLE) == wxTHREAD_NO_ERROR) GetThread()->Run();

    m_timer.SetOwner(this, ID_MAIN_TIMER);

    if (CmdLineOptions.connect) {
        wxCommandEvent ev(wxEVT_CMDLINE_ACTION, ID_CONNECT);
        ev.SetInt(CmdLineOptions.connectIndex);
        ev.SetString(wxS("CmdConnect"));
        AddPendingEvent(ev);
    }
}

MyFrame::~MyFrame() {
    // Normally OnClose has stopped them; a window destroyed otherwise must not leave threads
    // running on a deleted device link.
    StopWorkers();
    delete m_device;
    m_device = nullptr;
    delete m_notebook;
    m_notebook = nullptr;
    delete m_dataLed;
    m_dataLed = nullptr;
    delete m_dbLed;
    m_dbLed = nullptr;
}

void MyFrame::CreatePages() {
    // Each page is its own panel; a page not built yet is an empty panel.
    m_basePanel = new BasePanel(m_notebook, m_device);
    wxWindow* base = m_basePanel;
    m_huPanel = new HUPanel(m_notebook, m_device);
    wxWindow* hu = m_huPanel;
    m_hiPanel = new HIPanel(m_notebook, m_device);
    wxWindow* hi = m_hiPanel;
    m_otherPanel = new OtherPanel(m_notebook, m_device);
    wxWindow* other = m_otherPanel;
    m_tablePanel = new TablePanel(m_notebook, m_device);
    wxWindow* table = m_tablePanel;
    m_notebook->AddPage(base, wxS("Основные показатели"));
    m_notebook->AddPage(other, wxS("Дополнительные параметры"));
    m_notebook->AddPage(hu, wxS("Гармоники напряжения"));
    m_notebook->AddPage(hi, wxS("Гармоники тока"));
    m_notebook->AddPage(table, wxS("Таблица (Настраиваемые параметры)"));
    // The window keeps its 1024 x 768 unless a page needs more room in the desktop's font;
    // then it grows to that page's size rather than clip it, as far as the screen's work area
    // allows: beyond it the pages scroll.
    const wxSize pages = m_notebook->GetBestSize();
    const wxSize client = GetClientSize();
    const wxSize room = WorkAreaClientRoom(this);
    wxSize wanted(std::max(pages.x, client.x), std::max(pages.y, client.y));
    wanted.DecTo(room);
    wxSize least = pages;
    least.DecTo(room);
    SetMinClientSize(least);
    if (wanted != client) SetClientSize(wanted);
    // Laid out at this size before the first show, and shown at it at once: under a window
    // manager the toolkit's deferred first show (it waits for the frame's extents) allocates the
    // window at one or two pixels first, and the toolbar and notebook complain of it.
    SendSizeEvent();
    m_deferShow = false;
}

void MyFrame::CreateTools(wxToolBar* toolBar) {
    toolBar->SetToolBitmapSize(wxBitmap(kTools[0].picture).GetSize());
    for (const ToolDef& t : kTools) {
        switch (t.kind) {
            case kSeparator:
                toolBar->AddSeparator();
                break;
            case kStretch:
                toolBar->AddStretchableSpace();
                break;
            case kTool:
                toolBar->AddTool(t.id, t.label, wxBitmap(t.picture), t.tip ? t.tip : t.label);
                break;
            case kCheck:
                toolBar->AddTool(t.id, t.label, wxBitmap(t.picture), wxNullBitmap, wxITEM_CHECK,
                                 t.tip ? t.tip : t.label, wxEmptyString);
                break;
        }
    }
    toolBar->Realize();
}

void MyFrame::OnAbout(wxCommandEvent&) {
    ShowMessage(wxS("QEL-Center II\n\n"
                    "Программа для работы с анализатором качества электроэнергии QEL-500:\n"
                    "мониторинг, регистрация, чтение журналов, настройка прибора,\n"
                    "экспорт данных и отчет по ГОСТ 32144-2013."),
                wxS("О программе"), wxOK | wxICON_INFORMATION, this);
}

bool MyFrame::StartProgram(const wxString& baseName, const wxString& argument) {
    // Program and argument go as a vector: a path with blanks or quotes arrives whole.
    const wxString program = ProgramFile(m_programDir, baseName);
    // A program that cannot run is found here: a child that fails to start it only writes
    // to the terminal, which the user does not see.
    int err = 0;
    if (access(program.fn_str(), X_OK) != 0) {
        err = errno ? errno : ENOENT;
    } else {
        const wchar_t* argv[] = {program.wc_str(), argument.wc_str(), nullptr};
        errno = 0;
        wxLogNull quiet;
        if (wxExecute(argv, wxEXEC_ASYNC) != 0) return true;
        err = errno ? errno : ENOEXEC;
    }
    ShowMessage(wxS("Не удалось запустить программу ") + program + wxS("\n(") +
                    wxSysErrorMsgStr(static_cast<unsigned long>(err)) + wxS(")"),
                wxS("Ошибка"), wxOK | wxICON_ERROR, this);
    return false;
}

void MyFrame::OnRunViewer(wxCommandEvent&) { StartProgram(wxS("qel_viewer"), m_lastDbFile); }

void MyFrame::OnRunXlsJoin(wxCommandEvent&) { StartProgram(wxS("xlsjoin"), m_lastExport); }

void MyFrame::OnClose(wxCloseEvent& event) {
    if (event.CanVeto() && !AskYesNo(wxS("Выйти из программы?"), wxS("Подтверждение"), this)) {
        event.Veto();
        return;
    }
    StopWorkers();
    Destroy();
}

void MyFrame::StopWorkers() {
    m_timer.Stop();
    // Polling first, so no cycle runs while the registration thread closes its database.
    wxThread* poll = GetThread();
    if (poll) {
        // Not under m_critSection: the ending thread takes it itself.
        poll->Delete(nullptr, wxTHREAD_WAIT_BLOCK);
        poll->Wait(wxTHREAD_WAIT_BLOCK);
        wxCriticalSectionLocker lock(m_critSection);
        delete m_thread;
        m_thread = nullptr;
    }
    if (m_dbThread) {
        if (m_device) m_device->m_dbCommands.Post(kDbCmdStop);
        m_dbThread->Delete(nullptr, wxTHREAD_WAIT_BLOCK);
        m_dbThread->Wait(wxTHREAD_WAIT_BLOCK);
        delete m_dbThread;
        m_dbThread = nullptr;
    }
}
