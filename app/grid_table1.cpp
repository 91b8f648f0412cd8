// GridTable1: cell texts from the UI snapshot, labels, and the row and column counts the table
// page sets.
#include "app/grid_table1.h"

#include "app/base_panel.h"
#include "device/register_table.h"

// Orders count from 1 while columns count from 0: column 3 shows order 8 under choice 1, order 7
// under choice 2 and order 4 under the rest.
int HarmonicOrder(int32_t choice, int col) {
    switch (choice) {
        case 1:
            return 2 * col + 2;
        case 2:
            return 2 * col + 1;
        default:
            return col + 1;
    }
}

// The pointers are kept and read again on each call, so a change of the page's mode or parameter
// list takes effect at the next repaint; what they point to must outlive the table.
GridTable1::GridTable1(int32_t cols, const LiveSnapshot* snapshot, const ScaleTable* scales,
                       const std::vector<int32_t>* params, const int32_t* mode)
    : m_rows(0),
      m_cols(cols),
      m_snapshot(snapshot),
      m_scales(scales),
      m_params(params),
      m_mode(mode) {}

GridTable1::~GridTable1() = default;

int GridTable1::GetNumberRows() { return m_rows; }

int GridTable1::GetNumberCols() { return m_cols; }

bool GridTable1::IsEmptyCell(int, int) { return false; }

wxString GridTable1::GetValue(int row, int col) {
    wxString text = wxS(" ");
    if (row < 0 || static_cast<size_t>(row) >= m_params->size()) return text;

    std::vector<double> values;
    ReadFamilyValues(values, (*m_params)[row], *m_snapshot, *m_scales);
    const int n = static_cast<int>(values.size());

    // In the common mode the column is the value's index, so four values fill L1 to L3 and SUM and
    // leave the last column blank.
    int index = col;
    if ((*m_mode >> 16) == 1) {
        // A single value belongs under "Общее", the last column.
        if (n == 1) index = col == 4 ? 0 : n;
    } else {
        index = HarmonicOrder(*m_mode & 0xffff, col) - 1;
    }
    if (index >= 0 && index < n)
        text += BasePanel::FormatValue(values[index]);
    else
        text += wxS(" ");
    return text;
}

// The grids are read-only: nothing is stored.
void GridTable1::SetValue(int, int, const wxString&) {}

void GridTable1::Notify(int what, size_t pos, size_t count) {
    if (!GetView()) return;
    wxGridTableMessage msg(this, what, static_cast<int>(pos), static_cast<int>(count));
    GetView()->ProcessTableMessage(msg);
}

// numRows is the new total and replaces m_rows, while the view adds the count it is sent, so the
// table must be emptied before it is filled again.
bool GridTable1::AppendRows(size_t numRows) {
    m_rows = static_cast<int32_t>(numRows);
    Notify(wxGRIDTABLE_NOTIFY_ROWS_INSERTED, 0, numRows);
    return true;
}

// pos and numRows go only to the view; the table itself drops to zero rows, so the call has to
// cover them all.
bool GridTable1::DeleteRows(size_t pos, size_t numRows) {
    Notify(wxGRIDTABLE_NOTIFY_ROWS_DELETED, pos, numRows);
    m_rows = 0;
    return true;
}

bool GridTable1::AppendCols(size_t numCols) {
    m_cols = static_cast<int32_t>(numCols);
    Notify(wxGRIDTABLE_NOTIFY_COLS_INSERTED, 0, numCols);
    return true;
}

bool GridTable1::DeleteCols(size_t pos, size_t numCols) {
    Notify(wxGRIDTABLE_NOTIFY_COLS_DELETED, pos, numCols);
    m_cols = 0;
    return true;
}

wxString GridTable1::GetRowLabelValue(int row) {
    if (row < 0 || static_cast<size_t>(row) >= m_params->size()) return wxS(" ");
    const int family = RegisterTable::FamilyOfHead((*m_params)[row]);
    if (family < 0) return wxS(" ");
    return wxS(" ") + RegisterTable::ShownText(RegisterTable::m_grouped[family].desc);
}

wxString GridTable1::GetColLabelValue(int col) {
    if ((*m_mode >> 16) == 1) {
        if (col == 4) return wxS(" Общее");
        if (col == 3) return wxS(" SUM");
        return wxString::Format(wxS(" L%d"), col + 1);
    }
    // The same order as in GetValue, so heading and cell cannot drift apart.
    return wxString::Format(wxS(" H%d"), HarmonicOrder(*m_mode & 0xffff, col));
}
