// The viewer's pages on a display: pictures of a page, a Ctrl-drag on a real page, and the built
// qel_viewer on a database read out of the simulator by qelcenter's command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <optional>
#include <string>
#include <vector>

#include "support/sim_fixture.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/draw_graph.h"
#include "viewer/options.h"
#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_view.h"
#include "viewer/ui/panel_view_shared.h"
#include "viewer/viewer_callbacks.h"
#include "viewer/viewer_main.h"

using qeltest::TestDb;

namespace {

int CountColour(const wxImage& img, const wxRect& r, int rgb, int tol) {
    int n = 0;
    const wxRect in = r.Intersect(wxRect(0, 0, img.GetWidth(), img.GetHeight()));
    for (int y = in.y; y < in.GetBottom(); ++y)
        for (int x = in.x; x < in.GetRight(); ++x)
            n += std::abs(img.GetRed(x, y) - ((rgb >> 16) & 255)) <= tol &&
                 std::abs(img.GetGreen(x, y) - ((rgb >> 8) & 255)) <= tol &&
                 std::abs(img.GetBlue(x, y) - (rgb & 255)) <= tol;
    return n;
}

class ViewerPages : public qeltest::ViewerPanelTest {
  protected:
    std::string OverDb() {
        const std::string p = tmp.file("over.db");
        TestDb db(p);
        db.LogParams();
        db.LogTable("QelLog0");
        db.Exec("BEGIN;");
        for (int i = 0; i < 144; ++i) {
            char d[32];
            std::snprintf(d, sizeof d, "2024-01-10 %02d:%02d:00", i / 6, i % 6 * 10);
            const double v = i == 70 ? 10.5 : 3 + (i % 10) * 0.3;
            db.LogRow("QelLog0", "URMSOVER_10M", d, 3, 1, {v, v + 1, v + 2});
            db.LogRow("QelLog0", "URMS", d, 3, 1, {220.0 + i % 7, 221, 222});
        }
        db.Exec("COMMIT;");
        return p;
    }
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
};

TEST_F(ViewerPages, PagePictureShowsBackgroundPlotAndAlarmLineAtMax) {
    ASSERT_EQ(0, LoadLodFile(OverDb().c_str()));
    const TabEntry& t = TabStr[8];
    ASSERT_EQ(1, t.present);
    EXPECT_EQ(1, t.alarm);
    int bmp = 0;
    ASSERT_EQ(kUiOk, GetPanelDisplayBitmap(t.panel, 0, 0, 0, -1, -1, &bmp));
    int w = 0, h = 0;
    GetBitmapSize(bmp, &w, &h);
    const std::string path = qeltest::PictureFile(tmp, "viewer-page-urmsover.jpg");
    ASSERT_EQ(kUiOk, SaveBitmapToJPEGFile(bmp, path, 0, 100));
    DiscardBitmap(bmp);
    wxImage img;
    ASSERT_TRUE(img.LoadFile(path, wxBITMAP_TYPE_JPEG));
    EXPECT_EQ(w, img.GetWidth());
    EXPECT_EQ(h, img.GetHeight());
    // Graph 0 (control 36): the alarm line lies at max = 10 within its own plot area.
    const CtrlDef* gd = nullptr;
    for (const CtrlDef& c : FindPanel(t.panel)->def->controls)
        if (c.id == 36) gd = &c;
    ASSERT_NE(nullptr, gd);
    const GraphPainter gp(FindCtrl(t.panel, 36)->graph, wxSize(gd->w, gd->h));
    wxRect area = gp.PlotRect();
    area.Offset(gd->x, gd->y);
    EXPECT_GT(CountColour(img, area, GraphBackgroundColor, 10), area.width * area.height / 3);
    EXPECT_GT(CountColour(img, area, GraphColor, 60), 50);
    const int yMax = gp.ToPixel(0, t.max).y + gd->y;
    // JPEG pales a thin red line: counted as clearly red rather than as the exact colour.
    auto red = [&](const wxRect& r) {
        int n = 0;
        for (int y = r.y; y < r.GetBottom(); ++y)
            for (int x = r.x; x < r.GetRight(); ++x)
                n += img.GetRed(x, y) > img.GetGreen(x, y) + 80 &&
                     img.GetRed(x, y) > img.GetBlue(x, y) + 80;
        return n;
    };
    EXPECT_GT(red(wxRect(area.x, yMax - 2, area.width, 5)), area.width / 2);
    EXPECT_LT(red(wxRect(area.x, yMax - 30, area.width, 10)), 5);
}

TEST_F(ViewerPages, CtrlDragOnARealPageChangesTheDateFields) {
    ASSERT_EQ(0, LoadLodFile(OverDb().c_str()));
    const TabEntry& t = TabStr[14];
    DisplayPanel(panelHandle);
    SetActiveTabPage(panelHandle, kMainTab, t.pageIndex);
    auto* graph = dynamic_cast<GraphView*>(GetCtrlWindow(t.panel, 35));
    ASSERT_NE(nullptr, graph);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return graph->IsShownOnScreen(); }));
    qeltest::PumpFor(std::chrono::milliseconds(200));
    int startHour = -1;
    GetCtrlVal(t.panel, GetTimeCtrl(3, 1), &startHour);
    EXPECT_EQ(0, startHour);
    const wxRect area = graph->Painter().PlotRect();
    const wxPoint a(area.x + area.width / 2, area.y + 20),
        b(area.x + area.width * 3 / 4, area.y + 20);
    wxUIActionSimulator sim;
    sim.MouseMove(graph->ClientToScreen(a));
    qeltest::PumpFor(std::chrono::milliseconds(50));
    sim.KeyDown(WXK_CONTROL);
    sim.MouseDown();
    for (int k = 1; k <= 5; ++k) {
        sim.MouseMove(graph->ClientToScreen(a + wxSize((b.x - a.x) * k / 5, 0)));
        qeltest::PumpFor(std::chrono::milliseconds(20));
    }
    sim.MouseUp();
    sim.KeyUp(WXK_CONTROL);
    ASSERT_TRUE(qeltest::PumpUntil([&] {
        GetCtrlVal(t.panel, GetTimeCtrl(3, 1), &startHour);
        return startHour != 0;
    }));
    // About the middle of the day, and the other graphs took the range too.
    EXPECT_GE(startHour, 11);
    EXPECT_LE(startHour, 12);
    int endHour = -1;
    GetCtrlVal(t.panel, GetTimeCtrl(9, 1), &endHour);
    EXPECT_GE(endHour, 17);
    EXPECT_LE(endHour, 18);
    double lo1, hi1, lo2, hi2;
    int mode;
    GetAxisScalingMode(t.panel, 35, kAxisX, &mode, &lo1, &hi1);
    GetAxisScalingMode(t.panel, 2, kAxisX, &mode, &lo2, &hi2);
    EXPECT_EQ(lo1, lo2);
    EXPECT_EQ(hi1, hi2);
}

// The date and time fields of a page: a day 32, a month 13, an hour 25 or a start after the
// end is refused with a message and the fields show the graphs' range again; a real date moves
// the graphs' range, and fields and graphs show the same range.
TEST_F(ViewerPages, DateFieldsRefuseWhatNoDateIs) {
    ASSERT_EQ(0, LoadLodFile(OverDb().c_str()));
    const TabEntry& t = TabStr[14];
    DisplayPanel(panelHandle);
    SetActiveTabPage(panelHandle, kMainTab, t.pageIndex);
    qeltest::PumpFor(std::chrono::milliseconds(100));
    auto field = [&](int element) {
        return dynamic_cast<wxTextCtrl*>(GetCtrlWindow(t.panel, GetTimeCtrl(element, t.type)));
    };
    auto range = [&](double* lo, double* hi) {
        int mode;
        GetAxisScalingMode(t.panel, t.graphCtrl[0], kAxisX, &mode, lo, hi);
    };
    // Elements: 0 day, 1 month, 2 year, 3 hour of the start; 6… the same of the end.
    const struct {
        std::vector<std::pair<int, const char*>> texts;  // each committed with Enter
        bool taken;
    } cases[] = {{{{0, "32"}}, false},  {{{1, "13"}}, false}, {{{3, "25"}}, false},
                 {{{3, "1,5"}}, false}, {{{0, "-"}}, false},  {{{2, "2030"}}, false},
                 {{{6, "9"}}, false},   {{{3, "5"}}, true}};
    // The names of the fields in their refusals.
    const char* names[12] = {"Начало, день", "Начало, месяц",  "Начало, год",
                             "Начало, час",  "Начало, минута", "Начало, секунда",
                             "Конец, день",  "Конец, месяц",   "Конец, год",
                             "Конец, час",   "Конец, минута",  "Конец, секунда"};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.texts.back().second);
        double lo0, hi0, lo, hi;
        range(&lo0, &hi0);
        popups.messages.clear();
        auto enter = [&](int element, const wxString& text) {
            wxTextCtrl* f = field(element);
            ASSERT_NE(f, nullptr);
            f->ChangeValue(text);
            wxCommandEvent e(wxEVT_TEXT_ENTER, f->GetId());
            e.SetEventObject(f);
            f->ProcessWindowEvent(e);
        };
        std::vector<wxString> before;
        for (int k = 0; k < 12; ++k) before.push_back(field(k)->GetValue());
        for (const auto& [element, text] : c.texts) enter(element, wxString::FromUTF8(text));
        qeltest::PumpFor(std::chrono::milliseconds(30));
        range(&lo, &hi);
        if (c.taken) {
            EXPECT_TRUE(popups.messages.empty());
            EXPECT_EQ(lo, lo0 + 5 * 3600);
            EXPECT_EQ(hi, hi0);
        } else {
            EXPECT_TRUE(qeltest::PumpUntil([&] { return !popups.messages.empty(); }));
            qeltest::PumpFor(std::chrono::milliseconds(30));
            EXPECT_EQ(popups.messages.size(), 1u);
            EXPECT_EQ(lo, lo0);
            EXPECT_EQ(hi, hi0);
            // The field keeps the text typed; a text the field's rule refuses is named with
            // its field.
            const auto& [element, text] = c.texts.back();
            EXPECT_EQ(field(element)->GetValue(), wxString::FromUTF8(text));
            if (!popups.messages.empty() && popups.messages[0].find("—") != std::string::npos) {
                EXPECT_NE(popups.messages[0].find(std::string(names[element]) + ": \"" + text),
                          std::string::npos)
                    << popups.messages[0];
            }
            // Put back as it was, the fields and the graphs agree again.
            enter(element, before[element]);
            qeltest::PumpFor(std::chrono::milliseconds(30));
            range(&lo, &hi);
            EXPECT_EQ(lo, lo0);
            EXPECT_EQ(hi, hi0);
        }
        // The fields show the graphs' range.
        int v[12];
        for (int k = 0; k < 12; ++k) GetCtrlVal(t.panel, GetTimeCtrl(k, t.type), &v[k]);
        double shownLo = 0, shownHi = 0;
        ASSERT_EQ(kUiOk, MakeDateTime(v[3], v[4], v[5], v[1], v[0], v[2], &shownLo));
        ASSERT_EQ(kUiOk, MakeDateTime(v[9], v[10], v[11], v[7], v[6], v[8], &shownHi));
        EXPECT_EQ(shownLo, lo);
        EXPECT_EQ(shownHi, hi);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(field(k)->GetValue(), wxString::Format("%d", v[k])) << k;
    }
}

// A wrong date field refused while the message has the keyboard (as a modal box has): one
// message, and after it the field holds the text typed, marked and focused.
TEST_F(ViewerPages, ARefusedDateFieldIsToldOnceAndStaysAsTyped) {
    ASSERT_EQ(0, LoadLodFile(OverDb().c_str()));
    const TabEntry& t = TabStr[14];
    DisplayPanel(panelHandle);
    SetActiveTabPage(panelHandle, kMainTab, t.pageIndex);
    qeltest::PumpFor(std::chrono::milliseconds(100));
    auto* day = dynamic_cast<wxTextCtrl*>(GetCtrlWindow(t.panel, GetTimeCtrl(0, t.type)));
    auto* endDay = dynamic_cast<wxTextCtrl*>(GetCtrlWindow(t.panel, GetTimeCtrl(6, t.type)));
    ASSERT_TRUE(day && endDay);
    qeltest::FocusTakingPopups box;
    box.thief = endDay;
    // A click on a window not yet active may only activate it.
    ASSERT_TRUE(qeltest::ClickInto(day) || qeltest::ClickInto(day));
    day->SelectAll();
    wxUIActionSimulator sim;
    sim.Text("32");
    ASSERT_TRUE(qeltest::PumpUntil([&] { return day->GetValue() == "32"; }));
    EXPECT_TRUE(day->GetToolTipText().StartsWith(wxS("Нужно ")));
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return !box.messages.empty() && day->HasFocus(); }));
    qeltest::PumpFor(std::chrono::milliseconds(100));
    ASSERT_EQ(box.messages.size(), 1u);
    EXPECT_EQ(box.messages[0], "Ошибка ввода|Начало, день: \"32\" — нужно целое число от 1 до 31");
    EXPECT_EQ(day->GetValue(), "32");
    EXPECT_TRUE(day->GetToolTipText().StartsWith(wxS("Нужно ")));
}

// A threshold the field cannot keep as typed (25 digits) is refused with one message naming
// its row; the cell's editor holds the text again and the tab keeps its threshold. The two rows
// of one tab are told apart.
TEST_F(ViewerPages, AThresholdOfTwentyFiveDigitsIsRefusedNamingItsRow) {
    ASSERT_EQ(0, LoadLodFile(OverDb().c_str()));
    DisplayPanel(panelHandle);
    ASSERT_EQ(0, OPTION_F(panelHandle, 0, kEventCommit, nullptr, 0, 0));
    auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(OptionPanel, kOptTable));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return grid->IsShownOnScreen(); }));
    const struct {
        int tab, kind;
        const char* name;
    } rows[] = {{8, 0, "URMSOVER_10M: значение"},
                {2, 0, "DFREQ_10S, максимум: значение"},
                {2, 1, "DFREQ_10S, минимум: значение"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        int row = -1;
        for (int i = 0; i < TableRows; ++i)
            if (TableRowInTabIndex[i] == r.tab && TableRowInTabType[i] == r.kind) row = i;
        ASSERT_GE(row, 0);
        const double before = r.kind == 0 ? TabStr[r.tab].max : TabStr[r.tab].min;
        popups.messages.clear();
        grid->SetFocus();
        grid->SetGridCursor(row, 2);
        grid->EnableCellEditControl();
        ASSERT_TRUE(qeltest::PumpUntil([&] { return grid->IsCellEditControlShown(); }));
        wxGridCellEditor* e = grid->GetCellEditor(row, 2);
        auto* text = dynamic_cast<wxTextCtrl*>(e->GetWindow());
        e->DecRef();
        ASSERT_NE(text, nullptr);
        text->ChangeValue("1234567890123456789012345");
        grid->DisableCellEditControl();
        ASSERT_TRUE(qeltest::PumpUntil(
            [&] { return !popups.messages.empty() && grid->IsCellEditControlShown(); }));
        qeltest::PumpFor(std::chrono::milliseconds(30));
        ASSERT_EQ(popups.messages.size(), 1u);
        EXPECT_NE(popups.messages[0].find(std::string(r.name) +
                                          ": \"1234567890123456789012345\" — нужно число"),
                  std::string::npos)
            << popups.messages[0];
        EXPECT_EQ(text->GetValue(), "1234567890123456789012345");
        EXPECT_EQ(r.kind == 0 ? TabStr[r.tab].max : TabStr[r.tab].min, before);
        // Escape: the threshold shown again.
        e = grid->GetCellEditor(row, 2);
        e->Reset();
        e->DecRef();
        grid->DisableCellEditControl();
        qeltest::PumpFor(std::chrono::milliseconds(30));
        EXPECT_EQ(popups.messages.size(), 1u);
        EXPECT_EQ(grid->GetCellValue(row, 2), ShownNumberText(before));
    }
    OPTION_DONE_F(OptionPanel, kOptDone, kEventCommit, nullptr, 0, 0);
}

// Y ranges narrower than the step of a double at their values, from the options file: the
// pages paint, with a widened range and a bounded number of ticks.
class NarrowRanges : public ViewerPages {
  protected:
    void BeforeTabs() override {
        std::snprintf(LGraphPath, sizeof LGraphPath, "%s/", tmp.path().c_str());
        TabStr[8].yMin = 1.0;
        TabStr[8].yMax = 1.0000000000000002;
        TabStr[14].yMin = 1e16;
        TabStr[14].yMax = 1e16 + 2;
        ASSERT_EQ(0, SaveOption());
        InitTabStr();
        ASSERT_EQ(0, LoadOption());
    }
};

TEST_F(NarrowRanges, FromTheOptionsFileThePagesPaint) {
    // Unwidened, the ticks stay bounded all the same.
    EXPECT_LE(AxisNumberTicks(1.0, 1.0000000000000002, 6).size(), size_t{kMaxAxisTicks});
    EXPECT_LE(AxisNumberTicks(1e16, 1e16 + 2, 6).size(), size_t{kMaxAxisTicks});
    EXPECT_LE(AxisTimeTicks(0, 1e300, 6).size(), size_t{kMaxAxisTicks});

    ASSERT_EQ(0, LoadLodFile(OverDb().c_str()));
    DisplayPanel(panelHandle);
    const struct {
        int tab;
        double lo, hi;
    } pages[] = {{8, 1.0, 1.0000000000000002}, {14, 1e16, 1e16 + 2}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.tab);
        const TabEntry& t = TabStr[p.tab];
        ASSERT_EQ(1, t.present);
        // Widened about the stored range when loaded.
        EXPECT_LT(t.yMin, p.lo);
        EXPECT_GT(t.yMax, p.hi);
        EXPECT_NEAR(t.yMin / 2 + t.yMax / 2, p.lo / 2 + p.hi / 2, (p.hi - p.lo) * 1e4 + 1e-12);
        SetActiveTabPage(panelHandle, kMainTab, t.pageIndex);
        auto* graph = dynamic_cast<GraphView*>(GetCtrlWindow(t.panel, t.graphCtrl[0]));
        ASSERT_NE(nullptr, graph);
        ASSERT_TRUE(qeltest::PumpUntil([&] { return graph->IsShownOnScreen(); }));
        graph->Refresh();
        graph->Update();  // paints now: a tick loop without end would stop the test here
        double lo, hi;
        int mode;
        ASSERT_EQ(kUiOk, GetAxisScalingMode(t.panel, t.graphCtrl[0], kAxisLeftY, &mode, &lo, &hi));
        EXPECT_EQ(lo, t.yMin);
        EXPECT_EQ(hi, t.yMax);
        const size_t ticks = AxisNumberTicks(lo, hi, 6).size();
        EXPECT_GE(ticks, 2u);
        EXPECT_LE(ticks, 12u);
    }
}

// ---- the built program ----------------------------------------------------------------------

pid_t Start(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> a;
        for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    if (!qeltest::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                            std::chrono::seconds(5))) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

wxImage Screen(const std::string& file) {
    qeltest::RunProgram({"/usr/bin/import", "-window", "root", file}, nullptr, 20000);
    wxLogNull quiet;
    wxImage img;
    img.LoadFile(file, wxBITMAP_TYPE_PNG);
    return img;
}

class ViewerProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        wxInitAllImageHandlers();
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        // Its own copy in a folder with a blank, so its options file is its own.
        m_dir = m_work.file("viewer dir");
        ASSERT_EQ(0, mkdir(m_dir.c_str(), 0755));
        m_viewer = m_dir + "/qel_viewer";
        ASSERT_TRUE(wxCopyFile(qeltest::BinPath("qel_viewer"), wxString::FromUTF8(m_viewer)));
        chmod(m_viewer.c_str(), 0755);
    }
    void TearDown() override {
        Stop(m_pid);
        m_homeEnv.reset();
    }
    // Reads the simulator out through qelcenter's command line; the database's path.
    std::string ReadOut() {
        ExternalSim sim({"--profile", "report:2", "--history", "2d"});
        EXPECT_TRUE(sim.ready()) << sim.readyLine();
        if (!sim.ready()) return "";
        const std::string data = m_home.file("qelcenter2/QelData");
        EXPECT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(data), 0777, wxPATH_MKDIR_FULL));
        const std::string dev = m_work.file("device");
        mkdir(dev.c_str(), 0755);
        qeltest::WriteFile(
            m_home.file("qelcenter2/devlist.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceList>\n  <Device "
            "comment=\"qel-sim\" "
            "path=\"" +
                dev + "\" ctyp=\"1\" ip=\"127.0.0.1\" service=\"" + std::to_string(sim.tcpPort()) +
                "\" udp=\"" + std::to_string(sim.udpPort()) +
                "\" to=\"300\" ser=\"COM3\" seradr=\"10\" baud=\"19200\" parity=\"69\"/>\n"
                "</DeviceList>\n");
        const std::string out = m_work.file("data folder");
        mkdir(out.c_str(), 0755);
        std::string output;
        const int rc = qeltest::RunProgram(
            {qeltest::BinPath("qelcenter"), "-c", "0", "-d", out + "/readout", "-q", "-r"}, &output,
            120000);
        EXPECT_EQ(0, rc) << output;
        const std::string db = out + "/readout.db";
        EXPECT_TRUE(qeltest::FileExists(db)) << output;
        return db;
    }
    qeltest::TempDir m_home, m_work;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    std::string m_dir, m_viewer;
    pid_t m_pid = -1;
};

TEST_F(ViewerProgram, ShowsADatabaseReadOutOfTheSimulator) {
    const std::string db = ReadOut();
    ASSERT_FALSE(db.empty());
    m_pid = Start({m_viewer, db});
    const std::string shot = qeltest::PictureFile(m_work, "viewer-readout.png");
    wxImage img;
    // The plot colour shows once the window is up with the loaded pages.
    const bool shown = qeltest::WaitUntil(
        [&] {
            img = Screen(shot);
            return img.IsOk() && CountColour(img, wxRect(0, 0, img.GetWidth(), img.GetHeight()),
                                             0x000080, 40) > 200;
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(shown) << "see " << shot;
    Stop(m_pid);
    m_pid = -1;
    // Closed by a signal, not by its exit button: no options file was written.
    EXPECT_FALSE(qeltest::FileExists(m_dir + "/qel_viewer.set"));
}

TEST_F(ViewerProgram, WithoutOneArgumentItStaysEmpty) {
    const std::string db = m_work.file("x.db");
    {
        TestDb d(db);
        d.RegTables();
        for (int i = 0; i < 50; ++i)
            d.RegRow("URMS", "2024-05-01 12:00:0" + std::to_string(i % 10), 3, {100, 200, 300});
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{m_viewer}, std::vector<std::string>{m_viewer, db, db}}) {
        SCOPED_TRACE(args.size());
        m_pid = Start(args);
        const std::string shot = qeltest::PictureFile(m_work, "viewer-empty.png");
        wxImage img;
        // Up when the status box (white) is drawn at its place.
        ASSERT_TRUE(qeltest::WaitUntil(
            [&] {
                img = Screen(shot);
                return img.IsOk() &&
                       CountColour(img, wxRect(20, 760, 400, 60), 0xFFFFFF, 4) > 20000;
            },
            std::chrono::seconds(60)));
        // A few more looks: no tab label strip with pages, no plot colour.
        for (int k = 0; k < 3; ++k) {
            img = Screen(shot);
            EXPECT_EQ(
                0, CountColour(img, wxRect(0, 0, img.GetWidth(), img.GetHeight()), 0x000080, 40));
        }
        Stop(m_pid);
        m_pid = -1;
    }
}

// Under a file-size limit of nothing at all (so the first byte written already meets it and
// the system sends SIGXFSZ), the signal at its default as a fresh process finds it: the options
// file that the exit button writes cannot be written, and the program ends all the same with 0,
// leaving no options file and no temporary beside it.
TEST_F(ViewerProgram, AtItsExitButtonAFileSizeLimitIsAWriteError) {
    m_pid = qeltest::StartProgram({m_viewer}, -1, [] {
        rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
    });
    ASSERT_GT(m_pid, 0);
    const std::string shot = qeltest::PictureFile(m_work, "viewer-limit.png");
    wxImage img;
    // Up when the status box (white) is drawn at its place.
    ASSERT_TRUE(qeltest::WaitUntil(
        [&] {
            img = Screen(shot);
            return img.IsOk() && CountColour(img, wxRect(20, 760, 400, 60), 0xFFFFFF, 4) > 20000;
        },
        std::chrono::seconds(60)));
    // "Выход" (1076, 6, 120 x 28 in the window, which stands at the screen's origin). The
    // simulator takes its scale from a window of this process: a small one off the viewer's.
    auto* own = new wxFrame(nullptr, wxID_ANY, wxS("mouse"), wxPoint(1250, 1000), wxSize(20, 20));
    own->Show();
    qeltest::PumpUntil([&] { return own->IsShownOnScreen(); });
    wxUIActionSimulator mouse;
    mouse.MouseMove(1136, 20);
    mouse.MouseClick();
    const int rc = qeltest::WaitProgram(m_pid, 30000);
    own->Destroy();
    m_pid = -1;
    EXPECT_EQ(0, rc) << "128 + " << SIGXFSZ << " is death by SIGXFSZ";
    EXPECT_EQ(std::vector<std::string>{"qel_viewer"}, qeltest::FileNames(m_dir));
}

}  // namespace
