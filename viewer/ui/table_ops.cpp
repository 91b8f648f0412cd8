// Operations on table controls: rows, cell values and attributes.
#include <string>

#include "device/point_numbers.h"
#include "viewer/ui/panel_ops_shared.h"
#include "viewer/ui/panel_view_shared.h"

// Changes and reads the rows and cells of a table control's model. Callers count rows and columns
// from 1, with y as the row and x as the column of a Point; the vectors and the change notices
// count from 0, so one is subtracted at that border. A cell holds its value twice, as text and as
// number, and SetTableCellVal sets both together. Cell changes end in CellChanged, which reports
// the cell that differs.
int InsertTableRows(int panel, int control, int index, int count, int cellType) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    TableModel& t = c->table;
    // vector::insert takes an unsigned count, so a negative one would turn into a huge number.
    if (count < 0) return kUiBadValue;
    // Anything outside 1 to rows + 1 appends: with 4 rows, 0 becomes 5 and the new rows start at
    // offset 4.
    if (index < 1 || index > (int)t.rows.size() + 1) index = (int)t.rows.size() + 1;
    RowModel row;
    for (const ColumnDef& col : t.columns) {
        CellModel cell;
        // A negative cellType gives each cell its column's own type; otherwise the whole row gets
        // cellType.
        cell.type = cellType < 0 ? col.cellType : cellType;
        row.cells.push_back(cell);
    }
    t.rows.insert(t.rows.begin() + (index - 1), count, row);
    NotifyTableChanged(panel, control, {TableChange::kRowsInserted, index - 1, count});
    return index;
}

int DeleteTableRows(int panel, int control, int index, int count) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    TableModel& t = c->table;
    const int n = (int)t.rows.size();
    // Unlike in insertion, a bad index is refused, not moved; rows + 1 is accepted and deletes
    // nothing.
    if (index < 1 || index > n + 1) return kUiBadIndex;
    // With 10 rows, index 8 and count 5, 7 + 5 exceeds 10, so count becomes 3; a negative count
    // also runs to the last row.
    if (count < 0 || index - 1 + count > n) count = n - (index - 1);
    t.rows.erase(t.rows.begin() + (index - 1), t.rows.begin() + (index - 1 + count));
    NotifyTableChanged(panel, control, {TableChange::kRowsDeleted, index - 1, count});
    return kUiOk;
}

int GetNumTableRows(int panel, int control, int* rows) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    *rows = (int)c->table.rows.size();
    return kUiOk;
}

int GetNumTableColumns(int panel, int control, int* columns) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    *columns = (int)c->table.columns.size();
    return kUiOk;
}

// Null means either a control that is no table or a cell that was not found; callers report both
// as kUiBadIndex, while the row functions tell the two apart.
static CellModel* TableCell(int panel, int control, Point p) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    return c ? c->table.Cell(p) : nullptr;
}

// The cell with x 2 and y 3 is reported as row 2, column 1.
static void CellChanged(int panel, int control, Point p) {
    NotifyTableChanged(panel, control, {TableChange::kCell, p.y - 1, 1, p.x - 1});
}

int SetTableCellVal(int panel, int control, Point cell, double value) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    // The number keeps the full double while the text is limited to 15 significant digits, so
    // reading the text back can give a slightly different value.
    c->number = value;
    // Shown as the cell's rule reads it back, with the desktop's decimal separator.
    c->text = Utf8(ShownNumberText(value));
    CellChanged(panel, control, cell);
    return kUiOk;
}

int SetTableCellVal(int panel, int control, Point cell, const char* utf8) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    if (!utf8) return kUiBadValue;
    c->text = utf8;
    // The number is refreshed whatever the cell's type, so the double getter answers for a text
    // cell too.
    c->number = PointStrtod(utf8);
    CellChanged(panel, control, cell);
    return kUiOk;
}

int SetTableCellVal(int panel, int control, Point cell, const wxString& text) {
    return SetTableCellVal(panel, control, cell, Utf8(text).c_str());
}

int GetTableCellVal(int panel, int control, Point cell, double* value) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    *value = c->number;
    return kUiOk;
}

int GetTableCellVal(int panel, int control, Point cell, std::string* utf8) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    *utf8 = c->text;
    return kUiOk;
}

// buf is left alone when the cell is not found; otherwise the result is whatever Copy returns.
int GetTableCellVal(int panel, int control, Point cell, char* buf, size_t size) {
    std::string s;
    int rc = GetTableCellVal(panel, control, cell, &s);
    return rc == kUiOk ? Copy(s, buf, size) : rc;
}

int SetTableCellAttribute(int panel, int control, Point cell, int attr, int value) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    switch (attr) {
        case kAttrCellTextColor:
            c->textColor = value & 0xFFFFFF;
            break;
        case kAttrCellBold:
            c->bold = value ? 1 : 0;
            break;
        case kAttrCellUnderline:
            c->underline = value ? 1 : 0;
            break;
        case kAttrCellType:
            // Refused before the assignment, so the cell keeps its type; an accepted change leaves
            // its text and number as they were.
            if (value != kCellNumber && value != kCellText && value != kCellClick)
                return kUiBadValue;
            c->type = value;
            break;
        default:
            return kUiBadAttribute;
    }
    CellChanged(panel, control, cell);
    return kUiOk;
}

int GetTableCellAttribute(int panel, int control, Point cell, int attr, int* value) {
    CellModel* c = TableCell(panel, control, cell);
    if (!c) return kUiBadIndex;
    switch (attr) {
        case kAttrCellTextColor:
            *value = c->textColor;
            return kUiOk;
        case kAttrCellBold:
            *value = c->bold;
            return kUiOk;
        case kAttrCellUnderline:
            *value = c->underline;
            return kUiOk;
        case kAttrCellType:
            *value = c->type;
            return kUiOk;
        default:
            return kUiBadAttribute;
    }
}

int SetTableRowAttribute(int panel, int control, int row, int attr, int value) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    if (row < 1 || row > (int)c->table.rows.size()) return kUiBadIndex;
    RowModel& r = c->table.rows[row - 1];
    if (attr == kAttrRowKeep1621)
        r.keep1621 = value;
    else if (attr == kAttrRowHeight)
        r.height = value;
    else
        return kUiBadAttribute;
    NotifyTableChanged(panel, control, {TableChange::kRow, row - 1, 1});
    return kUiOk;
}

int SetTableRowAttribute(int panel, int control, int row, int attr, const char* utf8) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    if (row < 1 || row > (int)c->table.rows.size()) return kUiBadIndex;
    // The attribute is checked before the text, so null with a wrong attribute gives
    // kUiBadAttribute; an empty text is accepted and clears the label.
    if (attr != kAttrRowLabelText) return kUiBadAttribute;
    if (!utf8) return kUiBadValue;
    c->table.rows[row - 1].label = utf8;
    return kUiOk;
}

int SetTableRowAttribute(int panel, int control, int row, int attr, const wxString& text) {
    return SetTableRowAttribute(panel, control, row, attr, Utf8(text).c_str());
}

int GetTableRowAttribute(int panel, int control, int row, int attr, int* value) {
    CtrlModel* c = Ctrl(panel, control, CtrlKind::Table);
    if (!c) return kUiBadControl;
    if (row < 1 || row > (int)c->table.rows.size()) return kUiBadIndex;
    const RowModel& r = c->table.rows[row - 1];
    if (attr == kAttrRowKeep1621)
        *value = r.keep1621;
    else if (attr == kAttrRowHeight)
        *value = r.height;
    else
        return kUiBadAttribute;
    return kUiOk;
}
