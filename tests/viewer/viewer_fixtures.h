// Test helpers of the viewer: databases made with qelcenter's exact CREATE texts, a scripted
// popup seam, and a fresh layer state with the viewer's panels and its main panel.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <sqlite3.h>

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/printdlg.h>
#include <wx/window.h>

#include "support/test_support.h"
#include "viewer/panel_defs.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_model.h"
#include "viewer/ui/popup_seam.h"
#include "viewer/viewer_globals.h"

namespace qeltest {

inline std::string LogTableCreate(const std::string& name) {
    std::string s = "CREATE TABLE IF NOT EXISTS " + name +
                    " ( Base_id INTEGER PRIMARY KEY AUTOINCREMENT, Rec_id INTEGER, Tag CHAR(256), "
                    "Date_QEL DATETIME, Len INTEGER, Typ INTEGER,";
    for (int k = 0; k < 50; ++k)
        s += "Val" + std::to_string(k) + " NUMERIC" + (k < 49 ? "," : ");");
    return s;
}

inline std::string RegTableCreate() {
    std::string s =
        "CREATE TABLE IF NOT EXISTS Qel (Base_id INTEGER PRIMARY KEY AUTOINCREMENT,Rec_id "
        "INTEGER,Tag CHAR(256),Date_PC DATETIME,Date_QEL DATETIME,Len INTEGER,";
    for (int k = 0; k < 50; ++k) s += "Val" + std::to_string(k) + " REAL" + (k < 49 ? "," : ");");
    return s;
}

// A small SQLite file the test writes; every statement must succeed.
class TestDb {
  public:
    explicit TestDb(const std::string& path) {
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &m_db));
    }
    ~TestDb() { sqlite3_close(m_db); }
    void Exec(const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err))
            << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    }
    sqlite3* db() { return m_db; }

    // A log database's QelParams with its one row.
    void LogParams(const std::string& serialSql = "'12345'") {
        Exec(
            "CREATE TABLE QelParams (Param_id INTEGER PRIMARY KEY AUTOINCREMENT, Name CHAR(256), "
            "Serial CHAR(256), Udin INTEGER);");
        Exec("INSERT INTO QelParams (Name, Serial, Udin) VALUES ('QEL-500', " + serialSql +
             ", 220);");
    }
    void LogTable(const std::string& name) { Exec(LogTableCreate(QuoteName(name))); }
    void LogRow(const std::string& table, const std::string& tag, const std::string& date, int len,
                int typ, const std::vector<double>& vals) {
        std::string cols = "Rec_id,Tag,Date_QEL,Len,Typ", v;
        for (size_t k = 0; k < vals.size(); ++k) {
            cols += ",Val" + std::to_string(k);
            v += "," + SqlNumber(vals[k], typ ? 5 : 0);
        }
        Exec("INSERT INTO " + QuoteName(table) + " (" + cols + ") VALUES (1," + Lit(tag) + "," +
             Lit(date) + "," + std::to_string(len) + "," + std::to_string(typ) + v + ");");
    }
    void RegTables() {
        Exec(
            "CREATE TABLE IF NOT EXISTS Version(DBVersionMajor INTEGER, DBVersionMinor INTEGER );");
        Exec("INSERT INTO Version VALUES ( 1,1);");
        Exec(RegTableCreate());
        Exec("CREATE INDEX IF NOT EXISTS QelDateIndex ON Qel(Date_QEL);");
        Exec("CREATE INDEX IF NOT EXISTS QelBRIndex ON Qel(Base_id,Rec_id);");
    }
    void RegRow(const std::string& tag, const std::string& datePc, int len,
                const std::vector<double>& vals) {
        std::string cols = "Rec_id,Tag,Date_PC,Date_QEL,Len", v;
        for (size_t k = 0; k < vals.size(); ++k) {
            cols += ",Val" + std::to_string(k);
            v += "," + SqlNumber(vals[k], 6);
        }
        Exec("INSERT INTO Qel (" + cols + ") VALUES (1," + Lit(tag) + "," + Lit(datePc) + "," +
             Lit(datePc) + "," + std::to_string(len) + v + ");");
    }
    // SQL takes a point whatever the test's locale (to_chars ignores it).
    static std::string SqlNumber(double v, int decimals) {
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        return std::string(buf, r.ptr);
    }
    static std::string QuoteName(const std::string& n) {
        std::string q = "\"";
        for (char c : n) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    }
    static std::string Lit(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
        return q + "'";
    }

  private:
    sqlite3* m_db = nullptr;
};

// Records what the layer's popups show and answers file choices from a plan.
class ScriptedPopups : public PopupSeam {
  public:
    ScriptedPopups() { InstallPopupSeam(this); }
    ~ScriptedPopups() override { InstallPopupSeam(nullptr); }
    void Message(const wxString& title, const wxString& text) override {
        messages.push_back(std::string(title.utf8_str()) + "|" + std::string(text.utf8_str()));
    }
    int FileSelect(const FileSelectRequest& req, std::string* path) override {
        requests.push_back(req);
        if (fileAnswers.empty()) return kFileNone;
        std::string p = fileAnswers.front();
        fileAnswers.erase(fileAnswers.begin());
        if (p.empty()) return kFileNone;
        *path = p;
        return access(p.c_str(), F_OK) == 0 ? kFileExisting : kFileNew;
    }
    // printAnswer stands for the dialog when set; else printToFile is the generic dialog's
    // file, and an empty one cancels.
    PrintOutcome Print(wxPrintout* printout, wxPrintDialogData* data) override {
        if (printAnswer) return printAnswer(printout, data);
        if (printToFile.empty()) return kPrintCancelled;
        data->GetPrintData().SetPrintMode(wxPRINT_MODE_FILE);
        data->GetPrintData().SetFilename(printToFile);
        return PrintWithoutDialog(printout, data);
    }
    std::vector<std::string> messages;
    std::vector<FileSelectRequest> requests;
    std::vector<std::string> fileAnswers;
    wxString printToFile;
    std::function<PrintOutcome(wxPrintout*, wxPrintDialogData*)> printAnswer;
};

// A popup that takes the keyboard while it is up, as a modal box does.
struct FocusTakingPopups : ScriptedPopups {
    wxWindow* thief = nullptr;
    void Message(const wxString& title, const wxString& text) override {
        ScriptedPopups::Message(title, text);
        if (thief) thief->SetFocus();
        PumpFor(std::chrono::milliseconds(100));
    }
};

// The viewer's panels installed and its main panel loaded (not displayed), as main does.
inline void LoadViewerMainPanel() {
    InstallPanelDefs(&ViewerPanelDefs());
    if (panelHandle > 0) DiscardPanel(panelHandle);
    panelHandle = LoadPanel(0, kPanelMain);
    ASSERT_GT(panelHandle, 0);
}

// The main panel loaded, the layer's state reset, the default colours and switches set and
// the tabs created: the start most tab tests share.
inline void StartViewerTabs() {
    LoadViewerMainPanel();
    InitVar();
    InitTabStr();
    GraphColor = 0x000080, GraphBackgroundColor = 0xFFFFFF, GraphGridColor = 0xC0C0C0;
    AlarmColor = 0xFF0000, DangerColor = 0x808000, DangerOn = 1, LinesPoints = 0;
    CreateTabs();
}

// The viewer's main panel and tabs under an active event loop, for the GUI tests of its pages;
// a fixture sets its colours in BeforeTabs.
class ViewerPanelTest : public ::testing::Test {
  protected:
    virtual void BeforeTabs() {}
    void SetUp() override {
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        wxInitAllImageHandlers();
        LoadViewerMainPanel();
        InitVar();
        InitTabStr();
        BeforeTabs();
        CreateTabs();
    }
    void TearDown() override {
        DiscardPanel(panelHandle);
        panelHandle = 0;
        PumpFor(std::chrono::milliseconds(20));
        m_activator.reset();
    }
    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
};

inline std::string StatusText() {
    std::string s;
    GetCtrlVal(panelHandle, kMainStatus, &s);
    return s;
}

}  // namespace qeltest
