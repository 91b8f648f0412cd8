// wx views of panels: a frame for a top panel, a child window for a tab page; widgets that show
// their control's model and send its events; the drawn tab strip; tables on wxGrid.
#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "device/point_numbers.h"
#include "device/ui/number_entry.h"
#include "device/ui/work_area.h"
#include "viewer/ui/panel_view.h"
#include "viewer/ui/panel_view_shared.h"

namespace {

std::set<PanelView*> g_views;
std::unique_ptr<wxBusyCursor> g_busy;

const int kRowHeight = 26;

wxFont LabelFont(bool bold) {
    wxFont f = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (bold) f.SetWeight(wxFONTWEIGHT_BOLD);
    return f;
}

// Where each label goes: rows wrap at the control's width, the active row is not moved.
int TabStripLayout(const TabModel& t, wxDC& dc, int width, std::vector<wxRect>* rects) {
    int x = 2, y = 2;
    rects->clear();
    for (const TabPageModel& p : t.pages) {
        dc.SetFont(LabelFont(true));  // room for bold, so marking never rewraps
        const int w = dc.GetTextExtent(W(p.label)).x + 16;
        if (x > 2 && x + w > width - 2) {
            x = 2;
            y += kRowHeight;
        }
        rects->push_back(wxRect(x, y, w, kRowHeight - 2));
        x += w + 2;
    }
    return y + kRowHeight + 1;
}

}  // namespace

namespace {
const int kShownDigits = 15;
const double kShownLimit = 999999999999999.0;
}  // namespace

NumberRule ShownRealRule() {
    NumberRule r = RealNumberRule(kShownDigits, -kShownLimit, kShownLimit);
    r.significant = kShownDigits;
    return r;
}

std::string ShownNumberPoint(double v) {
    if (!std::isfinite(v)) return PointG(v);
    const double a = std::fabs(v);
    const int places =
        a >= 1 ? std::max(0, kShownDigits - 1 - int(std::floor(std::log10(a)))) : kShownDigits;
    std::string s = PointFixed(v, places);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

wxString ShownNumberText(double v) {
    wxString s = wxString::FromUTF8(ShownNumberPoint(v));
    s.Replace(wxS("."), DesktopDecimalSeparator());
    return s;
}

void RefuseInputLater(const wxString& message, std::function<void()> done) {
    wxTheApp->CallAfter([message, done] {
        MessagePopup(wxS("Ошибка ввода"), message);
        if (done) done();
    });
}

int PaintTabStrip(const TabModel& t, wxDC& dc, const wxSize& size, std::vector<wxRect>* hits) {
    std::vector<wxRect> rects;
    const int h = TabStripLayout(t, dc, size.x, &rects);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, size.x, h);
    for (size_t i = 0; i < t.pages.size(); ++i) {
        const TabPageModel& p = t.pages[i];
        dc.SetFont(LabelFont(p.labelBold != 0));
        dc.SetPen(*wxGREY_PEN);
        dc.SetBrush(wxBrush((int)i == t.active ? *wxWHITE : wxColour(225, 225, 225)));
        dc.DrawRectangle(rects[i]);
        dc.SetTextForeground(Rgb(p.labelColor));
        const wxString s = W(p.label);
        const wxSize ext = dc.GetTextExtent(s);
        dc.DrawText(s, rects[i].x + (rects[i].width - ext.x) / 2,
                    rects[i].y + (rects[i].height - ext.y) / 2);
    }
    dc.SetPen(*wxGREY_PEN);
    dc.DrawLine(0, h - 1, size.x, h - 1);
    if (hits) *hits = rects;
    return h;
}

namespace {

int StripHeight(const TabModel& t, int width) {
    wxBitmap bmp(1, 1);
    wxMemoryDC dc(bmp);
    std::vector<wxRect> rects;
    return TabStripLayout(t, dc, width, &rects);
}

// A tab control: its strip and the area where the active page's view lives.
class TabView : public wxWindow {
  public:
    TabView(wxWindow* parent, int panel, int control, const wxPoint& pos, const wxSize& size)
        : wxWindow(parent, wxID_ANY, pos, size), m_panel(panel), m_control(control) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
            dc.Clear();
            if (CtrlModel* c = FindCtrl(m_panel, m_control)) {
                m_hits.clear();
                PaintTabStrip(c->tab, dc, GetClientSize(), &m_hits);
            }
        });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            for (size_t i = 0; i < m_hits.size(); ++i)
                if (m_hits[i].Contains(e.GetPosition())) {
                    SetActiveTabPage(m_panel, m_control, (int)i);
                    FireCtrlEvent(m_panel, m_control, kEventCommit, (int)i);
                }
        });
        // The pages take the room the strip leaves, whatever size the control is given.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            for (wxWindow* page : GetChildren()) page->SetSize(PageRect());
            Refresh();
        });
    }
    wxRect PageRect() const {
        wxSize s = GetClientSize();
        CtrlModel* c = FindCtrl(m_panel, m_control);
        const int h = c ? StripHeight(c->tab, s.x) : kRowHeight;
        return wxRect(0, h, s.x, std::max(1, s.y - h));
    }

  private:
    int m_panel, m_control;
    std::vector<wxRect> m_hits;
};

unsigned long g_tableCellWrites = 0;
std::function<void(int, int, const wxString&)> g_watchText;
bool g_drawPending = false;  // a control on screen changed since the display last drew
class TableView;
std::set<TableView*> g_pendingTables;  // with rows the grid has not been told of yet
std::set<TableView*> g_tables;

// The cells of a table control as the grid reads them: straight from the model, so that bringing
// the grid up to date costs the cells that changed, whatever the table's size. The grid is told
// of rows and columns as they come and go (m_rows, m_cols: what it has been told).
class ModelTable : public wxGridTableBase {
  public:
    ModelTable(int panel, int control) : m_panel(panel), m_control(control) {}
    int GetNumberRows() override { return m_rows; }
    int GetNumberCols() override { return m_cols; }
    wxString GetValue(int row, int col) override {
        auto typed = m_typed.find({row, col});
        if (typed != m_typed.end()) return typed->second;
        const CellModel* m = Cell(row, col);
        return m ? W(m->text) : wxString();
    }
    // What the editor leaves stays shown until the model's cell changes (the view's handler
    // commits or restores it).
    void SetValue(int row, int col, const wxString& value) override { m_typed[{row, col}] = value; }
    bool IsEmptyCell(int row, int col) override { return GetValue(row, col).empty(); }
    wxString GetColLabelValue(int col) override {
        const TableModel* t = Model();
        if (!t || col < 0 || col >= (int)t->columns.size() || !t->columns[col].header)
            return wxString();
        return wxString(t->columns[col].header);
    }
    bool CanHaveAttributes() override { return true; }
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind) override {
        const CellModel* m = Cell(row, col);
        if (!m) return nullptr;
        auto* a = new wxGridCellAttr;
        a->SetReadOnly(m->type != kCellNumber);
        a->SetTextColour(Rgb(m->textColor));
        wxFont f = GetView() ? GetView()->GetDefaultCellFont() : wxNullFont;
        if (f.IsOk() && (m->bold || m->underline)) {
            if (m->bold) f.SetWeight(wxFONTWEIGHT_BOLD);
            if (m->underline) f.SetUnderlined(true);
        }
        if (f.IsOk()) a->SetFont(f);
        a->SetBackgroundColour(m->type == kCellClick ? wxColour(236, 236, 236) : *wxWHITE);
        a->SetAlignment(m->type == kCellText ? wxALIGN_LEFT : wxALIGN_CENTRE, wxALIGN_CENTRE);
        if (col < (int)m_wrapped.size() && m_wrapped[col])
            a->SetRenderer(new wxGridCellAutoWrapStringRenderer);
        return a;
    }
    void SetWrapped(int col, bool wrapped) {
        if (col >= (int)m_wrapped.size()) m_wrapped.resize(col + 1, false);
        m_wrapped[col] = wrapped;
    }
    void Forget(int row, int col) { m_typed.erase({row, col}); }
    // A text left in a cell that is not a number: its refusal is being told, or the cell's
    // editor holds it again.
    bool HoldsRefusedText() const {
        for (const auto& typed : m_typed)
            if (Refuses(typed.first.first, typed.first.second, typed.second)) return true;
        return false;
    }
    // The rule of a cell's text: the number shown, or a number of the field's kind.
    bool Refuses(int row, int col, const wxString& text) const {
        return text != ModelValue(row, col) && !ReadTypedNumber(text, ShownRealRule());
    }
    void ForgetAll() { m_typed.clear(); }
    // The cell's text as the model holds it, whatever was typed.
    wxString ModelValue(int row, int col) const {
        const CellModel* m = Cell(row, col);
        return m ? W(m->text) : wxString();
    }
    // The cell's name in a refusal: its row's label with the column's header, or the header.
    wxString FieldName(int row, int col) {
        const TableModel* t = Model();
        wxString header = GetColLabelValue(col);
        header.Trim(true).Trim(false);
        const std::string label =
            t && row >= 0 && row < (int)t->rows.size() ? t->rows[row].label : std::string();
        if (label.empty())
            return header.empty() ? wxString::Format(wxS("Ячейка %d"), row + 1) : header;
        // The header within the name starts in lower case: «URMSOVER_10M: значение».
        if (!header.empty()) {
            const wxUniChar c = header[0];
            if (c >= 0x410 && c <= 0x42F)
                header[0] = wxUniChar(c.GetValue() + 0x20);
            else if (c >= 'A' && c <= 'Z')
                header[0] = wxUniChar(c.GetValue() + 0x20);
        }
        return header.empty() ? W(label) : W(label) + wxS(": ") + header;
    }

    int m_rows = 0, m_cols = 0;

  private:
    const TableModel* Model() const {
        CtrlModel* c = FindCtrl(m_panel, m_control);
        return c ? &c->table : nullptr;
    }
    const CellModel* Cell(int row, int col) const {
        const TableModel* t = Model();
        if (!t || row < 0 || row >= (int)t->rows.size() || col < 0 ||
            col >= (int)t->rows[row].cells.size())
            return nullptr;
        return &t->rows[row].cells[col];
    }
    int m_panel, m_control;
    std::map<std::pair<int, int>, wxString> m_typed;
    std::vector<bool> m_wrapped;  // text columns narrowed to fit, their texts wrapped
};

// The editor of a number cell: the text as typed, marked while the rule refuses it. Leaving the
// cell with a wrong text refuses it with one message; after it the cell's editor holds the
// text typed again, marked and focused, while the model keeps its number. Escape puts the
// model's number back.
class NumberCellEditor : public wxGridCellTextEditor {
  public:
    void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* handler) override {
        wxGridCellTextEditor::Create(parent, id, handler);
        WatchNumberField(Text(), ShownRealRule);
    }
    void BeginEdit(int row, int col, wxGrid* grid) override {
        m_grid = grid;
        m_row = row;
        m_col = col;
        wxGridCellTextEditor::BeginEdit(row, col, grid);
    }
    bool EndEdit(int row, int col, const wxGrid* grid, const wxString&, wxString* newval) override {
        auto* table = static_cast<ModelTable*>(grid->GetTable());
        const wxString shown = table->ModelValue(row, col);
        const wxString text = Text()->GetValue();
        if (text == shown) {
            table->Forget(row, col);
            return false;
        }
        if (table->Refuses(row, col, text)) {
            MarkNumberField(Text(), false, ShownRealRule());  // the editor goes to other cells
            table->SetValue(row, col, text);                  // shown until taken or put back
            wxWeakRef<wxGrid> weak(const_cast<wxGrid*>(grid));
            // Not inside the grid's own focus handling.
            RefuseInputLater(NumberRefusalText(table->FieldName(row, col), text, ShownRealRule()),
                             [weak, row, col] {
                                 if (!weak || row >= weak->GetNumberRows()) return;
                                 weak->SetFocus();
                                 weak->SetGridCursor(row, col);
                                 weak->EnableCellEditControl();
                                 wxGridCellEditor* e = weak->GetCellEditor(row, col);
                                 if (e->IsCreated())
                                     MarkNumberField(e->GetWindow(), true, ShownRealRule());
                                 e->DecRef();
                             });
            return false;
        }
        return wxGridCellTextEditor::EndEdit(row, col, grid, shown, newval);
    }
    void Reset() override {
        auto* table = m_grid ? static_cast<ModelTable*>(m_grid->GetTable()) : nullptr;
        if (!table) return wxGridCellTextEditor::Reset();
        table->Forget(m_row, m_col);
        DoReset(table->ModelValue(m_row, m_col));
    }
    wxGridCellEditor* Clone() const override { return new NumberCellEditor; }

  private:
    wxWeakRef<wxGrid> m_grid;
    int m_row = 0, m_col = 0;
};

// A table control on wxGrid; the model holds the cells, the grid shows them.
class TableView : public wxGrid {
  public:
    TableView(wxWindow* parent, int panel, int control, const wxPoint& pos, const wxSize& size)
        : wxGrid(parent, wxID_ANY, pos, size), m_panel(panel), m_control(control) {
        m_table = new ModelTable(panel, control);
        SetTable(m_table, true);
        SetRowLabelSize(0);
        SetDefaultEditor(new NumberCellEditor);  // only the number cells can be edited
        g_tables.insert(this);
        Bind(wxEVT_GRID_CELL_LEFT_CLICK, [this](wxGridEvent& e) {
            e.Skip();
            const int row = e.GetRow() + 1, col = e.GetCol() + 1;
            // After the grid has left the cell that was open ("Установить" beside it).
            CallAfter([this, row, col] {
                if (!TakeOpenTableCells(this)) return;
                FireCtrlEvent(m_panel, m_control, kEventCommit, row, col);
            });
        });
        Bind(wxEVT_GRID_LABEL_LEFT_CLICK, [this](wxGridEvent& e) {
            e.Skip();
            const int row = e.GetRow() + 1, col = e.GetCol() + 1;
            FireCtrlEvent(m_panel, m_control, kEventCommit, row, col);
        });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            e.Skip();
            FitColumns();
        });
        Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& e) {
            const int row = e.GetRow() + 1, col = e.GetCol() + 1;
            CtrlModel* c = FindCtrl(m_panel, m_control);
            if (!c) return;
            CellModel* cell = c->table.Cell(MakePoint(col, row));
            if (!cell) return;
            TypedNumber v;
            if (!ReadTypedNumber(GetCellValue(row - 1, col - 1), ShownRealRule(), &v)) {
                SetCellValue(row - 1, col - 1, W(cell->text));  // not a number: the old value
                return;
            }
            SetTableCellVal(m_panel, m_control, MakePoint(col, row), v.value);
            FireCtrlEvent(m_panel, m_control, kEventCommit, row, col);
        });
    }
    ~TableView() override {
        g_pendingTables.erase(this);
        g_tables.erase(this);
    }
    // The cell still open taken as leaving it takes it: false when its text is refused (told
    // once, the editor holding the text again) or a refusal of the table is still on its way.
    bool TakeOpenCell() {
        if (!IsCellEditControlEnabled()) return !m_table->HoldsRefusedText();
        const int row = GetGridCursorRow(), col = GetGridCursorCol();
        wxGridCellEditor* e = GetCellEditor(row, col);
        const wxString text = e->IsCreated() ? e->GetValue() : m_table->ModelValue(row, col);
        e->DecRef();
        const bool refused = m_table->Refuses(row, col, text);
        DisableCellEditControl();
        return !refused;
    }
    // Everything again: rows, columns, their sizes and every cell.
    void Sync() {
        CtrlModel* c = FindCtrl(m_panel, m_control);
        if (!c) return;
        const TableModel& t = c->table;
        g_pendingTables.erase(this);
        m_pending = 0;  // every row is told below
        BeginBatch();
        m_table->ForgetAll();
        const int cols = (int)t.columns.size(), rows = (int)t.rows.size();
        Resize(m_table->m_cols, cols, wxGRIDTABLE_NOTIFY_COLS_APPENDED,
               wxGRIDTABLE_NOTIFY_COLS_DELETED);
        Resize(m_table->m_rows, rows, wxGRIDTABLE_NOTIFY_ROWS_APPENDED,
               wxGRIDTABLE_NOTIFY_ROWS_DELETED);
        for (int j = 0; j < cols; ++j)
            if (t.columns[j].width > 0) SetColSize(j, t.columns[j].width);
        for (int i = 0; i < rows; ++i) {
            if (t.rows[i].height > 0) SetRowSize(i, t.rows[i].height);
            for (int j = 0; j < cols; ++j) RefreshCell(i, j);
        }
        FitColumns();
        EndBatch();
        ForceRefresh();
    }
    // Only what the operation changed. Rows added at the end wait for the end of the change
    // set (the user-interface loop's next turn, a redraw, or the next other change), so that a
    // table filled row by row tells the grid once.
    void Apply(const TableChange& ch) {
        CtrlModel* c = FindCtrl(m_panel, m_control);
        if (!c) return;
        const TableModel& t = c->table;
        const int rows = (int)t.rows.size();
        const int shown = m_table->m_rows;
        const bool fits = m_table->m_cols == (int)t.columns.size();
        if (fits && ch.kind == TableChange::kRowsInserted && ch.row >= shown &&
            shown + m_pending + ch.count == rows) {
            m_pending += ch.count;
            if (g_pendingTables.insert(this).second) CallAfter([this] { FlushRows(); });
            return;
        }
        if (fits && ch.kind == TableChange::kCell && ch.row >= shown && shown + m_pending == rows)
            return;  // a row not shown yet: drawn whole when it comes
        FlushRows();
        switch (ch.kind) {
            case TableChange::kRowsInserted:
                if (!fits || m_table->m_rows + ch.count != rows) break;
                InsertModelRows(t, ch.row, ch.count);
                return;
            case TableChange::kRowsDeleted:
                if (!fits || m_table->m_rows - ch.count != rows) break;
                m_table->ForgetAll();
                m_table->m_rows -= ch.count;
                Tell(wxGRIDTABLE_NOTIFY_ROWS_DELETED, ch.row, ch.count);
                return;
            case TableChange::kCell:
                if (!fits || m_table->m_rows != rows) break;
                RefreshCell(ch.row, ch.col);
                return;
            case TableChange::kRow:
                if (!fits || m_table->m_rows != rows || ch.row < 0 || ch.row >= rows) break;
                if (t.rows[ch.row].height > 0) SetRowSize(ch.row, t.rows[ch.row].height);
                return;
            case TableChange::kWhole:
                break;
        }
        Sync();
    }
    // The rows added since the grid was last told, in one go.
    void FlushRows() {
        g_pendingTables.erase(this);
        if (m_pending == 0) return;
        const int count = m_pending;
        m_pending = 0;
        CtrlModel* c = FindCtrl(m_panel, m_control);
        if (!c || m_table->m_rows + count != (int)c->table.rows.size()) {
            Sync();
            return;
        }
        BeginBatch();
        InsertModelRows(c->table, m_table->m_rows, count);
        EndBatch();
    }

  private:
    // Columns wider than the control together are narrowed from the widest down, so that every
    // column stays in sight without scrolling sideways.
    void FitColumns() {
        CtrlModel* c = FindCtrl(m_panel, m_control);
        if (!c || (int)c->table.columns.size() != GetNumberCols()) return;
        std::vector<int> w;
        for (const ColumnDef& d : c->table.columns) w.push_back(std::max(d.width, 0));
        const int room = GetClientSize().x - GetRowLabelSize() - 2;
        if (w.empty() || room <= 0) return;
        // The highest level that leaves the narrowed widths within the room.
        std::vector<int> sorted(w);
        std::sort(sorted.begin(), sorted.end());
        long below = 0;
        int level = sorted.back();
        for (size_t i = 0; i < sorted.size(); ++i) {
            const long wider = (long)(sorted.size() - i);
            if (below + wider * sorted[i] >= room) {
                level = (int)std::max<long>(8, (room - below) / wider);
                break;
            }
            below += sorted[i];
        }
        for (size_t j = 0; j < w.size(); ++j) {
            const int fit = std::min(w[j], level);
            if (w[j] <= 0 || GetColSize((int)j) == fit) continue;
            SetColSize((int)j, fit);
            // A narrowed text column wraps its texts in its rows' height.
            if (c->table.columns[j].cellType == kCellText) m_table->SetWrapped((int)j, fit < w[j]);
        }
    }

    void Tell(int what, int pos, int count) {
        wxGridTableMessage msg(m_table, what, pos, count);
        ProcessTableMessage(msg);
    }
    void Resize(int& have, int want, int appended, int deleted) {
        if (want > have) {
            const int n = want - have;
            have = want;
            Tell(appended, n, 0);
        } else if (want < have) {
            const int n = have - want;
            have = want;
            Tell(deleted, want, n);
        }
    }
    void InsertModelRows(const TableModel& t, int at, int count) {
        m_table->ForgetAll();
        m_table->m_rows += count;
        if (at >= m_table->m_rows - count)
            Tell(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, count, 0);
        else
            Tell(wxGRIDTABLE_NOTIFY_ROWS_INSERTED, at, count);
        for (int i = at; i < at + count; ++i) {
            if (t.rows[i].height > 0) SetRowSize(i, t.rows[i].height);
            for (int j = 0; j < m_table->m_cols; ++j) RefreshCell(i, j);
        }
    }
    // One cell shown again from the model.
    void RefreshCell(int row, int col) {
        ++g_tableCellWrites;
        m_table->Forget(row, col);
        RefreshAttr(row, col);
        if (!GetBatchCount()) RefreshBlock(row, col, row, col);
    }

    int m_pending = 0;  // rows at the end of the model the grid has not been told of
    int m_panel, m_control;
    ModelTable* m_table = nullptr;
};

// The widgets of the control kinds, each sending its control's events.

wxWindow* MakeButton(wxWindow* parent, int panel, const CtrlDef& d) {
    const int id = d.id;
    auto* b =
        new wxButton(parent, wxID_ANY, DefLabel(d), DefRect(d).GetTopLeft(), DefRect(d).GetSize());
    b->Bind(wxEVT_BUTTON, [panel, id, b](wxCommandEvent&) {
        if (!TakeOpenTableCells(b)) return;
        FireCtrlEvent(panel, id, kEventCommit);
    });
    return b;
}

wxWindow* MakeSwitch(wxWindow* parent, int panel, const CtrlDef& d) {
    const int id = d.id;
    auto* b = new wxCheckBox(parent, wxID_ANY, DefLabel(d), DefRect(d).GetTopLeft(),
                             DefRect(d).GetSize());
    b->Bind(wxEVT_CHECKBOX, [panel, id](wxCommandEvent& e) {
        if (CtrlModel* c = FindCtrl(panel, id)) c->number = e.IsChecked() ? 1 : 0;
        FireCtrlEvent(panel, id, kEventCommit);
    });
    return b;
}

wxWindow* MakeNumeric(wxWindow* parent, int panel, const CtrlDef& d) {
    const int id = d.id;
    auto* t = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, DefRect(d).GetTopLeft(),
                             DefRect(d).GetSize(), wxTE_PROCESS_ENTER | wxTE_CENTRE);
    t->SetToolTip(DefLabel(d));
    const NumberRule rule = WholeNumberRule(d.minValue, std::uint64_t(std::max(d.maxValue, 0)));
    WatchNumberField(t, [rule] { return rule; });
    // Commit on Enter or on leaving, when the number changed. A wrong text (a day 32, an hour
    // 25) is refused with one message; the field keeps it, marked and focused, and the model
    // its number. While the message is up, leaving the field refuses nothing more.
    const wxString field = DefLabel(d).Trim(true).Trim(false);
    auto refusing = std::make_shared<bool>(false);
    auto commit = [panel, id, t, rule, field, refusing]() {
        CtrlModel* c = FindCtrl(panel, id);
        if (!c || *refusing) return;
        const wxString text = t->GetValue();
        const wxString shown = wxString::Format("%d", c->number);
        if (text == shown) return;
        TypedNumber v;
        if (!ReadTypedNumber(text, rule, &v)) {
            *refusing = true;
            wxWeakRef<wxTextCtrl> weak(t);
            RefuseInputLater(NumberRefusalText(field, text, rule), [weak, rule, refusing] {
                *refusing = false;
                if (!weak) return;
                MarkNumberField(weak, !ReadTypedNumber(weak->GetValue(), rule), rule);
                weak->SetFocus();
            });
            return;
        }
        t->ChangeValue(wxString::Format("%d", v.As<int>()));
        if (v.As<int>() == c->number) return;
        c->number = v.As<int>();
        FireCtrlEvent(panel, id, kEventCommit);
    };
    t->Bind(wxEVT_TEXT_ENTER, [commit](wxCommandEvent&) { commit(); });
    t->Bind(wxEVT_KILL_FOCUS, [commit](wxFocusEvent& e) {
        e.Skip();
        commit();
    });
    return t;
}

wxWindow* MakeIndicator(wxWindow* parent, const CtrlDef& d) {
    wxWindow* w = new wxStaticText(parent, wxID_ANY, wxEmptyString, DefRect(d).GetTopLeft(),
                                   DefRect(d).GetSize(), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    if (d.h > 24) {
        wxFont f = w->GetFont();
        f.SetWeight(wxFONTWEIGHT_BOLD);
        w->SetFont(f);
    }
    return w;
}

wxWindow* MakeColor(wxWindow* parent, int panel, const CtrlDef& d) {
    const int id = d.id;
    auto* c = new wxColourPickerCtrl(parent, wxID_ANY, *wxBLACK, DefRect(d).GetTopLeft(),
                                     DefRect(d).GetSize());
    c->SetToolTip(DefLabel(d));
    c->Bind(wxEVT_COLOURPICKER_CHANGED, [panel, id](wxColourPickerEvent& e) {
        if (CtrlModel* m = FindCtrl(panel, id)) m->number = FromColour(e.GetColour());
        FireCtrlEvent(panel, id, kEventCommit);
    });
    return c;
}

wxWindow* MakeControlWindow(wxWindow* parent, int panel, const CtrlDef& d) {
    const wxPoint pos = DefRect(d).GetTopLeft();
    const wxSize size = DefRect(d).GetSize();
    switch (d.kind) {
        case CtrlKind::Button:
            return MakeButton(parent, panel, d);
        case CtrlKind::Switch:
            return MakeSwitch(parent, panel, d);
        case CtrlKind::Numeric:
            return MakeNumeric(parent, panel, d);
        case CtrlKind::Indicator:
            return MakeIndicator(parent, d);
        case CtrlKind::TextBox:
            return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, pos, size,
                                  wxTE_MULTILINE | wxTE_READONLY);
        case CtrlKind::Color:
            return MakeColor(parent, panel, d);
        case CtrlKind::Tab:
            return new TabView(parent, panel, d.id, pos, size);
        case CtrlKind::Graph:
            return new GraphView(parent, panel, d.id, pos, size);
        case CtrlKind::Table:
            return new TableView(parent, panel, d.id, pos, size);
    }
    return nullptr;
}

// The scrolled area of a panel (a window's or a tab page's); a control that takes the focus
// does not scroll it, so a click never moves what the user clicked on.
class PanelScroller : public wxScrolledWindow {
  public:
    PanelScroller(wxWindow* parent, const wxSize& size)
        : wxScrolledWindow(parent, wxID_ANY, wxPoint(0, 0), size) {}
    bool ShouldScrollToChildOnFocus(wxWindow*) override { return false; }
};

// Whether the keyboard is in a table cell's editor of the window w.
bool EditingCell(wxWindow* w) {
    for (wxWindow* f = wxWindow::FindFocus(); f && f != w; f = f->GetParent())
        if (auto* grid = dynamic_cast<wxGrid*>(f)) return grid->IsCellEditControlShown();
    return false;
}

}  // namespace

// ---- PanelView --------------------------------------------------------------------------------

PanelView::PanelView(PanelModel& model, wxWindow* parent, wxWindow* owner) : m_model(model) {
    const PanelDef& def = *model.def;
    if (!parent) {
        m_topLevel = true;
        // A popup is a child of its main window, so no message box or click on that window
        // brings it over the popup.
        wxFrame* f = new wxFrame(
            owner, wxID_ANY, wxString(def.title ? def.title : L""), wxDefaultPosition,
            wxDefaultSize,
            owner ? wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT : wxDEFAULT_FRAME_STYLE);
        f->SetClientSize(def.w, def.h);
        // On a screen smaller than the panel the window takes the work area; the panel fits
        // itself to it down to its least size, and scrolls in it below that.
        wxSize client(def.w, def.h);
        client.DecTo(WorkAreaClientRoom(f));
        if (client != wxSize(def.w, def.h)) f->SetClientSize(client);
        const int handle = model.handle;
        f->Bind(wxEVT_CLOSE_WINDOW, [handle, f](wxCloseEvent& e) {
            PanelModel* p = FindPanel(handle);
            if (p && p->def->closeCtrl && e.CanVeto()) {
                e.Veto();
                if (!TakeOpenTableCells(f)) return;
                FireCtrlEvent(handle, p->def->closeCtrl, kEventCommit);
                return;
            }
            if (p && e.CanVeto()) {
                e.Veto();
                HidePanel(handle);
                return;
            }
            e.Skip();
        });
        // Escape leaves a popup as its close box does; a table cell being edited takes it
        // first, to put its text back.
        if (owner)
            f->Bind(wxEVT_CHAR_HOOK, [f](wxKeyEvent& e) {
                if (e.GetKeyCode() != WXK_ESCAPE || e.HasAnyModifiers() || EditingCell(f)) {
                    e.Skip();
                    return;
                }
                f->Close();
            });
        // Destroyed with its owner: the model forgets this view, which goes with it.
        f->Bind(wxEVT_DESTROY, [this, handle, f](wxWindowDestroyEvent& e) {
            e.Skip();
            PanelModel* p = FindPanel(handle);
            if (e.GetEventObject() != f || !p || p->view != this) return;
            p->view = nullptr;
            delete this;
        });
        auto* scrolled = new PanelScroller(f, f->GetClientSize());
        scrolled->SetScrollRate(10, 10);
        m_window = scrolled;
    } else {
        // A page scrolls only when its room is below its least size.
        auto* scrolled = new PanelScroller(parent, wxSize(def.w, def.h));
        scrolled->SetScrollRate(10, 10);
        m_window = scrolled;
    }
    // Painted whenever the display draws any of the panel, its controls' area included.
    // The view may go before its window: the count is found through the panel.
    wxWindow* win = m_window;
    const int panel = model.handle;
    m_window->Bind(wxEVT_PAINT, [win, panel](wxPaintEvent&) {
        wxPaintDC dc(win);
        PanelModel* p = FindPanel(panel);
        if (p && p->view && p->view->Window() == win) p->view->CountPaint();
    });
    g_views.insert(this);
    Build();
    SyncAll();
    Fit(m_window->GetClientSize());
    m_window->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        Fit(m_window->GetClientSize());
    });
}

void PanelView::Fit(const wxSize& room) {
    const PanelDef& def = *m_model.def;
    int w, h;
    FitPanelSize(def, room.x, room.y, &w, &h);
    auto* scrolled = dynamic_cast<wxScrolledWindow*>(m_window);
    if (scrolled) scrolled->SetVirtualSize(w, h);
    for (const CtrlDef& d : def.controls) {
        wxWindow* c = ControlWindow(d.id);
        if (!c) continue;
        wxRect r;
        FitCtrlRect(def, d, w, h, &r.x, &r.y, &r.width, &r.height);
        if (scrolled) r.SetPosition(scrolled->CalcScrolledPosition(r.GetPosition()));
        if (c->GetRect() != r) c->SetSize(r);
    }
}

PanelView::~PanelView() { g_views.erase(this); }

wxWindow* PanelView::ControlWindow(int control) const {
    auto it = m_ctrls.find(control);
    return it == m_ctrls.end() ? nullptr : it->second;
}

void PanelView::Build() {
    for (const CtrlDef& d : m_model.def->controls)
        m_ctrls[d.id] = MakeControlWindow(m_window, m_model.handle, d);
}

void PanelView::SyncAll() {
    for (auto& kv : m_model.controls) SyncControl(kv.first);
}

void PanelView::SyncTab(CtrlModel& c, int control) {
    auto* tv = static_cast<TabView*>(m_ctrls[control]);
    for (size_t i = 0; i < c.tab.pages.size(); ++i) {
        PanelModel* page = FindPanel(c.tab.pages[i].panel);
        if (!page) continue;
        const bool active = (int)i == c.tab.active;
        if (!page->view) page->view = new PanelView(*page, tv);
        // A label's change leaves the pages as they are: only what differs is set.
        wxWindow* pw = page->view->Window();
        const wxRect r = tv->PageRect();
        if (pw->GetRect() != r) pw->SetSize(r);
        if (pw->IsShown() != active) pw->Show(active);
    }
    tv->Refresh();
}

void PanelView::SyncControl(int control) {
    CtrlModel* c = FindCtrl(m_model.handle, control);
    wxWindow* w = ControlWindow(control);
    if (!c || !w) return;
    w->Enable(!c->dimmed && !m_model.disabled);
    if (w->IsShownOnScreen()) {
        // Its area is drawn again at the next update, whatever its widget makes of the change.
        w->GetParent()->RefreshRect(w->GetRect());
        g_drawPending = true;
    }
    switch (c->def->kind) {
        case CtrlKind::Switch:
            static_cast<wxCheckBox*>(w)->SetValue(c->number != 0);
            break;
        case CtrlKind::Numeric:
            static_cast<wxTextCtrl*>(w)->ChangeValue(wxString::Format("%d", c->number));
            break;
        case CtrlKind::Indicator:
            static_cast<wxStaticText*>(w)->SetLabel(W(c->text));
            break;
        case CtrlKind::TextBox: {
            // A text box only grows: what was added since is appended, not the whole text.
            auto* t = static_cast<wxTextCtrl*>(w);
            size_t& shown = m_textShown[control];
            if (shown <= c->text.size() && shown > 0)
                t->AppendText(W(c->text.substr(shown)));
            else
                t->ChangeValue(W(c->text));
            if (g_watchText) g_watchText(m_model.handle, control, W(c->text.substr(shown)));
            shown = c->text.size();
            t->ShowPosition(t->GetLastPosition());
            break;
        }
        case CtrlKind::Color:
            static_cast<wxColourPickerCtrl*>(w)->SetColour(Rgb(c->number));
            break;
        case CtrlKind::Tab:
            SyncTab(*c, control);
            break;
        case CtrlKind::Graph:
            w->Refresh();
            break;
        case CtrlKind::Table:
            static_cast<TableView*>(w)->Sync();
            break;
        case CtrlKind::Button:
            break;
    }
}

void PanelView::SyncTable(int control, const TableChange& change) {
    CtrlModel* c = FindCtrl(m_model.handle, control);
    auto* w = dynamic_cast<TableView*>(ControlWindow(control));
    if (!c || !w) return;
    w->Enable(!c->dimmed && !m_model.disabled);
    w->Apply(change);
}

unsigned long TableCellWrites() { return g_tableCellWrites; }

bool TakeOpenTableCells(wxWindow* from) {
    wxWindow* top = from ? wxGetTopLevelParent(from) : nullptr;
    bool taken = true;
    for (TableView* t : std::vector<TableView*>(g_tables.begin(), g_tables.end()))
        if (g_tables.count(t) && wxGetTopLevelParent(t) == top) taken = t->TakeOpenCell() && taken;
    return taken;
}

void FlushTableRows() {
    while (!g_pendingTables.empty()) (*g_pendingTables.begin())->FlushRows();
}

// ---- view management --------------------------------------------------------------------------

// The window of the shown panel that is not p and has a window of its own: the main window.
wxWindow* OtherTopLevel(const PanelModel& p) {
    for (PanelView* v : g_views)
        if (v != p.view && v->TopLevel() && v->Window()->IsShown())
            return wxGetTopLevelParent(v->Window());
    return nullptr;
}

void ShowPanelView(PanelModel& p) {
    const bool popup = GetActivePopup() == p.handle;
    if (!p.view) p.view = new PanelView(p, nullptr, popup ? OtherTopLevel(p) : nullptr);
    wxWindow* top = wxGetTopLevelParent(p.view->Window());
    if (!top) return;
    top->Show();
    if (auto* t = dynamic_cast<wxTopLevelWindow*>(top)) KeepInWorkArea(t);
}

void HidePanelView(PanelModel& p) {
    wxWindow* top = wxGetTopLevelParent(p.view->Window());
    if (top && p.parent == 0 && p.tabOwnerPanel == 0) top->Hide();
}

void DestroyPanelView(PanelModel& p) {
    if (!p.view) return;
    PanelView* v = p.view;
    p.view = nullptr;
    wxWindow* w = v->m_topLevel ? wxGetTopLevelParent(v->Window()) : v->Window();
    delete v;
    if (w) w->Destroy();
}

void SetPanelViewEnabled(PanelModel& p, bool enabled) {
    if (!p.view) return;
    wxWindow* w = p.view->Window();
    if (p.tabOwnerPanel == 0)
        if (wxWindow* top = wxGetTopLevelParent(w)) top->Enable(enabled);
}

void SetViewsBusy(bool busy) {
    if (busy && !g_busy)
        g_busy = std::make_unique<wxBusyCursor>();
    else if (!busy)
        g_busy.reset();
}

unsigned long PanelPaints(int panel) {
    PanelModel* p = FindPanel(panel);
    return p && p->view ? p->view->Paints() : 0;
}

void WatchTextBoxes(std::function<void(int, int, const wxString&)> watch) {
    g_watchText = std::move(watch);
}

namespace {

// Paints of the windows on screen, and whether one of them is still waiting for its first.
unsigned long ShownPaints(bool* unpainted) {
    unsigned long n = 0;
    *unpainted = false;
    for (PanelView* v : g_views) {
        if (!v->TopLevel()) continue;
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(v->Window()));
        if (!top || !top->IsShown() || top->IsIconized()) continue;
        n += v->Paints();
        *unpainted = *unpainted || v->Paints() == 0;
    }
    return n;
}

}  // namespace

void UpdateAllViews() {
    FlushTableRows();
    if (!wxTheApp) return;
    wxTheApp->ProcessPendingEvents();
    bool unpainted = false;
    const unsigned long before = ShownPaints(&unpainted);
    if (before == 0 && !unpainted) {  // nothing on screen
        g_drawPending = false;
        return;
    }
    std::unique_ptr<wxGUIEventLoop> own;
    std::unique_ptr<wxEventLoopActivator> activate;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop) {
        own = std::make_unique<wxGUIEventLoop>();
        activate = std::make_unique<wxEventLoopActivator>(own.get());
        loop = own.get();
    }
    if (loop->IsYielding()) return;
    if (!g_drawPending && !unpainted) return;
    g_drawPending = false;
    // An update waits for the display, so the events of what has just happened (the areas a
    // closed dialog uncovered) are in when they are handled; then what changed is painted at
    // once where the toolkit can, else when the display paints it (a window just shown waits
    // for the display to show it): seldom more than a frame, bounded where it paints nothing.
    auto update = [] {
        for (PanelView* v : g_views)
            if (v->TopLevel() && v->Window()->IsShownOnScreen()) v->Window()->Update();
    };
    update();
    loop->YieldFor(wxEVT_CATEGORY_UI);
    update();
    if (ShownPaints(&unpainted) != before && !unpainted) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < deadline) {
        loop->YieldFor(wxEVT_CATEGORY_UI);
        if (ShownPaints(&unpainted) != before && !unpainted) break;
        if (!loop->Pending()) wxMilliSleep(1);
    }
}

wxWindow* ActiveViewWindow() {
    // A box over the popup while there is one, so it comes back above its main window.
    PanelModel* popup = FindPanel(GetActivePopup());
    if (popup && popup->view && popup->view->Window()->IsShownOnScreen())
        return wxGetTopLevelParent(popup->view->Window());
    for (PanelView* v : g_views)
        if (v->Window()->IsShownOnScreen()) return wxGetTopLevelParent(v->Window());
    return nullptr;
}

wxWindow* GetCtrlWindow(int panel, int control) {
    PanelModel* p = FindPanel(panel);
    wxWindow* w = p && p->view ? p->view->ControlWindow(control) : nullptr;
    if (auto* t = dynamic_cast<TableView*>(w)) t->FlushRows();
    return w;
}
