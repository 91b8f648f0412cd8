// The two harmonic pages over a synthetic UI snapshot: layout and texts, the polled
// families, each bar from its own phase and order, limits only on the voltage page and only
// from the next refresh after a choice.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/h_panel.h"
#include "app/harmonic_pages.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "support/page_fixture.h"
#include "support/snapshot_writer.h"
#include "support/test_support.h"

namespace {

using namespace harmonicpages;

// Percent of phase p (0..2) at order h (2..50): distinct for every pair, whole thousandths.
double Percent(int p, int h) { return h * 0.1 + p * 0.013 + 0.001; }

class HarmonicPagesTest : public qeltest::PageFixture {
  protected:
    HarmonicPagesTest() : PageFixture(wxSize(1000, 700)) {}
    void SetUp() override {
        PageFixture::SetUp();
        m_frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    }

    template <class Page>
    Page* Make() {
        Page* page = new Page(m_frame, &m_link);
        m_frame->GetSizer()->Add(page, 1, wxEXPAND);
        m_frame->Show();
        m_frame->Layout();
        return page;
    }
    // H1 a fundamental in volts or amperes, H2..H50 distinct percents.
    void Fill(const int32_t (&heads)[3], double fundamental) {
        for (int p = 0; p < 3; ++p) {
            std::vector<double> v{fundamental + p};
            for (int h = 2; h <= 50; ++h) v.push_back(Percent(p, h));
            qeltest::PutFamily(m_link.m_uiSnapshot, m_link.m_settings.scales, heads[p], v);
        }
    }
    // The bar the page must show: the percent read back, times 10000, truncated.
    int32_t Expected(int head, int h, double percent) {
        const RegisterInfo& r = RegisterTable::m_regRows[head];
        const double divisor = m_link.m_settings.scales.GetDivisor(r.memberScale);
        (void)h;
        return static_cast<int32_t>(std::llround(percent * divisor) / divisor * 10000.0);
    }
    void ExpectBars(HarmonicPage* page, const int32_t (&heads)[3], double fundamental) {
        const int32_t* even = page->EvenChart()->GetBars();
        const int32_t* odd = page->OddChart()->GetBars();
        for (int k = 0; k < 25; ++k) {
            EXPECT_EQ(even[4 * k], 0);
            EXPECT_EQ(odd[4 * k], 0);
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(even[4 * k + 1 + p], Expected(heads[p], 2 * k + 2, Percent(p, 2 * k + 2)))
                    << "order " << 2 * k + 2 << " phase " << p;
                const int32_t o = k == 0 ? 0 : Expected(heads[p], 2 * k + 1, Percent(p, 2 * k + 1));
                EXPECT_EQ(odd[4 * k + 1 + p], o) << "order " << 2 * k + 1 << " phase " << p;
            }
        }
        // The fundamental is nowhere.
        for (int i = 0; i < HPanel::kBars; ++i)
            for (int p = 0; p < 3; ++p) {
                const int32_t h1 = static_cast<int32_t>((fundamental + p) * 10000.0);
                EXPECT_NE(even[i], h1);
                EXPECT_NE(odd[i], h1);
            }
    }
};

std::vector<wxString> Texts(wxWindow* page) {
    std::vector<wxString> texts;
    for (wxWindow* w : page->GetChildren())
        if (auto* t = dynamic_cast<wxStaticTextBase*>(w)) texts.push_back(t->GetLabel());
    return texts;
}

// Every caption and the choice get at least the room they ask for.
void ExpectUnclipped(wxWindow* page) {
    for (wxWindow* w : page->GetChildren()) {
        if (!dynamic_cast<wxStaticTextBase*>(w) && !dynamic_cast<wxChoice*>(w)) continue;
        const wxSize best = w->GetBestSize(), size = w->GetSize();
        const wxString label = w->GetLabel();
        EXPECT_GE(size.x, best.x) << label;
        EXPECT_GE(size.y, best.y) << label;
        EXPECT_GE(size.x, w->GetTextExtent(label).x) << label;
    }
}

TEST_F(HarmonicPagesTest, VoltagePageLayoutAndLists) {
    HUPanel* page = Make<HUPanel>();
    EXPECT_EQ(page->m_pollParams, (std::vector<int32_t>{kUHarmL1, kUHarmL2, kUHarmL3}));
    EXPECT_EQ(page->m_harmonicParams, page->m_pollParams);
    EXPECT_EQ(page->m_pollRebuild, 1);
    EXPECT_EQ(page->m_thresholdKind, 0);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(
            RegisterTable::m_grouped[RegisterTable::FamilyOfHead(page->m_harmonicParams[p])].tag,
            wxString::Format("UHARMSUBGROUP_L%d", p + 1));
    EXPECT_EQ(Texts(page), (std::vector<wxString>{wxS("Четные ,%"), wxS("Нечетные, %")}));
    ExpectUnclipped(page);
    wxChoice* choice = page->ThresholdChoice();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->GetName(), "choice");
    const wxString items[] = {wxS("Не показывать пороги"), wxS("Пороги для сети 0.38кВ"),
                              wxS("Пороги для сети 6-25кВ"), wxS("Пороги для сети 35кВ"),
                              wxS("Пороги для сети 110-220кВ")};
    ASSERT_EQ(choice->GetCount(), 5u);
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(choice->GetString(i), items[i]);
    EXPECT_EQ(choice->GetSelection(), 0);
    EXPECT_EQ(page->EvenChart()->GetKind(), HPanel::kEven);
    EXPECT_EQ(page->OddChart()->GetKind(), HPanel::kOdd);
    EXPECT_EQ(page->EvenChart()->GetParent(), page);
    // Even orders above, odd below, halves of equal height; the choice right of the caption.
    const wxRect even = page->EvenChart()->GetRect(), odd = page->OddChart()->GetRect();
    EXPECT_LT(even.GetBottom(), odd.y);
    EXPECT_GT(even.height, 100);
    EXPECT_GT(odd.height, 100);
    EXPECT_LE(choice->GetRect().GetBottom(), odd.y);
    EXPECT_LE(choice->GetRect().GetRight(), page->GetClientSize().x - 10);
    EXPECT_GT(choice->GetRect().x, page->GetClientSize().x / 2);
    // The labels of the charts are their orders.
    const wxVector<wxString>& le = page->EvenChart()->GetChart()->GetLabels();
    const wxVector<wxString>& lo = page->OddChart()->GetChart()->GetLabels();
    ASSERT_EQ(le.size(), 25u);
    ASSERT_EQ(lo.size(), 25u);
    EXPECT_EQ(le[0], "2");
    EXPECT_EQ(le[24], "50");
    EXPECT_EQ(lo[0], "1");
    EXPECT_EQ(lo[24], "49");
    // A new panel starts with bars of 1 and empty gaps, no limits, a top of 10.
    const int32_t* bars = page->OddChart()->GetBars();
    for (int i = 0; i < HPanel::kBars; ++i) EXPECT_EQ(bars[i], i % 4 ? 1 : 0) << i;
    EXPECT_EQ(page->OddChart()->GetChart()->GetShowLimits(), 0);
    EXPECT_EQ(page->OddChart()->GetChart()->GetAxis().rawMax, 10.0f);
}

TEST_F(HarmonicPagesTest, CurrentPageLayoutAndLists) {
    HIPanel* page = Make<HIPanel>();
    EXPECT_EQ(page->m_pollParams, (std::vector<int32_t>{kIHarmL1, kIHarmL2, kIHarmL3}));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(
            RegisterTable::m_grouped[RegisterTable::FamilyOfHead(page->m_harmonicParams[p])].tag,
            wxString::Format("IHARMSUBGROUP_L%d", p + 1));
    EXPECT_EQ(Texts(page), (std::vector<wxString>{wxS("Четные ,%"), wxS("Нечетные, %")}));
    for (wxWindow* w : page->GetChildren()) EXPECT_FALSE(dynamic_cast<wxChoice*>(w));
    ExpectUnclipped(page);
    EXPECT_LT(page->EvenChart()->GetRect().GetBottom(), page->OddChart()->GetRect().y);
}

TEST_F(HarmonicPagesTest, EachBarIsItsOwnPhaseAndOrder) {
    const int32_t uHeads[3] = {kUHarmL1, kUHarmL2, kUHarmL3};
    const int32_t iHeads[3] = {kIHarmL1, kIHarmL2, kIHarmL3};
    Fill(uHeads, 220.5);
    Fill(iHeads, 5.25);
    HUPanel* u = Make<HUPanel>();
    HIPanel* i = Make<HIPanel>();
    u->UpdateValues();
    i->UpdateValues();
    ExpectBars(u, uHeads, 220.5);
    ExpectBars(i, iHeads, 5.25);
    // Without limits the top is 1.5 times the largest bar: order 50 of L3, order 49 of L3.
    EXPECT_EQ(u->EvenChart()->GetScaleMax(),
              static_cast<int32_t>(Expected(kUHarmL3, 50, Percent(2, 50)) * 1.5));
    EXPECT_EQ(i->OddChart()->GetScaleMax(),
              static_cast<int32_t>(Expected(kIHarmL3, 49, Percent(2, 49)) * 1.5));
}

TEST_F(HarmonicPagesTest, CurrentPageNeverShowsLimits) {
    const int32_t iHeads[3] = {kIHarmL1, kIHarmL2, kIHarmL3};
    Fill(iHeads, 5.0);
    HIPanel* page = Make<HIPanel>();
    for (int n = 0; n < 3; ++n) {
        page->UpdateValues();
        for (HPanel* chart : {page->EvenChart(), page->OddChart()})
            EXPECT_EQ(chart->GetChart()->GetShowLimits(), 0);
    }
    // The top follows the bars, not a limit table (which would give 90000 and 30000).
    EXPECT_EQ(page->OddChart()->GetScaleMax(),
              static_cast<int32_t>(Expected(kIHarmL3, 49, Percent(2, 49)) * 1.5));
}

TEST_F(HarmonicPagesTest, ALimitChoiceWaitsForTheNextRefresh) {
    const int32_t uHeads[3] = {kUHarmL1, kUHarmL2, kUHarmL3};
    Fill(uHeads, 230.0);
    HUPanel* page = Make<HUPanel>();
    page->UpdateValues();
    const int32_t oddTop = page->OddChart()->GetScaleMax();
    const int32_t evenTop = page->EvenChart()->GetScaleMax();
    const ChartAxis axisBefore = page->OddChart()->GetChart()->GetAxis();

    wxChoice* choice = page->ThresholdChoice();
    choice->SetSelection(1);
    wxCommandEvent ev(wxEVT_CHOICE, choice->GetId());
    ev.SetEventObject(choice);
    ev.SetInt(1);
    choice->GetEventHandler()->ProcessEvent(ev);
    EXPECT_EQ(page->m_thresholdKind, 1);
    // Nothing changes until the refresh.
    EXPECT_EQ(page->OddChart()->GetChart()->GetShowLimits(), 0);
    EXPECT_EQ(page->OddChart()->GetScaleMax(), oddTop);
    EXPECT_EQ(page->EvenChart()->GetScaleMax(), evenTop);
    EXPECT_EQ(page->OddChart()->GetChart()->GetAxis().rawMax, axisBefore.rawMax);
    EXPECT_EQ(page->OddChart()->GetChart()->GetAxis().yMax, axisBefore.yMax);

    page->UpdateValues();
    EXPECT_EQ(page->OddChart()->GetChart()->GetShowLimits(), 1);
    EXPECT_EQ(page->EvenChart()->GetChart()->GetShowLimits(), 1);
    // The odd top rises at once to 1.5 x 6.0 %; the even one was above 1.5 x 2.0 % and falls
    // on the third refresh.
    EXPECT_EQ(page->OddChart()->GetScaleMax(), 90000);
    EXPECT_EQ(page->EvenChart()->GetScaleMax(), evenTop);
    ASSERT_GT(evenTop, 30000);
    page->UpdateValues();
    EXPECT_EQ(page->EvenChart()->GetScaleMax(), evenTop);
    page->UpdateValues();
    EXPECT_EQ(page->EvenChart()->GetScaleMax(), 30000);
    EXPECT_EQ(page->OddChart()->GetScaleMax(), 90000);
    EXPECT_FLOAT_EQ(page->OddChart()->GetChart()->GetAxis().yMax, 9.0f);
    EXPECT_EQ(page->OddChart()->GetThresholds()[5], 50000);  // order 3: 5.0 %
    EXPECT_EQ(page->OddChart()->GetThresholds()[1], 0);      // order 1
    // The chart draws from the panel's own arrays.
    EXPECT_EQ(page->OddChart()->GetChart()->GetValues(), page->OddChart()->GetBars());
    EXPECT_EQ(page->OddChart()->GetChart()->GetLimits(), page->OddChart()->GetThresholds());
}

}  // namespace
