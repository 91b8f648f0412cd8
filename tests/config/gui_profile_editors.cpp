// The simple-mode and modified-report editors with their shared register-list editor, over a
// main window connected to the simulator: the tree, the list commands, clear, profile files,
// the options, the report inputs, and profiles edited and written to the device.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/datectrl.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>
#include <wx/treelist.h>

#include <cerrno>

#include "config/easy_prof_frame.h"
#include "config/mod_rep_frame.h"
#include "config/profile_writer.h"
#include "device/device_profile.h"
#include "device/register_table.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/frame_fixture.h"
#include "support/hostile_xml.h"
#include "support/profile_compare.h"
#include "support/refused_xml.h"
#include "support/screenshot.h"

using qeltest::Choose;

namespace {

// Direct children only, in tree order. Called on the root it gives the groups, called on a group
// its registers.
std::vector<wxTreeListItem> Children(wxTreeListCtrl* t, wxTreeListItem parent) {
    std::vector<wxTreeListItem> out;
    for (wxTreeListItem i = t->GetFirstChild(parent); i.IsOk(); i = t->GetNextSibling(i))
        out.push_back(i);
    return out;
}

// The tree item of a register (or of a group, by its block).
wxTreeListItem ItemOf(wxTreeListCtrl* t, int reg) {
    // Matches the number shown in column 1 as text. Group rows have that column empty, so they
    // can't match, and the search goes no deeper than the rows below them.
    for (wxTreeListItem g : Children(t, t->GetRootItem()))
        for (wxTreeListItem r : Children(t, g))
            if (t->GetItemText(r, 1) == wxString::Format("%d", reg)) return r;
    return wxTreeListItem();
}
wxTreeListItem GroupOf(wxTreeListCtrl* t, int block) {
    // Groups are numbered from 5: block 5 is index 0, block 10 is index 5, and with 49 groups the
    // last is block 53. The index is not checked, so the block must be in that range.
    return Children(t, t->GetRootItem())[size_t(block - 5)];
}

class Editors : public ConnectedFrameFixture {
  protected:
    // Set before the frame is made and kept until it is gone.
    qeltest::ScopedTz m_tz{"Europe/Moscow"};

    void TearDown() override {
        // A fault armed by a test is cleared first, so that it can't hit the file work of the base
        // teardown or of a later test.
        ClearFileFaults();
        ConnectedFrameFixture::TearDown();
    }
    // Builds a new profile on each call, so it also serves as the expected value for a cleared
    // one.
    DeviceProfile Simple() {
        DeviceProfile p;
        frame()->BuildSimpleProfile(&p);
        return p;
    }
    DeviceProfile Report(const wxDateTime& start, int days, bool noStop = false) {
        DeviceProfile base, p;
        link().InitProfile(&base);
        frame()->BuildReportProfile(&p, start, days, noStop, base);
        return p;
    }
    // Goes the user's way, select and then add, so a group item adds all its registers that fit
    // and a single register adds one entry. The item stays selected in the tree afterwards.
    void Add(RegListEditor& e, wxTreeListItem item) {
        e.m_paramTree->Select(item);
        e.OnAddParams();
    }
    // Sets the selected state of this row and touches no other; a test that needs an empty
    // selection has to clear the rows itself.
    static void SelectRow(RegListEditor& e, long row) {
        e.m_regList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // The rows of the register list as shown.
    template <class Host>
    static std::vector<std::string> ListTexts(Host& host) {
        // Works for any host dialog with an m_editor. The labels are turned into UTF-8 strings so
        // that two snapshots compare with == and print readably on failure.
        std::vector<std::string> rows;
        const wxListCtrl* list = host.m_editor->m_regList;
        for (long i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(std::string(list->GetItemText(i, 1).utf8_str()));
        return rows;
    }
};

TEST_F(Editors, TreeListAndTheAddQuestion) {
    // The dialog edits this profile through the pointer, so p must be declared before it and the
    // checks below can read p.logs directly.
    DeviceProfile p = Simple();
    EasyProfFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"));
    d.TransferDataToWindow();
    RegListEditor& e = *d.m_editor;
    const auto groups = Children(e.m_paramTree, e.m_paramTree->GetRootItem());
    ASSERT_EQ(groups.size(), 49u);
    size_t rows = 0;
    for (wxTreeListItem g : groups) {
        const auto* gd = dynamic_cast<RegTreeData*>(e.m_paramTree->GetItemData(g));
        // Each group carries its own data, with the first register and the count of its rows. The
        // add command can thus treat a group and a single register alike, a single one having
        // count 1.
        ASSERT_NE(gd, nullptr);
        const auto kids = Children(e.m_paramTree, g);
        EXPECT_EQ(size_t(gd->m_count), kids.size());
        const auto* first = dynamic_cast<RegTreeData*>(e.m_paramTree->GetItemData(kids[0]));
        EXPECT_EQ(gd->m_reg, first->m_reg);
        EXPECT_EQ(first->m_count, 1);
        EXPECT_EQ(e.m_paramTree->GetItemText(g, 1), wxString());
        rows += kids.size();
    }
    EXPECT_EQ(rows, 1527u);
    // The simple mode starts with nothing selected in the tree, unlike the report editor, which
    // comes up with a selection.
    EXPECT_FALSE(e.m_paramTree->GetSelection().IsOk());

    // Three harmonic groups into 246 words: 50, 50, then 23 of 50 after a question.
    Add(e, GroupOf(e.m_paramTree, 10));
    Add(e, GroupOf(e.m_paramTree, 11));
    // An entry takes two words, so 246 words hold 123 entries. Two groups of 50 use 100 of them
    // and leave room for 23.
    ASSERT_EQ(e.m_entries.size(), 100u);
    Add(e, GroupOf(e.m_paramTree, 12));  // answered No
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Запрошено добавление 50 параметров(-а) \nВозможно "
                                        "добавление 23. \n Добавить?"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Мало места в таблице журнала"));
    EXPECT_EQ(m_prompt.Last().parent, &d);
    EXPECT_EQ(e.m_entries.size(), 100u);
    // A question without a planned answer counts as No, as the call before showed; this plans a
    // Yes for the next one.
    m_prompt.PlanMessage(wxYES);
    Add(e, GroupOf(e.m_paramTree, 12));
    EXPECT_EQ(e.m_entries.size(), 123u);
    EXPECT_EQ(e.m_regList->GetItemCount(), 123);
    // Entry 122 is the last and takes words 244 and 245. The second word holds the register after
    // the entry's own, so the log is filled to its final word.
    EXPECT_EQ(p.logs[0].reg[245], e.m_entries[122].reg + 1);
    EXPECT_EQ(e.m_regList->GetItemText(0, 1), RegisterTable::GetRegisterLabel(e.m_entries[0].reg));

    // Rows behind rec_s are grey.
    p.logs[0].rec_s = 6;
    e.ShowRegList();
    EXPECT_NE(e.m_regList->GetItemTextColour(2), wxColour(192, 192, 192));  // ends at 6
    EXPECT_EQ(e.m_regList->GetItemTextColour(3), wxColour(192, 192, 192));
    // Back to the full size before the move tests; the list has to be shown again, since changing
    // the profile alone doesn't recolour it.
    p.logs[0].rec_s = 246;

    // Moves keep the moved row selected; remove without a selection takes the first.
    e.ShowRegList();
    const uint16_t r0 = e.m_entries[0].reg, r1 = e.m_entries[1].reg;
    SelectRow(e, 0);
    e.OnMoveDown();
    EXPECT_EQ(e.m_entries[1].reg, r0);
    EXPECT_EQ(e.m_curRow, 1);
    EXPECT_EQ(e.m_regList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
    e.OnMoveUp();
    EXPECT_EQ(e.m_entries[0].reg, r0);
    // Deselects every row, as the moves left one selected and the next step is about a remove with
    // no selection.
    for (long i = 0; i < e.m_regList->GetItemCount(); ++i)
        e.m_regList->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    e.OnRemoveParam();
    EXPECT_EQ(e.m_entries[0].reg, r1);
    // The profile's words move up together with the entries: what was the second register now
    // stands in the first word.
    EXPECT_EQ(p.logs[0].reg[0], r1);

    // Add without a tree selection does nothing.
    e.m_paramTree->UnselectAll();
    const size_t n = e.m_entries.size();
    e.OnAddParams();
    EXPECT_EQ(e.m_entries.size(), n);
}

TEST_F(Editors, ClearResetsEachHostItsOwnWay) {
    DeviceProfile p = Simple();
    // Values a fresh simple profile doesn't have, so that both the refused and the accepted clear
    // leave a visible trace.
    p.logs[0].reg[0] = 1000;
    p.logs[0].rec_n = 256;
    {
        EasyProfFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"));
        d.TransferDataToWindow();
        // No answer is planned, so the question counts as answered No and the marked register must
        // survive.
        d.m_editor->OnClear();  // No
        EXPECT_EQ(m_prompt.Last().text, wxS("Очистить?"));
        EXPECT_EQ(m_prompt.Last().caption, wxS("Подтверждение"));
        EXPECT_EQ(p.logs[0].reg[0], 1000);
        m_prompt.PlanMessage(wxYES);
        d.m_editor->OnClear();
        // Yes puts back the whole profile, sizes included, and not just the register list. The
        // freshly built one is the measure.
        EXPECT_TRUE(qeltest::SameProfile(p, Simple()));
        EXPECT_TRUE(d.m_editor->m_entries.empty());
        EXPECT_EQ(d.m_logSizeChoice->GetSelection(), 0);
    }
    DeviceProfile r = Report(wxDateTime(1, wxDateTime::Mar, 2026, 10, 0, 0), 3);
    // The report editor's list lives in log 4, so this one register shows up as its single entry
    // below.
    r.logs[4].reg[0] = 1000;
    {
        ModRepFrame d(frame(), wxID_ANY, &r, wxS("Настройки QEL-500"));
        EXPECT_TRUE(d.m_editor->m_paramTree->GetSelection().IsOk());
        d.TransferDataToWindow();
        EXPECT_EQ(d.m_editor->m_entries.size(), 1u);
        m_prompt.PlanMessage(wxYES);
        const wxDateTime before = wxDateTime::Now();
        d.m_editor->OnClear();
        // The report host resets its own inputs as well: 7 days starting today, and the record
        // count of log 3 follows from them.
        EXPECT_EQ(d.m_days->GetValue(), 7);
        EXPECT_TRUE(d.m_startDate->GetValue().IsSameDate(before));
        EXPECT_TRUE(d.m_editor->m_entries.empty());
        EXPECT_EQ(r.logs[3].rec_n, 69248u);
        EXPECT_EQ(r.logs[4].reg[0], 0);
    }
}

TEST_F(Editors, ProfileFilesRoundTripRefusalsAndFailedSaves) {
    DeviceProfile p = Simple();
    p.logs[0].rec_n = 512;
    p.logs[1].rec_n = 512;
    p.logs[1].reg[0] = 1000;
    p.logs[1].reg[1] = 1001;
    EasyProfFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"));
    d.TransferDataToWindow();
    const std::string path = m_home.file("one.pro");
    m_prompt.PlanFile(wxString::FromUTF8(path));
    d.m_editor->OnSaveProfile();
    ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::File), 1u);
    EXPECT_EQ(m_prompt.Last().defaultFile, wxS("qel_0123"));
    EXPECT_EQ(m_prompt.Last().wildcard, wxS("Файлы профиля (*.pro)|*.pro"));
    // Compared for equality and not as a mask, so an added flag, such as the overwrite question,
    // would fail here.
    EXPECT_EQ(m_prompt.Last().style, long(wxFD_SAVE));
    EXPECT_EQ(m_prompt.Last().name, wxS("filedlg"));
    // Kept as the byte reference for the rest of the test: the second save must equal it, and the
    // failed save at the end must leave it as it was.
    const std::string first = qeltest::ReadFile(path);
    ASSERT_FALSE(first.empty());

    // Starts from a default profile, so the equality after loading can come only from the file.
    DeviceProfile loaded = Simple();
    EasyProfFrame d2(frame(), wxID_ANY, &loaded, wxS("Настройки QEL-500"));
    m_prompt.PlanFile(wxString::FromUTF8(path));
    d2.m_editor->OnLoadProfile();
    EXPECT_TRUE(qeltest::SameProfile(loaded, p));
    EXPECT_EQ(d2.m_logSizeChoice->GetString(d2.m_logSizeChoice->GetSelection()), "512");
    const std::string second = m_home.file("two.pro");
    m_prompt.PlanFile(wxString::FromUTF8(second));
    d2.m_editor->OnSaveProfile();
    // Loading and saving again gives the same bytes, so nothing the file holds is lost or
    // reordered on the way through the dialog.
    EXPECT_EQ(qeltest::ReadFile(second), first);

    // Not a profile: the message, and the profile unchanged.
    qeltest::WriteFile(m_home.file("bad.pro"), "<?xml version=\"1.0\"?><Other/>");
    m_prompt.Clear();
    m_prompt.PlanFile(wxString::FromUTF8(m_home.file("bad.pro")));
    d2.m_editor->OnLoadProfile();
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка загрузки профиля!"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Ошибка загрузки профиля!"));
    EXPECT_TRUE(qeltest::SameProfile(loaded, p));

    // A file the loader refuses before parsing, or no XML at all: the load-error box; the
    // profile, the list and the file unchanged. The sound document differs from the profile
    // shown, so a load that went through would show.
    DeviceProfile other = p;
    // One register differs from the profile on show, 1002 in place of 1001. That is enough for
    // SameProfile to tell the two apart.
    other.logs[1].reg[1] = 1002;
    EasyProfFrame d3(frame(), wxID_ANY, &other, wxS("Настройки QEL-500"));
    const std::string otherPath = m_home.file("other.pro");
    m_prompt.PlanFile(wxString::FromUTF8(otherPath));
    d3.m_editor->OnSaveProfile();
    const std::string sound = qeltest::ReadFile(otherPath);
    ASSERT_FALSE(sound.empty());
    // Taken once before the loop, since each refusal must leave the list exactly as it stood here.
    const std::vector<std::string> shown = ListTexts(d2);
    for (const auto& [name, bytes] : qeltest::RefusedXmlFiles("DeviceProfile", sound)) {
        const std::string refused = m_home.file("refused.pro");
        qeltest::WriteFile(refused, bytes);
        m_prompt.Clear();
        m_prompt.PlanFile(wxString::FromUTF8(refused));
        d2.m_editor->OnLoadProfile();
        // Stops at the first file that is not answered with exactly one message, as the checks
        // below read that last message. The name tells which file it was.
        ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Message), 1u) << name;
        EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка загрузки профиля!")) << name;
        EXPECT_EQ(m_prompt.Last().caption, wxS("Ошибка загрузки профиля!")) << name;
        EXPECT_TRUE(m_prompt.Last().style & wxICON_ERROR) << name;
        EXPECT_TRUE(qeltest::SameProfile(loaded, p)) << name;
        EXPECT_EQ(ListTexts(d2), shown) << name;
        EXPECT_EQ(qeltest::ReadFile(refused), bytes) << name;
    }
    // The sound document itself loads.
    m_prompt.PlanFile(wxString::FromUTF8(otherPath));
    d2.m_editor->OnLoadProfile();
    EXPECT_TRUE(qeltest::SameProfile(loaded, other));
    // Assigning to the profile doesn't reach the controls, so the dialog is refilled by hand to
    // match it again.
    loaded = p;
    d2.TransferDataToWindow();

    // A report profile does not suit the simple mode.
    DeviceProfile report = Report(wxDateTime::Now(), 2);
    // Tested both ways: a report file offered to the simple editor, then the simple file offered
    // to this one. Each is a readable profile of the wrong kind, so it gets its own message and
    // not the load error.
    ModRepFrame r(frame(), wxID_ANY, &report, wxS("Настройки QEL-500"));
    const std::string rpath = m_home.file("report.pro");
    m_prompt.PlanFile(wxString::FromUTF8(rpath));
    r.m_editor->OnSaveProfile();
    m_prompt.PlanFile(wxString::FromUTF8(rpath));
    d2.m_editor->OnLoadProfile();
    EXPECT_EQ(m_prompt.Last().text,
              wxS("Загруженный профиль не подходит для простого режима.\n Загрузка отменена."));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
    EXPECT_TRUE(qeltest::SameProfile(loaded, p));
    m_prompt.PlanFile(wxString::FromUTF8(path));
    r.m_editor->OnLoadProfile();
    EXPECT_EQ(m_prompt.Last().text,
              wxS("Загруженный профиль не подходит для этого режима.\n Загрузка отменена."));

    // An unwritable target: the message, and the old file stays.
    FailFileOp(FileOp::Rename, 1, EACCES);
    m_prompt.Clear();
    m_prompt.PlanFile(wxString::FromUTF8(path));
    // Makes the profile differ from the file on disk; otherwise a save that went through would
    // write the same bytes and go unnoticed.
    loaded.logs[1].reg[0] = 0;
    d2.m_editor->OnSaveProfile();
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка сохранения профиля!"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Ошибка сохранения профиля!"));
    EXPECT_EQ(qeltest::ReadFile(path), first);
}

TEST_F(Editors, SimpleModeOptions) {
    // The argument is in seconds: 512 records of 600 s are 307200 s, which is 3 days (259200) with
    // 48000 s left, or 13 h 20 min. Hours, minutes and seconds have two digits, days are not
    // padded.
    EXPECT_EQ(DurationMarkup(512 * 600), wxS(" Хватит на <b>3 д. 13 ч. 20 м. 00 с.</b>"));
    // The largest case here is 629145600 s, which still fits in 32 bits: 7281 days and 67200 s, or
    // 18 h 40 min.
    EXPECT_EQ(DurationMarkup(1048576u * 600u), wxS(" Хватит на <b>7281 д. 18 ч. 40 м. 00 с.</b>"));
    EXPECT_EQ(DurationMarkup(0), wxS(" Хватит на <b>0 д. 00 ч. 00 м. 00 с.</b>"));

    for (int sd : {0, 1}) {
        // The mode is set before the dialog is made, as the number of sizes offered depends on it:
        // 4 for mode 0 and 15 for mode 1.
        link().m_settings.sd_mode = uint16_t(sd);
        DeviceProfile p = Simple();
        EasyProfFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"));
        d.TransferDataToWindow();
        EXPECT_EQ(d.m_logSizeChoice->GetCount(), sd ? 15u : 4u);
        EXPECT_EQ(d.m_eventSizeChoice->GetCount(), sd ? 15u : 4u);
    }
    // Back to mode 0, because the rest of the test is about the short list of sizes.
    link().m_settings.sd_mode = 0;

    // 1024 on internal memory is kept when the period changes; both conditions follow it.
    DeviceProfile p = Simple();
    // Logs 0 and 1 share one size and must change together. Log 7 gets another value to show that
    // it stays out of this.
    p.logs[0].rec_n = p.logs[1].rec_n = 1024;
    p.logs[7].rec_n = 256;
    EasyProfFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"));
    d.TransferDataToWindow();
    EXPECT_EQ(d.m_logSizeChoice->GetString(d.m_logSizeChoice->GetSelection()), "1024");
    Choose(d.m_periodChoice, 1);
    EXPECT_EQ(p.detectors[0].on[0].reg, 16123);
    EXPECT_EQ(p.detectors[0].off[0].reg, 16123);
    EXPECT_EQ(p.logs[0].rec_n, 1024u);
    EXPECT_EQ(p.logs[1].rec_n, 1024u);
    EXPECT_EQ(p.logs[7].rec_n, 256u);
    EXPECT_TRUE(link().IsSimpleModeProfile(&p));
    // Index 2 stands for 256. The one choice writes the size to both logs.
    Choose(d.m_logSizeChoice, 2);
    EXPECT_EQ(p.logs[0].rec_n, 256u);
    EXPECT_EQ(p.logs[1].rec_n, 256u);

    // Switching pages keeps both lists.
    Add(*d.m_editor, ItemOf(d.m_editor->m_paramTree, 16013));
    // Page 0 edits log 0 and page 1 edits log 1. The editor's entries are replaced on a switch, so
    // the second page starts empty and the first comes back from the profile.
    Choose(d.m_pageChoice, 1);
    EXPECT_TRUE(d.m_editor->m_entries.empty());
    Add(*d.m_editor, ItemOf(d.m_editor->m_paramTree, 1000));
    Choose(d.m_pageChoice, 0);
    ASSERT_EQ(d.m_editor->m_entries.size(), 1u);
    EXPECT_EQ(p.logs[0].reg[0], 16013);
    EXPECT_EQ(p.logs[1].reg[0], 1000);
    EXPECT_EQ(p.logs[1].reg[1], 1001);
}

TEST_F(Editors, ReportInputsRoundTrip) {
    // Berlin moves its clocks on 29 March 2026, so there the periods of nine days and more from 20
    // March contain a day of 23 hours. Moscow has no such change. The number of days must come out
    // the same in both.
    for (const char* zone : {"Europe/Moscow", "Europe/Berlin"}) {
        qeltest::ScopedTz tz(zone);
        for (int days = 1; days <= 31; ++days) {
            SCOPED_TRACE(testing::Message() << zone << " " << days);
            const wxDateTime start(20, wxDateTime::Mar, 2026, 9, 15, 30);
            DeviceProfile p = Report(start, days);
            // Showing the profile and reading the controls back without an edit has to change
            // nothing, so this copy is the expected result.
            const DeviceProfile built = p;
            ModRepFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"));
            d.TransferDataToWindow();
            EXPECT_EQ(d.m_days->GetValue(), days);
            EXPECT_FALSE(d.m_noStop->GetValue());
            EXPECT_TRUE(d.m_startDate->GetValue().IsSameDate(start));
            // The picker is compared by date only; the time of day, 9:15:30, is kept in m_start.
            // Without it the way back would not give the same profile.
            EXPECT_EQ(d.m_start, start);
            ASSERT_TRUE(d.TransferDataFromWindow());
            EXPECT_TRUE(qeltest::SameProfile(p, built));
        }
    }

    // A report without a stop keeps its number of days but not its start date: the picker shows
    // today and not the 1st of February.
    DeviceProfile ns = Report(wxDateTime(1, wxDateTime::Feb, 2026), 4, true);
    ModRepFrame d(frame(), wxID_ANY, &ns, wxS("Настройки QEL-500"));
    d.TransferDataToWindow();
    EXPECT_TRUE(d.m_noStop->GetValue());
    EXPECT_EQ(d.m_days->GetValue(), 4);
    EXPECT_TRUE(d.m_startDate->GetValue().IsSameDate(wxDateTime::Now()));

    DeviceProfile q = Report(wxDateTime::Now(), 3);
    // A day is 8640 records, and only whole days count: 17279 is one short of two days, so the
    // answer is 1.
    q.logs[3].rec_n = 17279;
    EXPECT_EQ(ReportDaysOf(q), 1);
    // 40 days' worth of records is cut to 31, the upper end of the range tested above.
    q.logs[3].rec_n = 8640 * 40;
    EXPECT_EQ(ReportDaysOf(q), 31);
}

TEST_F(Editors, CancelAfterADateChangeLeavesTheProfile) {
    DeviceProfile p = Report(wxDateTime(20, wxDateTime::Mar, 2026, 9, 0, 0), 5);
    const DeviceProfile before = p;
    ModRepFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"));
    // ShowModal blocks until the dialog ends, so the edits are queued beforehand and run inside
    // its own event loop.
    wxTheApp->CallAfter([&] {
        d.m_startDate->SetValue(wxDateTime(1, wxDateTime::Jun, 2026));
        d.m_days->SetValue(9);
        // Sent to the dialog as its cancel button would send it, which ends ShowModal. The new
        // date and days stay in the controls and must not reach the profile.
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        d.ProcessWindowEvent(cancel);
    });
    EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(qeltest::SameProfile(p, before));
}

TEST_F(Editors, ReportStartDateShowsTheLocaleForm) {
    // The 15th can't be a month, so the day and month order of the shown text is beyond doubt.
    DeviceProfile p = Report(wxDateTime(15, wxDateTime::Dec, 2026, 9, 0, 0), 5);
    ModRepFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"));
    d.TransferDataToWindow();
    ASSERT_EQ(d.m_startDate->GetValue().GetDay(), 15);
    // GTK's picker is the generic one: its combo shows the date as the locale writes it.
    wxString shown;
    for (wxWindow* c : d.m_startDate->GetChildren())
        if (auto* combo = dynamic_cast<wxComboCtrl*>(c)) shown = combo->GetValue();
    EXPECT_EQ(shown, qeltest::RussianRun() ? wxS("15.12.2026") : wxS("12/15/2026"));
    // The dialog is put on screen just for the picture; the checks above read the controls without
    // showing it.
    if (qeltest::ScreenshotsWanted()) {
        d.Show();
        qeltest::Screenshot("mod_rep_frame", &d);
        d.Hide();
    }
}

// Edited in the dialogs, written with the profile write, read back from the simulator.
class EditorsOnCard : public Editors {
  protected:
    void ConfigureSim(qelsim::Options& o) override { o.faults.push_back("format:ms=300"); }
    void SetUp() override {
        Editors::SetUp();
        // The progress view for formatting comes from a replaceable factory. This one opens no
        // window and answers true to each Update, so a write can run without a user.
        m_old = SetFormatViewFactory([](wxWindow*) {
            struct Quiet : FormatProgressView {
                bool Update(int) override { return true; }
                void Resume() override {}
            };
            return std::make_unique<Quiet>();
        });
    }
    void TearDown() override {
        // The factory is set outside the fixture and would stay in force for later tests, so the
        // old one is put back before the base teardown.
        SetFormatViewFactory(m_old);
        Editors::TearDown();
    }
    DeviceProfile ReadBack() {
        DeviceProfile p;
        link().InitProfile(&p);
        // EXPECT and not ASSERT, as the function returns a value and ASSERT needs a void one.
        // After a failed read the caller's comparison still runs.
        EXPECT_EQ(link().ReadProfile(&p), 0);
        return p;
    }
    FormatViewFactory m_old;
};

TEST_F(EditorsOnCard, EditedProfilesAreWrittenAndReadBackEqual) {
    DeviceProfile p = Simple();
    {
        EasyProfFrame d(frame(), wxID_ANY, &p, wxS("Настройки QEL-500"));
        d.TransferDataToWindow();
        // Both pages get a group before the period and size change, so the write covers two
        // register lists and the later settings must not disturb them.
        Add(*d.m_editor, GroupOf(d.m_editor->m_paramTree, 5));
        Choose(d.m_pageChoice, 1);
        Add(*d.m_editor, GroupOf(d.m_editor->m_paramTree, 7));
        Choose(d.m_periodChoice, 1);
        Choose(d.m_logSizeChoice, 2);  // 256
    }
    EXPECT_EQ(p.logs[0].rec_n, 256u);
    EXPECT_TRUE(link().IsSimpleModeProfile(&p));
    // The dialog is gone by now: the write takes the profile as the dialog left it, and 0 is
    // success.
    EXPECT_EQ(frame()->WriteProfileToDevice(&p, 0), 0u);
    DeviceProfile back = ReadBack();
    // Equality after a round trip through the simulator covers both directions, the write and the
    // read.
    EXPECT_TRUE(qeltest::SameProfile(back, p));
    EXPECT_TRUE(link().IsSimpleModeProfile(&back));

    DeviceProfile r = Report(wxDateTime::Now(), 1);
    {
        ModRepFrame d(frame(), wxID_ANY, &r, wxS("Настройки QEL-500"));
        d.TransferDataToWindow();
        Add(*d.m_editor, GroupOf(d.m_editor->m_paramTree, 31));
        d.m_days->SetValue(2);
        // The new number of days waits in its control until this call carries it into the profile.
        // The register list needs no such step; adding writes it at once.
        ASSERT_TRUE(d.TransferDataFromWindow());
    }
    // Shows that the added group went into log 4 before the profile is written, so an empty list
    // can't pass for a good round trip.
    EXPECT_NE(r.logs[4].reg[0], 0);
    EXPECT_TRUE(link().IsReportModeProfile(&r));
    EXPECT_EQ(frame()->WriteProfileToDevice(&r, 0), 0u);
    back = ReadBack();
    EXPECT_TRUE(qeltest::SameProfile(back, r));
    EXPECT_TRUE(link().IsReportModeProfile(&back));
}

}  // namespace
