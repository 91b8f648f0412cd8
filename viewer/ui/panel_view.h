// wx views of the layer's panels: each draws its model and turns user actions into events.
#pragma once

#include <functional>

#include <map>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/window.h>

#include "viewer/ui/panel_model.h"

class wxDC;

// Tick positions of a graph's numeric and time axes: at most kMaxAxisTicks, whatever the range.
constexpr int kMaxAxisTicks = 64;
std::vector<double> AxisNumberTicks(double lo, double hi, int want);
std::vector<double> AxisTimeTicks(double lo, double hi, int want);

// How a data plot is drawn: a few points per pixel column (each column's first, lowest,
// highest and last point, in their order), or every point (the reference the tests compare).
enum class PlotDetail { PerColumn, EveryPoint };

// Draws one graph model into dc over size; used by the graph view, pictures and printing.
class GraphPainter {
  public:
    GraphPainter(const GraphModel& g, const wxSize& size,
                 PlotDetail detail = PlotDetail::PerColumn);
    void Paint(wxDC& dc) const;
    wxRect PlotRect() const { return m_plot; }
    wxPoint ToPixel(double x, double y) const;
    void FromPixel(const wxPoint& p, double* x, double* y) const;
    // Hit areas of the axes' end labels: axis 0 X, 1 Y; end 0 minimum, 1 maximum.
    wxRect EndLabelRect(int axis, int end) const;

  private:
    void PaintGrid(wxDC& dc) const;
    void PaintEndLabels(wxDC& dc) const;
    void PaintPlot(wxDC& dc, const PlotModel& p, bool isLine) const;
    void PaintData(wxDC& dc, const PlotModel& p, bool isLine, size_t n) const;
    void PaintColumns(wxDC& dc, const PlotModel& p, size_t from, size_t to) const;
    void PaintMarkers(wxDC& dc, const PlotModel& p, size_t from, size_t to) const;

    const GraphModel& m_g;
    wxSize m_size;
    wxRect m_plot;
    PlotDetail m_detail;
};

// Lines, dots and marks drawn for data plots since the start, for tests of the drawing's cost.
unsigned long GraphPlotStrokes();

// The window of a graph control.
class GraphView : public wxWindow {
  public:
    GraphView(wxWindow* parent, int panel, int control, const wxPoint& pos, const wxSize& size);
    void Render(wxDC& dc, const wxSize& size);
    GraphPainter Painter() const;
    int Panel() const { return m_panel; }
    int Control() const { return m_control; }

  private:
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void EditEndLabel(int axis, int end);
    void CommitEdit(bool apply);
    // Tells why the editor's text is refused; then the editor holds it again, marked and focused.
    void RefuseEdit(const wxString& message);
    void CloseEditor();
    const GraphModel* Model() const;

    int m_panel, m_control;
    enum class Drag { None, Cursor, Zoom } m_drag = Drag::None;
    wxPoint m_from, m_to;
    class wxTextCtrl* m_editor = nullptr;
    int m_editAxis = 0, m_editEnd = 0;
    wxString m_editShown;     // the end as the editor first showed it
    bool m_refusing = false;  // a refusal of the editor's text is being told
};

class PanelView {
  public:
    // A panel of its own window when parent is null; owner, when given, is the window that
    // window stays above (a popup's main window).
    PanelView(PanelModel& model, wxWindow* parent, wxWindow* owner = nullptr);
    ~PanelView();
    void SyncControl(int control);
    void SyncTable(int control, const TableChange& change);
    void SyncAll();
    wxWindow* Window() const { return m_window; }
    bool TopLevel() const { return m_topLevel; }
    unsigned long Paints() const { return m_paints; }
    void CountPaint() { ++m_paints; }
    wxWindow* ControlWindow(int control) const;

  private:
    void Build();
    // Lays the controls out for room (see StretchSpan).
    void Fit(const wxSize& room);
    void SyncTab(CtrlModel& c, int control);
    PanelModel& m_model;
    wxWindow* m_window = nullptr;
    bool m_topLevel = false;
    unsigned long m_paints = 0;  // of the panel's window, its controls' included
    std::map<int, wxWindow*> m_ctrls;
    std::map<int, size_t> m_textShown;  // bytes of each text box's text its widget shows
    friend void DestroyPanelView(PanelModel&);
};

void ShowPanelView(PanelModel& p);
void HidePanelView(PanelModel& p);
void DestroyPanelView(PanelModel& p);
void SetPanelViewEnabled(PanelModel& p, bool enabled);
void SetViewsBusy(bool busy);
// Brings every view up to date and lets the display draw what changed, now: the toolkit lays
// out and paints in its own loop, which runs here for the display's events only (clicks and
// keys wait for the end of the work).
void UpdateAllViews();
// Times the window of panel has been painted, for tests of what the display shows when.
unsigned long PanelPaints(int panel);
// Called with every text a text box's widget is given to show, for tests; empty: none.
void WatchTextBoxes(std::function<void(int panel, int control, const wxString& added)> watch);
// The top window of the displayed panels (parent of modal boxes), or nullptr.
wxWindow* ActiveViewWindow();
// Draws the panel from its controls' state (not read from the screen).
void RenderPanel(const PanelModel& p, wxDC& dc, const wxSize& size);
// Tells every table's grid of the rows added to its model since (done at the end of each
// change set by itself).
void FlushTableRows();
// Table cells the views have brought up to date since the start, for tests of their cost.
unsigned long TableCellWrites();
// Every button, close box and click cell of a window goes through this before its event: the
// cells still open in the window's tables are taken as leaving them takes them. False when a
// text is refused (told once): the event is not sent.
bool TakeOpenTableCells(wxWindow* from);
// The view window of a control, for tests that act on it (nullptr without a view).
wxWindow* GetCtrlWindow(int panel, int control);
