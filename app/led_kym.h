// wxLEDkym: the program's own lamp control, a shaded circular lamp with a label beside,
// above or below it; the main window's status line shows two of them.
#pragma once

#include <wx/control.h>

// Style bits of wxLEDkym; within a group the first bit set wins.
enum : long {
    LED_SIZE_1 = 0x0001,
    LED_SIZE_2 = 0x0002,
    LED_SIZE_4 = 0x0004,
    LED_LABEL_LEFT = 0x0010,
    LED_LABEL_RIGHT = 0x0020,
    LED_LABEL_TOP = 0x0040,
    LED_LABEL_BOTTOM = 0x0080,
    LED_ON_RED = 0x0100,
    LED_ON_GREEN = 0x0200,
    LED_ON_BLUE = 0x0400,
    LED_ON_YELLOW = 0x0800,
    LED_OFF_RED = 0x1000,
    LED_OFF_GREEN = 0x2000,
    LED_OFF_BLUE = 0x4000,
    LED_OFF_YELLOW = 0x8000,
};

class wxLEDkym : public wxControl {
  public:
    // Colour codes: positions of the rows of the mask table.
    static constexpr int kRed = 0, kGreen = 3, kBlue = 6, kYellow = 9;

    // One ellipse of the lamp body (offset from the lamp's corner, diameter, colour).
    struct BodyRing {
        int offset;
        int size;
        unsigned char r, g, b;
    };

    wxLEDkym();
    wxLEDkym(wxWindow* parent, wxWindowID id, const wxString& label,
             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = 0, const wxString& name = "LEDkym");

    void SetLabel(const wxString& label) override;
    bool SetFont(const wxFont& font) override;

    virtual int GetState();
    virtual int SetState(int state);

    // Draws the whole control as its paint handler does, for a drawing area of the given size.
    void Render(wxDC& dc, const wxSize& size);

    int GetOnColour() const { return m_onColour; }
    int GetOffColour() const { return m_offColour; }
    int GetSizeFactor() const { return m_sizeFactor; }
    int GetLabelPos() const { return m_labelPos; }

    // Shading of the body: the j-th ellipse of a lamp of diameter d at brightness B.
    static BodyRing ComputeBodyRing(int j, int d, int brightness, int colour);
    // Grey level of a bezel sector ending at angle a on the ring with base grey L.
    static int BezelGrey(int a, int base);

  protected:
    wxSize DoGetBestSize() const override;
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnEraseBackground(wxEraseEvent& event);

  private:
    void DrawLamp(wxDC& dc, int x, int y, int d);

    int m_onColour = kGreen;
    int m_offColour = kGreen;
    int m_colour = kGreen;
    int m_sizeFactor = 1;
    int m_labelPos = 32;
    int m_state = 0;

    wxDECLARE_DYNAMIC_CLASS(wxLEDkym);
    wxDECLARE_EVENT_TABLE();
};
