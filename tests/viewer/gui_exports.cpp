// A page's JPEG and printout on a display: the JPEG decoded back at the page's size with the
// graph's background inside its plot area; the printout into a PostScript file, its one page and
// the page's picture decoded from it; a print that left no file of its own told with the file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libintl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/grid.h>
#include <wx/gtk/print.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/fifo_trap.h"
#include "support/size_limit.h"
#include "support/test_support.h"
#include "tests/viewer/viewer_fixtures.h"
#include "viewer/panel_defs.h"
#include "viewer/tab_model.h"
#include "viewer/options.h"
#include "viewer/ui/panel_view.h"
#include "viewer/ui/popup_seam.h"
#include "viewer/viewer_main.h"

using qeltest::TestDb;

namespace {

const int kBackground = 0xE8F0D8;  // distinct from every other colour of the page

struct Rgb {
    int w = 0, h = 0;
    double scaleW = 0, scaleH = 0;  // printed size in points
    std::vector<unsigned char> px;  // w * h * 3
    int At(int x, int y) const {
        const unsigned char* p = &px[(size_t)(y * w + x) * 3];
        return p[0] << 16 | p[1] << 8 | p[2];
    }
};

int Count(const Rgb& img, const wxRect& r, int rgb, int tol) {
    int n = 0;
    for (int y = r.y; y < r.GetBottom() && y < img.h; ++y)
        for (int x = r.x; x < r.GetRight() && x < img.w; ++x) {
            const int c = img.At(x, y);
            n += std::abs(((c >> 16) & 255) - ((rgb >> 16) & 255)) <= tol &&
                 std::abs(((c >> 8) & 255) - ((rgb >> 8) & 255)) <= tol &&
                 std::abs((c & 255) - (rgb & 255)) <= tol;
        }
    return n;
}

size_t CountOf(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The picture a PostScript printout carries: its scale, "W H 8", the matrix line, the hex reader
// and "colorimage", then the pixels in hex. Empty when there is none.
Rgb PostScriptImage(const std::string& ps) {
    Rgb img;
    const size_t op = ps.find("false 3 colorimage\n");
    if (op == std::string::npos) return img;
    size_t line = ps.rfind(" 8\n", op);
    if (line == std::string::npos) return img;
    const size_t start = ps.rfind('\n', line - 1) + 1;
    if (std::sscanf(ps.c_str() + start, "%d %d 8", &img.w, &img.h) != 2) return Rgb();
    const size_t scale = ps.rfind(" scale\n", start);
    if (scale != std::string::npos) {
        const size_t from = ps.rfind('\n', scale - 1) + 1;
        const qeltest::ScopedLocale point(LC_NUMERIC, "C");  // PostScript takes a point
        std::sscanf(ps.c_str() + from, "%lf %lf", &img.scaleW, &img.scaleH);
    }
    const size_t want = (size_t)img.w * img.h * 3;
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    int hi = -1;
    for (size_t i = ps.find('\n', op) + 1; i < ps.size() && img.px.size() < want; ++i) {
        const int v = hex(ps[i]);
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            img.px.push_back((unsigned char)(hi << 4 | v));
            hi = -1;
        }
    }
    if (img.px.size() != want) return Rgb();
    return img;
}

Rgb FromImage(const wxImage& im) {
    Rgb img;
    img.w = im.GetWidth();
    img.h = im.GetHeight();
    img.px.assign(im.GetData(), im.GetData() + (size_t)img.w * img.h * 3);
    return img;
}

template <class F>
F Toolkit(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

struct ToolkitList {
    void* data;
    ToolkitList *next, *prev;
};

// The toolkit's widgets, looked up by name.
struct ToolkitWidgets {
    unsigned long (*typeNamed)(const char*) =
        Toolkit<unsigned long (*)(const char*)>("g_type_from_name");
    int (*isA)(void*, unsigned long) =
        Toolkit<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
    void (*forall)(void*, void (*)(void*, void*), void*) =
        Toolkit<void (*)(void*, void (*)(void*, void*), void*)>("gtk_container_forall");
    void* (*objectData)(void*,
                        const char*) = Toolkit<void* (*)(void*, const char*)>("g_object_get_data");
    bool Ok() const { return typeNamed && isA && forall && objectData; }
    bool Is(void* w, const char* type) const {
        const unsigned long t = typeNamed(type);
        return t && isA(w, t);
    }
    // The radio button under w that stands for an option's value (the file printer's output
    // formats "pdf", "ps" …), or nullptr.
    void* ValueButton(void* w, const char* value) const {
        if (Is(w, "GtkRadioButton")) {
            const char* v = static_cast<const char*>(objectData(w, "value"));
            if (v && std::strcmp(v, value) == 0) return w;
        }
        if (!Is(w, "GtkContainer")) return nullptr;
        struct Walk {
            const ToolkitWidgets* self;
            const char* value;
            void* found;
        } walk{this, value, nullptr};
        forall(
            w,
            [](void* child, void* data) {
                auto* k = static_cast<Walk*>(data);
                if (!k->found) k->found = k->self->ValueButton(child, k->value);
            },
            &walk);
        return walk.found;
    }
};

// Answers a toolkit dialog from the toolkit's own loop, as a click does: what the answer opens
// (a question over the dialog) then runs outside the timer that asked. One answer at a time.
bool g_answerPending = false;
void AnswerLater(void* dialog, int response) {
    struct Answer {
        void* dialog;
        int response;
    };
    const auto idle = Toolkit<unsigned (*)(int (*)(void*), void*)>("g_idle_add");
    ASSERT_TRUE(idle);
    g_answerPending = true;
    idle(
        [](void* p) -> int {
            const auto respond = Toolkit<void (*)(void*, int)>("gtk_dialog_response");
            auto* a = static_cast<Answer*>(p);
            g_answerPending = false;
            respond(a->dialog, a->response);
            delete a;
            return 0;
        },
        new Answer{dialog, response});
}

// The toolkit's print dialog answered as a user does: once a printer is chosen, the output
// format clicked (when it is not the one shown) and "Печать"; a question whether to replace an
// existing file answered "Заменить"; "Отмена" when nothing is chosen by the deadline.
void AnswerPrintDialog(std::chrono::steady_clock::time_point deadline, const char* format) {
    if (g_answerPending) return;
    const auto list = Toolkit<ToolkitList* (*)()>("gtk_window_list_toplevels");
    const auto freeList = Toolkit<void (*)(ToolkitList*)>("g_list_free");
    const auto chosen = Toolkit<void* (*)(void*)>("gtk_print_unix_dialog_get_selected_printer");
    const auto parentOf = Toolkit<void* (*)(void*)>("gtk_window_get_transient_for");
    const auto isActive = Toolkit<int (*)(void*)>("gtk_toggle_button_get_active");
    const auto click = Toolkit<void (*)(void*, int)>("gtk_toggle_button_set_active");
    const ToolkitWidgets widgets;
    ASSERT_TRUE(list && freeList && chosen && parentOf && isActive && click && widgets.Ok());
    void* question = nullptr;
    void* dialog = nullptr;
    ToolkitList* all = list();
    for (ToolkitList* l = all; l; l = l->next) {
        void* w = l->data;
        if (widgets.Is(w, "GtkMessageDialog") && parentOf(w) &&
            widgets.Is(parentOf(w), "GtkPrintUnixDialog"))
            question = w;
        else if (widgets.Is(w, "GtkPrintUnixDialog"))
            dialog = w;
    }
    freeList(all);
    if (question) {
        AnswerLater(question, -3);  // GTK_RESPONSE_ACCEPT: replace the file
    } else if (dialog) {
        void* button = chosen(dialog) ? widgets.ValueButton(dialog, format) : nullptr;
        if (button && !isActive(button)) click(button, 1);
        if (button && isActive(button))
            AnswerLater(dialog, -5);  // GTK_RESPONSE_OK
        else if (std::chrono::steady_clock::now() > deadline)
            AnswerLater(dialog, -6);  // GTK_RESPONSE_CANCEL
    }
}

// The toolkit's file printer and the file, in the settings a print dialog opens with (and
// leaves behind).
void ChooseFilePrinter(wxPrintDialogData* data, const std::string& file, const char* format) {
    const auto set = Toolkit<void (*)(void*, const char*, const char*)>("gtk_print_settings_set");
    const auto toUri = Toolkit<char* (*)(const char*, const char*, void**)>("g_filename_to_uri");
    const auto gfree = Toolkit<void (*)(void*)>("g_free");
    const char* printer = dgettext("gtk30", "Print to File");
    data->GetPrintData().SetPrinterName(wxString::FromUTF8(printer));
    data->GetPrintData().ConvertToNative();
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data->GetPrintData().GetNativeData());
    ASSERT_TRUE(set && toUri && gfree && native) << "the toolkit's print settings are out of reach";
    char* uri = toUri(file.c_str(), nullptr, nullptr);
    set(native->GetPrintConfig(), "printer", printer);
    set(native->GetPrintConfig(), "output-uri", uri);
    if (format) set(native->GetPrintConfig(), "output-file-format", format);
    gfree(uri);
}

// The print dialog of the toolkit as the user fills it: it opens on its file printer with the
// file given and the format given preset (as settings of an earlier print would hold it), the
// user picks the format in the dialog and presses "Печать"; the real printing follows.
PrintOutcome PrintToFileInTheDialog(wxPrintout* printout, wxPrintDialogData* data,
                                    const std::string& file, const char* format) {
    ChooseFilePrinter(data, file, format);
    if (::testing::Test::HasFatalFailure()) return kPrintCancelled;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    wxTimer answer;
    answer.Bind(wxEVT_TIMER,
                [deadline, format](wxTimerEvent&) { AnswerPrintDialog(deadline, format); });
    answer.Start(20);
    const PrintOutcome done = PrintThroughToolkit(printout, data);
    answer.Stop();
    return done;
}

// A print that drew its page and says it went into the file, but wrote nothing there.
PrintOutcome PrintedIntoNothing(wxPrintout* printout, wxPrintDialogData* data,
                                const std::string& file) {
    ChooseFilePrinter(data, file, nullptr);
    if (::testing::Test::HasFatalFailure()) return kPrintCancelled;
    wxBitmap sheet(595, 842);
    wxMemoryDC dc(sheet);
    printout->SetDC(&dc);
    printout->SetPPIScreen(96, 96);
    printout->SetPPIPrinter(72, 72);
    printout->SetPageSizePixels(595, 842);
    printout->SetPageSizeMM(210, 297);
    printout->SetPaperRectPixels(wxRect(0, 0, 595, 842));
    printout->OnPreparePrinting();
    printout->OnBeginPrinting();
    EXPECT_TRUE(printout->OnBeginDocument(1, 1));
    EXPECT_TRUE(printout->OnPrintPage(1));
    printout->OnEndDocument();
    printout->OnEndPrinting();
    printout->SetDC(nullptr);
    return kPrinted;
}

class ExportPictures : public qeltest::ViewerPanelTest {
  protected:
    void BeforeTabs() override {
        GraphColor = 0x000080, GraphBackgroundColor = kBackground, GraphGridColor = 0xC0C0C0;
        AlarmColor = 0xFF0000, DangerColor = 0x808000, DangerOn = 1, LinesPoints = 0;
    }
    void SetUp() override {
        ViewerPanelTest::SetUp();
        const std::string db = tmp.file("urms.db");
        {
            TestDb d(db);
            d.LogParams();
            d.LogTable("QelLog0");
            d.Exec("BEGIN;");
            for (int i = 0; i < 144; ++i) {
                char day[32];
                std::snprintf(day, sizeof day, "2024-01-10 %02d:%02d:00", i / 6, i % 6 * 10);
                d.LogRow("QelLog0", "URMS", day, 3, 1, {220.0 + i % 9, 221, 222});
            }
            d.Exec("COMMIT;");
        }
        ASSERT_EQ(0, LoadLodFile(db.c_str()));
        ASSERT_EQ(1, TabStr[14].present);
        DisplayPanel(panelHandle);
    }
    void TearDown() override {
        ClearFileFaults();
        ViewerPanelTest::TearDown();
        GraphBackgroundColor = 0xFFFFFF;
    }
    // The plot area of the URMS page's first graph, in page pixels.
    wxRect PlotArea() {
        const TabEntry& t = TabStr[14];
        for (const CtrlDef& c : FindPanel(t.panel)->def->controls)
            if (c.id == t.graphCtrl[0]) {
                const GraphPainter gp(FindCtrl(t.panel, c.id)->graph, wxSize(c.w, c.h));
                wxRect r = gp.PlotRect();
                r.Offset(c.x, c.y);
                return r;
            }
        return wxRect();
    }
    void PageSize(int* w, int* h) {
        const PanelDef* d = FindPanel(TabStr[14].panel)->def;
        *w = d->w;
        *h = d->h;
    }
    std::vector<std::string> Names() { return qeltest::FileNames(tmp.path()); }
    std::vector<std::string> Names(const std::string& dir) { return qeltest::FileNames(dir); }
    void Press(int id, const std::string& file) {
        popups.messages.clear();
        popups.requests.clear();
        popups.fileAnswers = {file};
        ASSERT_EQ(kUiOk, FireCtrlEvent(TabStr[14].panel, id, kEventCommit));
    }
    qeltest::TempDir tmp;
    qeltest::ScriptedPopups popups;
};

TEST_F(ExportPictures, JpegOfThePageReopensAtItsSizeWithTheBackgroundInThePlotArea) {
    const std::string out = tmp.file("page.jpg");
    Press(kPageJpeg, out);
    ASSERT_EQ(1u, popups.requests.size());
    EXPECT_EQ("*.jpg", popups.requests[0].defaultSpec);
    EXPECT_EQ(1, popups.requests[0].button);
    EXPECT_EQ(1, popups.requests[0].restrictExt);
    EXPECT_EQ(1, popups.requests[0].allowMakeDir);
    EXPECT_EQ(std::vector<std::string>{"Info|Файл успешно создан"}, popups.messages);
    wxImage im;
    ASSERT_TRUE(im.LoadFile(out, wxBITMAP_TYPE_JPEG));
    int w, h;
    PageSize(&w, &h);
    EXPECT_EQ(w, im.GetWidth());
    EXPECT_EQ(h, im.GetHeight());
    const Rgb img = FromImage(im);
    const wxRect area = PlotArea();
    ASSERT_GT(area.width * area.height, 10000);
    EXPECT_GT(Count(img, area, kBackground, 8), area.width * area.height / 2);
    EXPECT_GT(Count(img, area, GraphColor, 60), 50);
    // The background colour belongs to the plot area only.
    EXPECT_LT(
        Count(img, wxRect(area.GetRight() + 20, 0, w - area.GetRight() - 20, h), kBackground, 8),
        200);

    // Cancelled: nothing; a failed rename: silent, the old picture kept, no temporary left.
    Press(kPageJpeg, "");
    EXPECT_TRUE(popups.messages.empty());
    qeltest::WriteFile(out, "old");
    FailFileOp(FileOp::Rename, 1);
    Press(kPageJpeg, out);
    ClearFileFaults();
    EXPECT_TRUE(popups.messages.empty());
    EXPECT_EQ("old", qeltest::ReadFile(out));
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"page.jpg", "urms.db"}), names);
}

// A picture that cannot be written whole (a file-size limit far below its size): no success is
// shown, the old picture stays, no temporary is left.
TEST_F(ExportPictures, AJpegCutShortByAFileSizeLimitIsAFailureAndKeepsTheOldPicture) {
    const std::string out = tmp.file("page.jpg");
    qeltest::WriteFile(out, "old");
    {
        qeltest::ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        Press(kPageJpeg, out);
    }
    EXPECT_TRUE(popups.messages.empty());
    EXPECT_TRUE(qeltest::ReadFile(out) == "old") << "the old picture was replaced";
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"page.jpg", "urms.db"}), names);
    // Without the limit the same export succeeds.
    Press(kPageJpeg, out);
    EXPECT_EQ(std::vector<std::string>{"Info|Файл успешно создан"}, popups.messages);
    wxImage im;
    EXPECT_TRUE(im.LoadFile(out, wxBITMAP_TYPE_JPEG));
}

TEST_F(ExportPictures, PrintoutIntoAPostScriptFileHoldsOnePageWithThePagePicture) {
    const std::string out = tmp.file("page.ps");
    popups.printToFile = wxString::FromUTF8(out.c_str());
    Press(kPagePrint, "");
    EXPECT_TRUE(popups.requests.empty());  // printing asks for no file of its own
    EXPECT_TRUE(popups.messages.empty());
    ASSERT_TRUE(qeltest::FileExists(out));
    const std::string ps = qeltest::ReadFile(out);
    EXPECT_EQ(0u, ps.rfind("%!PS-Adobe", 0)) << ps.substr(0, 40);
    EXPECT_EQ(1u, CountOf(ps, "%%Page: ")) << "one page";
    EXPECT_EQ(1u, CountOf(ps, "showpage"));
    EXPECT_EQ(1u, CountOf(ps, "false 3 colorimage\n"));
    const Rgb img = PostScriptImage(ps);
    int w, h;
    PageSize(&w, &h);
    ASSERT_EQ(w, img.w);
    ASSERT_EQ(h, img.h);
    // Scaled to the page (A4 is 595 points wide), its proportions kept.
    EXPECT_GT(img.scaleW, 400.0);
    EXPECT_LE(img.scaleW, 595.3);
    EXPECT_NEAR((double)w / h, img.scaleW / img.scaleH, 0.01);
    // PostScript keeps the pixels exactly: the plot area is the background colour and shows the
    // plot's colour.
    const wxRect area = PlotArea();
    EXPECT_GT(Count(img, area, kBackground, 0), area.width * area.height / 2);
    EXPECT_GT(Count(img, area, GraphColor, 0), 50);

    // The print dialog cancelled: nothing printed.
    ASSERT_EQ(0, std::remove(out.c_str()));
    const std::vector<std::string> before = Names();
    popups.printToFile = wxString();
    Press(kPagePrint, "");
    EXPECT_EQ(before, Names());
    EXPECT_TRUE(popups.messages.empty());
}

// "Печатать в файл" in the toolkit's dialog, as PDF and as PostScript, over an earlier file of
// that name: the file at the chosen path holds one page of the chosen kind with the page's
// picture at its size. A file that cannot be written is told in Russian with the file and why,
// and nothing is left.
TEST_F(ExportPictures, PrintIntoAFileThroughTheToolkitsDialogWritesItOrSaysWhy) {
    int w, h;
    PageSize(&w, &h);
    const struct Case {
        const char* format;
        const char* magic;
        const char* page;  // the mark of each page
    } cases[] = {{"pdf", "%PDF-", "/Type /Page "}, {"ps", "%!PS-Adobe", "%%Page: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string out = tmp.file(std::string("печать страницы.") + c.format);
        qeltest::WriteFile(out, "earlier");
        popups.printAnswer = [&](wxPrintout* printout, wxPrintDialogData* data) {
            return PrintToFileInTheDialog(printout, data, out, c.format);
        };
        Press(kPagePrint, "");
        EXPECT_TRUE(popups.messages.empty()) << popups.messages[0];
        ASSERT_TRUE(qeltest::FileExists(out));
        const std::string doc = qeltest::ReadFile(out);
        EXPECT_EQ(0u, doc.rfind(c.magic, 0)) << doc.substr(0, 40);
        EXPECT_EQ(1u, CountOf(doc, c.page));
        // One picture, of the page's size.
        EXPECT_EQ(1u, CountOf(doc, "/Width " + std::to_string(w) + "\n"));
        EXPECT_EQ(1u, CountOf(doc, "/Height " + std::to_string(h) + "\n"));
        EXPECT_EQ(1u, CountOf(doc, "/Width "));
    }

    // Where no file can be: a path under a plain file, a folder that is not there, a name that
    // a folder holds.
    const std::string plain = tmp.file("file.txt");
    qeltest::WriteFile(plain, "text");
    ASSERT_EQ(0, mkdir(tmp.file("папка.pdf").c_str(), 0755));
    const struct Refusal {
        std::string file;
        wxString why;  // empty: the print job's own words
    } refusals[] = {
        {plain + "/out.pdf", wxS("в папку нельзя записать: ") + wxSysErrorMsgStr(ENOTDIR)},
        {tmp.file("нет папки") + "/out.pdf",
         wxS("в папку нельзя записать: ") + wxSysErrorMsgStr(ENOENT)},
        {tmp.file("папка.pdf"), wxString()},
    };
    const std::vector<std::string> before = Names();
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.file);
        popups.printAnswer = [&](wxPrintout* printout, wxPrintDialogData* data) {
            return PrintToFileInTheDialog(printout, data, r.file, "pdf");
        };
        Press(kPagePrint, "");
        ASSERT_EQ(1u, popups.messages.size());
        const std::string lead = "ERROR|Не удалось напечатать страницу в файл " + r.file + ": ";
        EXPECT_EQ(0u, popups.messages[0].rfind(lead, 0)) << popups.messages[0];
        if (!r.why.empty())
            EXPECT_EQ(lead + std::string(r.why.utf8_str()) + ".", popups.messages[0]);
        else
            EXPECT_GT(popups.messages[0].size(), lead.size() + 2) << "no reason given";
        EXPECT_EQ(before, Names());
        EXPECT_EQ("text", qeltest::ReadFile(plain));
        EXPECT_TRUE(Names(tmp.file("папка.pdf")).empty());
    }
}

// A print that says it went into the file but left there what was there before, or nothing, did
// not print: a Russian failure names the file, and an earlier file stays as it was.
TEST_F(ExportPictures, APrintCountsOnlyByItsOwnFile) {
    const std::string out = tmp.file("печать.pdf");
    const struct Case {
        const char* earlier;  // nullptr: no file before
        const wchar_t* why;
    } cases[] = {
        {"earlier", L"файл остался прежним, печать в него ничего не записала"},
        {nullptr, L"файл не создан"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.earlier ? c.earlier : "none");
        std::remove(out.c_str());
        if (c.earlier) qeltest::WriteFile(out, c.earlier);
        popups.printAnswer = [&](wxPrintout* printout, wxPrintDialogData* data) {
            return PrintedIntoNothing(printout, data, out);
        };
        Press(kPagePrint, "");
        EXPECT_EQ(std::vector<std::string>{"ERROR|Не удалось напечатать страницу в файл " + out +
                                           ": " + std::string(wxString(c.why).utf8_str()) + "."},
                  popups.messages);
        if (c.earlier)
            EXPECT_EQ(c.earlier, qeltest::ReadFile(out));
        else
            EXPECT_FALSE(qeltest::FileExists(out));
    }

    // The generic dialog's PostScript file where no file can be: the file and the system's
    // reason.
    const std::string plain = tmp.file("file.txt");
    qeltest::WriteFile(plain, "text");
    const std::string under = plain + "/page.ps";
    popups.printAnswer = nullptr;
    popups.printToFile = wxString::FromUTF8(under.c_str());
    Press(kPagePrint, "");
    EXPECT_EQ(std::vector<std::string>{"ERROR|Не удалось напечатать страницу в файл " + under +
                                       ": в папку нельзя записать: " +
                                       std::string(wxSysErrorMsgStr(ENOTDIR).utf8_str()) + "."},
              popups.messages);
    EXPECT_EQ("text", qeltest::ReadFile(plain));
}

// A picture or a printout aimed at a FIFO or a folder is refused without opening it: the FIFO
// is neither waited on nor replaced, the print names the file and why, the picture fails
// silently as any failed picture does. A huge earlier file at the print target is never read.
TEST_F(ExportPictures, PicturesAndPrintsIntoAFifoOrAFolderAreRefused) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        const std::string jpeg = tmp.file(fifo ? "fifo.jpg" : "folder.jpg");
        const std::string ps = tmp.file(fifo ? "fifo.ps" : "folder.ps");
        std::vector<std::unique_ptr<qeltest::FifoTrap>> traps;
        for (const std::string& name : {jpeg, ps}) {
            if (fifo) {
                traps.push_back(std::make_unique<qeltest::FifoTrap>(name));
                ASSERT_TRUE(traps.back()->Made());
            } else {
                ASSERT_EQ(0, mkdir(name.c_str(), 0755));
            }
        }
        const std::vector<std::string> before = Names();
        Press(kPageJpeg, jpeg);
        EXPECT_TRUE(popups.messages.empty());
        popups.printToFile = wxString::FromUTF8(ps.c_str());
        Press(kPagePrint, "");
        popups.printToFile = wxString();
        EXPECT_EQ(
            std::vector<std::string>{"ERROR|Не удалось напечатать страницу в файл " + ps +
                                     (fifo ? ": это не обычный файл." : ": это папка, а не файл.")},
            popups.messages);
        for (const auto& trap : traps) {
            EXPECT_FALSE(trap->Opened()) << "a FIFO was opened";
            EXPECT_TRUE(trap->StillThere()) << "a FIFO was replaced";
        }
        if (!fifo) {
            for (const std::string& name : {jpeg, ps}) EXPECT_TRUE(Names(name).empty());
        }
        EXPECT_EQ(before, Names());
    }

    // An earlier file of a terabyte (sparse) is replaced by the printout without being read; a
    // read of it is cut at the deadline, which then fails the test.
    const std::string huge = tmp.file("huge.ps");
    {
        const int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const bool sized = ftruncate(fd, off_t(1) << 40) == 0;
        close(fd);
        if (!sized) GTEST_SKIP() << "no sparse file of a terabyte here";
    }
    popups.printToFile = wxString::FromUTF8(huge.c_str());
    qeltest::DeadlineCut cut(std::chrono::seconds(60), [&] { truncate(huge.c_str(), 0); });
    Press(kPagePrint, "");
    cut.End();
    EXPECT_FALSE(cut.Cut()) << "the earlier file was read";
    EXPECT_TRUE(popups.messages.empty()) << popups.messages[0];
    EXPECT_EQ(0u, qeltest::ReadFile(huge).rfind("%!PS-Adobe", 0));
}

// The options popup belongs to the main window: after a refusal box it is still the window
// over the main one (the toolkit keeps it above its parent), and the box itself stands over the
// popup.
TEST_F(ExportPictures, OptionsPopupStaysOverTheMainWindowThroughARefusalBox) {
    wxWindow* main = wxGetTopLevelParent(GetCtrlWindow(panelHandle, kMainTab));
    FireCtrlEvent(panelHandle, kMainOptions, kEventCommit);
    const int popup = GetActivePopup();
    ASSERT_GT(popup, 0);
    auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(popup, kOptTable));
    ASSERT_NE(nullptr, grid);
    wxWindow* top = wxGetTopLevelParent(grid);
    ASSERT_TRUE(qeltest::PumpUntil([&] { return top->IsShownOnScreen(); }));
    popups.messages.clear();
    // "abc" typed into the URMSOVER_10M maximum and the cell left.
    grid->SetGridCursor(9, 2);
    grid->EnableCellEditControl();
    wxGridCellEditor* editor = grid->GetCellEditor(9, 2);
    auto* text = dynamic_cast<wxTextCtrl*>(editor->GetWindow());
    editor->DecRef();
    ASSERT_NE(nullptr, text);
    text->SetValue("abc");
    grid->DisableCellEditControl();
    ASSERT_TRUE(qeltest::PumpUntil([&] { return !popups.messages.empty(); }));
    EXPECT_EQ(0u, popups.messages[0].rfind("Ошибка ввода|", 0)) << popups.messages[0];
    EXPECT_EQ(top, ActiveViewWindow());  // the box's parent
    main->Raise();
    qeltest::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(main, top->GetParent());
    EXPECT_TRUE(top->HasFlag(wxFRAME_FLOAT_ON_PARENT));
    const auto transientFor = Toolkit<void* (*)(void*)>("gtk_window_get_transient_for");
    ASSERT_NE(nullptr, transientFor);
    EXPECT_EQ((void*)main->GetHandle(), transientFor(top->GetHandle()));
    EXPECT_TRUE(top->IsShownOnScreen());
    EXPECT_TRUE(top->IsEnabled());
    EXPECT_FALSE(main->IsEnabled());

    // Closed (the refused text put back first: the close box, as OK, would refuse it again),
    // the main window takes the clicks again; the main window gone takes no popup with it that
    // the viewer still holds.
    ASSERT_TRUE(qeltest::PumpUntil([&] { return grid->IsCellEditControlShown(); }));
    editor = grid->GetCellEditor(9, 2);
    editor->Reset();
    editor->DecRef();
    top->Close();
    ASSERT_TRUE(qeltest::PumpUntil([] { return GetActivePopup() == 0; }));
    EXPECT_TRUE(main->IsEnabled());
    FireCtrlEvent(panelHandle, kMainOptions, kEventCommit);
    const int second = GetActivePopup();
    ASSERT_GT(second, 0);
    EXPECT_EQ(main, wxGetTopLevelParent(GetCtrlWindow(second, kOptTable))->GetParent());
    DiscardPanel(second);
}

// The options popup on its real widgets: a value typed into the grid, "Установить" clicked, and
// the close box, which ends the popup as OK does.
TEST_F(ExportPictures, OptionsPopupOnScreenEditsTheThresholdsAndClosesAsOk) {
    FireCtrlEvent(panelHandle, kMainOptions, kEventCommit);
    const int popup = GetActivePopup();
    ASSERT_GT(popup, 0);
    qeltest::PumpFor(std::chrono::milliseconds(100));
    auto* grid = dynamic_cast<wxGrid*>(GetCtrlWindow(popup, kOptTable));
    ASSERT_NE(nullptr, grid);
    ASSERT_EQ(10, grid->GetNumberRows());
    EXPECT_EQ(wxString::FromUTF8(TabStr[8].title), grid->GetCellValue(9, 0));
    EXPECT_EQ(wxS("Установить"), grid->GetCellValue(9, 4));
    EXPECT_EQ(qeltest::LocaleNumber("-0.4"), grid->GetCellValue(3, 2));
    EXPECT_FALSE(wxGetTopLevelParent(GetCtrlWindow(panelHandle, kMainTab))->IsEnabled());

    // Typed into the URMSOVER_10M maximum as the grid's editor leaves it.
    grid->SetCellValue(9, 2, "5.5");
    wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 9, 2);
    grid->ProcessWindowEvent(changed);
    EXPECT_EQ(5.5, TabStr[8].max);
    grid->SetCellValue(9, 2, "abc");  // not a number: the cell keeps its value
    wxGridEvent bad(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 9, 2);
    grid->ProcessWindowEvent(bad);
    EXPECT_EQ(5.5, TabStr[8].max);
    EXPECT_EQ(qeltest::LocaleNumber("5.5"), grid->GetCellValue(9, 2));
    // "Установить" on the DFREQ_10S minimum row, after another minimum was typed.
    grid->SetCellValue(3, 2, "-0.25");
    wxGridEvent typed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 3, 2);
    grid->ProcessWindowEvent(typed);
    EXPECT_EQ(-0.25, TabStr[2].min);
    wxGridEvent click(grid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, grid, 3, 4);
    grid->ProcessWindowEvent(click);
    ASSERT_TRUE(qeltest::PumpUntil([] { return TabStr[2].min == -0.4; }));
    ASSERT_TRUE(qeltest::PumpUntil(
        [&] { return grid->GetCellValue(3, 2) == qeltest::LocaleNumber("-0.4"); }));
    EXPECT_EQ(qeltest::LocaleNumber("-0.2"), grid->GetCellValue(3, 3));

    wxWindow* top = wxGetTopLevelParent(grid);
    grid->ForceRefresh();
    top->Update();
    qeltest::PumpFor(std::chrono::milliseconds(200));
    if (qeltest::ScreenshotsWanted()) {
        wxClientDC dc(top);
        wxBitmap shot(top->GetClientSize());
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, shot.GetWidth(), shot.GetHeight(), &dc, 0, 0);
        mem.SelectObject(wxNullBitmap);
        shot.SaveFile(wxString::FromUTF8(qeltest::ScreenshotFile("viewer-options.png")),
                      wxBITMAP_TYPE_PNG);
    }
    // The close box: read back, popup gone, the page redrawn with its new maximum.
    top->Close();
    ASSERT_TRUE(qeltest::PumpUntil([] { return GetActivePopup() == 0; }));
    EXPECT_EQ(nullptr, FindPanel(popup));
    EXPECT_TRUE(wxGetTopLevelParent(GetCtrlWindow(panelHandle, kMainTab))->IsEnabled());
}

}  // namespace
