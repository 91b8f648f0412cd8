// A page's CSV and JPEG exports and its printout. The data are taken back from the page's
// controls (what the graphs or the event table show); every file is written whole or not at all.
#include <new>
#include <string>
#include <vector>

#include <wx/filefn.h>
#include <wx/string.h>

#include "device/point_numbers.h"
#include "device/whole_file.h"
#include "viewer/draw_graph.h"
#include "viewer/panel_defs.h"
#include "viewer/report_data.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/viewer_callbacks.h"

namespace {

const size_t kChunk = 1 << 20;  // text handed to the writer in pieces of about this size

wxString FromUtf8(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

void Error(const wchar_t* text) { MessagePopup("ERROR", text); }

// The save popup of both exports; false when the user chose no file.
bool ChooseFile(const char* spec, std::string* path) {
    return FileSelectPopup("", spec, "", "", 1, 0, 1, 1, 1, path) != kFileNone && !path->empty();
}

// Collects the text and hands it to the writer in pieces; false once a write failed.
class CsvOut {
  public:
    explicit CsvOut(WholeFileWriter& w) : m_w(w) {}
    void Add(const std::string& s) {
        m_buf += s;
        if (m_buf.size() >= kChunk) Flush();
    }
    bool Finish() {
        Flush();
        return m_ok && m_w.Commit();
    }

  private:
    void Flush() {
        if (m_ok && !m_buf.empty()) m_ok = m_w.Write(m_buf.data(), m_buf.size());
        m_buf.clear();
    }
    WholeFileWriter& m_w;
    std::string m_buf;
    bool m_ok = true;
};

// Rows the event table lists, 0 when none.
int EventRows(int panel) {
    int rows = 0;
    return GetNumTableRows(panel, kPageEventTable, &rows) == kUiOk && rows > 0 ? rows : 0;
}

void ExportEvents(int panel, int rows, const std::string& path) {
    WholeFileWriter w(FromUtf8(path));
    if (!w.IsOk()) {
        Error(wxS("Не могу создать указанный файл"));
        return;
    }
    CsvOut out(w);
    for (int r = 1; r <= rows; ++r) {
        std::string line, cell;
        for (int c = 1; c <= 5; ++c) {
            cell.clear();
            GetTableCellVal(panel, kPageEventTable, MakePoint(c, r), &cell);
            if (c > 1) line += ';';
            line += cell;
        }
        out.Add(line + "\n");
    }
    if (!out.Finish()) {
        Error(wxS("Не могу создать указанный файл"));
        return;
    }
    MessagePopup("Info", wxS("Файл успешно создан"));
}

// Points of a graph's data plot (from its Y data size), 0 when it has none.
size_t PlotPoints(int panel, int graph, int plot, int attr) {
    int bytes = 0;
    if (plot <= 0 || GetPlotAttribute(panel, graph, plot, attr, &bytes) != kUiOk || bytes < 0)
        return 0;
    return (size_t)bytes / sizeof(double);
}

// Points of the first graph's X and Y data, the same for both, or 0 when it has none.
size_t GraphPoints(const TabEntry& t, int panel) {
    const size_t n = PlotPoints(panel, t.graphCtrl[0], t.plot[0], kAttrPlotXSize);
    return n == PlotPoints(panel, t.graphCtrl[0], t.plot[0], kAttrPlotYSize) ? n : 0;
}

void ExportGraphs(const TabEntry& t, int panel, size_t n, const std::string& path) {
    const int graphs = GraphsN[t.type];
    WholeFileWriter w(FromUtf8(path));
    if (!w.IsOk()) {
        Error(wxS("Не могу создать указанный файл"));
        return;
    }
    std::vector<double> x;
    std::vector<std::vector<double>> y(graphs);
    try {
        x.resize(n);
        // Each graph gets room for its own points only: a graph with fewer points than the
        // first is never read past them.
        for (int g = 0; g < graphs; ++g)
            y[g].resize(PlotPoints(panel, t.graphCtrl[g], t.plot[g], kAttrPlotYSize));
    } catch (const std::bad_alloc&) {
        w.Discard();
        Error(wxS("Не хватает памяти"));
        return;
    }
    GetPlotAttribute(panel, t.graphCtrl[0], t.plot[0], kAttrPlotXData, x.data());
    for (int g = 0; g < graphs; ++g)
        if (!y[g].empty())
            GetPlotAttribute(panel, t.graphCtrl[g], t.plot[g], kAttrPlotYData, y[g].data());
    CsvOut out(w);
    std::string line;
    for (size_t i = 0; i < n; ++i) {
        line = FormatDateTime(x[i], "%c");
        for (int g = 0; g < graphs; ++g) {
            line += ';';
            // A point without a value leaves its field empty.
            if (i < y[g].size() && !IsAbsent(y[g][i])) line += PointPrintf("%.3f", y[g][i]);
        }
        line += '\n';
        out.Add(line);
    }
    if (!out.Finish()) {
        Error(wxS("Не могу создать указанный файл"));
        return;
    }
    MessagePopup("Info", wxS("Файл успешно создан"));
}

}  // namespace

int EXPORT_CSV_F(int panel, int, int event, void*, int, int) {
    if (event != kEventCommit) return 0;
    const int tab = GetTabByPanelHandle(panel);
    if (tab < 0) return 0;
    // Nothing to write is said before a file name is asked for.
    const bool events = TabStr[tab].type == 4;
    const size_t size = events ? EventRows(panel) : GraphPoints(TabStr[tab], panel);
    if (size == 0) {
        Error(wxS("Нечего экспортировать"));
        return 0;
    }
    std::string path;
    if (!ChooseFile("*.csv", &path)) return 0;
    if (events)
        ExportEvents(panel, static_cast<int>(size), path);
    else
        ExportGraphs(TabStr[tab], panel, size, path);
    return 0;
}

int EXPORT_JPEG_F(int panel, int, int event, void*, int, int) {
    if (event != kEventCommit) return 0;
    if (GetTabByPanelHandle(panel) < 0) return 0;
    std::string path;
    if (!ChooseFile("*.jpg", &path)) return 0;
    int bitmap = 0;
    if (GetPanelDisplayBitmap(panel, 0, 0, 0, -1, -1, &bitmap) != kUiOk) return 0;
    // The picture goes to a temporary beside the target, renamed over it once whole.
    const wxString target = FromUtf8(path);
    const wxString temp = TempPathBeside(target);
    bool ok = !temp.empty() &&
              SaveBitmapToJPEGFile(bitmap, std::string(temp.utf8_str()), 0, 100) == kUiOk;
    DiscardBitmap(bitmap);
    if (ok)
        ok = CommitTempFile(temp, target);
    else if (!temp.empty())
        wxRemoveFile(temp);
    if (ok) MessagePopup("Info", wxS("Файл успешно создан"));
    return 0;
}

int PRINT_F(int panel, int, int event, void*, int, int) {
    if (event != kEventCommit) return 0;
    if (GetTabByPanelHandle(panel) < 0) return 0;
    // A cancelled dialog prints nothing and says nothing; a print that failed says so, with
    // its file and why.
    wxString failure;
    if (PrintPanel(panel, "", 1, 0, 1, &failure) != kUiOk) MessagePopup("ERROR", failure);
    return 0;
}
