// The parameter selection dialog for real: its rows and layout, "Все"/"Сброс", OK and
// Cancel, and saving and loading the table settings file with the messages of each failure.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/spinctrl.h>

#include "app/scripted_prompt.h"
#include "app/sel_view_reg_dialog.h"
#include "app/table_set_file.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"

namespace {

// These tests drive a real dialog against a DeviceLink whose device folder is a temporary
// directory. Ticks and the interval stay in the controls until a transfer or a save moves them
// into the link's selection and divider; a load goes from the file into the link and on to the
// controls. Messages land in m_prompt, where the tests count and read them.
class SelViewRegDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The table is static and is read by the dialog and the tests alike, so it has to be
        // filled before a dialog is made.
        RegisterTable::Build();
        m_link.m_device.path = m_dir.path();
    }
    void SetConnected(bool on) {
        // The flag is changed under the link's own lock, which is released when the function
        // returns.
        wxCriticalSectionLocker lock(m_link.m_ioLock);
        m_link.m_connected = on;
    }
    // The handler has run by the time this returns, since ProcessEvent is synchronous and needs no
    // event loop. A missing button ends only this helper, not the calling test.
    static void Click(wxDialog& dlg, int id) {
        wxWindow* button = dlg.FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent ev(wxEVT_BUTTON, id);
        ev.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(ev);
    }
    static int CheckedCount(SelViewRegDialog& dlg) {
        int n = 0;
        for (unsigned i = 0; i < dlg.GetList()->GetCount(); ++i) n += dlg.GetList()->IsChecked(i);
        return n;
    }

    // Declared first and so destroyed last: the folder is still there while the link and the
    // prompt go away.
    qeltest::TempDir m_dir;
    DeviceLink m_link;
    // Stands in for the user at message boxes; a real one would wait for an answer and block the
    // test.
    ScriptedPrompt m_prompt;
};

}  // namespace

TEST_F(SelViewRegDialogTest, OffersTheSeventySixMeasurementFamiliesInTableOrder) {
    SelViewRegDialog dlg(nullptr, &m_link, 2, "table_set_db.xml", -1,
                         wxS("Выбор показателей для записи в БД"));
    // Both sizes are asserted because the loop below indexes the list and the row map up to 75.
    ASSERT_EQ(dlg.GetList()->GetCount(), 76u);
    ASSERT_EQ(dlg.GetRowMap().size(), 76u);
    int prev = 0;
    for (unsigned i = 0; i < 76; ++i) {
        const int row = dlg.GetRowMap()[i];
        // Strictly greater than the last one, starting from 0: the rows rise without repeats and
        // row 0 is never offered.
        EXPECT_GT(row, prev);
        prev = row;
        EXPECT_EQ(RegisterTable::m_grouped[row].service, 0);
        EXPECT_EQ(dlg.GetList()->GetString(i),
                  RegisterTable::ShownText(RegisterTable::m_grouped[row].desc));
    }
    EXPECT_EQ(dlg.GetList()->GetString(0),
              wxS("Действующее значение фазного напряжения (L1, L2, L3), В"));
    // List position and table row are different numbers: position 75 is row 107, so 31 of the rows
    // 1 to 107 are left out of the list.
    EXPECT_EQ(dlg.GetRowMap().back(), 107);  // WS, the last energy family
    EXPECT_EQ(dlg.GetTitle(), wxS("Выбор показателей для записи в БД"));
    EXPECT_EQ(dlg.GetName(), "dialog");

    // Buttons with their texts and ids; OK is the default one.
    const struct {
        int id;
        const char* label;
    } buttons[] = {{ID_SELVIEW_ALL, "Все"},
                   {ID_SELVIEW_NONE, "Сброс"},
                   {ID_SELVIEW_SAVE, "Сохр. в файл"},
                   {ID_SELVIEW_LOAD, "Загр. из файла"},
                   {wxID_OK, "Применить"},
                   {wxID_CANCEL, "Отмена"}};
    for (const auto& b : buttons) {
        auto* w = dynamic_cast<wxButton*>(dlg.FindWindow(b.id));
        ASSERT_NE(w, nullptr) << b.label;
        EXPECT_EQ(w->GetLabel(), wxString::FromUTF8(b.label));
    }
    EXPECT_EQ(dlg.GetDefaultItem(), dlg.FindWindow(wxID_OK));
    EXPECT_EQ(dlg.GetInterval()->GetId(), ID_SELVIEW_INTERVAL);
    EXPECT_EQ(dlg.GetInterval()->GetMin(), 1);
    EXPECT_EQ(dlg.GetInterval()->GetMax(), 86400);
    EXPECT_EQ(dlg.GetList()->GetId(), ID_SELVIEW_LIST);
}

TEST_F(SelViewRegDialogTest, ShowsEditsAndTakesTheSelectionOfItsKind) {
    // Ties a dialog kind to the selection and divider it should edit, so one body tests both: kind
    // 1 the table, kind 2 the database.
    struct Kind {
        int kind;
        std::vector<int32_t>* sel;
        std::atomic<int32_t>* div;
    } kinds[] = {{1, &m_link.m_tableSelection, &m_link.m_refreshDivider},
                 {2, &m_link.m_dbSelection, &m_link.m_dbDivider}};
    for (const Kind& k : kinds) {
        // Clears what the previous round left, in the other kind's fields too; the last check of
        // this test depends on that.
        m_link.ResetSelections();
        (*k.sel)[1] = 1;
        (*k.sel)[10] = 7;  // from a file: shown checked, becomes 1
        (*k.sel)[74] = 1;  // a service row the list does not offer
        k.div->store(12);
        SelViewRegDialog dlg(nullptr, &m_link, k.kind, "f.xml", -1, "t");
        // At the top of the list, position is row minus one: position 0 shows row 1 and position 9
        // shows row 10. Row 74 has no position, which is why the count is 2 and not 3.
        EXPECT_TRUE(dlg.GetList()->IsChecked(0));
        EXPECT_TRUE(dlg.GetList()->IsChecked(9));
        EXPECT_EQ(CheckedCount(dlg), 2);
        EXPECT_EQ(dlg.GetInterval()->GetValue(), 12);

        Click(dlg, ID_SELVIEW_ALL);
        EXPECT_EQ(CheckedCount(dlg), 76);
        EXPECT_EQ((*k.sel)[2], 0) << "only the list changes";
        Click(dlg, ID_SELVIEW_NONE);
        EXPECT_EQ(CheckedCount(dlg), 0);
        dlg.GetList()->Check(1);
        dlg.GetList()->Check(9);
        dlg.GetInterval()->SetValue(5);
        ASSERT_TRUE(dlg.TransferDataFromWindow());
        // The whole vector is compared, so leftovers show as well: row 1 goes back to 0, row 10
        // changes from 7 to 1, and the hidden service row 74 is cleared.
        std::vector<int32_t> want(119, 0);
        want[2] = 1;
        want[10] = 1;
        EXPECT_EQ(*k.sel, want) << "kind " << k.kind;
        EXPECT_EQ(k.div->load(), 5);
    }
    // Kind 1 never touched the registration selection and the other way round.
    EXPECT_EQ(m_link.m_refreshDivider.load(), 1);
}

TEST_F(SelViewRegDialogTest, CancelWritesNothing) {
    for (int kind : {1, 2}) {
        m_link.ResetSelections();
        std::vector<int32_t>& sel = kind == 1 ? m_link.m_tableSelection : m_link.m_dbSelection;
        sel[3] = 1;
        // A copy, since sel is a reference into the link and would change along with it.
        const std::vector<int32_t> before = sel;
        SelViewRegDialog dlg(nullptr, &m_link, kind, "f.xml", -1, "t");
        // Queued before ShowModal and run from inside its loop. Without it nothing would close the
        // dialog and the call would not return.
        dlg.CallAfter([&dlg] {
            Click(dlg, ID_SELVIEW_ALL);
            dlg.GetInterval()->SetValue(99);
            dlg.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(sel, before);
        // 1 and 3 are the values the reset gives the two dividers; the 99 typed before cancelling
        // reached neither.
        EXPECT_EQ(m_link.m_refreshDivider.load(), 1);
        EXPECT_EQ(m_link.m_dbDivider.load(), 3);
    }
}

TEST_F(SelViewRegDialogTest, FileButtonsWithoutADevice) {
    SetConnected(false);
    SelViewRegDialog dlg(nullptr, &m_link, 2, "table_set_db.xml", -1, "t");
    Click(dlg, ID_SELVIEW_SAVE);
    Click(dlg, ID_SELVIEW_LOAD);
    // One message per button, in the order of the clicks. Asserted because both entries are read
    // by index below.
    ASSERT_EQ(m_prompt.Count(), 2u);
    EXPECT_EQ(m_prompt.Calls()[0].text, wxS("Ошибка записи"));
    EXPECT_EQ(m_prompt.Calls()[0].caption, wxS(" Прибор не выбран"));
    EXPECT_EQ(m_prompt.Calls()[0].parent, &dlg);
    EXPECT_TRUE(m_prompt.Calls()[0].style & wxICON_ERROR);
    EXPECT_EQ(m_prompt.Calls()[1].text, wxS("Ошибка чтения"));
    EXPECT_EQ(m_prompt.Calls()[1].caption, wxS(" Прибор не выбран"));
    EXPECT_FALSE(qeltest::FileExists(m_dir.file("table_set_db.xml")));
}

TEST_F(SelViewRegDialogTest, SaveAndLoadThroughTheDeviceFolder) {
    SetConnected(true);
    {
        // The block ends this dialog's life before the second one is opened on the same link.
        SelViewRegDialog dlg(nullptr, &m_link, 2, "table_set_db.xml", -1, "t");
        dlg.GetList()->Check(0);
        dlg.GetList()->Check(75);
        dlg.GetInterval()->SetValue(60);
        Click(dlg, ID_SELVIEW_SAVE);
        EXPECT_EQ(m_prompt.Count(), 0u);
        // The save took the list first: the link holds what the file holds.
        EXPECT_EQ(m_link.m_dbSelection[1], 1);
        // Position 75 in the list is written as row 107.
        EXPECT_EQ(m_link.m_dbSelection[107], 1);
        EXPECT_EQ(m_link.m_dbDivider.load(), 60);
    }
    const std::string saved = qeltest::ReadFile(m_dir.file("table_set_db.xml"));
    // The reference file is made from the same selection and interval, and the two are compared as
    // whole text.
    ASSERT_TRUE(WriteTableSetFile(m_dir.file("expected.xml"), m_link.m_dbSelection, 60));
    EXPECT_EQ(saved, qeltest::ReadFile(m_dir.file("expected.xml")));

    // The same file loads into the other kind; a load stays even when the dialog is cancelled.
    qeltest::WriteFile(m_dir.file("table_set.xml"), saved);
    // With both selections cleared, whatever the next dialog shows after loading can only have
    // come from the file.
    m_link.ResetSelections();
    SelViewRegDialog dlg(nullptr, &m_link, 1, "table_set.xml", -1, "t");
    Click(dlg, ID_SELVIEW_LOAD);
    EXPECT_EQ(m_prompt.Count(), 0u);
    EXPECT_TRUE(dlg.GetList()->IsChecked(0));
    EXPECT_TRUE(dlg.GetList()->IsChecked(75));
    EXPECT_EQ(CheckedCount(dlg), 2);
    EXPECT_EQ(dlg.GetInterval()->GetValue(), 60);
    // The link already holds the loaded values although neither OK nor a transfer followed the
    // click.
    EXPECT_EQ(m_link.m_refreshDivider.load(), 60);
    EXPECT_EQ(m_link.m_tableSelection[107], 1);
}

TEST_F(SelViewRegDialogTest, LoadAndSaveFailures) {
    SetConnected(true);
    m_link.m_dbDivider = 3;
    SelViewRegDialog dlg(nullptr, &m_link, 2, "table_set_db.xml", -1, "t");
    // No file.
    Click(dlg, ID_SELVIEW_LOAD);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка чтения"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Нет файла table_set.xml в папке прибора"));
    // A file with only some entries: those are taken, the message is shown, the list follows.
    qeltest::WriteFile(m_dir.file("table_set_db.xml"),
                       "<TableSet><Table interval='7' reg1='1' reg2='1'/></TableSet>");
    Click(dlg, ID_SELVIEW_LOAD);
    ASSERT_EQ(m_prompt.Count(), 2u);
    EXPECT_EQ(m_prompt.Last().caption, wxS("Нет файла table_set.xml в папке прибора"));
    // Interval 7 and two registers were taken although the message was shown, so a failed load can
    // still change the link.
    EXPECT_EQ(m_link.m_dbDivider.load(), 7);
    EXPECT_EQ(CheckedCount(dlg), 2);
    // An interval out of range does not reach the divider.
    qeltest::WriteFile(m_dir.file("table_set_db.xml"),
                       "<TableSet><Table interval='0' reg1='0'/></TableSet>");
    Click(dlg, ID_SELVIEW_LOAD);
    EXPECT_EQ(m_prompt.Count(), 3u);
    // The 0 lies below the minimum of 1, so both the divider and the field keep the 7 of the load
    // before.
    EXPECT_EQ(m_link.m_dbDivider.load(), 7);
    EXPECT_EQ(dlg.GetInterval()->GetValue(), 7);
    // Wrong root.
    qeltest::WriteFile(m_dir.file("table_set_db.xml"),
                       "<DeviceSettings><Table interval='9'/></DeviceSettings>");
    Click(dlg, ID_SELVIEW_LOAD);
    EXPECT_EQ(m_prompt.Count(), 4u);
    // Under another root element nothing is taken, so the 9 does not replace the 7.
    EXPECT_EQ(m_link.m_dbDivider.load(), 7);

    // A folder that cannot take the file: the save says so.
    qeltest::WriteFile(m_dir.file("plain"), "x");
    // The device path now names an ordinary file, and no file can be created beneath it.
    m_link.m_device.path = m_dir.file("plain");
    Click(dlg, ID_SELVIEW_SAVE);
    ASSERT_EQ(m_prompt.Count(), 5u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка записи"));
    // Called directly, the save reports the same failure through its return value, 1.
    EXPECT_EQ(dlg.SaveTableSet(), 1);
}

// An interval that is no whole number of 1 to 86400 is refused at "Применить" and at "Сохр. в
// файл" with its message, and neither the interval nor a file is written; a right one lands.
TEST_F(SelViewRegDialogTest, AWrongIntervalIsRefusedWithItsMessage) {
    SetConnected(true);
    m_link.m_dbDivider = 3;
    SelViewRegDialog dlg(nullptr, &m_link, 2, "table_set_db.xml", -1,
                         wxS("Выбор показателей для записи в БД"));
    dlg.Show();
    // Fractions with a comma and with a point, the values just below and just above the range, a
    // lone sign and an empty field.
    for (const char* wrong : {"2,5", "2.5", "0", "86401", "-", ""}) {
        SCOPED_TRACE(wrong);
        qeltest::PutIntoSpin(dlg.GetInterval(), wxString::FromUTF8(wrong));
        // Makes sure the control kept the text as typed; if it had corrected 86401 to 86400, the
        // validation would have had nothing to refuse.
        EXPECT_EQ(dlg.GetInterval()->GetTextValue(), wxString::FromUTF8(wrong));
        // Cleared before each action, so that the count of 1 belongs to that action alone.
        m_prompt.Clear();
        EXPECT_FALSE(dlg.Validate());
        ASSERT_EQ(m_prompt.Count(), 1u);
        EXPECT_EQ(m_prompt.Last().text,
                  wxString::Format(wxS("Интервал опроса (cек.): \"%s\" — нужно целое число от 1 "
                                       "до 86400"),
                                   wxString::FromUTF8(wrong)));
        m_prompt.Clear();
        Click(dlg, ID_SELVIEW_SAVE);
        EXPECT_EQ(m_prompt.Count(), 1u);
        EXPECT_FALSE(wxFileExists(wxString::FromUTF8(m_dir.file("table_set_db.xml"))));
        // Still the starting value, after both the refused validation and the refused save.
        EXPECT_EQ(m_link.m_dbDivider.load(), 3);
    }
    qeltest::PutIntoSpin(dlg.GetInterval(), wxS("25"));
    m_prompt.Clear();
    // The transfer runs only if the validation passes, and the same dialog accepts 25 after all
    // the refusals.
    EXPECT_TRUE(dlg.Validate() && dlg.TransferDataFromWindow());
    EXPECT_EQ(m_prompt.Count(), 0u);
    EXPECT_EQ(m_link.m_dbDivider.load(), 25);
}
