// The two export tools of the main window with a scripted prompt: the "not chosen" messages,
// a cancelled settings dialog, a registration database written by the registration code,
// and a log database read out from the simulator, with and without post-processing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/textctrl.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/wxsqlite3.h>

#include "app/cmdline.h"
#include "app/main_frame.h"
#include "app/my_app.h"
#include "device/device_link.h"
#include "device/readout_job.h"
#include "device/registration_db.h"
#include "device/ui/scripted_prompt.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "export/ui/xlsx_exp_dlg.h"
#include "export/export_job.h"
#include "export/ui/export_choice_dlgs.h"
#include "export/ui/export_frames.h"
#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "support/top_level.h"
#include "tests/export/xlsx_dump.h"

using namespace qeltest;

namespace {

void Press(wxDialog* dlg, int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dlg);
    dlg->GetEventHandler()->ProcessEvent(click);
}

void WriteStub(const std::string& path) {
    WriteFile(path,
              "#!/bin/sh\n"
              "out=\"$QEL_STUB_OUT\"\n"
              "{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$out.tmp\"\n"
              "mv \"$out.tmp\" \"$out\"\n");
    chmod(path.c_str(), 0755);
}

// One read-out of the simulator's report:1 memory for the whole program.
const std::string& ReadoutDb() {
    static TempDir dir;
    static std::string db;
    if (!db.empty()) return db;
    qelsim::Options o = TestSimOptions();
    o.profile = "report:1";
    o.historyMs = 86400000;
    std::string error;
    auto sim = qelsim::Simulator::Start(o, &error);
    if (!sim) return db;
    DeviceRecord r = DeviceRecord::NewDevice();
    r.ctyp = 1;
    r.address.Hostname("127.0.0.1");
    r.address.Service(sim->TcpPort());
    r.udp = sim->UdpPort();
    r.to = 1000;
    r.path = wxString::FromUTF8(dir.path().c_str());
    DeviceLink link;
    if (link.Connect(r) != 0) return db;
    ReadoutJob job(&link, wxString::FromUTF8(dir.file("dev.7.bin").c_str()), nullptr);
    if (job.ReadDeviceData() == 0 && job.BuildLogDatabase() == 0) db = dir.file("dev.7.db");
    return db;
}

class ExportCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        CmdLineOptions = CmdLineRecord();
        m_frame = new MyFrame(wxS("QEL-Center II"), wxDEFAULT_FRAME_STYLE, wxDefaultPosition);
        m_frame->Show();
    }
    void TearDown() override {
        if (m_frame) m_frame->Close(true);
        PumpUntil([&] { return !m_frame; });
        m_homeEnv.reset();
    }
    void Command(int id) {
        wxCommandEvent ev(wxEVT_MENU, id);
        m_frame->GetEventHandler()->ProcessEvent(ev);
    }
    // The device-log tool on db; the settings dialog gets the prefix and post-processing.
    void ExportLogs(ScriptedPrompt& prompt, const std::string& db, const wxString* prefix,
                    bool post) {
        prompt.PlanFile(wxString::FromUTF8(db.c_str()));
        wxTheApp->CallAfter([&, prefix, post] {
            ExportFrame* s = TopDialog<ExportFrame>();
            ASSERT_TRUE(s);
            if (prefix) s->m_prefixText->ChangeValue(*prefix);
            s->m_postProcessCheck->SetValue(post);
            Press(s, wxID_OK);
        });
        Command(ID_EXPORT_DEVICE_DATA);
    }

    TempDir m_home, m_work;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    wxWeakRef<MyFrame> m_frame;
};

}  // namespace

TEST_F(ExportCommandsTest, NothingChosenAndCancelledSettings) {
    ScriptedPrompt prompt;
    for (int id : {ID_EXPORT_DB, ID_EXPORT_DEVICE_DATA}) {
        prompt.Clear();
        Command(id);
        ASSERT_EQ(prompt.Count(), 2u);
        EXPECT_EQ(prompt.Calls()[0].kind, ScriptedPrompt::Kind::File);
        EXPECT_EQ(prompt.Calls()[0].text, wxS("Выберите имя файла базы данных"));
        EXPECT_EQ(prompt.Calls()[0].wildcard, wxS("Файлы БД (*.db)|*.db"));
        EXPECT_EQ(prompt.Last().text, wxS("Файл базы данных не выбран!"));
        EXPECT_EQ(prompt.Last().caption, wxS("Информация"));
    }

    // A cancelled settings dialog says nothing.
    const std::string reg = m_work.file("qel1.db");
    {
        wxSQLite3Database db;
        OpenRegistrationDb(db, wxString::FromUTF8(reg.c_str()));
    }
    prompt.Clear();
    prompt.PlanFile(wxString::FromUTF8(reg.c_str()));
    wxTheApp->CallAfter([&] {
        DBExpFrame* s = TopDialog<DBExpFrame>();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetTitle(), wxS("Экспорт данных в XLSX"));
        Press(s, wxID_CANCEL);
    });
    Command(ID_EXPORT_DB);
    EXPECT_EQ(prompt.Count(), 1u);

    // No workbook chosen.
    prompt.Clear();
    prompt.PlanFile(wxString::FromUTF8(reg.c_str()));
    wxTheApp->CallAfter([&] { Press(TopDialog<DBExpFrame>(), wxID_OK); });
    Command(ID_EXPORT_DB);
    ASSERT_EQ(prompt.Count(), 3u);
    EXPECT_EQ(prompt.Calls()[1].text, wxS("Выберите имя XLSX файла"));
    EXPECT_EQ(prompt.Calls()[1].defaultFile, wxS("default"));
    EXPECT_EQ(prompt.Calls()[1].wildcard, wxS("Файлы XLSX (*.xlsx)|*.xlsx"));
    EXPECT_EQ(prompt.Last().text, wxS("Не выбран файл для записи данных!"));
    EXPECT_TRUE(m_frame->m_lastExport.empty());
}

// Each settings dialog as its tool opens it, shown and drawn over the page area, in the
// window's own size and in one of 1024 x 768: the toolkit finds room for every control (a
// toolkit critical fails the test).
TEST_F(ExportCommandsTest, BothSettingsDialogsAreShownWhole) {
    const std::string& logs = ReadoutDb();
    ASSERT_FALSE(logs.empty());
    const std::string reg = m_work.file("qel1.db");
    {
        wxSQLite3Database db;
        OpenRegistrationDb(db, wxString::FromUTF8(reg.c_str()));
    }
    for (const wxSize size : {wxDefaultSize, wxSize(1024, 768)}) {
        if (size != wxDefaultSize) {
            m_frame->SetSize(size);
            PumpFor(std::chrono::milliseconds(100));
        }
        for (const int id : {ID_EXPORT_DB, ID_EXPORT_DEVICE_DATA}) {
            SCOPED_TRACE(testing::Message() << "tool " << id << ", window " << size.x);
            ScriptedPrompt prompt;
            prompt.PlanFile(wxString::FromUTF8((id == ID_EXPORT_DB ? reg : logs).c_str()));
            bool shown = false;
            wxTheApp->CallAfter([&] {
                wxDialog* s = id == ID_EXPORT_DB ? static_cast<wxDialog*>(TopDialog<DBExpFrame>())
                                                 : TopDialog<ExportFrame>();
                ASSERT_TRUE(s);
                shown = PumpUntil([&] { return s->IsShownOnScreen(); });
                s->Update();
                PumpFor(std::chrono::milliseconds(200));
                Press(s, wxID_CANCEL);
            });
            Command(id);
            EXPECT_TRUE(shown);
            EXPECT_EQ(prompt.Count(), 1u);  // the database's name only: nothing was refused
        }
    }
}

TEST_F(ExportCommandsTest, RegistrationDatabaseToAWorkbook) {
    const std::string reg = m_work.file("qel1.db");
    {
        wxSQLite3Database db;
        const int rec = OpenRegistrationDb(db, wxString::FromUTF8(reg.c_str()));
        for (int k = 0; k < 3; ++k) {
            wxArrayString st;
            const wxString t = wxString::Format("2024-05-01 00:00:0%d", k);
            st.Add(MakeRegistrationInsert(rec + k, wxS("URMS"), t, t, {230.5 + k, 231, 232}));
            WriteRegistrationRecord(db, st);
        }
    }
    const std::string out = m_work.file("out.xlsx");
    ScriptedPrompt prompt;
    prompt.PlanFile(wxString::FromUTF8(reg.c_str()));
    prompt.PlanFile(wxString::FromUTF8(out.c_str()));
    wxTheApp->CallAfter([&] {
        DBExpFrame* s = TopDialog<DBExpFrame>();
        ASSERT_TRUE(s);
        wxTheApp->CallAfter([&] {
            DBExpTagsDlg* tags = TopDialog<DBExpTagsDlg>();
            ASSERT_TRUE(tags);
            tags->CheckList()->Check(0);  // the first family of the catalogue
            Press(tags, wxID_OK);
        });
        Press(s, s->m_tagsButtonId);
        Press(s, wxID_OK);
    });
    Command(ID_EXPORT_DB);
    ASSERT_EQ(prompt.Count(), 3u);
    EXPECT_EQ(prompt.Last().text, wxS("Экспорт данных успешно завершен!"));
    EXPECT_EQ(prompt.Last().caption, wxS("Информация"));
    const std::vector<std::string> sheets = DumpWorkbook(out);
    ASSERT_GE(sheets.size(), 2u);
    EXPECT_EQ(sheets[0], Sheet("Rec_id", {{N(0)}, {N(1)}, {N(2)}}));
}

TEST_F(ExportCommandsTest, ReadOutLogDatabaseWithAndWithoutPostProcessing) {
    const std::string& db = ReadoutDb();
    ASSERT_FALSE(db.empty());
    TempDir bin;
    const std::string programDir = bin.file("program folder");
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(programDir.c_str())));
    WriteStub(programDir + "/xlsjoin");
    const std::string args = bin.file("args.txt");
    const ScopedEnv stubOut("QEL_STUB_OUT", args.c_str());
    m_frame->m_programDir = wxString::FromUTF8(programDir.c_str());

    // With post-processing: the stub gets exactly one argument, the list file. The prefix
    // holds a blank; the name with two dots keeps its first dot.
    ScriptedPrompt prompt;
    const wxString prefix = wxS("12 34_");
    ExportLogs(prompt, db, &prefix, true);
    ASSERT_EQ(prompt.Count(), 2u);
    EXPECT_EQ(prompt.Last().text, wxS("Экспорт данных успешно завершен!"));
    const wxFileName dbName(wxString::FromUTF8(db.c_str()));
    const wxString expected = dbName.GetPathWithSep() + wxS("dev.7_12 34_logs.llf");
    EXPECT_EQ(m_frame->m_lastExport, expected);
    ASSERT_TRUE(PumpUntil([&] { return FileExists(args); }));
    EXPECT_EQ(ReadFile(args), "1\n[" + expected.utf8_string() + "]\n");
    const std::string listText = ReadFile(expected.utf8_string());
    EXPECT_NE(listText.find("dev.7_12 34_log1.xlsx\r\n"), std::string::npos) << listText;
    const std::vector<std::string> sheets =
        DumpWorkbook(dbName.GetPathWithSep().utf8_string() + "dev.7_12 34_log1.xlsx");
    ASSERT_FALSE(sheets.empty());
    EXPECT_EQ(sheets[0].rfind("{\"name\":\"LOG1_Rec_Id\",\"rows\":[[\"n:", 0), 0u) << sheets[0];

    // Without it nothing starts; tool 6313 starts it later on that file. An empty prefix.
    remove(args.c_str());
    prompt.Clear();
    const wxString empty;
    ExportLogs(prompt, db, &empty, false);
    const wxString emptyList = dbName.GetPathWithSep() + wxS("dev.7_logs.llf");
    EXPECT_EQ(m_frame->m_lastExport, emptyList);
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(FileExists(args));
    EXPECT_TRUE(FileExists(emptyList.utf8_string()));
    Command(ID_RUN_XLSJOIN);
    ASSERT_TRUE(PumpUntil([&] { return FileExists(args); }));
    EXPECT_EQ(ReadFile(args), "1\n[" + emptyList.utf8_string() + "]\n");
}

TEST_F(ExportCommandsTest, FailedExportStillSetsTheListFile) {
    const std::string& db = ReadoutDb();
    ASSERT_FALSE(db.empty());
    m_frame->m_lastExport = wxS("old");
    ScriptedPrompt prompt;
    prompt.PlanMessage(wxYES);  // "Прервать процесс?" when the dialog is closed
    prompt.PlanMessage(wxOK);
    // The list file cannot be created: the export dialog stays until it is closed.
    // A timer looks, from inside the modal loops, for the export dialog and closes it once
    // its worker has ended.
    bool closed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        XLSXExpDlg* x = TopDialog<XLSXExpDlg>();
        if (!x || (x->GetThread() && x->GetThread()->IsRunning())) return;
        timer.Stop();
        closed = x->IsShown();
        x->Close();
    });
    prompt.PlanFile(wxString::FromUTF8(db.c_str()));
    wxTheApp->CallAfter([&] {
        ExportFrame* s = TopDialog<ExportFrame>();
        ASSERT_TRUE(s);
        s->m_prefixText->ChangeValue(wxS("fail_"));
        // The list file is the next file the program creates.
        FailFileOp(FileOp::Open, 1);
        timer.Start(50);
        Press(s, wxID_OK);
    });
    Command(ID_EXPORT_DEVICE_DATA);
    ClearFileFaults();
    EXPECT_TRUE(closed);  // it stayed after the worker had ended
    EXPECT_EQ(prompt.Last().text, wxS("Ошибка создания файла"));
    const wxFileName dbName(wxString::FromUTF8(db.c_str()));
    EXPECT_EQ(m_frame->m_lastExport, dbName.GetPathWithSep() + wxS("dev.7_fail_logs.llf"));
}
