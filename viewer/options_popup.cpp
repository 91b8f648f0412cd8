// The options popup: colours, the two switches and the table of every tab's alarm and danger
// thresholds. Threshold changes reach the tabs at once; everything is drawn when the popup closes.
#include <wx/string.h>

#include "viewer/draw_graph.h"
#include "viewer/options.h"
#include "viewer/panel_defs.h"
#include "viewer/tab_model.h"
#include "viewer/ui/panel_ui.h"
#include "viewer/viewer_callbacks.h"

// Fills a freshly loaded panel from the global options, then takes the user's changes back through
// callbacks. OPTION_F sets OptionPanel before CreateTable, which reads it, and shows the popup
// last. The two row arrays lead from a table row to its tab and threshold, and the cell callbacks
// depend on them matching the table. Thresholds go straight into TabStr, while colours and
// switches are copied back only in OPTION_DONE_F.
int OptionPanel = 0;
// Table rows count from 1 and the two arrays from 0, so row 3 is described by entry 2.
int TableRows = 0;
int TableRowInTabIndex[kTableRowsMax];
int TableRowInTabType[kTableRowsMax];

namespace {

enum { kColTitle = 1, kColKind = 2, kColValue = 3, kColDanger = 4, kColDefault = 5 };

// The colour controls 8 … 4 and the option each one shows.
struct ColourCtrl {
    int ctrl;
    int* option;
};
// Pointers to the options let one list serve both ways: OPTION_F reads through them and
// OPTION_DONE_F writes through them.
const ColourCtrl kColours[] = {{kOptGraphColor, &GraphColor},
                               {kOptBackgroundColor, &GraphBackgroundColor},
                               {kOptGridColor, &GraphGridColor},
                               {kOptAlarmColor, &AlarmColor},
                               {kOptDangerColor, &DangerColor}};

// Adds one threshold row for the tab, kind 0 for the maximum and 1 for the minimum. A full array
// or a refused insertion leaves the count as it was.
void AppendRow(int popup, int tab, int kind) {
    if (TableRows >= kTableRowsMax) return;
    const TabEntry& t = TabStr[tab];
    const int row = InsertTableRows(popup, kOptTable, -1, 1, -1);
    if (row < 1) return;
    SetTableRowAttribute(popup, kOptTable, row, kAttrRowKeep1621, 0);
    SetTableRowAttribute(popup, kOptTable, row, kAttrRowHeight, 35);
    // The row's name in a refusal of its cells: the tab's tag, and its kind where the tab has
    // both rows.
    wxString name = wxString::FromUTF8(t.tag);
    if (t.maxOn && t.minOn) name += kind == 0 ? wxS(", максимум") : wxS(", минимум");
    SetTableRowAttribute(popup, kOptTable, row, kAttrRowLabelText, name);
    SetTableCellVal(popup, kOptTable, MakePoint(kColTitle, row), t.title);
    SetTableCellVal(popup, kOptTable, MakePoint(kColKind, row),
                    kind == 0 ? wxString(wxS("Максимум")) : wxString(wxS("Минимум")));
    SetTableCellVal(popup, kOptTable, MakePoint(kColValue, row), kind == 0 ? t.max : t.min);
    SetTableCellVal(popup, kOptTable, MakePoint(kColDanger, row),
                    kind == 0 ? t.dangerMax : t.dangerMin);
    SetTableCellVal(popup, kOptTable, MakePoint(kColDefault, row), wxString(wxS("Установить")));
    // Recorded only after the insertion succeeded, so entry TableRows describes the row just
    // added.
    TableRowInTabIndex[TableRows] = tab;
    TableRowInTabType[TableRows] = kind;
    ++TableRows;
}

// Puts the thresholds of the row (from 1) back to their defaults and shows them in the row.
void RestoreRowDefaults(int popup, int row) {
    if (row < 1 || row > TableRows) return;
    TabEntry& t = TabStr[TableRowInTabIndex[row - 1]];
    double value, danger;
    if (TableRowInTabType[row - 1] == 0) {
        // The chained assignment resets the tab and keeps the same number for the cell, so the two
        // cannot differ.
        value = t.max = t.maxDefault;
        danger = t.dangerMax = t.dangerMaxDefault;
    } else {
        value = t.min = t.minDefault;
        danger = t.dangerMin = t.dangerMinDefault;
    }
    SetTableCellVal(popup, kOptTable, MakePoint(kColValue, row), value);
    SetTableCellVal(popup, kOptTable, MakePoint(kColDanger, row), danger);
}

}  // namespace

void CreateTable() {
    const int popup = OptionPanel;
    SetCtrlAttribute(popup, kOptTable, kAttrTableKeep1518, 35);
    DeleteTableRows(popup, kOptTable, 1, -1);
    // The count goes back to 0 together with the rows, or the arrays would describe rows that are
    // gone.
    TableRows = 0;
    for (int i = 0; i < TabsN; ++i) {
        // A tab with both thresholds gets two neighbouring rows, the maximum first; a tab with
        // neither gets none.
        if (TabStr[i].maxOn) AppendRow(popup, i, 0);
        if (TabStr[i].minOn) AppendRow(popup, i, 1);
    }
}

int OPTION_F(int, int, int event, void*, int, int) {
    if (event != kEventCommit) return 0;
    const int popup = LoadPanel(0, kPanelOptions);
    if (popup < 0) return -1;
    OptionPanel = popup;
    for (const ColourCtrl& c : kColours) SetCtrlVal(popup, c.ctrl, *c.option);
    SetCtrlVal(popup, kOptDangerOn, DangerOn);
    SetCtrlVal(popup, kOptLinesPoints, LinesPoints);
    CreateTable();
    InstallPopup(popup);
    return 0;
}

int TABLE_F(int panel, int, int event, void*, int row, int column) {
    // Row or column 0 is not a threshold cell, so a commit there is ignored.
    if (event != kEventCommit || row == 0 || column == 0) return 0;
    if (row < 1 || row > TableRows) return 0;
    TabEntry& t = TabStr[TableRowInTabIndex[row - 1]];
    const bool isMax = TableRowInTabType[row - 1] == 0;
    double v = 0;
    switch (column) {
        case kColValue:
            // The threshold changes only if the cell could be read; otherwise the tab keeps its
            // old value.
            if (GetTableCellVal(panel, kOptTable, MakePoint(column, row), &v) == kUiOk)
                (isMax ? t.max : t.min) = v;
            break;
        case kColDanger:
            if (GetTableCellVal(panel, kOptTable, MakePoint(column, row), &v) == kUiOk)
                (isMax ? t.dangerMax : t.dangerMin) = v;
            break;
        case kColDefault:
            RestoreRowDefaults(panel, row);
            break;
        default:
            break;
    }
    return 0;
}

int OPTION_DEFAULT_F(int panel, int, int event, void*, int, int) {
    if (event != kEventCommit) return 0;
    // Goes by the rows shown, so a threshold switched off for its tab is not touched.
    for (int row = 1; row <= TableRows; ++row) RestoreRowDefaults(panel, row);
    return 0;
}

int OPTION_DONE_F(int panel, int, int event, void*, int, int) {
    if (event != kEventCommit) return 0;
    // The controls must be read before the panel is discarded below.
    for (const ColourCtrl& c : kColours) GetCtrlVal(panel, c.ctrl, c.option);
    GetCtrlVal(panel, kOptDangerOn, &DangerOn);
    GetCtrlVal(panel, kOptLinesPoints, &LinesPoints);
    RemovePopup(0);
    // Each opening loads a fresh panel, so this one goes.
    DiscardPanel(panel);
    if (OptionPanel == panel) OptionPanel = 0;
    // Comes last, so that the graph is drawn with the options just stored.
    DrawGraph(1);
    return 0;
}
