// The register chooser and the three value-entry dialogs, created for real: the tree, the
// preselection, what each way of closing returns, and the entries by value type.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/textctrl.h>

#include "config/sel_reg_dialog.h"
#include "config/value_dialogs.h"
#include "device/register_table.h"
#include "device/ui/scripted_prompt.h"
#include "support/test_support.h"

namespace {

// ProcessWindowEvent runs the handlers before it returns, and the dialog gets the event directly,
// so no button needs to be found or have focus. For wxID_OK and wxID_CANCEL the modal loop
// therefore ends inside this call.
void Press(wxWindow* target, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(target);
    target->ProcessWindowEvent(e);
}

// Lists direct children only, in tree order. A row without children gives an empty list, because
// GetFirstChild then returns an item that is not Ok.
std::vector<wxTreeListItem> Children(wxTreeListCtrl* t, wxTreeListItem parent) {
    std::vector<wxTreeListItem> out;
    for (wxTreeListItem i = t->GetFirstChild(parent); i.IsOk(); i = t->GetNextSibling(i))
        out.push_back(i);
    return out;
}

// Looks only at the rows below the groups and compares the number in column 1. Group rows carry a
// number too, so "1000" finds the register and not its group. Without a match the returned item is
// not Ok, and callers check that before selecting it.
wxTreeListItem FindRow(wxTreeListCtrl* t, const wxString& number) {
    for (wxTreeListItem g : Children(t, t->GetRootItem()))
        for (wxTreeListItem r : Children(t, g))
            if (t->GetItemText(r, 1) == number) return r;
    return wxTreeListItem();
}

class Chooser : public testing::Test {
  protected:
    void SetUp() override { RegisterTable::Build(); }
    // Runs the dialog modally; `act` runs once it is shown.
    int Run(SelRegDialog& d, std::function<void()> act) {
        // Queued before ShowModal because that call blocks: the dialog's own event loop runs the
        // action. The action has to end the dialog, or ShowModal does not return.
        wxTheApp->CallAfter([act] { act(); });
        return d.ShowModal();
    }
};

TEST_F(Chooser, TreeHoldsEveryRegisterWithThePreselection) {
    // The dialog takes the address: the value at construction picks the preselected row, and
    // closing with OK writes the choice back.
    int reg = 1000;
    SelRegDialog d(nullptr, &reg, wxID_ANY, wxS(" Параметр для сравнения "));
    const auto groups = Children(d.m_tree, d.m_tree->GetRootItem());
    ASSERT_EQ(groups.size(), 49u);
    size_t rows = 0;
    for (wxTreeListItem g : groups) rows += Children(d.m_tree, g).size();
    EXPECT_EQ(rows, 1527u);
    EXPECT_EQ(d.m_tree->GetItemText(groups.back()), wxS("NTP метка времени"));
    const auto last = Children(d.m_tree, groups.back());
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(d.m_tree->GetItemText(last[0], 1), "19040");
    EXPECT_EQ(d.m_tree->GetItemText(groups[0]), wxS("Параметры напряжения (10T)"));
    // A group row shows the number of its first register, so 1000 stands in column 1 of both the
    // group and its first child.
    EXPECT_EQ(d.m_tree->GetItemText(groups[0], 1), "1000");

    const wxTreeListItem sel = d.m_tree->GetSelection();
    ASSERT_TRUE(sel.IsOk());
    EXPECT_EQ(d.m_tree->GetItemText(sel, 1), "1000");
    EXPECT_EQ(d.m_tree->GetItemText(sel), RegisterTable::m_regRows[1].desc);
    // Since group and register show the same number, the parent is what proves that the register
    // row was selected.
    EXPECT_EQ(d.m_tree->GetItemParent(sel), groups[0]);
    EXPECT_EQ(d.m_tree->GetColumnCount(), 2u);
}

TEST_F(Chooser, WhatEachWayOfClosingReturns) {
    {  // 0 selects nothing, and OK gives 0.
        int reg = 0;
        SelRegDialog d(nullptr, &reg, wxID_ANY, wxS(" Параметр для сравнения "));
        EXPECT_FALSE(d.m_tree->GetSelection().IsOk());
        // Changed after construction, so the 0 expected below must have been written by OK and
        // cannot be the starting value left over.
        reg = 77;
        EXPECT_EQ(Run(d, [&] { Press(&d, wxID_OK); }), wxID_OK);
        EXPECT_EQ(reg, 0);
    }
    {  // "<Пусто>" gives 0 with a row selected.
        int reg = 1000;
        SelRegDialog d(nullptr, &reg, wxID_ANY, wxS(" Параметр для сравнения "));
        // The button has its own id, yet the dialog ends with wxID_OK: callers see "empty" as an
        // accepted choice of 0.
        EXPECT_EQ(Run(d, [&] { Press(&d, ID_SELREG_EMPTY); }), wxID_OK);
        EXPECT_EQ(reg, 0);
    }
    {  // A group row gives its first register.
        int reg = 0;
        SelRegDialog d(nullptr, &reg, wxID_ANY, wxS(" Параметр для сравнения "));
        const auto groups = Children(d.m_tree, d.m_tree->GetRootItem());
        d.m_tree->Select(groups[1]);
        EXPECT_EQ(Run(d, [&] { Press(&d, wxID_OK); }), wxID_OK);
        EXPECT_EQ(reg, RegisterTable::m_regRows[18].reg);
        // Ties index 18 to the group selected above. If the table gains or loses rows before it,
        // this line shows that the index has to move.
        EXPECT_EQ(RegisterTable::m_regRows[18].block, 6);
    }
    {  // Activating a row ends with OK and its number.
        int reg = 1000;
        SelRegDialog d(nullptr, &reg, wxID_ANY, wxS(" Параметр для сравнения "));
        const wxTreeListItem row = FindRow(d.m_tree, "16013");
        ASSERT_TRUE(row.IsOk());
        d.m_tree->Select(row);
        EXPECT_EQ(Run(d,
                      [&] {
                          // The event names no item, so 16013 can only come from the selection
                          // made before the dialog ran.
                          wxTreeListEvent e;
                          d.m_tree->OnItemActivated(e);
                      }),
                  wxID_OK);
        EXPECT_EQ(reg, 16013);
    }
    {  // Cancel keeps the register.
        int reg = 1000;
        SelRegDialog d(nullptr, &reg, wxID_ANY, wxS(" Параметр для сравнения "));
        d.m_tree->Select(FindRow(d.m_tree, "16013"));
        EXPECT_EQ(Run(d, [&] { Press(&d, wxID_CANCEL); }), wxID_CANCEL);
        // Another row was selected before Cancel, so 1000 shows that a selection alone does not
        // reach the caller's variable.
        EXPECT_EQ(reg, 1000);
    }
}

TEST(ValueDialogs, WholeNumbersByType) {
    ScriptedPrompt prompt;  // a refusal is a message
    struct Case {
        // The sign tells signed from unsigned and the size is the width in bytes: -2 takes -32768
        // to 32767, 2 takes 0 to 65535, 4 takes 0 to 4294967295.
        int type;
        // Values travel as 32 bits whatever the type; negative ones are sign-extended, so -10 is
        // 0xFFFFFFF6. For type 2 only the low half counts: 0xABCD1234 shows as 0x1234 = 4660, and
        // OK without a change stores 0x1234.
        uint32_t before;
        const char* shown;
        const char* typed;  // nullptr: OK without a change
        bool valid;
        uint32_t after;
    } cases[] = {
        {-2, uint32_t(-10), "-10", nullptr, true, uint32_t(-10)},
        {-2, 0, "0", "-32768", true, uint32_t(-32768)},
        {-2, 0, "0", "32768", false, 0},
        {2, 0xABCD1234u, "4660", nullptr, true, 0x1234u},
        {2, 0, "0", "65535", true, 65535},
        {2, 0, "0", "-1", false, 0},
        {-4, uint32_t(-100000), "-100000", nullptr, true, uint32_t(-100000)},
        {4, 4294967295u, "4294967295", nullptr, true, 4294967295u},
        {4, 0, "0", "4294967296", false, 0},
        {4, 5, "5", "abc", false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.before);
        uint32_t v = c.before;
        wxEnterNumberDlg d(nullptr, wxS(" Редактор "), &v, c.type);
        // The dialog is never shown here, so the transfer that showing it would do is called by
        // hand.
        d.TransferDataToWindow();
        // Shown and typed as the desktop writes numbers ("1,50" under ru_RU).
        EXPECT_EQ(d.GetText()->GetValue(), qeltest::LocaleNumber(c.shown));
        if (c.typed) d.GetText()->ChangeValue(qeltest::LocaleNumber(c.typed));
        // What OK does: validation, then the transfer; either may refuse.
        wxValidator::SuppressBellOnError(true);
        prompt.Clear();
        // A refused Validate skips the transfer, so a refusal gives one message and not two.
        const bool valid = d.Validate() && d.TransferDataFromWindow();
        // The bell setting is shared by all validators, so it is put back after each case.
        wxValidator::SuppressBellOnError(false);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(prompt.Count(), valid ? 0u : 1u);
        if (valid) {
            EXPECT_EQ(v, c.after);
        } else {
            EXPECT_EQ(v, c.before);
        }
    }
}

TEST(ValueDialogs, RealNumbersWithDecimals) {
    ScriptedPrompt prompt;  // a refusal is a message
    double lo = 0, hi = 0;
    // The limits are the integer limits of the type divided by ten to the number of decimals:
    // -32768 / 100 = -327.68 and 32767 / 100 = 327.67. For type 4 with three decimals, 4294967295
    // / 1000 = 4294967.295.
    FloatEntryRange(-2, 2, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, -327.68);
    EXPECT_DOUBLE_EQ(hi, 327.67);
    FloatEntryRange(4, 3, &lo, &hi);
    EXPECT_DOUBLE_EQ(hi, 4294967.295);
    FloatEntryRange(0, 1, &lo, &hi);  // not in the catalogue: shown signed
    EXPECT_DOUBLE_EQ(lo, -214748364.8);
    EXPECT_DOUBLE_EQ(hi, 214748364.7);

    struct Case {
        int type, decimals;
        double before;
        const char* shown;
        const char* typed;
        bool valid;
        double after;
    } cases[] = {
        {-2, 2, 1.5, "1.50", "-327.68", true, -327.68},
        {-2, 2, 0, "", "-327.69", false, 0},
        {2, 1, 0, "", "", true, 0},  // zero shows empty, empty gives zero
        {0, 1, -12.5, "-12.5", nullptr, true, -12.5},
        {4, 0, 7, "7", "-1", false, 7},
        {4, 3, 0.23, "0.230", "4294967.295", true, 4294967.295},
    };
    for (const Case& c : cases) {
        // The typed text is null in one case; testing::Message prints a null pointer as "(null)".
        SCOPED_TRACE(testing::Message() << c.type << " " << c.decimals << " " << c.typed);
        double v = c.before;
        wxEnterFloatNumberDlg d(nullptr, wxS(" Редактор "), &v, c.type, c.decimals);
        d.TransferDataToWindow();
        EXPECT_EQ(d.GetText()->GetValue(), qeltest::LocaleNumber(c.shown));
        if (c.typed) d.GetText()->ChangeValue(qeltest::LocaleNumber(c.typed));
        wxValidator::SuppressBellOnError(true);
        prompt.Clear();
        const bool valid = d.Validate() && d.TransferDataFromWindow();
        wxValidator::SuppressBellOnError(false);
        EXPECT_EQ(valid, c.valid);
        EXPECT_EQ(prompt.Count(), valid ? 0u : 1u);
        if (valid) {
            EXPECT_DOUBLE_EQ(v, c.after);
        } else {
            EXPECT_DOUBLE_EQ(v, c.before);
        }
    }
}

TEST(ValueDialogs, DateAndTime) {
    // A fixed zone keeps the local times below independent of the machine that runs the test.
    qeltest::ScopedTz tz("Europe/Moscow");
    // Starts with 678 milliseconds and a different date and time, so the result shows that both
    // controls were read and the milliseconds went to zero.
    wxDateTime v(1, wxDateTime::Jan, 2024, 3, 4, 5, 678);
    wxEnterDateTimeDlg d(nullptr, wxS(" Редактор "), &v);
    d.m_calendar->SetDate(wxDateTime(5, wxDateTime::Mar, 2030));
    d.m_time->SetTime(14, 7, 9);
    ASSERT_TRUE(d.TransferDataFromWindow());
    EXPECT_EQ(v, wxDateTime(5, wxDateTime::Mar, 2030, 14, 7, 9, 0));
    EXPECT_EQ(v.Format("%d-%m-%Y %H:%M:%S"), "05-03-2030 14:07:09");
}

}  // namespace
