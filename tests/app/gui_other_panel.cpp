// The other parameters page: layout, its family list, and the refresh from a synthetic UI
// snapshot (the three phases of every family, never the sum).
#include <gtest/gtest.h>

#include <set>

#include <wx/frame.h>
#include <wx/stattext.h>

#include "app/other_panel.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "support/page_fixture.h"
#include "support/snapshot_writer.h"
#include "support/test_support.h"

namespace {

const wxColour kHeaderColour(102, 169, 189);
const wxColour kValueColour(213, 234, 240);
// The order is that of the page's rows: row r shows kFamilies[r - 1], so 45, the third entry,
// belongs to row 3. The tests write four values for each number, the three phases at indexes 0 to
// 2 and the sum at index 3.
const int32_t kFamilies[8] = {37, 41, 45, 1497, 1501, 1505, 1509, 1513};

class OtherPanelTest : public qeltest::PageFixture {
  protected:
    OtherPanelTest() : PageFixture(wxSize(1100, 600)) {}
    void SetUp() override {
        PageFixture::SetUp();
        // The base SetUp must run first, because the page takes m_frame as its parent. wxWidgets
        // deletes child windows with their parent, so the fixture keeps a plain pointer and never
        // deletes the page.
        m_page = new OtherPanel(m_frame, &m_link);
        m_frame->Show();
        m_frame->Layout();
    }

    // Row 0 is the header and column 0 the name, so a value cell (r, c) belongs to family r - 1
    // and phase c - 1.
    wxString Text(int row, int col) { return m_page->Row(row)[col]->GetLabel(); }

    OtherPanel* m_page = nullptr;
};

TEST_F(OtherPanelTest, LayoutListsAndStart) {
    // An ASSERT, because the checks below index columns 0 to 3 without looking at the size.
    for (int r = 0; r < OtherPanel::kRowCount; ++r) ASSERT_EQ(m_page->Row(r).size(), 4u) << r;

    const wchar_t* header[4] = {L" Показатель ", L" Фаза А ", L" Фаза B ", L" Фаза C "};
    const wxColour phaseColours[3] = {wxColour(255, 255, 0), wxColour(0, 255, 0),
                                      wxColour(192, 0, 0)};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Text(0, c), header[c]);
        EXPECT_EQ(m_page->Row(0)[c]->GetBackgroundColour(), kHeaderColour);
        if (c > 0) {
            EXPECT_EQ(m_page->Row(0)[c]->GetForegroundColour(), phaseColours[c - 1]);
        }
    }
    // Cyrillic А for phase A, Latin B and C.
    EXPECT_EQ(Text(0, 1)[6], wxUniChar(0x0410));
    // Index 6 is the phase letter: a space at 0, the four letters of the word at 1 to 4 and a
    // space at 5 come before it.
    EXPECT_EQ(Text(0, 2)[6], wxUniChar('B'));
    EXPECT_EQ(Text(0, 3)[6], wxUniChar('C'));
    EXPECT_EQ(m_page->Row(0)[0]->GetToolTipText(),
              wxS("Индивидуальные показатели для каждой фазы"));

    const wchar_t* names[8] = {
        L" Активная мощность ,Вт ",
        L" Реактивная мощность ,вар ",
        L" Полная мощность ,В*А ",
        L" Активная энергия прямого направления, кВт*ч ",
        L" Активная энергия обратного направления, кВт*ч ",
        L" Реактивная энергия прямого направления, квар*ч ",
        L" Реактивная энергия обратного направления, квар*ч ",
        L" Полная энергия, кВА*ч ",
    };
    for (int r = 1; r <= 8; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Text(r, 0), names[r - 1]);
        EXPECT_EQ(m_page->Row(r)[0]->GetBackgroundColour(), kHeaderColour);
        EXPECT_EQ(m_page->Row(r)[0]->GetToolTipText(),
                  RegisterTable::GetParamDescription(kFamilies[r - 1]));
        for (int c = 1; c <= 3; ++c) {
            // No UpdateValues has run yet, so this is the text the cells are built with.
            EXPECT_EQ(Text(r, c), "0");
            EXPECT_EQ(m_page->Row(r)[c]->GetBackgroundColour(), kValueColour);
        }
    }
    // The loop takes its expected tooltips from the register table itself; this literal also
    // catches a wrong or empty text there.
    EXPECT_EQ(m_page->Row(1)[0]->GetToolTipText(), wxS("Активная мощность (L1, L2, L3, SUM), Вт"));
    for (const auto& row : m_page->m_rows)
        for (wxStaticText* cell : row) EXPECT_EQ(cell->GetName(), "staticText");

    const std::vector<int32_t> families(std::begin(kFamilies), std::end(kFamilies));
    // Vector equality also checks the order of the families, not only which ones are listed.
    EXPECT_EQ(m_page->m_pollParams, families);
    EXPECT_EQ(m_page->m_phaseParams, families);
    EXPECT_EQ(m_page->m_pollRebuild, 1);
    EXPECT_EQ(m_page->GetName(), "panel");
}

TEST_F(OtherPanelTest, RefreshShowsThreePhasesAndNoSum) {
    // Distinct values per family and phase; the sums are values no phase has.
    std::vector<std::vector<double>> written;
    for (int r = 0; r < 8; ++r) {
        // For r = 1 this gives 1001.5, 21.5 and 1.5 with 99001 as the sum. The fourth value is not
        // the phases' total, so a cell showing it is recognisable.
        std::vector<double> v = {1000.5 + r, 20.5 + r, 0.5 + r, 99000.0 + r};
        if (r == 0) v = {1234567.0, -20.5, 0.5, 99000};  // exponent form; a signed family
        if (r >= 3) v = {12345.0 + r, 12000.0 + 10 * r, 7.0 + r, 65000.0 + r};  // whole kWh
        qeltest::PutFamily(m_link.m_uiSnapshot, m_link.m_settings.scales, kFamilies[r], v);
        written.push_back(v);
    }
    m_page->UpdateValues();

    // The sums are kept as decoded text, since the cells can only be compared as text.
    std::set<wxString> sums;
    for (int r = 0; r < 8; ++r)
        sums.insert(qeltest::DecodedText(m_link.m_settings.scales, kFamilies[r], 3, written[r][3]));
    for (int r = 1; r <= 8; ++r) {
        SCOPED_TRACE(r);
        for (int c = 1; c <= 3; ++c) {
            const wxString expected = qeltest::DecodedText(
                m_link.m_settings.scales, kFamilies[r - 1], c - 1, written[r - 1][c - 1]);
            EXPECT_EQ(Text(r, c), expected) << c;
            EXPECT_EQ(sums.count(Text(r, c)), 0u) << c;
        }
    }
    // DecodedText supplies the expected text above, so these literals check the format
    // independently: six significant digits turn 1234567 into 1.23457e+06. LocaleNumber is needed
    // where there is a decimal separator; 12345 + 3 has none.
    EXPECT_EQ(Text(1, 1), qeltest::LocaleNumber("1.23457e+06"));
    EXPECT_EQ(Text(1, 2), qeltest::LocaleNumber("-20.5"));
    EXPECT_EQ(Text(4, 1), "12348");

    // A second refresh from changed words follows them; the name cells never change.
    qeltest::PutFamily(m_link.m_uiSnapshot, m_link.m_settings.scales, 45, {1.5, 2.5, 3.5, 7.5});
    m_page->UpdateValues();
    // Row 3 held 1002.5 and 2.5 in these two columns after the first refresh, so text left over
    // from it would fail here.
    EXPECT_EQ(Text(3, 1), qeltest::LocaleNumber("1.5"));
    EXPECT_EQ(Text(3, 3), qeltest::LocaleNumber("3.5"));
    EXPECT_EQ(Text(3, 0), wxS(" Полная мощность ,В*А "));
}

TEST_F(OtherPanelTest, NothingClippedOrOverlapping) {
    // Long texts put the widths to the test: in a signed family -1234567 takes twelve characters,
    // -1.23457e+06.
    for (int r = 0; r < 8; ++r)
        qeltest::PutFamily(m_link.m_uiSnapshot, m_link.m_settings.scales, kFamilies[r],
                           {-1234567.0, 123456.7, -0.5, 0});
    m_page->UpdateValues();
    // The frame is fitted to the page's own best size, so spare room in a larger window cannot
    // hide a cell that is too small.
    m_frame->SetClientSize(m_page->GetBestSize());
    m_frame->Layout();
    // Lets pending size and layout events be handled before the rectangles are read.
    qeltest::PumpFor(std::chrono::milliseconds(100));
    // A child's GetRect is relative to its parent's client area, hence the origin at 0, 0.
    const wxRect page(wxPoint(0, 0), m_page->GetClientSize());
    std::vector<wxWindow*> cells;
    for (wxWindow* child : m_page->GetChildren()) cells.push_back(child);
    // Nine rows of four cells, the header included; GetChildren lists direct children only.
    ASSERT_EQ(cells.size(), 36u);
    for (size_t i = 0; i < cells.size(); ++i) {
        const wxRect a = cells[i]->GetRect();
        EXPECT_TRUE(page.Contains(a)) << cells[i]->GetLabel();
        // Starting at i + 1 compares each pair once and never a cell with itself.
        for (size_t j = i + 1; j < cells.size(); ++j)
            EXPECT_FALSE(a.Intersects(cells[j]->GetRect()))
                << cells[i]->GetLabel() << " / " << cells[j]->GetLabel();
        // The native label measures its text as it draws it (a DC's extent differs a little).
        cells[i]->InvalidateBestSize();
        // wxWidgets caches the best size, so without the invalidation this could be a measure of
        // an earlier label.
        const wxSize text = cells[i]->GetBestSize();
        EXPECT_LE(text.x, cells[i]->GetClientSize().x) << cells[i]->GetLabel();
        EXPECT_LE(text.y, cells[i]->GetClientSize().y) << cells[i]->GetLabel();
    }
}

}  // namespace
