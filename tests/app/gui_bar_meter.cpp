// The bar and dial indicators: scale choice, needle angle, decade texts, best sizes and the
// drawn pixels of each drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "app/bar_kym.h"
#include "app/indicator_common.h"
#include "app/meter_kym.h"
#include "support/test_support.h"

namespace {

// Checks the bar and dial indicators through their calculated values and through sampled pixels of
// their drawings. Plain calculations run without a window, while the fixture supplies a frame as
// parent for real widgets. A drawing test sets values, calls Render on a memory bitmap through
// Draw, then compares single pixels or counts colours in the resulting image. Sample positions are
// worked out from the size and the widget's character metrics, so they follow the font but also
// repeat the widgets' layout and must change with it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Rgb {
    int r, g, b;
    // The tolerance applies to each channel separately and includes its limit: (243,209,12) still
    // matches (255,221,0) at 12.
    bool Near(const wxColour& c, int tol = 12) const {
        return std::abs(r - c.Red()) <= tol && std::abs(g - c.Green()) <= tol &&
               std::abs(b - c.Blue()) <= tol;
    }
};

// Lets a failed pixel check print the colour it found.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

wxVector<double> Vec(std::initializer_list<double> list) {
    wxVector<double> v;
    for (double d : list) v.push_back(d);
    return v;
}

// Yellow, green and red are the colours expected for the first, second and third value.
const wxColour kPhaseA(255, 221, 0), kPhaseB(0, 127, 0), kPhaseC(192, 0, 0);

// Every test gets a fresh frame. The widgets are its children and are deleted with it, which is
// why the tests create them with new and mostly never destroy them.
class IndicatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "indicators", wxDefaultPosition, wxSize(600, 500));
        m_frame->Show();
    }
    // Destroy rather than delete, as wxWidgets defers the deletion of top-level windows until
    // pending events are done.
    void TearDown() override { m_frame->Destroy(); }

    // Renders into a bitmap first filled with magenta, so untouched pixels show.
    wxImage Draw(const std::function<void(wxDC&)>& render, wxSize bitmap) {
        wxBitmap bmp(bitmap.x, bitmap.y);
        {
            // The inner scope ends the DC first, which releases the bitmap before it is converted.
            wxMemoryDC mdc(bmp);
            mdc.SetBackground(wxBrush(wxColour(255, 0, 255)));
            mdc.Clear();
            render(mdc);
        }
        return bmp.ConvertToImage();
    }
    // The coordinates must lie inside the image.
    static Rgb At(const wxImage& img, int x, int y) {
        return {img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)};
    }
    // With the default tolerance of 0 only exact matches count, which suits the untouched magenta.
    static int CountOf(const wxImage& img, const wxColour& c, int tol = 0) {
        int n = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (At(img, x, y).Near(c, tol)) ++n;
        return n;
    }

    wxFrame* m_frame = nullptr;
};

TEST(IndicatorDecade, MultiplierTexts) {
    // Exponents from -2 to 2 are written out and the others in the short form. There "x10e3" means
    // times 1000, as DecadePower(3) confirms, not 10 times 1000.
    struct {
        int e;
        const char* text;
    } cases[] = {{-7, "x10e-7"}, {-2, "x1/100"}, {-1, "x1/10"}, {0, "x1"},
                 {1, "x10"},     {2, "x100"},    {3, "x10e3"}};
    for (const auto& c : cases) EXPECT_EQ(qel::DecadeMultiplierText(c.e), c.text) << c.e;
    EXPECT_DOUBLE_EQ(qel::DecadePower(3), 1000.0);
    EXPECT_DOUBLE_EQ(qel::DecadePower(-2), 0.01);
    EXPECT_DOUBLE_EQ(qel::DecadePower(0), 1.0);
}

TEST_F(IndicatorTest, MeterRangeTable) {
    auto* meter =
        new wxMETERkym(m_frame, -1, "U", wxDefaultPosition, wxSize(220, -1), 0, "METERkym");
    // In every row the full scale is divisions times ten to the exponent: 400 gives 5 x 100 = 500.
    // Exact edges differ: 2, 5, 100 and 1000 keep their own value as full scale, while 1 and 0.01
    // move up to 2 and 0.02.
    struct Case {
        double range;
        int exponent, divisions;
        double fullScale;
        const char* multiplier;
    } cases[] = {
        {400, 2, 5, 500, "x100"},  {220, 2, 5, 500, "x100"},    {100, 1, 10, 100, "x10"},
        {57.7, 1, 10, 100, "x10"}, {1000, 2, 10, 1000, "x100"}, {1001, 3, 2, 2000, "x10e3"},
        {1, 0, 2, 2, "x1"},        {0.3, -1, 5, 0.5, "x1/10"},  {0.01, -2, 2, 0.02, "x1/100"},
        {2, 0, 2, 2, "x1"},        {5, 0, 5, 5, "x1"},          {5.01, 0, 10, 10, "x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        meter->SetRange(c.range);
        EXPECT_EQ(meter->GetExponent(), c.exponent);
        EXPECT_EQ(meter->GetDivisions(), c.divisions);
        EXPECT_NEAR(meter->GetFullScale(), c.fullScale, 1e-9);
        EXPECT_EQ(meter->GetMultiplierText(), c.multiplier);
    }
    // A nominal value of 0, a negative or a non-finite one keeps the previous scale.
    meter->SetRange(400);
    for (double bad : {0.0, -230.0, kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        meter->SetRange(bad);
        EXPECT_EQ(meter->GetExponent(), 2);
        EXPECT_EQ(meter->GetDivisions(), 5);
    }
}

TEST_F(IndicatorTest, MeterNeedleAndReadout) {
    auto* meter = new wxMETERkym(m_frame, -1, "U", wxDefaultPosition, wxSize(220, -1));
    meter->SetRange(400);
    // With full scale 500 the needle sweeps from 115 degrees at 0 to 65 at the end, so 230 stands
    // at 115 - 50 x 230 / 500 = 92. Values off the scale rest one degree beyond the end, at 64 or
    // 116, and NaN rests at the low side. A null readout leaves the text unchecked.
    struct Case {
        double value, angle;
        const char* readout;
    } cases[] = {{0, 115, " > 0.0"},      {230, 92, " > 230.0"}, {500, 65, " > 500.0"},
                 {612.3, 64, " > 612.3"}, {-5, 116, " > -5.0"},  {250, 90, " > 250.0"},
                 {kInf, 64, nullptr},     {kNaN, 116, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        meter->SetValue(c.value);
        // NaN is unequal to itself, so EXPECT_EQ could not pass for it.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(meter->GetValue()));
        } else {
            EXPECT_EQ(meter->GetValue(), c.value);
        }
        EXPECT_NEAR(meter->GetNeedleAngle(), c.angle, 1e-9);
        if (c.readout) {
            EXPECT_EQ(meter->GetReadoutText(), qeltest::LocaleNumber(c.readout));
        }
    }
}

TEST_F(IndicatorTest, BestSizes) {
    auto* meter = new wxMETERkym(m_frame, -1, "U", wxDefaultPosition, wxSize(220, -1));
    // The height is half the width, here 220 / 2.
    EXPECT_EQ(meter->GetBestSize(), wxSize(220, 110));
    EXPECT_EQ(meter->GetSize(), wxSize(220, 110));
    // No name was passed, so wxWidgets' default for controls is expected.
    EXPECT_EQ(meter->GetName(), "control");
    auto* narrow = new wxMETERkym(m_frame, -1, "U");
    EXPECT_EQ(narrow->GetSize().x, 100);

    auto* bar = new wxBARkym(m_frame, -1, "I", wxDefaultPosition, wxSize(300, -1), 1, "BARkym");
    // The bar's height is two thirds of its width, 300 giving 200.
    EXPECT_EQ(bar->GetBestSize(), wxSize(300, 200));
    EXPECT_EQ(bar->GetValues().size(), 6u);
    EXPECT_EQ(bar->GetKind(), 1);
    bar->SetMinSize(wxDefaultSize);
    bar->SetClientSize(80, 50);
    // wxWidgets caches the best size, so the cached one is dropped before asking again. The client
    // width of 80 is raised to 100, and two thirds of that is cut to 66.
    bar->InvalidateBestSize();
    EXPECT_EQ(bar->GetBestSize(), wxSize(100, 66));
}

TEST(BarDecade, ExponentAndHeights) {
    // The largest finite value picks the decade, and a value exactly at the top stays on it: 100
    // gives 1, while 100.5 gives 2. Without a positive finite value the floor of 1e-7 decides,
    // giving -7.
    struct Case {
        std::initializer_list<double> values;
        int exponent;
    } cases[] = {
        {{3, 5, 35}, 1},      {{10, 2, 1}, 0},          {{0.3, 0.2, 0.1}, -1},
        {{0, 0, 0}, -7},      {{-5, -1, 0}, -7},        {{kNaN, 5, 1}, 0},
        {{kInf, 35, 0}, 1},   {{kNaN, kNaN, kNaN}, -7}, {{-kInf, kInf, 0}, -7},
        {{1e300, 0, 0}, 300}, {{100, 0, 0}, 1},         {{100.5, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exponent);
        EXPECT_EQ(wxBARkym::DecadeExponent(Vec(c.values), 1e-7), c.exponent);
    }
    // The height is value / full scale x pixels, so 35 of 100 on 200 pixels is 70. The sign is
    // kept, non-finite values give 0, and the cap of 1000000 keeps huge ratios within an int.
    EXPECT_EQ(wxBARkym::BarHeight(35, 100, 200), 70);
    EXPECT_EQ(wxBARkym::BarHeight(10, 10, 173), 173);
    EXPECT_EQ(wxBARkym::BarHeight(-10, 100, 1000), -100);
    EXPECT_EQ(wxBARkym::BarHeight(kNaN, 10, 100), 0);
    EXPECT_EQ(wxBARkym::BarHeight(kInf, 10, 100), 0);
    EXPECT_EQ(wxBARkym::BarHeight(1e300, 1, 100), 1000000);
}

TEST_F(IndicatorTest, PhasorRingColoursByAngle) {
    auto* bar = new wxBARkym(m_frame, -1, "phi", wxDefaultPosition, wxSize(300, -1), 2);
    bar->SetValues(Vec({0, -120, 120, 0, 0, 0}));
    const wxSize size(300, 200);
    const wxImage img = Draw([&](wxDC& dc) { bar->Render(dc, size); }, size);
    const auto ring =
        wxBARkym::PhasorRing(size.x, size.y, bar->GetCharWidth(), bar->GetCharHeight());
    // The ring must be wide enough for samples at its middle radius to stay clear of both edges.
    ASSERT_GT(ring.outer - ring.inner, 6);
    const struct {
        double angle;
        wxColour colour;
    } expect[] = {{60, kPhaseC}, {180, kPhaseB}, {300, kPhaseA}};
    for (const auto& e : expect) {
        // Beside the graduation line of the angle itself.
        for (double off : {-5.0, 5.0}) {
            // Angles run counter-clockwise while image rows grow downwards, so the sine is
            // subtracted from the centre's y.
            const double t = (e.angle + off) * M_PI / 180;
            const int x = ring.centre.x + (int)std::lround(ring.middle * std::cos(t));
            const int y = ring.centre.y - (int)std::lround(ring.middle * std::sin(t));
            EXPECT_TRUE(At(img, x, y).Near(e.colour))
                << "angle " << e.angle + off << " pixel " << At(img, x, y);
        }
    }
    // Current vectors lie on the voltage vectors: phase A's thick line runs along 0 degrees.
    const int r2 = ring.inner - 2;
    // Sampled halfway between the centre and the inner edge of the ring, with a wider tolerance
    // than the ring's own colours.
    EXPECT_TRUE(At(img, ring.centre.x + r2 / 2, ring.centre.y).Near(kPhaseA, 40))
        << At(img, ring.centre.x + r2 / 2, ring.centre.y);
}

TEST_F(IndicatorTest, DeviationBars) {
    auto* bar = new wxBARkym(m_frame, -1, "dU", wxDefaultPosition, wxSize(300, -1), 0);
    const wxSize size(300, 200);
    const int W = size.x, H = size.y, cw = bar->GetCharWidth(), ch = bar->GetCharHeight();
    // With characters of 8 x 16 pixels this gives PW 233, BW 53 and half 81, so the first bar's
    // middle is at x = 86 and the next at 139.
    const int PW = (W - 6) - 5 * cw - ch - 5, BW = PW / 4 - 5, half = (H - 6) / 2 - ch;
    auto barX = [&](int i) { return ch + 10 + PW / 8 + 5 + i * BW + BW / 2; };

    // Zero: a 2-px bar just under the zero line, nothing above it.
    bar->SetValues(Vec({0, 0, 0}));
    wxImage img = Draw([&](wxDC& dc) { bar->Render(dc, size); }, size);
    const wxColour phases[3] = {kPhaseA, kPhaseB, kPhaseC};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Scans the whole column through the bar's middle. If the colour is missing, firstRow
        // stays -1 and fails the check against H / 2.
        int rows = 0, firstRow = -1;
        for (int y = 0; y < H; ++y)
            if (At(img, barX(i), y).Near(phases[i], 60)) {
                ++rows;
                if (firstRow < 0) firstRow = y;
            }
        EXPECT_GE(rows, 2);
        EXPECT_LE(rows, 3);
        EXPECT_GE(firstRow, H / 2);
        EXPECT_LE(firstRow, H / 2 + 2);
    }

    // 10 reaches the upper black line, -10 the lower one, 20 is cut 5 px below the top.
    bar->SetValues(Vec({10, -10, 20}));
    img = Draw([&](wxDC& dc) { bar->Render(dc, size); }, size);
    // Each end is bracketed, 3 px inside coloured and 4 px outside not. With 16-pixel characters
    // the upper line is at y = 100 - 81 = 19, so rows 22 and 15 are read.
    EXPECT_TRUE(At(img, barX(0), H / 2 - half + 3).Near(kPhaseA))
        << At(img, barX(0), H / 2 - half + 3);
    EXPECT_FALSE(At(img, barX(0), H / 2 - half - 4).Near(kPhaseA, 60));
    EXPECT_TRUE(At(img, barX(1), H / 2 + half - 3).Near(kPhaseB));
    EXPECT_FALSE(At(img, barX(1), H / 2 + half + 4).Near(kPhaseB, 60));
    EXPECT_TRUE(At(img, barX(2), 6).Near(kPhaseC));
    EXPECT_FALSE(At(img, barX(2), 3).Near(kPhaseC, 60));

    // Non-finite values draw the zero bar and do not upset the drawing.
    bar->SetValues(Vec({kNaN, kInf, -kInf}));
    img = Draw([&](wxDC& dc) { bar->Render(dc, size); }, size);
    // Only the NaN bar is sampled; the two infinities just have to go through the drawing.
    EXPECT_TRUE(At(img, barX(0), H / 2 + 2).Near(kPhaseA, 60)) << At(img, barX(0), H / 2 + 2);
}

TEST_F(IndicatorTest, ScaledBarsOnTheirDecade) {
    auto* bar = new wxBARkym(m_frame, -1, "I", wxDefaultPosition, wxSize(300, -1), 1);
    const wxSize size(300, 200);
    const int W = size.x, Hp = size.y - 6, cw = bar->GetCharWidth(), ch = bar->GetCharHeight();
    const int PW = (W - 6) - 5 * cw - ch - 5, BW = PW / 4 - 5, PH = Hp - ch;
    // Here bars grow upwards from a base near the bottom instead of from the middle. With 16-pixel
    // characters PH is 178 and base 186, so the bar for 10 ends at y = 8 and the one for 5 at 97.
    const int base = Hp - ch / 2;
    auto barX = [&](int i) { return ch + 10 + PW / 8 + 5 + i * BW + BW / 2; };

    bar->SetValues(Vec({10, 5, kNaN}));
    const wxImage img = Draw([&](wxDC& dc) { bar->Render(dc, size); }, size);
    // 10 on the scale "x1" is PH tall, 5 is half of it.
    EXPECT_TRUE(At(img, barX(0), base - PH + 3).Near(kPhaseA)) << At(img, barX(0), base - PH + 3);
    EXPECT_FALSE(At(img, barX(0), base - PH - 4).Near(kPhaseA, 60));
    EXPECT_TRUE(At(img, barX(1), base - PH / 2 + 3).Near(kPhaseB));
    EXPECT_FALSE(At(img, barX(1), base - PH / 2 - 4).Near(kPhaseB, 60));
    // The non-finite value shows the small zero bar.
    EXPECT_TRUE(At(img, barX(2), base + 2).Near(kPhaseC, 60)) << At(img, barX(2), base + 2);
    // Six pixels above the base there must be no colour, which limits the height of the zero bar.
    EXPECT_FALSE(At(img, barX(2), base - 6).Near(kPhaseC, 60));
}

TEST_F(IndicatorTest, SmallAreasArePaintedWhole) {
    for (int style : {0, 1, 2}) {
        SCOPED_TRACE(style);
        auto* bar = new wxBARkym(m_frame, -1, "b", wxDefaultPosition, wxSize(100, -1), style);
        const wxImage small =
            Draw([&](wxDC& dc) { bar->Render(dc, wxSize(40, 30)); }, wxSize(80, 80));
        // Styles 0 and 1 blit their 60 x 60 drawing, style 2 the given client size.
        const int want = style == 2 ? 80 * 80 - 40 * 30 : 80 * 80 - 60 * 60;
        // An exact count catches both gaps in the painted area and paint outside it: 6400 - 3600 =
        // 2800 magenta pixels remain for styles 0 and 1, and 6400 - 1200 = 5200 for style 2.
        EXPECT_EQ(CountOf(small, wxColour(255, 0, 255)), want);
        bar->Destroy();
    }
    auto* meter = new wxMETERkym(m_frame, -1, "U");
    meter->SetRange(400);
    // Nothing is compared for these sizes; rendering into an empty or tiny area only has to get
    // through.
    for (wxSize s : {wxSize(0, 0), wxSize(1, 1), wxSize(5, 0)})
        Draw([&](wxDC& dc) { meter->Render(dc, s); }, wxSize(10, 10));
}

TEST_F(IndicatorTest, MeterNeedleIsRedOnItsLine) {
    auto* meter = new wxMETERkym(m_frame, -1, wxString::FromUTF8("U, Фаза А"), wxDefaultPosition,
                                 wxSize(220, -1), 0, "METERkym");
    meter->SetRange(400);
    const wxSize size(220, 110);
    const int W = size.x, H = size.y;
    // The needle turns about a point below the image: for 220 x 110 it is (110, 247), as 1100 / 8
    // is cut to 137.
    const wxPoint centre(W / 2, H + (5 * W) / 8);
    for (double value : {230.0, 100.0, 450.0}) {
        SCOPED_TRACE(value);
        meter->SetValue(value);
        const wxImage img = Draw([&](wxDC& dc) { meter->Render(dc, size); }, size);
        // No magenta may be left, so the meter has to paint its whole area.
        EXPECT_EQ(CountOf(img, wxColour(255, 0, 255)), 0);
        const double t = meter->GetNeedleAngle() * M_PI / 180;
        // Two points on the needle's line are read. For 230 the angle is 92 degrees, and the
        // radius 165 + 8 = 173 lands on pixel (104, 74).
        for (double rho : {(6.0 * W) / 8 + 8, (6.0 * W) / 8 + 20}) {
            const int x = centre.x + (int)std::lround(rho * std::cos(t));
            const int y = centre.y - (int)std::lround(rho * std::sin(t));
            EXPECT_TRUE(At(img, x, y).Near(wxColour(255, 0, 0), 30)) << At(img, x, y);
        }
        // Face stays white away from the needle, numbers and texts.
        EXPECT_TRUE(At(img, W - W / 20 - 4, H - W / 20 - 4).Near(*wxWHITE, 30) ||
                    At(img, W - W / 20 - 4, H - W / 20 - 4).Near(meter->GetBackgroundColour(), 8));
    }
}

}  // namespace
