// wxMETERkym: the dial instrument of the main page: a graduated 50-degree arc with scale
// numbers, multiplier, label, red needle and a digital readout.
#pragma once

#include <wx/control.h>

class wxMETERkym : public wxControl {
  public:
    wxMETERkym();
    wxMETERkym(wxWindow* parent, wxWindowID id, const wxString& label,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = 0, const wxString& name = "control");

    void SetLabel(const wxString& label) override;
    bool SetFont(const wxFont& font) override;

    virtual double GetValue();
    virtual void SetValue(double value);
    // Chooses the smallest scale of 2, 5 or 10 times a power of ten that holds maxValue.
    // A value that is not positive and finite keeps the previous scale.
    virtual void SetRange(double maxValue);

    int GetDivisions() const { return m_divisions; }
    int GetExponent() const { return m_exponent; }
    double GetFullScale() const;
    // Needle direction in degrees: 115 at 0, 65 at full scale, one degree past either end
    // for a value outside the scale.
    double GetNeedleAngle() const;
    wxString GetMultiplierText() const;
    wxString GetReadoutText() const;

    // Draws the whole control as its paint handler does, for a client area of the given size.
    void Render(wxDC& dc, const wxSize& size);

  protected:
    wxSize DoGetBestSize() const override;
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnEraseBackground(wxEraseEvent& event);

  private:
    void Draw(wxDC& dc, int W, int H);

    double m_value = 0.0;
    // Until the first SetRange the scale is the one the main page starts with (0 to 500).
    int m_divisions = 5;
    int m_exponent = 2;

    wxDECLARE_DYNAMIC_CLASS(wxMETERkym);
    wxDECLARE_EVENT_TABLE();
};
