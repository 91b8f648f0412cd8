// The viewer's panel-UI layer: integer-handle panels and controls, their operations, attribute
// codes and events. Every control keeps its state in a model that works without a window, so
// the viewer's callbacks run headless; wx views draw that state when a panel is displayed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <wx/string.h>

class wxDC;
class wxSize;

// Callback of a control: (panel, control, event, callback data, event data 1, event data 2).
typedef int (*CtrlCallback)(int panel, int control, int event, void* data, int d1, int d2);

// Events.
enum {
    kEventCommit = 1,
    kEventValueChanged = 2,
    kEventZoom = 40,
    kEventAxisChanged = 41,  // d1: 0 X axis, 1 left Y axis
};

// Axes and scaling modes.
enum { kAxisX = 0, kAxisLeftY = 1 };
enum { kScaleManual = 0, kScaleUnchanged = -1 };

// Attribute codes.
enum {
    kAttrDimmed = 500,
    kAttrTabLabelColor = 640,
    kAttrTabLabelText = 641,
    kAttrTabLabelBold = 647,
    kAttrCellTextColor = 680,
    kAttrCellBold = 684,
    kAttrCellUnderline = 687,
    kAttrGridColor = 1080,
    kAttrPlotAreaColor = 1081,
    kAttrGraphKeep1118 = 1118,
    kAttrGraphKeep1129 = 1129,
    kAttrGraphKeep1139 = 1139,
    kAttrCursorCount = 1140,
    kAttrCursorKeep1200 = 1200,
    kAttrCursorSnap = 1202,
    kAttrCursorColor = 1203,
    kAttrPlotPoints = 1231,
    kAttrPlotXData = 1246,
    kAttrPlotYData = 1247,
    kAttrPlotXSize = 1252,
    kAttrPlotYSize = 1253,
    kAttrPlotRole = 1258,  // 1 data, 2 danger line, 4 alarm line
    kAttrTableKeep1518 = 1518,
    kAttrCellType = 1580,
    kAttrRowKeep1621 = 1621,
    kAttrRowHeight = 1650,
    kAttrRowLabelText = 641,
};

enum { kPlotData = 1, kPlotDanger = 2, kPlotAlarm = 4 };

// Table cell types: text, editable number, clickable.
enum { kCellNumber = 0, kCellText = 1, kCellClick = 5 };

// File-selection results.
enum { kFileNone = 0, kFileExisting = 1, kFileNew = 2 };

// Mouse cursors.
enum { kCursorDefault = -1, kCursorWait = 17 };

// Error results (negative).
enum {
    kUiOk = 0,
    kUiBadPanel = -1,
    kUiBadControl = -2,
    kUiBadAttribute = -3,
    kUiBadValue = -4,
    kUiBadPlot = -5,
    kUiBadRange = -6,
    kUiBadIndex = -7,
    kUiFileError = -8,
    kUiNoWindow = -9,
};

// A table cell: column x, row y, both from 1; 0 names a header.
struct Point {
    int x;
    int y;
};
inline Point MakePoint(int x, int y) { return Point{x, y}; }

// ---- Panel definitions (the program's C++ tables) -------------------------------------------

enum class CtrlKind { Button, Switch, Numeric, Indicator, TextBox, Color, Tab, Graph, Table };

struct ColumnDef {
    const wchar_t* header;
    int cellType;
    int width;
};

struct CtrlDef {
    CtrlDef(int id_, CtrlKind kind_, const wchar_t* label_, CtrlCallback cb, int x_, int y_, int w_,
            int h_)
        : id(id_), kind(kind_), label(label_), callback(cb), x(x_), y(y_), w(w_), h(h_) {}
    int id;
    CtrlKind kind;
    const wchar_t* label;
    CtrlCallback callback;
    int x, y, w, h;
    int minValue = 0;  // numeric fields: range
    int maxValue = 0;
    std::vector<ColumnDef> columns;  // tables
    bool pinX = false;               // keeps its left and width when the panel's width changes
    bool pinY = false;               // keeps its top and height when the panel's height changes
};

// A span of a panel's width or height that takes a change of the panel's size: what lies in it
// grows or shrinks in proportion, what lies beyond it moves by the change. An empty span (hi
// not above lo) keeps that side of the panel at its designed size.
struct StretchSpan {
    int lo = 0, hi = 0;
    int least = 0;  // the panel's least size on that side; below it the panel scrolls
};

struct PanelDef {
    int resource;
    const wchar_t* title;
    int w, h;
    std::vector<CtrlDef> controls;
    int closeCtrl = 0;  // the close box commits this control (0: the box hides the panel)
    StretchSpan stretchX{}, stretchY{};
};

// The size a panel is laid out at in room, and a control's place at that size.
void FitPanelSize(const PanelDef& p, int roomW, int roomH, int* w, int* h);
void FitCtrlRect(const PanelDef& p, const CtrlDef& d, int w, int h, int* x, int* y, int* cw,
                 int* ch);

// The program installs its panel definitions once, before LoadPanel.
void InstallPanelDefs(const std::vector<PanelDef>* defs);

// ---- Run-time ---------------------------------------------------------------------------------

// Keeps argc/argv for the program (they reach main untouched); returns 1 on success.
int InitPanelRunTime(int argc, char** argv);
int LoadPanel(int parentPanel, int resource);
int DiscardPanel(int panel);
int DisplayPanel(int panel);
int HidePanel(int panel);
int RunUserInterface();
int QuitUserInterface(int code);
// Shows the panel as a popup and returns at once; the other panels are disabled until
// RemovePopup.
int InstallPopup(int panel);
int RemovePopup(int panel);
// Handle of the popup shown, 0 when none.
int GetActivePopup();
int SetMouseCursor(int cursor);
int GetMouseCursor();
int ProcessDrawEvents();

// Through the popup seam.
int MessagePopup(const wxString& title, const wxString& text);
// button: 0 load, 1 save. Returns kFileNone, kFileExisting or kFileNew; path gets the choice.
int FileSelectPopup(const std::string& defaultDir, const std::string& defaultSpec,
                    const std::string& typeList, const wxString& title, int button, int restrictDir,
                    int restrictExt, int allowCancel, int allowMakeDir, std::string* path);

// ---- Controls ---------------------------------------------------------------------------------

int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* utf8);
int SetCtrlVal(int panel, int control, const wxString& text);
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, double* value);
int GetCtrlVal(int panel, int control, char* buf, size_t size);
int GetCtrlVal(int panel, int control, std::string* utf8);
int SetCtrlAttribute(int panel, int control, int attr, int value);
int SetCtrlAttribute(int panel, int control, int attr, double value);
int GetCtrlAttribute(int panel, int control, int attr, int* value);
// Fires the control's callback as a user action would.
int FireCtrlEvent(int panel, int control, int event, int d1 = 0, int d2 = 0);

// ---- Tab control ------------------------------------------------------------------------------

// Inserts a fresh copy of templatePanel at index (-1 appends); returns the index.
int InsertPanelAsTabPage(int panel, int control, int index, int templatePanel);
// count -1: every page from index on.
int DeleteTabPage(int panel, int control, int index, int count);
int GetNumTabPages(int panel, int control, int* count);
int GetPanelHandleFromTabPage(int panel, int control, int index, int* pagePanel);
int SetTabPageAttribute(int panel, int control, int index, int attr, int value);
int SetTabPageAttribute(int panel, int control, int index, int attr, const char* utf8);
int SetTabPageAttribute(int panel, int control, int index, int attr, const wxString& text);
int GetTabPageAttribute(int panel, int control, int index, int attr, int* value);
int GetTabPageAttribute(int panel, int control, int index, int attr, std::string* text);
int SetActiveTabPage(int panel, int control, int index);
int GetActiveTabPage(int panel, int control, int* index);

// ---- Graph ------------------------------------------------------------------------------------

// Returns the plot handle (> 0) or an error.
int PlotXY(int panel, int control, const double* x, const double* y, size_t n, int plotStyle,
           int pointStyle, int lineStyle, int pointFrequency, int color);
int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color);
// plot -1: every plot of the graph.
int DeleteGraphPlot(int panel, int control, int plot, int refresh);
int SetPlotAttribute(int panel, int control, int plot, int attr, int value);
int GetPlotAttribute(int panel, int control, int plot, int attr, int* value);
// 1246 / 1247: copies the plot's X / Y data into buf (room for the 1252 / 1253 size).
int GetPlotAttribute(int panel, int control, int plot, int attr, double* buf);
int SetAxisRange(int panel, int control, int xMode, double xMin, double xMax, int yMode,
                 double yMin, double yMax);
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
// A range an axis can show: a one-point range, or one narrower than the doubles there can be
// divided into ticks, is widened about its middle. False, nothing changed, for a range that is
// not finite, inverted or wider than a double holds; the axis functions refuse those.
bool FitAxisRange(double* min, double* max);
int GetAxisScalingMode(int panel, int control, int axis, int* mode, double* min, double* max);
int GetGraphCursor(int panel, int control, int cursor, double* x, double* y);
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int SetCursorAttribute(int panel, int control, int cursor, int attr, int value);
int GetCursorAttribute(int panel, int control, int cursor, int attr, int* value);
// Draws the graph as its view shows it.
int RenderGraph(int panel, int control, wxDC& dc, const wxSize& size);

// ---- Table ------------------------------------------------------------------------------------

// index -1 appends; cellType -1 takes each column's type. Returns the first new row.
int InsertTableRows(int panel, int control, int index, int count, int cellType);
// count -1: every row from index on.
int DeleteTableRows(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int* rows);
int GetNumTableColumns(int panel, int control, int* columns);
int SetTableCellVal(int panel, int control, Point cell, double value);
int SetTableCellVal(int panel, int control, Point cell, const char* utf8);
int SetTableCellVal(int panel, int control, Point cell, const wxString& text);
int GetTableCellVal(int panel, int control, Point cell, double* value);
int GetTableCellVal(int panel, int control, Point cell, char* buf, size_t size);
int GetTableCellVal(int panel, int control, Point cell, std::string* utf8);
int SetTableCellAttribute(int panel, int control, Point cell, int attr, int value);
int GetTableCellAttribute(int panel, int control, Point cell, int attr, int* value);
int SetTableRowAttribute(int panel, int control, int row, int attr, int value);
// 641: the row's label text (UTF-8); the grid shows no row labels, a cell's refusal names it.
int SetTableRowAttribute(int panel, int control, int row, int attr, const char* utf8);
int SetTableRowAttribute(int panel, int control, int row, int attr, const wxString& text);
int GetTableRowAttribute(int panel, int control, int row, int attr, int* value);

// ---- Pictures and printing --------------------------------------------------------------------

// Draws the panel from its controls into a new bitmap; region and rectangle are kept for the
// interface (the whole panel is drawn). Returns 0 and the bitmap handle.
int GetPanelDisplayBitmap(int panel, int region, int top, int left, int height, int width,
                          int* bitmap);
int GetBitmapSize(int bitmap, int* width, int* height);
int SaveBitmapToJPEGFile(int bitmap, const std::string& path, int options, int quality);
int DiscardBitmap(int bitmap);
// Prints the panel's picture; printDialog 1 shows the print dialog (through the seam). A print
// into a file counts as done only when it left its own file there, not empty. A failed print
// puts into failure, when given, the words to tell it with: the file and why.
int PrintPanel(int panel, const std::string& imageFile, int scaling, int region, int printDialog,
               wxString* failure = nullptr);

// ---- Dates: seconds since 1900-01-01 00:00:00 of the local wall clock, no zone, no DST --------

int MakeDateTime(int hour, int minute, double second, int month, int day, int year, double* t);
int GetDateTimeElements(double t, int* hour, int* minute, int* second, int* month, int* day,
                        int* year);
// MakeDateTime of a date that exists as given (no 31 February moved into March).
int MakeExactDateTime(int hour, int minute, int second, int month, int day, int year, double* t);
// "ДД.ММ.ГГГГ ЧЧ:ММ:СС" (the time may be left out) as a date that exists; kUiBadValue otherwise.
int ParseDateTimeText(const wxString& text, double* t);
// strftime format ("%c" follows the locale).
int FormatDateTimeString(double t, const char* format, char* buf, size_t size);
std::string FormatDateTime(double t, const char* format);

// ---- Files and paths --------------------------------------------------------------------------

// Path of name in the program's folder.
int GetFullPathFromProject(const std::string& name, std::string* path);
// dir ends in a separator; drive is empty here.
int SplitPath(const std::string& path, std::string* drive, std::string* dir, std::string* file);
// 0 and the size when the file exists, negative otherwise.
int GetFileSize(const std::string& path, long* size);
