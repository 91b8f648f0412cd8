// wxBARkym: the bar indicator of the main page: deviation bars, bars on a decade scale with
// a multiplier, or the phasor ring of the voltage angles and current shifts.
#pragma once

#include <wx/control.h>
#include <wx/vector.h>

class wxBARkym : public wxControl {
  public:
    // Drawings chosen by the constructor's style argument.
    enum { kDeviation = 0, kScaled = 1, kPhasor = 2 };

    wxBARkym();
    wxBARkym(wxWindow* parent, wxWindowID id, const wxString& label,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = 0, const wxString& name = "control");
    ~wxBARkym() override;

    void SetLabel(const wxString& label) override;
    bool SetFont(const wxFont& font) override;

    virtual void SetValues(const wxVector<double>& values);
    const wxVector<double>& GetValues() const { return m_values; }
    int GetKind() const { return m_style; }

    // Draws the whole control as its paint handler does, for a client area of the given size.
    void Render(wxDC& dc, const wxSize& size);

    // The least height that holds the title along the strip at the left, in the control's font.
    int TitleHeight() const;
    // Where the title is drawn for a client area of the given size: the rectangle of the text
    // turned upright, in client coordinates.
    wxRect TitleRect(const wxSize& size) const;
    // The strip at the left that carries the title, for a client area of the given size.
    wxRect TitleStrip(const wxSize& size) const;

    // Decade exponent e of the scaled bars: the full scale is 10 * 10^e for the largest of
    // floor and the finite values among the first three.
    static int DecadeExponent(const wxVector<double>& values, double floor);
    // Bar height in pixels of a value on a full scale drawn span pixels tall; a value that
    // is not finite draws as 0.
    static int BarHeight(double value, double fullScale, int span);

    // Geometry of the phasor ring for a drawing of W x H with the given text metrics.
    struct Ring {
        int outer, inner, middle;
        wxPoint centre;
    };
    static Ring PhasorRing(int W, int H, int charWidth, int charHeight);

  protected:
    wxSize DoGetBestSize() const override;
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnEraseBackground(wxEraseEvent& event);

  private:
    double Value(size_t i) const { return i < m_values.size() ? m_values[i] : 0.0; }
    void DrawFrame(wxDC& dc, int W, int H, int cw, int ch);
    void DrawBars(wxDC& dc, const int h[3], int PW, int BW);
    void DrawDeviation(wxDC& dc, int W, int H, int cw, int ch);
    void DrawScaled(wxDC& dc, int W, int H, int cw, int ch);
    void DrawPhasor(wxDC& dc, int W, int H, int cw, int ch);

    double m_scaleFloor = 1e-7;
    wxVector<double> m_values;
    int m_style = 0;

    wxDECLARE_DYNAMIC_CLASS(wxBARkym);
    wxDECLARE_EVENT_TABLE();
};
