// The drawing of a whole panel from its model, for pictures and printing: each control as the
// view shows it, a tab control with its active page.
#include <algorithm>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "viewer/ui/panel_view.h"
#include "viewer/ui/panel_view_shared.h"

namespace {

// A child drawn into its own bitmap, then placed at r.
template <typename Draw>
void DrawInBitmap(wxDC& dc, const wxRect& r, Draw draw) {
    // The callback paints from 0,0 wherever the control lies; a control at 40,60 gets its place
    // only from the final DrawBitmap.
    wxBitmap bmp(r.width, r.height, 24);
    {
        // The inner scope ends the memory DC, releasing the bitmap before it is drawn onto the
        // other DC.
        wxMemoryDC md(bmp);
        draw(md);
    }
    dc.DrawBitmap(bmp, r.x, r.y);
}

// The tab strip and, below it, the active page drawn from its own model.
void RenderTab(const TabModel& tab, wxDC& md, const wxRect& r) {
    // A new bitmap's pixels are undefined, so the background is filled before anything is painted.
    md.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    md.Clear();
    const int strip = PaintTabStrip(tab, md, r.GetSize(), nullptr);
    // A tab control without pages gets its strip alone.
    if (tab.active < (int)tab.pages.size())
        if (PanelModel* page = FindPanel(tab.pages[tab.active].panel)) {
            const wxSize ps(r.width, r.height - strip);
            // A bitmap needs a positive height. When the strip takes the whole control, as 30 of
            // 30 pixels, ps.y is 0 and the bitmap is still 1 high.
            wxBitmap pb(ps.x, std::max(1, ps.y), 24);
            {
                wxMemoryDC pd(pb);
                // This recurses, so a page may hold tab controls of its own. The page has its own
                // DC, and the outer font and clipping stay untouched.
                RenderPanel(*page, pd, ps);
            }
            md.DrawBitmap(pb, 0, strip);
        }
}

// Column by column: the header, then the cell of each row that fits, in its colour.
void RenderTable(const TableModel& t, wxDC& dc, const wxRect& r) {
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(r);
    const int rowH = 22;
    // The header is not subtracted: a height of 100 gives 4 rows, which with the header reach 110,
    // and the caller's clipping cuts the last one. The max keeps a negative height from becoming a
    // huge size_t.
    const size_t fit = std::min(t.rows.size(), (size_t)std::max(0, r.height / rowH));
    int x = r.x;
    for (size_t j = 0; j < t.columns.size(); ++j) {
        const int w = t.columns[j].width > 0 ? t.columns[j].width : 80;
        wxRect hr(x, r.y, w, rowH);
        dc.DrawRectangle(hr);
        dc.DrawLabel(t.columns[j].header ? wxString(t.columns[j].header) : wxString(), hr,
                     wxALIGN_CENTRE);
        for (size_t i = 0; i < fit; ++i) {
            // Relies on each row holding at least as many cells as there are columns.
            const CellModel& m = t.rows[i].cells[j];
            wxRect cr(x, r.y + rowH * (int)(i + 1), w, rowH);
            dc.DrawRectangle(cr);
            dc.SetTextForeground(Rgb(m.textColor));
            dc.DrawLabel(
                W(m.text), cr.Deflate(2),
                m.type == kCellText ? wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL : wxALIGN_CENTRE);
        }
        // Put back so that the next column's header does not take the colour of this column's last
        // cell.
        dc.SetTextForeground(*wxBLACK);
        x += w;
    }
}

// One control at its place, clipped to it.
void RenderControl(const CtrlDef& d, const CtrlModel& c, wxDC& dc) {
    const wxRect r = DefRect(d);
    switch (d.kind) {
        case CtrlKind::Graph:
            DrawInBitmap(dc, r, [&](wxDC& md) { GraphPainter(c.graph, r.GetSize()).Paint(md); });
            break;
        case CtrlKind::Button:
            dc.SetPen(*wxGREY_PEN);
            dc.SetBrush(wxBrush(wxColour(230, 230, 230)));
            dc.DrawRoundedRectangle(r, 3);
            dc.DrawLabel(DefLabel(d), r, wxALIGN_CENTRE);
            break;
        case CtrlKind::Switch:
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(c.number ? *wxBLACK_BRUSH : *wxWHITE_BRUSH);
            // Centres the 12-pixel box: in a height of 30 it starts 9 below the top. The label
            // next to it is placed as if 14 pixels high.
            dc.DrawRectangle(r.x, r.y + (r.height - 12) / 2, 12, 12);
            dc.DrawText(DefLabel(d), r.x + 18, r.y + (r.height - 14) / 2);
            break;
        case CtrlKind::Numeric:
            dc.SetPen(*wxGREY_PEN);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(r);
            dc.DrawLabel(wxString::Format("%d", c.number), r, wxALIGN_CENTRE);
            break;
        case CtrlKind::Indicator:
            dc.DrawLabel(W(c.text), r, wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
            break;
        case CtrlKind::TextBox:
            dc.SetPen(*wxGREY_PEN);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(r);
            // Aligned to the bottom, so text taller than the box loses its first lines to the
            // clipping and keeps its latest. The copy is needed because this Deflate changes the
            // rectangle it is called on.
            dc.DrawLabel(W(c.text), wxRect(r).Deflate(3), wxALIGN_LEFT | wxALIGN_BOTTOM);
            break;
        case CtrlKind::Color:
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(wxBrush(Rgb(c.number)));
            dc.DrawRectangle(wxRect(r).Deflate(2));
            break;
        case CtrlKind::Tab:
            DrawInBitmap(dc, r, [&](wxDC& md) { RenderTab(c.tab, md, r); });
            break;
        case CtrlKind::Table:
            RenderTable(c.table, dc, r);
            break;
    }
}

}  // namespace

// Controls are drawn in the order of the definition, not of the map's ids, so where two overlap
// the later one lies on top. Nothing is scaled to size: each control keeps its defined place.
void RenderPanel(const PanelModel& p, wxDC& dc, const wxSize& size) {
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    for (const CtrlDef& d : p.def->controls) {
        auto it = p.controls.find(d.id);
        // A definition whose control is no longer in the model leaves no trace in the picture.
        if (it == p.controls.end()) continue;
        const CtrlModel& c = it->second;
        // Font and text colour are set afresh for each control, because drawing the one before may
        // have changed them.
        dc.SetFont(font);
        dc.SetTextForeground(c.dimmed ? *wxLIGHT_GREY : *wxBLACK);
        dc.SetClippingRegion(DefRect(d));
        RenderControl(d, c, dc);
        // Clipping regions intersect when set one after another; without this the next control
        // would be cut to its overlap with this one.
        dc.DestroyClippingRegion();
    }
    (void)size;
}
