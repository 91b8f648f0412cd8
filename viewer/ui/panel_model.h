// State of panels and controls, independent of any window; the views draw it.
#pragma once

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "viewer/ui/panel_ui.h"

class PanelView;

// The lowest and highest value of kPlotBlock points in a row; absent when one of them has none.
constexpr size_t kPlotBlock = 32;
struct PlotBlock {
    double min = 0, max = 0;
    bool absent = false;
};

struct PlotModel {
    int handle = 0;
    std::vector<double> x, y;
    std::vector<PlotBlock> blocks;  // of every whole block of points, when ascending
    std::vector<size_t> valued;     // the points that hold a value, in order, when ascending
    std::vector<size_t> absent;     // and those that hold none
    int color = 0;
    int role = 0;            // 1258
    int points = 0;          // 1231
    bool line = false;       // made by PlotLine
    bool ascending = false;  // x never falls and holds no NaN: the drawing may seek in it
};

struct AxisModel {
    double min = 0, max = 1;
    int mode = kScaleManual;
};

struct CursorModel {
    // No point chosen yet: neither a time nor a value (NaN).
    double x = std::numeric_limits<double>::quiet_NaN();
    double y = std::numeric_limits<double>::quiet_NaN();
    int color = 0xFF0000;
    int snap = 0;  // 1202
    int keep1200 = 0;
};

struct GraphModel {
    std::vector<PlotModel> plots;
    AxisModel xAxis, yAxis;
    int gridColor = 0xC0C0C0;
    int areaColor = 0xFFFFFF;
    int keep1118 = 0, keep1129 = 0, keep1139 = 0;
    int cursorCount = 0;
    CursorModel cursor;
    int nextPlot = 1;

    const PlotModel* Find(int handle) const;
    PlotModel* Find(int handle);
    // Puts the cursor at (x, y), on the data point nearest in time when snapping.
    void PlaceCursor(double x, double y);
    // Validated range change through FitAxisRange.
    int SetRange(AxisModel& axis, int mode, double min, double max);
};

// Points the cursor placements looked at since the start, for tests of their cost.
unsigned long CursorPointVisits();

struct CellModel {
    double number = 0;
    std::string text;
    int type = kCellText;
    int textColor = 0;
    int bold = 0, underline = 0;
};

struct RowModel {
    std::vector<CellModel> cells;  // cells[0] is column 1
    int keep1621 = 0;
    int height = 0;     // 1650
    std::string label;  // 641: the row's name (UTF-8), in the refusals of its cells
};

struct TableModel {
    std::vector<ColumnDef> columns;
    std::vector<RowModel> rows;
    int keep1518 = 0;
    CellModel* Cell(Point p);
};

struct TabPageModel {
    int panel = 0;
    std::string label;
    int labelColor = 0;
    int labelBold = 0;
};

struct TabModel {
    std::vector<TabPageModel> pages;
    int active = 0;
};

struct CtrlModel {
    const CtrlDef* def = nullptr;
    int dimmed = 0;
    int number = 0;    // switch, numeric, colour
    std::string text;  // indicator, text box (UTF-8)
    GraphModel graph;
    TableModel table;
    TabModel tab;
};

struct PanelModel {
    int handle = 0;
    const PanelDef* def = nullptr;
    int parent = 0;
    int tabOwnerPanel = 0;  // a tab page: the panel and control holding it
    int tabOwnerCtrl = 0;
    bool displayed = false;
    bool disabled = false;  // by a popup
    std::map<int, CtrlModel> controls;
    PanelView* view = nullptr;
};

// Registry of the layer.
PanelModel* FindPanel(int handle);
CtrlModel* FindCtrl(int panel, int control);
// Handles of all panels, in creation order.
std::vector<int> AllPanels();
// Set by the views: called after a model change so the view redraws that control.
void NotifyCtrlChanged(int panel, int control);
// What a table operation changed (rows and columns from 0), so that its view brings only that
// up to date: the cost of an operation stays that of the cells it touched.
struct TableChange {
    enum Kind { kWhole, kRowsInserted, kRowsDeleted, kCell, kRow } kind = kWhole;
    int row = 0, count = 0, col = 0;
};
void NotifyTableChanged(int panel, int control, const TableChange& change);
// True when the views may create windows (a GUI application runs).
bool ViewsEnabled();
