// The lamp control: style decoding, best size, shading values and the drawn colours per state.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <cmath>

#include "app/led_kym.h"

namespace {

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(const wxImage& img, int x, int y) {
    return {img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)};
}

class LedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "led");
        m_frame->Show();
    }
    void TearDown() override { m_frame->Destroy(); }

    wxSize TextExtent(wxLEDkym* led) {
        wxClientDC dc(led);
        dc.SetFont(led->GetFont().IsOk() ? led->GetFont() : *wxNORMAL_FONT);
        return dc.GetTextExtent(led->GetLabelText());
    }

    wxImage Draw(wxLEDkym* led, wxSize size) {
        wxBitmap bmp(size.x, size.y);
        {
            wxMemoryDC mdc(bmp);
            mdc.SetBackground(*wxBLUE_BRUSH);
            mdc.Clear();
            led->Render(mdc, size);
        }
        return bmp.ConvertToImage();
    }

    wxFrame* m_frame = nullptr;
};

TEST_F(LedTest, StyleBitsDecode) {
    struct Case {
        long style;
        int factor, labelPos, on, off;
    } cases[] = {
        {0x1211, 1, 16, wxLEDkym::kGreen, wxLEDkym::kRed},
        {0x0000, 1, 32, wxLEDkym::kGreen, wxLEDkym::kGreen},
        {0x0200, 1, 32, wxLEDkym::kGreen, wxLEDkym::kGreen},
        {0x0003, 1, 32, wxLEDkym::kGreen, wxLEDkym::kGreen},
        {0x0006, 2, 32, wxLEDkym::kGreen, wxLEDkym::kGreen},
        {0x0004, 4, 32, wxLEDkym::kGreen, wxLEDkym::kGreen},
        {0x0060, 1, 32, wxLEDkym::kGreen, wxLEDkym::kGreen},
        {0x0040, 1, 64, wxLEDkym::kGreen, wxLEDkym::kGreen},
        {0x0080, 1, 128, wxLEDkym::kGreen, wxLEDkym::kGreen},
        {0x0C00, 1, 32, wxLEDkym::kBlue, wxLEDkym::kBlue},
        {0x0800, 1, 32, wxLEDkym::kYellow, wxLEDkym::kYellow},
        {0x0100 | 0x8000, 1, 32, wxLEDkym::kRed, wxLEDkym::kYellow},
        {0x6000, 1, 32, wxLEDkym::kGreen, wxLEDkym::kGreen},
        {0x4000, 1, 32, wxLEDkym::kGreen, wxLEDkym::kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString::Format("style 0x%04lx", c.style).ToStdString());
        auto* led = new wxLEDkym(m_frame, wxID_ANY, wxString::FromUTF8("Данные: "),
                                 wxDefaultPosition, wxDefaultSize, c.style, "LEDkym");
        EXPECT_EQ(led->GetSizeFactor(), c.factor);
        EXPECT_EQ(led->GetLabelPos(), c.labelPos);
        EXPECT_EQ(led->GetOnColour(), c.on);
        EXPECT_EQ(led->GetOffColour(), c.off);
        EXPECT_EQ(led->GetState(), 0);
        EXPECT_EQ(led->GetName(), "LEDkym");
        EXPECT_EQ(led->SetState(1), 1);
        EXPECT_EQ(led->GetState(), 1);
        led->Destroy();
    }
}

TEST_F(LedTest, BestSizeFollowsLabelAndFactor) {
    for (long style : {0x1211L, 0x0002L, 0x0004L, 0x0040L, 0x0082L}) {
        SCOPED_TRACE(style);
        auto* led = new wxLEDkym(m_frame, wxID_ANY, wxString::FromUTF8("БД: "), wxDefaultPosition,
                                 wxDefaultSize, style);
        const wxSize t = TextExtent(led);
        const int f = led->GetSizeFactor();
        wxSize want = (led->GetLabelPos() == 64 || led->GetLabelPos() == 128)
                          ? wxSize(std::max(t.x, f * t.y), (f + 1) * t.y + 3)
                          : wxSize(f * t.y + t.x + 3, f * t.y + 3);
        EXPECT_EQ(led->GetBestSize(), want);
        // A default-sized lamp takes its best size, and a new label resizes it.
        EXPECT_EQ(led->GetSize(), want);
        led->SetLabel(wxString::FromUTF8("Данные и ещё: "));
        const wxSize t2 = TextExtent(led);
        EXPECT_GT(t2.x, t.x);
        EXPECT_EQ(led->GetSize().x, (led->GetLabelPos() == 64 || led->GetLabelPos() == 128)
                                        ? std::max(t2.x, f * t2.y)
                                        : f * t2.y + t2.x + 3);
        led->Destroy();
    }
}

TEST(LedShading, BodyRingsAndBezelGreys) {
    // Lit green lamp of diameter 16: rings from the outside in.
    struct Ring {
        int j, offset, size, r, g, b;
    } rings[] = {{3, 3, 10, 95, 255, 95},
                 {4, 4, 8, 127, 255, 127},
                 {5, 5, 6, 159, 255, 159},
                 {6, 4, 4, 191, 255, 191},
                 {7, 5, 2, 223, 255, 223}};
    for (const Ring& w : rings) {
        SCOPED_TRACE(w.j);
        auto got = wxLEDkym::ComputeBodyRing(w.j, 16, 255, wxLEDkym::kGreen);
        EXPECT_EQ(got.offset, w.offset);
        EXPECT_EQ(got.size, w.size);
        EXPECT_EQ(got.r, w.r);
        EXPECT_EQ(got.g, w.g);
        EXPECT_EQ(got.b, w.b);
    }
    struct Rim {
        int colour, brightness, r, g, b;
    } rims[] = {{wxLEDkym::kRed, 255, 255, 95, 95},
                {wxLEDkym::kGreen, 160, 60, 160, 60},
                {wxLEDkym::kBlue, 255, 95, 95, 255},
                {wxLEDkym::kYellow, 255, 255, 255, 95}};
    for (const Rim& w : rims) {
        auto got = wxLEDkym::ComputeBodyRing(3, 16, w.brightness, w.colour);
        EXPECT_EQ(got.r, w.r);
        EXPECT_EQ(got.g, w.g);
        EXPECT_EQ(got.b, w.b);
    }
    EXPECT_EQ(wxLEDkym::BezelGrey(0, 64), 160);
    EXPECT_EQ(wxLEDkym::BezelGrey(10, 64), 159);
    EXPECT_EQ(wxLEDkym::BezelGrey(20, 64), 158);
    EXPECT_EQ(wxLEDkym::BezelGrey(30, 64), 156);
    EXPECT_EQ(wxLEDkym::BezelGrey(180, 64), 64);
    EXPECT_EQ(wxLEDkym::BezelGrey(350, 64), 159);
}

// Colour of the lamp's centre per style, state and drawing size.
TEST_F(LedTest, RenderedColoursPerState) {
    enum Expect { kGreenLit, kRedLit, kGreenDim, kBlueLit, kYellowLit, kGreyBezel };
    struct Case {
        long style;
        int state;
        int fontPx;  // 0: the default font
        Expect expect;
    } cases[] = {
        {0x1211, 1, 0, kGreenLit}, {0x1211, 0, 0, kRedLit},    {0x0200, 0, 0, kGreenDim},
        {0x0200, 1, 0, kGreenLit}, {0x0402, 1, 0, kBlueLit},   {0x0844, 1, 0, kYellowLit},
        {0x1281, 0, 0, kRedLit},   {0x1211, 1, 7, kGreyBezel}, {0x0200, 0, 24, kGreenDim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString::Format("style 0x%04lx state %d font %d", c.style, c.state, c.fontPx)
                         .ToStdString());
        auto* led = new wxLEDkym(m_frame, wxID_ANY, wxString::FromUTF8("Данные: "),
                                 wxDefaultPosition, wxDefaultSize, c.style);
        if (c.fontPx) {
            wxFont font(wxFontInfo(wxSize(0, c.fontPx)).Family(wxFONTFAMILY_SWISS));
            led->SetFont(font);
        }
        led->SetState(c.state);
        led->SetBackgroundColour(*wxBLACK);  // so that anti-aliased edges only darken
        const wxSize t = TextExtent(led);
        const int d = led->GetSizeFactor() * t.y;
        if (c.expect == kGreyBezel) {
            // Pick a font small enough that only the bezel is drawn.
            if (d > 7) GTEST_SKIP() << "smallest font is " << t.y << " px";
        }
        const wxSize size = led->GetBestSize();
        const wxImage img = Draw(led, size);
        const int W = size.x, H = size.y;
        wxPoint lamp;
        switch (led->GetLabelPos()) {
            case 16:
                lamp = wxPoint(W - H, 0);
                break;
            case 64:
                lamp = wxPoint(W / 2 - d / 2, t.y + 3);
                break;
            case 128:
                lamp = wxPoint(W / 2 - d / 2, 0);
                break;
            default:
                lamp = wxPoint(0, 0);
                break;
        }
        const Rgb mid = PixelAt(img, lamp.x + d / 2, lamp.y + d / 2);
        switch (c.expect) {
            case kGreenLit:
                EXPECT_EQ(mid.g, 255);
                EXPECT_LT(mid.r, 255);
                EXPECT_EQ(mid.r, mid.b);
                break;
            case kRedLit:
                EXPECT_EQ(mid.r, 255);
                EXPECT_LT(mid.g, 255);
                EXPECT_EQ(mid.g, mid.b);
                break;
            case kGreenDim:
                EXPECT_EQ(mid.g, 160);
                EXPECT_LT(mid.r, 160);
                EXPECT_EQ(mid.r, mid.b);
                break;
            case kBlueLit:
                EXPECT_EQ(mid.b, 255);
                EXPECT_LT(mid.r, 255);
                EXPECT_EQ(mid.r, mid.g);
                break;
            case kYellowLit:
                EXPECT_EQ(mid.r, 255);
                EXPECT_EQ(mid.g, 255);
                EXPECT_LT(mid.b, 255);
                break;
            case kGreyBezel:
                EXPECT_EQ(mid.r, mid.g);
                EXPECT_EQ(mid.g, mid.b);
                break;
        }
        // The bezel's rim is grey all round.
        if (d >= 12) {
            // Sample the outer bezel ring on the diagonal, just inside the edge (the anti-aliased
            // drawing centres 1-px outlines on half pixels).
            const double c = d / 2.0 + 0.5, k = (d / 2.0 - 1.3) / std::sqrt(2.0);
            const Rgb lowRight = PixelAt(img, lamp.x + int(std::lround(c + k - 0.5)),
                                         lamp.y + int(std::lround(c + k - 0.5)));
            const Rgb upLeft = PixelAt(img, lamp.x + int(std::lround(c - k - 0.5)),
                                       lamp.y + int(std::lround(c - k - 0.5)));
            EXPECT_NEAR(lowRight.r, lowRight.g, 20);
            EXPECT_NEAR(lowRight.g, lowRight.b, 20);
            EXPECT_NEAR(upLeft.r, upLeft.g, 20);
            EXPECT_NEAR(upLeft.g, upLeft.b, 20);
        }
        // The whole area is painted: no pixel of the blue test background survives.
        int untouched = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                Rgb p = PixelAt(img, x, y);
                if (p.r == 0 && p.g == 0 && p.b == 255) ++untouched;
            }
        EXPECT_EQ(untouched, 0);
        led->Destroy();
    }
}

TEST_F(LedTest, LabelDrawnBesideTheLamp) {
    // Label left of the lamp (status-line style): the text's dark pixels lie left of the lamp.
    auto* led = new wxLEDkym(m_frame, wxID_ANY, wxString::FromUTF8("БД: "), wxDefaultPosition,
                             wxDefaultSize, 0x1211);
    led->SetForegroundColour(*wxBLACK);
    led->SetBackgroundColour(*wxWHITE);
    const wxSize size = led->GetBestSize();
    const wxImage img = Draw(led, size);
    const int lampX = size.x - size.y;
    int darkLeft = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < lampX; ++x) {
            Rgb p = PixelAt(img, x, y);
            if (p.r < 100 && p.g < 100 && p.b < 100) ++darkLeft;
        }
    EXPECT_GT(darkLeft, 5);
    led->Destroy();
}

TEST_F(LedTest, ShownInAStatusBarAndRepainted) {
    wxStatusBar* bar = m_frame->CreateStatusBar(2);
    wxRect field;
    ASSERT_TRUE(bar->GetFieldRect(0, field));
    auto* data = new wxLEDkym(bar, -1, wxString::FromUTF8("Данные: "),
                              wxPoint(field.x + 3, field.y + 2), wxDefaultSize, 0x1211, "LEDkym");
    auto* db = new wxLEDkym(bar, -1, wxString::FromUTF8("БД: "), wxPoint(field.x + 78, field.y + 2),
                            wxDefaultSize, 0x1211, "LEDkym");
    data->SetState(1);
    data->Refresh();
    m_frame->Update();
    EXPECT_EQ(data->GetState(), 1);
    EXPECT_EQ(db->GetState(), 0);
    EXPECT_EQ(data->GetSize(), data->GetBestSize());
    delete data;
    delete db;
}

}  // namespace
