// The main window under a display: toolbar, tabs, status line and lamps, data folders, the
// close confirmation and the ordered shut-down, the event table, the two outside programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <wx/dcmemory.h>
#include <wx/eventfilter.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "app/cmdline.h"
#include "app/led_kym.h"
#include "app/main_frame.h"
#include "app/my_app.h"
#include "app/scripted_prompt.h"
#include "device/db_thread.h"
#include "device/device_link.h"
#include "support/test_support.h"

namespace {

// Each test gets its own documents folder ($HOME) and default options.
class MainFrameTest : public testing::Test {
  protected:
    // The options and the exit code are globals shared by the whole test process, so they are
    // reset here and again in TearDown. HOME has to be in place before a test creates a frame,
    // because the frame works out its documents folder from it.
    void SetUp() override {
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        // The documents folder is then $HOME itself (no desktop folder settings there).
        m_xdgEnv.emplace("XDG_CONFIG_HOME", nullptr);
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
    }
    // Order matters: the frames go first, while the temporary HOME is still in force, and the
    // environment is restored after the last of them is destroyed. A test may end with its frame
    // open, closed or already deleted; all three are handled here.
    void TearDown() override {
        // A forced close asks nothing, so no planned prompt answer is needed. A weak reference is
        // null once its frame is gone, and such entries are skipped.
        for (auto& f : m_frames)
            if (f) f->Close(true);
        // Close() on a top-level window only schedules its deletion, which the event loop carries
        // out later. Events are pumped until the weak references are all null, so that no frame
        // lives on into the next test.
        qeltest::PumpUntil([&] {
            for (auto& f : m_frames)
                if (f) return false;
            return true;
        });
        m_xdgEnv.reset();
        m_homeEnv.reset();
        CmdLineOptions = CmdLineRecord();
        AppExitCode = 0;
    }

    // The frame's constructor reads CmdLineOptions, so a test must set them before this call. The
    // frame is neither shown nor are events pumped here. The returned pointer is plain: it stays
    // usable until the frame is closed and events are pumped, or until it is deleted.
    MyFrame* NewFrame() {
        MyFrame* f = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
        m_frames.emplace_back(f);
        return f;
    }

    std::string Docs(const std::string& rel) const { return m_home.path() + "/" + rel; }

    qeltest::TempDir m_home;
    // Optional, so that each setting starts in SetUp and can be ended in TearDown at a chosen
    // moment, before the members themselves are destroyed.
    std::optional<qeltest::ScopedEnv> m_homeEnv, m_xdgEnv;
    // In order of creation, so back() is the newest frame. The references do not own the frames;
    // they turn null when a frame is destroyed, and that is how the tests see that a window has
    // really gone.
    std::vector<wxWeakRef<MyFrame>> m_frames;
};

struct ToolRow {
    // A value of -1 stands for a plain separator and -2 for the stretchable space; the other
    // fields are not checked in those rows.
    int id;
    wxItemKind kind;
    const wchar_t* label;
    // Null means that the short help repeats the label, which is the case for every tool row but
    // the viewer's, where the same text is written out.
    const wchar_t* tip;
};

// clang-format off
const ToolRow kToolRows[] = {
    {ID_CONNECT,            wxITEM_NORMAL, L"Менеджер подключений к QEL-500", nullptr},
    {ID_DEVICE_SETTINGS,    wxITEM_NORMAL, L"Настройки QEL-500", nullptr},
    {ID_CLOCK_SET,          wxITEM_NORMAL, L"Установка часов QEL-500", nullptr},
    {-1, wxITEM_SEPARATOR, nullptr, nullptr},
    {ID_ONLINE_START_STOP,  wxITEM_CHECK,  L"Старт/Стоп онлайн чтения данных", nullptr},
    {ID_SELECT_DB_PARAMS,   wxITEM_NORMAL, L"Выбор параметров для регистрации в БД", nullptr},
    {ID_REG_START_STOP,     wxITEM_CHECK,  L"Старт/Стоп регистрации параметров в БД", nullptr},
    {ID_EXPORT_DB,          wxITEM_NORMAL, L"Экспорт из БД в многостраничный XLSX файл", nullptr},
    {-1, wxITEM_SEPARATOR, nullptr, nullptr},
    {ID_NEW_CONFIG,         wxITEM_NORMAL, L"Новая конфигурация прибора", nullptr},
    {ID_CHANGE_CONFIG,      wxITEM_NORMAL, L"Изменение конфигурации прибора", nullptr},
    {ID_SETUP_REPORT,       wxITEM_NORMAL, L"Настроить на отчет по ГОСТ", nullptr},
    {-1, wxITEM_SEPARATOR, nullptr, nullptr},
    {ID_READ_DEVICE,        wxITEM_NORMAL, L"Чтение данных из прибора", nullptr},
    {-2, wxITEM_SEPARATOR, nullptr, nullptr},  // stretchable space
    {ID_EXPORT_DEVICE_DATA, wxITEM_NORMAL, L"Экспорт считанных из прибора данных в XLSX", nullptr},
    {ID_RUN_VIEWER,         wxITEM_NORMAL, L"Утилита визуализации данных из DB файла",
                                           L"Утилита визуализации данных из DB файла"},
    {ID_RUN_XLSJOIN,        wxITEM_NORMAL, L"Утилита экспорта данных из XLSX файлов в XLSX шаблон", nullptr},
    {ID_REPORT_WIZARD,      wxITEM_NORMAL, L"Мастер отчета по ГОСТ", nullptr},
    {-1, wxITEM_SEPARATOR, nullptr, nullptr},
    {wxID_ABOUT,            wxITEM_NORMAL, L"О программе", nullptr},
};
// clang-format on

TEST_F(MainFrameTest, BuildsToolbarTabsStatusLineAndLamps) {
    MyFrame* f = NewFrame();

    // 1024 x 768, wider only when the main page needs more room in the desktop's font.
    EXPECT_GE(f->GetSize().x, 1024);
    EXPECT_LE(f->GetSize().x, std::max(1024, f->GetMinSize().x));
    EXPECT_EQ(f->GetSize().y, 768);
    EXPECT_EQ(f->GetTitle(), wxS("QEL-Center II"));

    // Toolbar: 16 tools with ids, kinds and texts, separators and the stretchable space.
    wxToolBar* tb = f->m_toolBar;
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb, f->GetToolBar());
    EXPECT_EQ(tb->GetName(), wxS("toolbar"));
    EXPECT_EQ(tb->GetToolBitmapSize(), wxSize(48, 48));
    // Separators count as tools here, so the toolbar must have 21 entries: 16 real tools, 4
    // separators and 1 stretchable space. The check is an ASSERT because the loop below looks up
    // each table row by its position.
    ASSERT_EQ(tb->GetToolsCount(), std::size(kToolRows));
    int tools = 0;
    for (size_t i = 0; i < std::size(kToolRows); ++i) {
        const ToolRow& r = kToolRows[i];
        const wxToolBarToolBase* t = tb->GetToolByPos(static_cast<int>(i));
        SCOPED_TRACE(i);
        ASSERT_TRUE(t);
        if (r.id == -1) {
            EXPECT_TRUE(t->IsSeparator());
            // Also denied here so that a stretchable space standing where a plain separator
            // belongs is noticed.
            EXPECT_FALSE(t->IsStretchableSpace());
            continue;
        }
        if (r.id == -2) {
            EXPECT_TRUE(t->IsStretchableSpace());
            continue;
        }
        ++tools;
        EXPECT_EQ(t->GetId(), r.id);
        EXPECT_EQ(t->GetKind(), r.kind);
        EXPECT_EQ(t->GetLabel(), wxString(r.label));
        EXPECT_EQ(t->GetShortHelp(), wxString(r.tip ? r.tip : r.label));
        EXPECT_TRUE(t->GetLongHelp().empty());
        EXPECT_EQ(t->GetNormalBitmap().GetSize(), wxSize(48, 48));
        EXPECT_FALSE(t->IsToggled());
    }
    EXPECT_EQ(tools, 16);

    // Every tool has its own picture.
    std::vector<wxImage> pictures;
    for (size_t i = 0; i < tb->GetToolsCount(); ++i) {
        const wxToolBarToolBase* t = tb->GetToolByPos(static_cast<int>(i));
        if (t->IsSeparator() || t->IsStretchableSpace()) continue;
        wxImage img = t->GetNormalBitmap().ConvertToImage();
        // Each picture is compared with those gathered before it, so every pair is compared once.
        // The comparison covers 48 * 48 * 3 = 6912 bytes of RGB data and therefore relies on the
        // bitmap size checked in the loop above; transparency is not part of it.
        for (const wxImage& other : pictures) {
            EXPECT_FALSE(memcmp(img.GetData(), other.GetData(), 48 * 48 * 3) == 0)
                << "tool " << t->GetId() << " repeats a picture";
        }
        pictures.push_back(img);
    }

    // Tabs in their order.
    ASSERT_TRUE(f->m_notebook);
    EXPECT_EQ(f->m_notebook->GetName(), wxS("notebook"));
    EXPECT_TRUE(f->m_notebook->HasFlag(wxNB_BOTTOM));
    const wchar_t* tabs[] = {L"Основные показатели", L"Дополнительные параметры",
                             L"Гармоники напряжения", L"Гармоники тока",
                             L"Таблица (Настраиваемые параметры)"};
    ASSERT_EQ(f->m_notebook->GetPageCount(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(f->m_notebook->GetPageText(i), wxString(tabs[i]));

    // Status line: four fields; the lamps are its children in field 0, both off.
    wxStatusBar* sb = f->GetStatusBar();
    ASSERT_TRUE(sb);
    EXPECT_EQ(sb->GetFieldsCount(), 4);
    EXPECT_EQ(sb->GetName(), wxS("status_line"));
    // Starts at 1 because field 0 carries the lamps instead of a text.
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(sb->GetStatusText(i).empty());
    ASSERT_TRUE(f->m_dataLed && f->m_dbLed);
    EXPECT_EQ(f->m_dataLed->GetParent(), sb);
    EXPECT_EQ(f->m_dbLed->GetParent(), sb);
    EXPECT_EQ(f->m_dataLed->GetLabel(), wxS("Данные: "));
    EXPECT_EQ(f->m_dbLed->GetLabel(), wxS("БД: "));
    EXPECT_EQ(f->m_dataLed->GetName(), wxS("LEDkym"));
    EXPECT_EQ(f->m_dataLed->GetState(), 0);
    EXPECT_EQ(f->m_dbLed->GetState(), 0);
    wxRect field0;
    sb->GetFieldRect(0, field0);
    const wxRect data = f->m_dataLed->GetRect(), db = f->m_dbLed->GetRect();
    EXPECT_EQ(data.x, field0.x + 3);
    // A lower bound, not an exact place: the second lamp may stand further right when the first
    // one's label is wide. GetRight() is the last column the first lamp covers, so the strict
    // comparison below rules out an overlap of even one pixel.
    EXPECT_GE(db.x, field0.x + 78);
    EXPECT_GT(db.x, data.GetRight()) << "the second lamp covers the first";

    // Both lamps draw a red lamp when off and a green one when on (style 0x1211).
    for (wxLEDkym* led : {f->m_dataLed, f->m_dbLed}) {
        // The lamp is drawn into a bitmap and its pixels are counted, so the test sees the colour
        // that is really painted and not just the stored state.
        for (int state : {0, 1}) {
            led->SetState(state);
            const wxSize size = led->GetSize();
            wxBitmap bmp(size);
            {
                // The inner block ends the device context before the bitmap is converted: a bitmap
                // should not be read while it is still selected into a memory DC.
                wxMemoryDC dc(bmp);
                dc.SetBackground(*wxWHITE_BRUSH);
                dc.Clear();
                led->Render(dc, size);
            }
            wxImage img = bmp.ConvertToImage();
            long red = 0, green = 0;
            for (int y = 0; y < img.GetHeight(); ++y)
                for (int x = 0; x < img.GetWidth(); ++x) {
                    int r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
                    // A pixel counts as red or green only if that channel leads both others by
                    // more than 60. White and grey, with equal channels, count as neither. For
                    // example (200, 40, 40) is red since 200 > 100, while (200, 150, 40) is not
                    // since 200 < 210.
                    if (r > g + 60 && r > b + 60) ++red;
                    if (g > r + 60 && g > b + 60) ++green;
                }
            SCOPED_TRACE(led->GetLabel() + wxString::Format(" state %d", state));
            if (state == 0) {
                EXPECT_GT(red, 10);
                EXPECT_EQ(green, 0);
            } else {
                EXPECT_GT(green, 10);
                EXPECT_EQ(red, 0);
            }
        }
        led->SetState(0);
    }

    // Threads run, the timer waits for a connection.
    ASSERT_TRUE(f->GetThread());
    EXPECT_TRUE(f->GetThread()->IsRunning());
    ASSERT_TRUE(f->m_dbThread);
    EXPECT_TRUE(f->m_dbThread->IsRunning());
    // Neither thread is detached, which in wxWidgets means that it has to be waited for and that
    // its object does not delete itself. The close tests below rely on this when they expect both
    // pointers to be null after Close().
    EXPECT_FALSE(f->m_dbThread->IsDetached());
    EXPECT_FALSE(f->GetThread()->IsDetached());
    EXPECT_EQ(f->m_timer.GetId(), ID_MAIN_TIMER);
    EXPECT_EQ(f->m_timer.GetOwner(), f);
    EXPECT_FALSE(f->m_timer.IsRunning());

    EXPECT_TRUE(f->m_device);
    EXPECT_FALSE(f->m_fwReportOk);
    EXPECT_FALSE(f->m_fwOld);
    EXPECT_TRUE(f->m_lastDbFile.empty());
    EXPECT_TRUE(f->m_lastExport.empty());
    EXPECT_EQ(f->m_pollRebuild, 0);
    EXPECT_FALSE(f->m_device->m_serviceMode);
}

TEST_F(MainFrameTest, IntDebugSwitchesServiceMode) {
    CmdLineOptions.intDebug = true;
    EXPECT_TRUE(NewFrame()->m_device->m_serviceMode);
}

TEST_F(MainFrameTest, DataFoldersOnFirstStartOnly) {
    NewFrame();
    EXPECT_TRUE(wxFileName::DirExists(Docs("qelcenter2")));
    EXPECT_TRUE(wxFileName::DirExists(Docs("qelcenter2/QelData")));
    // No events are pumped after this, so the closed frame may still exist when the second one is
    // created. NewFrame() appends to the list, and TearDown waits for both.
    m_frames.back()->Close(true);

    // qelcenter2 there but QelData missing: nothing is created.
    ASSERT_TRUE(wxFileName::Rmdir(Docs("qelcenter2/QelData")));
    NewFrame();
    EXPECT_FALSE(wxFileName::DirExists(Docs("qelcenter2/QelData")));
}

TEST_F(MainFrameTest, DeviceListPath) {
    struct Row {
        bool fileOnly, listGiven;
        const char* listPath;
        const char* expected;
    };
    // With fileOnly the given path is a bare name inside qelcenter2: "other.xml" becomes
    // /docs/qelcenter2/other.xml. Without it the path is used as it stands, spaces included. When
    // no list is given, the result is devlist.xml in qelcenter2, whatever fileOnly says.
    const Row rows[] = {
        {false, false, "", "/docs/qelcenter2/devlist.xml"},
        {false, true, "/data/other list.xml", "/data/other list.xml"},
        {true, true, "other.xml", "/docs/qelcenter2/other.xml"},
        {true, false, "", "/docs/qelcenter2/devlist.xml"},
    };
    for (const Row& r : rows) {
        CmdLineRecord o;
        o.fileOnly = r.fileOnly;
        o.listGiven = r.listGiven;
        o.listPath = r.listPath;
        EXPECT_EQ(DeviceListPath("/docs", o), wxString(r.expected)) << r.listPath;
    }
    // The frame takes the documents folder from $HOME and the options.
    CmdLineOptions.listGiven = true;
    CmdLineOptions.fileOnly = true;
    CmdLineOptions.listPath = "mine.xml";
    MyFrame* f = NewFrame();
    EXPECT_EQ(f->m_docsDir, wxString(m_home.path()));
    EXPECT_EQ(f->m_devListPath, wxString(Docs("qelcenter2/mine.xml")));
}

TEST_F(MainFrameTest, CloseAsksAndNoKeepsEverythingRunning) {
    MyFrame* f = NewFrame();
    ScriptedPrompt prompt;
    // The answer is planned before Close() because the question is asked inside that call, with
    // nobody there to click. Close() returns false when the window refuses to close.
    prompt.PlanMessage(wxNO);
    EXPECT_FALSE(f->Close(false));
    ASSERT_EQ(prompt.Count(), 1u);
    EXPECT_EQ(prompt.Last().text, wxS("Выйти из программы?"));
    EXPECT_EQ(prompt.Last().caption, wxS("Подтверждение"));
    EXPECT_TRUE(prompt.Last().style & wxYES_NO);
    EXPECT_EQ(prompt.Last().parent, f);

    // A window that was closed by mistake would disappear only once the event loop runs, so events
    // are pumped before checking that the frame and its threads are still there.
    qeltest::PumpFor(std::chrono::milliseconds(100));
    ASSERT_TRUE(m_frames.back());
    ASSERT_TRUE(f->GetThread() && f->m_dbThread);
    EXPECT_TRUE(f->GetThread()->IsRunning());
    EXPECT_TRUE(f->m_dbThread->IsRunning());

    // Yes: the threads are stopped and joined before the window goes.
    prompt.PlanMessage(wxYES);
    EXPECT_TRUE(f->Close(false));
    EXPECT_EQ(prompt.Count(), 2u);
    // The frame may still be used here: Close() has returned with the threads gone, but the window
    // itself is deleted later by the event loop, which the last line of the test waits for.
    EXPECT_EQ(f->GetThread(), nullptr);
    EXPECT_EQ(f->m_dbThread, nullptr);
    EXPECT_TRUE(qeltest::PumpUntil([&] { return !m_frames.back(); }));
}

TEST_F(MainFrameTest, ForcedCloseAsksNothingStopsThreadsKeepsExitCode) {
    MyFrame* f = NewFrame();
    ScriptedPrompt prompt;
    // Any value other than the 0 set in SetUp would do; it must still be there after the window
    // has gone, so that closing does not hide an earlier result.
    AppExitCode = 14;
    EXPECT_TRUE(f->Close(true));
    EXPECT_EQ(prompt.Count(), 0u);
    EXPECT_EQ(f->GetThread(), nullptr);
    EXPECT_EQ(f->m_dbThread, nullptr);
    EXPECT_FALSE(f->m_timer.IsRunning());
    EXPECT_TRUE(qeltest::PumpUntil([&] { return !m_frames.back(); }));
    EXPECT_EQ(AppExitCode, 14);
}

TEST_F(MainFrameTest, DestroyedWithoutCloseStillStopsThreads) {
    MyFrame* f = NewFrame();
    ASSERT_TRUE(f->GetThread());
    delete f;  // must not leave the threads running on a deleted device link
    // Deleting the frame directly clears the weak reference at once, so there is nothing to pump,
    // and TearDown skips the entry.
    EXPECT_FALSE(m_frames.back());
}

// Catches the command-line actions before a handler sees them.
class CmdLineCatcher : public wxEventFilter {
  public:
    // A filter sees the events of the whole program for as long as it is registered. wxWidgets
    // keeps a plain pointer to it, so the destructor has to take it out again before the object
    // goes.
    CmdLineCatcher() { wxEvtHandler::AddFilter(this); }
    ~CmdLineCatcher() override { wxEvtHandler::RemoveFilter(this); }
    // Event_Skip lets an event go on to its usual handlers. Event_Processed ends its way here, so
    // the frame never acts on a caught command and no connection is attempted.
    int FilterEvent(wxEvent& e) override {
        if (e.GetEventType() != wxEVT_CMDLINE_ACTION) return Event_Skip;
        auto& c = static_cast<wxCommandEvent&>(e);
        ids.push_back(c.GetId());
        ints.push_back(c.GetInt());
        texts.push_back(c.GetString());
        return Event_Processed;
    }
    // The vectors grow together: the same index in ids, ints and texts belongs to the same event.
    std::vector<int> ids, ints;
    std::vector<wxString> texts;
};

TEST_F(MainFrameTest, ConnectOptionPostsCmdConnectForTheMainLoop) {
    // Must exist before the frame, which posts its command while it is being constructed.
    CmdLineCatcher catcher;
    CmdLineOptions.connect = true;
    CmdLineOptions.connectIndex = 3;
    NewFrame();
    EXPECT_TRUE(catcher.ids.empty());  // posted, not sent: handled from the main loop
    EXPECT_TRUE(qeltest::PumpUntil([&] { return !catcher.ids.empty(); }));
    ASSERT_EQ(catcher.ids.size(), 1u);
    EXPECT_EQ(catcher.ids[0], ID_CONNECT);
    EXPECT_EQ(catcher.ints[0], 3);
    EXPECT_EQ(catcher.texts[0], wxS("CmdConnect"));

    // Without the option nothing is posted.
    CmdLineOptions = CmdLineRecord();
    catcher.ids.clear();
    NewFrame();
    // That nothing comes can be shown only by waiting a while. The catcher was emptied before the
    // new frame was made, so anything found now would have been posted after that.
    qeltest::PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(catcher.ids.empty());
}

TEST_F(MainFrameTest, EventTableIgnoresForeignIds) {
    MyFrame* f = NewFrame();
    ScriptedPrompt prompt;
    wxCommandEvent other(wxEVT_CMDLINE_ACTION, 6297);
    other.SetEventObject(f);
    // ProcessEvent() returns false when no handler took the event. Together with the prompt count
    // of zero this shows that an unknown id is passed over without a message.
    EXPECT_FALSE(f->GetEventHandler()->ProcessEvent(other));
    wxThreadEvent thread(wxEVT_THREAD, 6316);
    EXPECT_FALSE(f->GetEventHandler()->ProcessEvent(thread));
    EXPECT_EQ(prompt.Count(), 0u);

    // The about tool shows the about box through the prompt.
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    EXPECT_TRUE(f->GetEventHandler()->ProcessEvent(about));
    ASSERT_EQ(prompt.Count(), 1u);
    EXPECT_EQ(prompt.Last().caption, wxS("О программе"));
    EXPECT_EQ(prompt.Last().parent, f);
}

// A stand-in program that writes its argument count and arguments to $QEL_STUB_OUT.
void WriteStub(const std::string& path) {
    // The output is written under a temporary name and then renamed, so the final file appears
    // complete. The test waits only for the file to exist and would otherwise sometimes read half
    // of it. Brackets around each argument make empty ones and spaces visible.
    qeltest::WriteFile(path,
                       "#!/bin/sh\n"
                       "out=\"$QEL_STUB_OUT\"\n"
                       "{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } "
                       "> \"$out.tmp\"\n"
                       "mv \"$out.tmp\" \"$out\"\n");
    chmod(path.c_str(), 0755);
}

TEST_F(MainFrameTest, OutsideProgramsGetThePathAsOneArgument) {
    qeltest::TempDir bin;
    WriteStub(bin.file("qel_viewer"));
    WriteStub(bin.file("xlsjoin"));
    const std::string out = bin.file("args.txt");
    // Set before the programs are started, because a child process gets its environment from its
    // parent at the start.
    const qeltest::ScopedEnv stubOut("QEL_STUB_OUT", out.c_str());

    MyFrame* f = NewFrame();
    f->m_programDir = bin.path();

    struct Case {
        int id;
        // Tells which field of the frame supplies the argument, so one loop can serve both
        // programs.
        wxString MyFrame::*member;
        wxString value;
    };
    // An empty path must still arrive as one empty argument, giving "1\n[]\n". The second path
    // holds a space, both kinds of quotes, a dollar sign and Cyrillic letters: it would be split
    // or altered if a shell took it apart on the way.
    const Case cases[] = {
        {ID_RUN_VIEWER, &MyFrame::m_lastDbFile, wxS("")},
        {ID_RUN_VIEWER, &MyFrame::m_lastDbFile,
         wxString::FromUTF8(m_home.path() + "/Мои данные/log \"a\" 'b' $x.db")},
        {ID_RUN_XLSJOIN, &MyFrame::m_lastExport, wxS("/tmp/exp dir/logs.llf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.utf8_string());
        // Removes the previous case's output; otherwise the wait below would end at once on the
        // old file.
        remove(out.c_str());
        f->*c.member = c.value;
        wxCommandEvent ev(wxEVT_MENU, c.id);
        EXPECT_TRUE(f->GetEventHandler()->ProcessEvent(ev));
        ASSERT_TRUE(qeltest::PumpUntil([&] { return qeltest::FileExists(out); }));
        EXPECT_EQ(qeltest::ReadFile(out), "1\n[" + c.value.utf8_string() + "]\n");
    }
}

TEST_F(MainFrameTest, MissingOutsideProgramIsNamedAndChangesNothing) {
    // The folder is left empty, so the viewer cannot be found in it. The event still counts as
    // handled, and the failure shows as a single message with the full path of the program.
    qeltest::TempDir bin;
    MyFrame* f = NewFrame();
    f->m_programDir = bin.path();
    ScriptedPrompt prompt;
    wxCommandEvent ev(wxEVT_MENU, ID_RUN_VIEWER);
    EXPECT_TRUE(f->GetEventHandler()->ProcessEvent(ev));
    qeltest::PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(m_frames.back());
    ASSERT_EQ(1u, prompt.Count());
    EXPECT_TRUE(prompt.Last().text.Contains(wxString::FromUTF8(bin.path()) + "/qel_viewer"))
        << prompt.Last().text;
}

TEST(MainWindowPlacement, NormalAndMinimisedStart) {
    // Both variables start with values that differ from the expected ones, (0, 0) against
    // wxDefaultPosition and 0 against the style, so the checks prove that the function writes its
    // two outputs.
    wxPoint pos;
    long style = 0;
    MainWindowPlacement(false, pos, style);
    EXPECT_EQ(pos, wxDefaultPosition);
    EXPECT_EQ(style, wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE);
    EXPECT_FALSE(style & (wxICONIZE | wxFRAME_NO_TASKBAR));

    MainWindowPlacement(true, pos, style);
    // A quarter of the screen in whole pixels: 1920 x 1080 gives (480, 270).
    EXPECT_EQ(pos.x, wxSystemSettings::GetMetric(wxSYS_SCREEN_X) / 4);
    EXPECT_EQ(pos.y, wxSystemSettings::GetMetric(wxSYS_SCREEN_Y) / 4);
    EXPECT_EQ(style,
              wxDEFAULT_FRAME_STYLE | wxFULL_REPAINT_ON_RESIZE | wxICONIZE | wxFRAME_NO_TASKBAR);
    EXPECT_TRUE(style & wxCLOSE_BOX);  // the same close box as a normal start
}

// Runs a shell command and returns its exit status, 0 to 255, or -1000 if it could not be run or
// did not end by itself, a value no exit status can take. Text is appended to *output, so a caller
// that uses the string again clears it first. Error output is included only if the command
// redirects it with 2>&1.
int RunProgram(const std::string& cmd, std::string* output) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1000;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    // Comes after the output has been read to its end: pclose() waits for the program, which could
    // itself be stuck on a full pipe if nobody were reading.
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1000;
}

TEST(QelcenterProgram, HelpPrintsTheOptionsWithoutADisplay) {
    std::string out;
    const std::string exe = qeltest::BinPath("qelcenter");
    // An exit status keeps only the low eight bits, so 255 is how a result of -1 appears to the
    // caller. The quotes keep a program path with spaces in one piece.
    EXPECT_EQ(RunProgram("env -u DISPLAY '" + exe + "' --help 2>&1", &out), 255);
    for (const char* opt :
         {"--connect", "--list", "--file", "--download", "--serial", "--timestamp", "--remove",
          "--quiet", "--progress", "--minimized", "--intdebug", "--help"}) {
        EXPECT_NE(out.find(opt), std::string::npos) << opt;
    }
    EXPECT_NE(out.find("скачать данные из прибора в указанный файл"), std::string::npos);
    EXPECT_EQ(out.find("minimaized"), std::string::npos);  // accepted, not listed

    out.clear();
    // A connection index that is not a number ends the program with the same status as the help,
    // and the rejected word must appear in the output.
    EXPECT_EQ(RunProgram("'" + exe + "' -c abc 2>&1", &out), 255);
    EXPECT_NE(out.find("abc"), std::string::npos);
}

// Under a Russian desktop every line of the help is Russian, the toolkit's "Usage" line too,
// and the time-stamp pattern is the one of a read-out's file name.
TEST(QelcenterProgram, HelpUnderRussianIsRussianThroughout) {
    std::string out;
    const std::string exe = qeltest::BinPath("qelcenter");
    const char* locpath = std::getenv("LOCPATH");
    // LANGUAGE is removed because gettext would prefer it to LC_ALL. LOCPATH tells the C library
    // where to find the compiled locales; a value already set is kept, and QEL_LOCALE_DIR is used
    // when it is unset or empty.
    const std::string env =
        "env -u DISPLAY -u LANGUAGE LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 LOCPATH='" +
        std::string(locpath && *locpath ? locpath : QEL_LOCALE_DIR) + "' ";
    EXPECT_EQ(RunProgram(env + "'" + exe + "' --help 2>&1", &out), 255);
    const wxString help = wxString::FromUTF8(out);
    int lines = 0;
    // The last argument, 0, turns off the escape character, so a backslash in the text could not
    // join two lines into one.
    for (const wxString& line : wxSplit(help, '\n', 0)) {
        if (line.Strip(wxString::both).empty()) continue;
        ++lines;
        bool cyrillic = false;
        // The range runs from А to я and leaves out Ё and ё. One such letter is enough for a line,
        // so the option names may stay in Latin letters.
        for (wxUniChar c : line) cyrillic = cyrillic || (c >= 0x410 && c <= 0x44F);
        EXPECT_TRUE(cyrillic) << line;
    }
    EXPECT_EQ(lines, 14) << out;  // the usage line, eleven options, help and verbose
    EXPECT_TRUE(help.StartsWith(wxS("Использование:"))) << out;
    const wxString pattern = kTimeStampPattern;
    EXPECT_NE(help.Find(wxS("(") + pattern + wxS(")")), wxNOT_FOUND) << out;
    // The expected text follows the pattern part by part: DD 16, MM 12, YYYY 2026, a literal T, HH
    // 03, mm 54, SS 33. Month and minute differ here, so mixing them up would show, and the hour
    // shows that the leading zero is kept.
    EXPECT_EQ(ReadoutTimeStamp(wxDateTime(16, wxDateTime::Dec, 2026, 3, 54, 33)),
              "16122026T035433");
    EXPECT_EQ(pattern, "DDMMYYYYTHHmmSS");
}

}  // namespace
