// The main parameters page: layout, lists, refresh from a synthetic UI snapshot, level colours
// and the levels button.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/generic/stattextg.h>
#include <wx/tglbtn.h>
#include <wx/bmpbuttn.h>

#include "app/bar_kym.h"
#include "app/base_panel.h"
#include "app/level_cfg_dialog.h"
#include "app/meter_kym.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "support/page_fixture.h"
#include "support/snapshot_writer.h"
#include "support/test_support.h"

namespace {

using namespace basepanel;

// The backgrounds the tests compare cells against: the resting colours of value cells and header
// cells, then yellow for a value at a warning level and red for one at an error level.
const wxColour kValueColour(213, 234, 240);
const wxColour kHeaderColour(102, 169, 189);
const wxColour kYellow(255, 255, 0), kRed(255, 0, 0);

using qeltest::Decoded;
using qeltest::PutFamily;

// Runs a real page without a device. Readings are encoded into the link's snapshot, UpdateValues()
// decodes and draws them, and the tests read back labels, colours, dials and bars. A snapshot or
// settings change shows only after the next UpdateValues(), so a test that checks the page
// straight after Put() sees the old state.
class BasePanelTest : public qeltest::PageFixture {
  protected:
    BasePanelTest() : PageFixture(wxSize(1100, 760)) {}
    void SetUp() override {
        PageFixture::SetUp();
        // A nominal voltage of 220 V is in place before a test body builds its page. The voltage
        // level cases and the dials' full scale of 500 count on it, and a test that needs another
        // nominal overwrites it.
        m_link.m_settings.udin = 220;
    }

    // The service flag goes into the link before the constructor runs, so the page sees it both
    // while it is built and at each refresh. A second call only overwrites m_page; a test that
    // makes several pages must destroy the earlier one itself, or both stay in the frame.
    BasePanel* MakePage(bool service = false) {
        m_link.m_serviceMode = service;
        m_page = new BasePanel(m_frame, &m_link);
        m_frame->Show();
        m_frame->Layout();
        return m_page;
    }
    // Encodes the readings of one family with the scales held in the settings. The page and
    // Expect() decode with the same scales, so changing them between Put() and the check would
    // make the expected text differ from the reading that was stored.
    void Put(int head, const std::vector<double>& v) {
        PutFamily(m_link.m_uiSnapshot, m_link.m_settings.scales, head, v);
    }
    // Column 0 holds the row's name and the values start at column 1. Rows 9 to 13 have two cells
    // only, so columns 2 and 3 must not be asked for there.
    wxString Text(int row, int col) { return m_page->Row(row)[col]->GetLabel(); }
    wxColour Back(int row, int col) { return m_page->Row(row)[col]->GetBackgroundColour(); }
    // The stored form may not give back exactly the number that was put in, so the expected text
    // is made from the decoded value. k counts from 0 inside the family while the cells count from
    // 1: Text(3, 3) goes with k = 2.
    wxString Expect(int head, size_t k, double v) {
        return wxString::Format("%g", Decoded(m_link.m_settings.scales, head, k, v));
    }
    // Values differ between the phases of a family, so a swapped column or index shows up as a
    // wrong text. Zeros and negative values are among them. The angles are stored as one family
    // per phase, hence the single-element lists.
    void FillTypical() {
        Put(kURms3s, {220.5, 221, 219.75});
        Put(kIURms3s, {381.9, 382.5, 380.25});
        Put(kIRms3s, {5.123, 4.5, 0.25});
        Put(kDu1m, {-0.25, 0, 5});
        Put(kDu3s, {1, 2, -3});
        Put(kUThd3s, {8, 2.5, 12});
        Put(kIThd, {10.5, 11, 12});
        Put(kCosPhi, {0.98, 0.5, -0.75});
        Put(kUPhaseL1, {0});
        Put(kUPhaseL2, {-120});
        Put(kUPhaseL3, {120});
        Put(kIPhaseL1, {-30.5});
        Put(kIPhaseL2, {-150});
        Put(kIPhaseL3, {90});
        Put(kFreq10s, {50.25});
        Put(kDFreq10s, {0.25});
        Put(kU0Unb3s, {1.5});
        Put(kU2Unb3s, {4});
    }

    // The page made last. It is created with the frame as its parent, so the fixture does not
    // delete it.
    BasePanel* m_page = nullptr;
};

TEST(BasePanelText, ValueFormat) {
    // Six significant digits with trailing zeros dropped: 49.98765 rounds to 49.9877, 0.00001
    // falls into exponent form and 1234567 loses its last digit to become 1.23457e+06.
    // LocaleNumber() adapts the expected text, because the decimal separator follows the locale.
    const struct {
        double v;
        const char* text;
    } cases[] = {{230, "230"}, {49.98765, "49.9877"}, {0.00001, "1e-05"},      {-0.25, "-0.25"},
                 {0, "0"},     {220.5, "220.5"},      {1234567, "1.23457e+06"}};
    for (const auto& c : cases)
        EXPECT_EQ(BasePanel::FormatValue(c.v), qeltest::LocaleNumber(c.text)) << c.v;
}

TEST_F(BasePanelTest, LayoutListsAndStart) {
    MakePage();
    // Rows 0 to 8 have a name and three phase cells; rows 9 to 13 have a name and one value for
    // the whole network.
    const size_t sizes[BasePanel::kRowCount] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 2, 2, 2, 2};
    for (int r = 0; r < BasePanel::kRowCount; ++r) EXPECT_EQ(m_page->Row(r).size(), sizes[r]) << r;

    const struct {
        int row;
        const wchar_t* name;
        const wchar_t* tip;
    } names[] = {
        {0, L" Фазные ", L"Индивидуальные показатели для каждой фазы"},
        {1, L" Напряжение ,В", L"Действующее значение фазного напряжения (3 сек.) (L1, L2, L3), В"},
        {2, L" Межфазное напряж. ,В",
         L"Действующее значение межфазного напряжения (3 сек.) (L1, L2, L3), В"},
        {3, L" Ток ,А ", L"Действующие значения силы тока фазы (3 сек.) (L1, L2, L3), А"},
        {4, L" Отклонение напряж. ,%",
         L"Установившееся отклонение фазного напряжения (1 мин.) (L1, L2, L3), %"},
        {5, L" THD U ,% ", L"Коэффициент несинусоидальности напряжения (3 сек.) (L1, L2, L3), %"},
        {6, L" THD I ,%", L"Коэффициент несинусоидальности тока по фазе (L1, L2, L3), %"},
        {7, L" Углы сдвига фаз U ", L" Углы сдвига фаз U (10T)"},
        {8, L" Cos Φ", L"Cos Phi первой гармоники (L1, L2, L3), (cos)"},
        {9, L" Общие ", L"Общие показатели"},
        {10, L" Частота, Гц ", L"Частота тока в сети (10 сек.), Гц"},
        {11, L" Отклонение, Гц ", L"Отклонение частоты тока в сети (10 сек.), Гц"},
        {12, L" K0, % ", L"Коэффициент несимметрии по нулевой последовательности (3 сек.), %"},
        {13, L" K2, % ", L"Коэффициент несимметрии по обратной последовательности (3 сек.), %"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.row);
        EXPECT_EQ(Text(n.row, 0), n.name);
        EXPECT_EQ(m_page->Row(n.row)[0]->GetToolTipText(), n.tip);
        EXPECT_EQ(Back(n.row, 0), kHeaderColour);
    }
    const wchar_t* heads[3] = {L" Фаза А (0)", L" Фаза B (-) ", L" Фаза C (+) "};
    const wxColour headColours[3] = {wxColour(255, 255, 0), wxColour(0, 255, 0),
                                     wxColour(192, 0, 0)};
    // The phase headings differ from the row names: each has its own text colour and an empty
    // tooltip.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(0, i + 1), heads[i]);
        EXPECT_EQ(m_page->Row(0)[i + 1]->GetForegroundColour(), headColours[i]);
        EXPECT_EQ(m_page->Row(0)[i + 1]->GetToolTipText(), "");
    }
    // Row 9 is a second heading row, so its value cell holds a blank on the header colour and not
    // the starting "0".
    EXPECT_EQ(Text(9, 1), " ");
    EXPECT_EQ(Back(9, 1), kHeaderColour);
    for (int r = 1; r <= 8; ++r)
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(Text(r, c), "0");
            EXPECT_EQ(Back(r, c), kValueColour);
        }
    for (int r = 10; r <= 13; ++r) EXPECT_EQ(Text(r, 1), "0");

    const std::vector<int32_t> poll = {1453, 1454, 971, 972, 959, 962, 973, 1126, 968,
                                       27,   56,   965, 159, 309, 459, 609, 759,  909};
    // Compared as a sequence, so a reordered poll list fails as well as a changed one.
    EXPECT_EQ(m_page->m_pollParams, poll);
    EXPECT_EQ(m_page->m_pollRebuild, 1);
    // A click event flips the flag and does not read the box's state, so the flag and the box must
    // both start off to stay in step.
    EXPECT_FALSE(m_page->IsHighlighting());
    EXPECT_FALSE(m_page->HighlightBox()->GetValue());
    EXPECT_EQ(m_page->HighlightBox()->GetLabel(), wxS(" Подсветка "));

    const wchar_t* dialLabels[3] = {L"U, Фаза А", L"U, Фаза B", L"U, Фаза C"};
    // The needles rest at 0, while the scale is already the 500 that goes with a nominal of 220 V.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_page->Dial(i)->GetLabel(), dialLabels[i]);
        EXPECT_EQ(m_page->Dial(i)->GetFullScale(), 500.0);
        EXPECT_EQ(m_page->Dial(i)->GetValue(), 0.0);
        EXPECT_EQ(m_page->Dial(i)->GetName(), "METERkym");
    }
    EXPECT_EQ(m_page->AngleBar()->GetLabel(), wxS("Углы сдвига фаз U,I"));
    EXPECT_EQ(m_page->AngleBar()->GetKind(), 2);
    EXPECT_EQ(m_page->DeviationBar()->GetLabel(), wxS("Отклонение U ,%"));
    EXPECT_EQ(m_page->DeviationBar()->GetKind(), 0);
    EXPECT_EQ(m_page->CurrentBar()->GetLabel(), wxS("Ток I ,А"));
    EXPECT_EQ(m_page->CurrentBar()->GetKind(), 1);
}

TEST_F(BasePanelTest, RefreshShowsTheSnapshot) {
    // Both modes share every expectation except the angle row, whose name, tooltip and texts
    // depend on the service flag.
    for (bool service : {false, true}) {
        SCOPED_TRACE(service);
        MakePage(service);
        FillTypical();
        m_page->UpdateValues();
        EXPECT_EQ(Text(1, 1), qeltest::LocaleNumber("220.5"));
        EXPECT_EQ(Text(1, 2), "221");
        EXPECT_EQ(Text(1, 3), qeltest::LocaleNumber("219.75"));
        EXPECT_EQ(Text(2, 1), qeltest::LocaleNumber("381.9"));
        // From the currents on, the expected text mostly comes from Expect(), since a decoded
        // reading need not equal the literal that was put in. The voltages above are compared with
        // plain literals.
        EXPECT_EQ(Text(3, 1), Expect(kIRms3s, 0, 5.123));
        EXPECT_EQ(Text(3, 3), Expect(kIRms3s, 2, 0.25));
        EXPECT_EQ(Text(4, 1), Expect(kDu1m, 0, -0.25));
        EXPECT_EQ(Text(4, 2), "0");
        EXPECT_EQ(Text(5, 2), Expect(kUThd3s, 1, 2.5));
        EXPECT_EQ(Text(6, 1), Expect(kIThd, 0, 10.5));
        EXPECT_EQ(Text(8, 3), Expect(kCosPhi, 2, -0.75));
        EXPECT_EQ(Text(10, 1), Expect(kFreq10s, 0, 50.25));
        EXPECT_EQ(Text(11, 1), Expect(kDFreq10s, 0, 0.25));
        EXPECT_EQ(Text(12, 1), Expect(kU0Unb3s, 0, 1.5));
        EXPECT_EQ(Text(13, 1), Expect(kU2Unb3s, 0, 4));

        // Angles: the voltage angle alone, or voltage/current in service mode.
        EXPECT_EQ(Text(7, 0), service ? wxS(" Углы сдвига фаз U/I ") : wxS(" Углы сдвига фаз U "));
        EXPECT_EQ(m_page->Row(7)[0]->GetToolTipText(),
                  service ? wxS(" Углы сдвига фаз U/I (10T)") : wxS(" Углы сдвига фаз U (10T)"));
        // In service mode a cell joins the two angles of its phase with a slash, so L1 reads like
        // "0/-30.5"; otherwise it shows the voltage angle alone.
        const wxString a1 = Expect(kUPhaseL1, 0, 0), i1 = Expect(kIPhaseL1, 0, -30.5);
        EXPECT_EQ(Text(7, 1), service ? a1 + "/" + i1 : a1);
        EXPECT_EQ(Text(7, 2), service
                                  ? Expect(kUPhaseL2, 0, -120) + "/" + Expect(kIPhaseL2, 0, -150)
                                  : Expect(kUPhaseL2, 0, -120));
        // The bar gets six angles in either mode, the voltages of L1 to L3 first and then the
        // currents: index 1 is the voltage of L2, 3 the current of L1 and 5 the current of L3.
        const wxVector<double>& angles = m_page->AngleBar()->GetValues();
        ASSERT_EQ(angles.size(), 6u);
        EXPECT_NEAR(angles[1], -120, 0.1);
        EXPECT_NEAR(angles[3], -30.5, 0.1);
        EXPECT_NEAR(angles[5], 90, 0.1);

        // Bars: the current bar shows the row's currents, the deviation bar DU_3S.
        const wxVector<double>& cur = m_page->CurrentBar()->GetValues();
        ASSERT_EQ(cur.size(), 3u);
        EXPECT_NEAR(cur[0], 5.123, 1e-3);
        // Row 4 shows the one-minute deviation and the bar the three-second one. For L3 the
        // snapshot holds 5 and -3, so reading the wrong family would give 5 here.
        const wxVector<double>& dev = m_page->DeviationBar()->GetValues();
        ASSERT_EQ(dev.size(), 3u);
        EXPECT_NEAR(dev[2], -3, 1e-6);

        // Dials follow the phase voltages on the nominal voltage's scale.
        EXPECT_NEAR(m_page->Dial(0)->GetValue(), 220.5, 1e-9);
        EXPECT_NEAR(m_page->Dial(2)->GetValue(), 219.75, 1e-9);
        EXPECT_EQ(m_page->Dial(0)->GetFullScale(), 500.0);
        // Removes the page before the loop makes the next one in the same frame.
        m_page->Destroy();
    }
}

// A page cleared after a refresh with levels coloured looks as a new page: every cell's text
// and colour, the dials' scale and needles, the bars' values.
TEST_F(BasePanelTest, ClearedPageLooksAsItStarted) {
    m_link.m_settings.udin = 100;
    MakePage();
    struct Look {
        std::vector<wxString> texts;
        std::vector<wxColour> colours;
        std::vector<double> dials;
        std::vector<wxVector<double>> bars;
    };
    // Copies everything into the Look, bar values included, so a later refresh cannot change a
    // look taken earlier.
    auto look = [&] {
        Look l;
        for (int r = 0; r < BasePanel::kRowCount; ++r)
            for (wxGenericStaticText* cell : m_page->Row(r)) {
                l.texts.push_back(cell->GetLabel());
                l.colours.push_back(cell->GetBackgroundColour());
            }
        for (int i = 0; i < 3; ++i) {
            l.dials.push_back(m_page->Dial(i)->GetFullScale());
            l.dials.push_back(m_page->Dial(i)->GetValue());
        }
        for (wxBARkym* bar : {m_page->AngleBar(), m_page->DeviationBar(), m_page->CurrentBar()})
            l.bars.push_back(bar->GetValues());
        return l;
    };
    const Look start = look();
    FillTypical();
    Put(kURms3s, {250, 260, 270});
    // The handler is called directly, and before the refresh, because the level colours are
    // applied only when UpdateValues() redraws the cells.
    wxCommandEvent on(wxEVT_CHECKBOX, m_page->HighlightBox()->GetId());
    m_page->OnHighlight(on);
    m_page->UpdateValues();
    const Look shown = look();
    // Without these three checks the comparisons after ClearValues() would also pass for a page
    // that the refresh had never touched.
    EXPECT_NE(shown.texts, start.texts);
    EXPECT_NE(shown.colours, start.colours);
    EXPECT_NE(shown.dials, start.dials);
    // Highlighting is still on here, so clearing has to bring back the resting colours whatever
    // the flag says.
    m_page->ClearValues();
    const Look cleared = look();
    EXPECT_EQ(cleared.texts, start.texts);
    EXPECT_EQ(cleared.colours, start.colours);
    EXPECT_EQ(cleared.dials, start.dials);
    EXPECT_EQ(cleared.bars, start.bars);
}

TEST_F(BasePanelTest, DialsAndColouredRowFollowTheLineVoltageFlag) {
    MakePage();
    FillTypical();
    m_link.m_settings.udin = 380;
    // The levels are emptied and rebuilt for 380 V. SetDefaultLevels() also sets
    // m_lineVoltageLevels, and that flag makes the dials and the coloured voltage row use the line
    // voltages. The assertion stops the test if the flag is not set, as nothing below would hold.
    m_link.m_levels.clear();
    m_link.SetDefaultLevels(&m_link.m_levels, 380, 4);
    ASSERT_EQ(m_link.m_lineVoltageLevels, 1);
    m_page->m_highlight = true;
    Put(kIURms3s, {380, 400, 420});  // 0 %, 5.3 % (warning), 10.5 % (error)
    Put(kURms3s, {100, 100, 100});   // would be an error on either table
    m_page->UpdateValues();
    // 400 is the second line voltage; the phase voltages are all 100, so a dial fed from the wrong
    // family is seen at once. Its label still names the phase.
    EXPECT_NEAR(m_page->Dial(1)->GetValue(), 400, 1e-9);
    EXPECT_EQ(m_page->Dial(1)->GetLabel(), wxS("U, Фаза B"));
    EXPECT_EQ(m_page->Dial(0)->GetFullScale(), 500.0);
    EXPECT_EQ(Back(2, 1), kValueColour);
    EXPECT_EQ(Back(2, 2), kYellow);
    EXPECT_EQ(Back(2, 3), kRed);
    EXPECT_EQ(Back(1, 1), kValueColour);  // the other row keeps its last background

    // A nominal voltage of 0 keeps the dials' previous scale (the refresh must return).
    m_link.m_settings.udin = 0;
    m_page->UpdateValues();
    EXPECT_EQ(m_page->Dial(0)->GetFullScale(), 500.0);
    // A nominal just over 1000 moves the dials from a full scale of 500 to 2000, which also gives
    // the next step a previous scale other than the starting one.
    m_link.m_settings.udin = 1001;
    m_page->UpdateValues();
    EXPECT_EQ(m_page->Dial(0)->GetFullScale(), 2000.0);
    // As a signed 32-bit number this is -2147483648. The scale must stay at the 2000 set just
    // before, which tells keeping the last scale apart from falling back to 500.
    m_link.m_settings.udin = 0x80000000u;  // read as negative
    m_page->UpdateValues();
    EXPECT_EQ(m_page->Dial(0)->GetFullScale(), 2000.0);
}

TEST_F(BasePanelTest, HighlightColoursByLevel) {
    MakePage();
    // Off: never a level colour.
    for (double v : {0.0, 231.0, 1e9, std::nan("")})
        EXPECT_EQ(m_page->GetHighlightColour(kURms3s, v, false), kValueColour);
    // The voltage limits lie around 220 V and count as reached when met exactly: 231 is +5 % and
    // yellow, 242 is +10 % and red, 209 is -5 % and yellow, while 230, about +4.5 %, stays plain.
    // Deviations below the nominal count like those above it, as -5.0 for the deviation family and
    // 49.5 Hz also show.
    const struct {
        int32_t family;
        double value;
        wxColour colour;
    } cases[] = {
        {kURms3s, 230, kValueColour},     {kURms3s, 231, kYellow},    {kURms3s, 242, kRed},
        {kURms3s, 209, kYellow},          {kFreq10s, 50.25, kYellow}, {kFreq10s, 49.5, kRed},
        {kFreq10s, 49.875, kValueColour}, {kDu1m, -5.0, kYellow},     {kUThd3s, 12, kRed},
        {kU2Unb3s, 1.99, kValueColour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The last argument alone switches the colouring on; the page's own flag is still off at
        // this point.
        EXPECT_EQ(m_page->GetHighlightColour(c.family, c.value, true), c.colour);
    }

    // The check box flips the flag; the colours change at the next refresh.
    FillTypical();
    Put(kURms3s, {231, 230, 242});
    Put(kFreq10s, {49.5});
    // A first refresh with the flag off shows that 231 V stays plain, so the yellow found later
    // can only come from the click.
    m_page->UpdateValues();
    EXPECT_EQ(Back(1, 1), kValueColour);
    wxCommandEvent click(wxEVT_CHECKBOX, m_page->HighlightBox()->GetId());
    click.SetEventObject(m_page->HighlightBox());
    // Sending the event by hand runs the page's handler as a real click would, but does not tick
    // the box. The flag is therefore checked through IsHighlighting() and not through the box.
    m_page->HighlightBox()->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(m_page->IsHighlighting());
    m_page->UpdateValues();
    EXPECT_EQ(Back(1, 1), kYellow);
    EXPECT_EQ(Back(1, 2), kValueColour);
    EXPECT_EQ(Back(1, 3), kRed);
    EXPECT_EQ(Back(4, 3), kYellow);  // DU_1M 5 %
    EXPECT_EQ(Back(5, 1), kYellow);  // THD U 8 %
    EXPECT_EQ(Back(5, 3), kRed);     // THD U 12 %
    EXPECT_EQ(Back(10, 1), kRed);    // 49.5 Hz
    EXPECT_EQ(Back(12, 1), kValueColour);
    EXPECT_EQ(Back(13, 1), kRed);         // K2 4 %
    EXPECT_EQ(Back(3, 1), kValueColour);  // currents are never coloured
    EXPECT_EQ(Back(2, 1), kValueColour);  // nor the unselected voltage row
    m_page->HighlightBox()->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(m_page->IsHighlighting());
    // A refresh with the flag off must repaint the cells that were coloured, not just stop
    // colouring new ones.
    m_page->UpdateValues();
    EXPECT_EQ(Back(1, 3), kValueColour);
    EXPECT_EQ(Back(10, 1), kValueColour);
}

TEST_F(BasePanelTest, LevelsButtonOpensTheDialogModally) {
    MakePage();
    wxString title;
    bool closed = false;
    // The dialog runs its own loop; close it from there once it is up.
    m_page->CallAfter([&] {
        // The test has no pointer to the dialog, so it is looked up by type among the top-level
        // windows.
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* dialog = wxDynamicCast(w, LevelCfgDialog)) {
                title = dialog->GetTitle();
                // Ends the modal loop, which lets ProcessEvent() below return. The title is read
                // first, while the dialog is certain to exist.
                dialog->EndModal(wxID_CANCEL);
                closed = true;
            }
        }
    });
    wxCommandEvent click(wxEVT_BUTTON, m_page->LevelsButton()->GetId());
    click.SetEventObject(m_page->LevelsButton());
    m_page->LevelsButton()->GetEventHandler()->ProcessEvent(click);
    // Stays false if no dialog of that type was open when the callback ran, or if the callback did
    // not run before ProcessEvent() returned.
    EXPECT_TRUE(closed);
    EXPECT_EQ(title, wxS("Выбор порогов подсветки значений"));
}

TEST_F(BasePanelTest, NothingClippedOrOverlapping) {
    // Service mode puts two angles into each cell of row 7, which makes the longest texts for the
    // fit check at the end.
    MakePage(true);
    FillTypical();
    m_page->UpdateValues();
    // Shrinks the frame to the size the page itself asks for, where a lack of room would show; the
    // roomier size of the fixture could hide it.
    m_frame->SetClientSize(m_page->GetBestSize());
    m_frame->Layout();
    // Lets pending size and layout events run, so the rectangles read below are the final ones.
    qeltest::PumpFor(std::chrono::milliseconds(100));
    std::vector<wxWindow*> windows;
    for (wxWindow* child : m_page->GetChildren()) windows.push_back(child);
    // A child's rectangle is relative to its parent's client area, hence the origin at (0, 0).
    const wxRect page(wxPoint(0, 0), m_page->GetClientSize());
    for (size_t i = 0; i < windows.size(); ++i) {
        const wxRect a = windows[i]->GetRect();
        EXPECT_TRUE(page.Contains(a)) << windows[i]->GetLabel() << " " << a.x << "," << a.y << " "
                                      << a.width << "x" << a.height;
        // Starting at i + 1 compares each pair once and keeps a window from being compared with
        // itself. Neighbours that only touch do not intersect.
        for (size_t j = i + 1; j < windows.size(); ++j)
            EXPECT_FALSE(a.Intersects(windows[j]->GetRect()))
                << windows[i]->GetLabel() << " / " << windows[j]->GetLabel();
    }
    // Every label's text fits its cell.
    for (int r = 0; r < BasePanel::kRowCount; ++r)
        for (wxGenericStaticText* cell : m_page->Row(r)) {
            // Measured in the cell's own font and with the values of the refresh, not with the
            // short starting "0". A text exactly as large as its cell still fits.
            const wxSize text = cell->GetTextExtent(cell->GetLabel());
            EXPECT_LE(text.x, cell->GetClientSize().x) << cell->GetLabel();
            EXPECT_LE(text.y, cell->GetClientSize().y) << cell->GetLabel();
        }
}

}  // namespace
