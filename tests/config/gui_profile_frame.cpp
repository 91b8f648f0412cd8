// The full profile editor over a main window connected to the simulator: the log sizes page
// driven by its button ids (counts, record sizes, the RAM refusal, gauges, an overfull loaded
// profile), the register maps page (log switch, jumps and back), and the detector page (show
// and store of every field, 8 or 16 detectors, the chooser and the value dialogs answered for
// real).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filefn.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treelist.h>

#include <functional>

#include "config/core/log_sizes.h"
#include "config/profile_frame.h"
#include "config/sel_reg_dialog.h"
#include "config/value_dialogs.h"
#include "device/device_profile.h"
#include "device/register_table.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "support/frame_fixture.h"
#include "support/profile_compare.h"
#include "support/typed_numbers.h"
#include "profile_frame_driver.h"

using qeltest::Choose;
using qeltest::FindTopLevel;

namespace {

void Press(wxWindow* target, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(target);
    target->ProcessWindowEvent(e);
}

// Answers the next modal dialog of type T from inside its loop: act on it, then press id.
template <class T>
void AnswerNext(std::function<void(T*)> act, int id = wxID_OK) {
    wxTheApp->CallAfter([act, id] {
        T* d = FindTopLevel<T>();
        if (!d) {
            ADD_FAILURE() << "no dialog shown";
            return;
        }
        if (act) act(d);
        Press(d, id);
    });
}

using qeltest::Choose;
using qeltest::Reg;
using qeltest::Spin;
using qeltest::TreeItemOf;

class FullEditor : public ConnectedFrameFixture {
  protected:
    // Set before the frame is made and kept until it is gone.
    qeltest::ScopedTz m_tz{"Europe/Moscow"};

    void ConfigureSim(qelsim::Options& o) override {
        o.sdMode = 0;  // internal memory: 372 pages of 4096 bytes
        o.ramLimit = 4096;
    }
    void SetUp() override {
        ConnectedFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        link().InitProfile(&m_p);
    }
    void TearDown() override {
        m_dialog.reset();
        ConnectedFrameFixture::TearDown();
    }
    ProfileFrame& Open(bool fwOld = false) {
        frame()->m_fwOld = fwOld;
        m_dialog = std::make_unique<ProfileFrame>(frame(), -1, &m_p, wxS("Настройки QEL-500"));
        m_dialog->TransferDataToWindow();
        return *m_dialog;
    }
    ProfileFrame& d() { return *m_dialog; }
    void Button(int id) { Press(m_dialog.get(), id); }
    wxString Count(int log) { return d().m_countText[log]->GetValue(); }

    DeviceProfile m_p;
    std::unique_ptr<ProfileFrame> m_dialog;
};

TEST_F(FullEditor, EmptyProfileAndTheCountButtonsById) {
    Open();
    for (int i = 0; i < kLogCount; ++i) EXPECT_EQ(Count(i), wxS("0")) << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d().m_sizeChoice[i]->GetSelection(), 0) << i;
    EXPECT_EQ(d().m_ramUsed->GetLabel(), wxS("0"));
    EXPECT_EQ(d().m_flashUsed->GetLabel(), wxS("0"));
    EXPECT_EQ(d().m_ramTotal->GetLabel(), wxS("4096"));
    EXPECT_EQ(d().m_flashTotal->GetLabel(), wxS("1488"));
    EXPECT_EQ(d().m_flashGauge->GetRange(), 38);
    EXPECT_EQ(d().m_ramGauge->GetRange(), 4096);
    EXPECT_EQ(d().GetTitle(), wxS("Настройки QEL-500"));
    EXPECT_EQ(d().m_notebook->GetPageCount(), 3u);
    EXPECT_EQ(d().m_notebook->GetPageText(0), wxS("Размеры журналов"));
    EXPECT_EQ(d().m_notebook->GetPageText(1), wxS("Карты регистров журналов"));
    EXPECT_EQ(d().m_notebook->GetPageText(2), wxS("Настройки детекторов"));

    // Log 1 (row 0) at 246 registers: 512 bytes a record, 8 a page.
    Choose(d().m_sizeChoice[0], 5);
    EXPECT_EQ(m_p.logs[0].rec_s, 246);
    EXPECT_EQ(d().m_ramUsed->GetLabel(), wxS("512"));
    EXPECT_EQ(d().m_ramGauge->GetValue(), 512);

    m_prompt.PlanNumber(1);
    Button(ID_PF_ENTER_COUNT);
    ASSERT_EQ(m_prompt.Count(ScriptedPrompt::Kind::Number), 1u);
    const auto ask = m_prompt.Last();
    EXPECT_EQ(ask.text, wxString());
    EXPECT_EQ(ask.prompt, wxS(">>"));
    EXPECT_EQ(ask.caption, wxS("Количество записей"));
    EXPECT_EQ(ask.value, 0);
    EXPECT_EQ(ask.min, 0);
    EXPECT_EQ(ask.max, 2147483647);
    EXPECT_EQ(ask.parent, &d());
    EXPECT_EQ(Count(0), wxS("8"));
    EXPECT_EQ(m_p.logs[0].rec_n, 8u);
    Button(ID_PF_COUNT_UP);
    EXPECT_EQ(Count(0), wxS("16"));
    Button(ID_PF_COUNT_DOWN);
    EXPECT_EQ(Count(0), wxS("8"));
    Button(ID_PF_COUNT_X10);
    EXPECT_EQ(Count(0), wxS("80"));
    EXPECT_EQ(d().m_flashUsed->GetLabel(), wxS("40"));
    EXPECT_EQ(d().m_flashGauge->GetValue(), 6);
    Button(ID_PF_ENTER_COUNT);  // cancelled: the count stays, through the same rounding
    EXPECT_EQ(m_prompt.Last().value, 80);
    EXPECT_EQ(Count(0), wxS("80"));

    // The waveform row: one record per "+", up to 62.
    Button(ID_PF_COUNT_UP + kWaveLog);
    EXPECT_EQ(Count(kWaveLog), wxS("1"));
    m_prompt.PlanNumber(100);
    Button(ID_PF_ENTER_COUNT + kWaveLog);
    EXPECT_EQ(Count(kWaveLog), wxS("60"));  // the 362 pages log 1 leaves, 6 a record
    EXPECT_EQ(m_p.logs[kWaveLog].rec_n, 60u);

    // Record size 6: the 80 records in whole pages of 32-byte records, one page.
    Choose(d().m_sizeChoice[0], 1);
    EXPECT_EQ(Count(0), wxS("128"));
    // Size 0 keeps the count shown; the log counts for nothing, and a count button zeroes it.
    Choose(d().m_sizeChoice[0], 0);
    EXPECT_EQ(Count(0), wxS("128"));
    EXPECT_EQ(d().m_ramUsed->GetLabel(), wxS("0"));
    Button(ID_PF_COUNT_UP);
    EXPECT_EQ(Count(0), wxS("0"));
}

TEST_F(FullEditor, RamRefusalKeepsTheOldSize) {
    m_p.settings.ram_limit = 1024;
    Open();
    Choose(d().m_sizeChoice[0], 5);
    Choose(d().m_sizeChoice[1], 5);
    m_prompt.Clear();
    Choose(d().m_sizeChoice[2], 4);  // 256 more than the 1024 of the RAM
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Недостаточно ОЗУ в устройстве!"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("1024 1280"));
    EXPECT_EQ(m_prompt.Last().style, long(wxOK | wxCENTRE));
    EXPECT_EQ(m_prompt.Last().parent, nullptr);
    EXPECT_EQ(m_p.logs[2].rec_s, 0);
    EXPECT_EQ(d().m_sizeChoice[2]->GetSelection(), 0);
    EXPECT_EQ(d().m_ramUsed->GetLabel(), wxS("1024"));
    // Refused from a non-zero size: back to that size.
    Choose(d().m_sizeChoice[1], 1);
    Choose(d().m_sizeChoice[2], 1);
    EXPECT_EQ(m_p.logs[2].rec_s, 6);
    m_prompt.Clear();
    Choose(d().m_sizeChoice[2], 5);
    EXPECT_EQ(m_prompt.Last().caption, wxS("1024 1056"));
    EXPECT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_p.logs[2].rec_s, 6);
    EXPECT_EQ(d().m_sizeChoice[2]->GetSelection(), 1);
}

// A loaded profile that overfills memory and RAM and has a size the choice lacks: no wx
// assertion, gauges full, the numbers real, the odd size kept.
TEST_F(FullEditor, OverfullLoadedProfile) {
    for (int i = 0; i < 8; ++i) {
        m_p.logs[i].rec_s = 246;
        m_p.logs[i].rec_n = 4096;
    }
    m_p.logs[3].rec_s = 30;
    m_p.settings.ram_limit = 1000;
    Open();
    EXPECT_EQ(d().m_sizeChoice[3]->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(d().m_ramGauge->GetValue(), d().m_ramGauge->GetRange());
    EXPECT_EQ(d().m_flashGauge->GetValue(), d().m_flashGauge->GetRange());
    EXPECT_EQ(d().m_ramUsed->GetLabel(), wxString::Format("%d", 7 * 512 + 80));
    EXPECT_EQ(d().m_flashUsed->GetLabel(),
              wxString::Format("%d", (7 * 4096 * 512 + 4096 * 80) / 1024));
    // No page is free for anyone: a count request gives 0, the odd size stays.
    Button(ID_PF_COUNT_DOWN + 3);
    EXPECT_EQ(Count(3), wxS("0"));
    EXPECT_EQ(m_p.logs[3].rec_s, 30);
    Button(ID_PF_COUNT_UP + 5);
    EXPECT_EQ(Count(5), wxS("0"));
}

TEST_F(FullEditor, MapPageLogSwitchJumpAndBack) {
    m_p.logs[4].reg[0] = 1000;  // a 32-bit register: both of its words
    m_p.logs[4].reg[1] = 1001;
    m_p.logs[4].reg[2] = uint16_t(Reg(L"T_AIR"));
    m_p.logs[0].rec_s = 6;
    Open();
    EXPECT_EQ(d().m_notebook->GetSelection(), 0);
    auto* map5 = dynamic_cast<wxButton*>(d().FindWindow(ID_PF_GOTO_MAP + 4));
    ASSERT_NE(map5, nullptr);
    EXPECT_EQ(map5->GetLabel(), wxS(" Карта регистров "));
    Button(ID_PF_GOTO_MAP + 4);
    EXPECT_EQ(d().m_notebook->GetSelection(), 1);
    EXPECT_EQ(d().m_logChoice->GetStringSelection(), wxS("Журнал 5"));
    EXPECT_EQ(d().m_editor->m_logIndex, 4);
    ASSERT_EQ(d().m_editor->m_regList->GetItemCount(), 2);
    EXPECT_EQ(d().m_editor->m_regList->GetItemText(0, 1), RegisterTable::GetRegisterLabel(1000));
    Button(ID_PF_BACK);
    EXPECT_EQ(d().m_notebook->GetSelection(), 0);

    // Edits of log 1 survive a switch to log 3 and back.
    Choose(d().m_logChoice, 0);
    RegListEditor& e = *d().m_editor;
    e.m_paramTree->Select(TreeItemOf(e.m_paramTree, 1100));
    Button(ID_PF_ADD);
    e.m_paramTree->Select(TreeItemOf(e.m_paramTree, 1000));
    Button(ID_PF_ADD);
    ASSERT_EQ(e.m_entries.size(), 2u);
    EXPECT_EQ(m_p.logs[0].reg[0], 1100);
    Choose(d().m_logChoice, 2);
    EXPECT_EQ(e.m_logIndex, 2);
    EXPECT_EQ(e.m_regList->GetItemCount(), 0);
    Choose(d().m_logChoice, 0);
    ASSERT_EQ(e.m_regList->GetItemCount(), 2);
    EXPECT_EQ(e.m_regList->GetItemText(1, 1), RegisterTable::GetRegisterLabel(1000));
    e.m_regList->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Button(ID_PF_UP);
    EXPECT_EQ(m_p.logs[0].reg[0], 1000);
    e.m_regList->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Button(ID_PF_REMOVE);
    EXPECT_EQ(m_p.logs[0].reg[0], 1100);
    EXPECT_EQ(m_p.logs[0].reg[2], 0);
    // The map and the record size stay apart.
    EXPECT_EQ(m_p.logs[0].rec_s, 6);

    // Reached by its tab, the back button shows page 0.
    d().TransferDataToWindow();
    d().m_notebook->SetSelection(1);
    Button(ID_PF_BACK);
    EXPECT_EQ(d().m_notebook->GetSelection(), 0);
    // Clear: a fresh profile, log 1 with an empty list.
    Choose(d().m_logChoice, 3);
    m_prompt.PlanMessage(wxYES);
    Button(ID_PF_CLEAR);
    EXPECT_EQ(d().m_logChoice->GetStringSelection(), wxS("Журнал 1"));
    EXPECT_EQ(e.m_regList->GetItemCount(), 0);
    EXPECT_EQ(m_p.logs[4].reg[0], 0);
}

// Words behind the record size are grey; a larger size shows them normal. The profile files
// through the buttons 6301 and 6302: what was saved comes back, and the pages start over.
TEST_F(FullEditor, MapBeyondTheRecordSizeAndProfileFiles) {
    const uint16_t tAir = uint16_t(Reg(L"T_AIR"));
    m_p.logs[2].rec_s = 22;
    for (int i = 0; i < 30; ++i) m_p.logs[2].reg[i] = tAir;
    Open();
    Button(ID_PF_GOTO_MAP + 2);
    RegListEditor& e = *d().m_editor;
    ASSERT_EQ(e.m_regList->GetItemCount(), 30);
    const wxColour grey(192, 192, 192);
    EXPECT_NE(e.m_regList->GetItemTextColour(21), grey);
    EXPECT_EQ(e.m_regList->GetItemTextColour(22), grey);
    EXPECT_EQ(e.m_regList->GetItemTextColour(29), grey);
    Button(ID_PF_BACK);
    Choose(d().m_sizeChoice[2], 3);
    EXPECT_EQ(m_p.logs[2].rec_s, 54);
    Button(ID_PF_GOTO_MAP + 2);
    for (long i = 0; i < 30; ++i) EXPECT_NE(e.m_regList->GetItemTextColour(i), grey) << i;

    const wxString path = wxString::FromUTF8(m_home.file("full.pro"));
    m_prompt.PlanFile(path);
    Button(ID_PF_SAVE);
    ASSERT_TRUE(wxFileExists(path));
    const DeviceProfile saved = m_p;
    Choose(d().m_sizeChoice[2], 0);
    Button(ID_PF_GOTO_DETECTOR + 3);
    Choose(d().m_onCompare[0], 4);
    m_prompt.PlanFile(path);
    Button(ID_PF_LOAD);
    EXPECT_TRUE(qeltest::SameProfile(m_p, saved));
    EXPECT_EQ(d().m_sizeChoice[2]->GetSelection(), 3);
    EXPECT_EQ(d().m_logChoice->GetSelection(), 0);
    EXPECT_EQ(d().m_detector, 0);
    EXPECT_EQ(d().m_detectorChoice->GetSelection(), 0);
}

// A save that fails at its first open, write or rename is reported through the prompt, and the
// file saved before stays as it was.
TEST_F(FullEditor, AFailedProfileSaveIsReportedAndKeepsTheOldFile) {
    Open();
    const std::string file = m_home.file("full.pro");
    m_prompt.PlanFile(wxString::FromUTF8(file));
    Button(ID_PF_SAVE);
    const std::string first = qeltest::ReadFile(file);
    ASSERT_FALSE(first.empty());
    m_p.logs[1].rec_n += 1;
    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
        m_prompt.Clear();
        FailFileOp(op, 1);
        m_prompt.PlanFile(wxString::FromUTF8(file));
        Button(ID_PF_SAVE);
        ClearFileFaults();
        EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка сохранения профиля!")) << int(op);
        EXPECT_TRUE(m_prompt.Last().style & wxICON_ERROR) << int(op);
        EXPECT_EQ(qeltest::ReadFile(file), first) << int(op);
    }
}

// A detector with every field set: codes, registers, setpoints, delays and actions, condition
// 0's logic (not shown) and codes the lists lack (action 20 with old firmware, comparison 9).
DetectorSetup EveryField() {
    DetectorSetup s;
    for (int k = 0; k < 4; ++k) {
        s.on[k] = {uint16_t(k % 2), uint16_t(k + 1), uint16_t(1000 + k), uint32_t(100 * k + 7)};
        s.off[k] = {uint16_t((k + 1) % 2), uint16_t(6 - k), uint16_t(1100 + k),
                    uint32_t(0xFFFF0000u + k)};
    }
    s.on[0].cop = 1;  // not shown, kept
    s.off[0].cop = 1;
    s.off[3].fun = 9;  // outside the list, kept
    s.on_delay = 65535;
    s.off_delay = 1234;
    const uint16_t onAct[4] = {1, 8, 9, 20};
    const uint16_t offAct[4] = {15, 10, 0, 31};
    for (int j = 0; j < 4; ++j) {
        s.on_act[j] = onAct[j];
        s.off_act[j] = offAct[j];
    }
    s.state = 3;
    return s;
}

TEST_F(FullEditor, DetectorShowAndStoreKeepEveryField) {
    for (bool old : {true, false}) {
        SCOPED_TRACE(old ? "old firmware" : "new firmware");
        link().InitProfile(&m_p);
        m_p.detectors[5] = EveryField();
        const DeviceProfile before = m_p;
        Open(old);
        Button(ID_PF_GOTO_DETECTOR + 5);
        EXPECT_EQ(d().m_notebook->GetSelection(), 2);
        EXPECT_EQ(d().m_detector, 5);
        EXPECT_EQ(d().m_detectorChoice->GetStringSelection(), wxS("Детектор 6"));
        EXPECT_EQ(d().m_onCompare[0]->GetStringSelection(), wxS(" < "));
        EXPECT_EQ(d().m_onCompare[3]->GetStringSelection(), wxS("  >= "));
        EXPECT_EQ(d().m_offCompare[3]->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(d().m_onLogic[1]->GetStringSelection(), wxS(" ИЛИ "));
        EXPECT_EQ(d().m_onLogic[2]->GetStringSelection(), wxS("  И  "));
        EXPECT_EQ(d().m_onParam[0]->GetValue(), RegisterTable::GetRegisterLabel(1000));
        EXPECT_EQ(d().m_offParam[2]->GetValue(), RegisterTable::GetRegisterLabel(1102));
        EXPECT_EQ(d().m_onDelay->GetValue(), 65535);
        EXPECT_EQ(d().m_offDelay->GetValue(), 1234);
        EXPECT_EQ(d().m_onAction[1]->GetStringSelection(), wxS("Журнал 8(события)"));
        EXPECT_EQ(d().m_onAction[2]->GetStringSelection(), wxS("Волна"));
        if (old) {
            EXPECT_EQ(d().m_onAction[3]->GetSelection(), wxNOT_FOUND);
        } else {
            EXPECT_EQ(d().m_onAction[3]->GetStringSelection(), wxS("Уст.бит 4"));
            EXPECT_EQ(d().m_offAction[3]->GetStringSelection(), wxS("Уст.бит 15"));
        }
        // A change of one choice stores the whole detector: the rest unchanged.
        Choose(d().m_onCompare[1], 2);
        EXPECT_EQ(m_p.detectors[5].on[1].fun, 2);
        m_p.detectors[5].on[1].fun = before.detectors[5].on[1].fun;
        EXPECT_TRUE(qeltest::SameProfile(m_p, before));
        d().StoreDetector();
        EXPECT_TRUE(qeltest::SameProfile(m_p, before));
        EXPECT_EQ(m_p.detectors[5].on[0].cop, 1);
        EXPECT_EQ(m_p.detectors[5].state, 3);
        m_dialog.reset();
    }
}

TEST_F(FullEditor, EightOrSixteenDetectors) {
    for (bool old : {true, false}) {
        Open(old);
        const unsigned n = old ? 8 : 16;
        EXPECT_EQ(d().m_detectorChoice->GetCount(), n);
        EXPECT_EQ(d().m_detectorChoice->GetString(n - 1), wxString::Format(wxS("Детектор %u"), n));
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(d().m_onAction[j]->GetCount(), old ? 16u : 32u);
            EXPECT_EQ(d().m_offAction[j]->GetCount(), old ? 16u : 32u);
        }
        for (int k = 0; k < 16; ++k) {
            auto* b = dynamic_cast<wxButton*>(d().FindWindow(ID_PF_GOTO_DETECTOR + k));
            EXPECT_EQ(b != nullptr, unsigned(k) < n) << k;
            if (b) {
                EXPECT_EQ(b->GetLabel(), wxString::Format(wxS(" Детектор %d"), k + 1));
            }
        }
        EXPECT_EQ(d().m_onCompare[0]->GetString(0), wxS("Пусто"));
        EXPECT_EQ(d().m_onAction[0]->GetStringSelection(), wxS("Нет"));
        EXPECT_EQ(d().m_onParam[0]->GetValue(), wxS("(0) Пусто"));
        EXPECT_EQ(d().m_onDelay->GetValue(), 0);
        EXPECT_EQ(d().m_onLogic[0], nullptr);
        m_dialog.reset();
    }
}

TEST_F(FullEditor, SwitchingDetectorsKeepsEdits) {
    Open();
    Choose(d().m_onCompare[0], 5);
    Choose(d().m_offAction[2], 13);
    Spin(d().m_onDelay, 250);
    Choose(d().m_detectorChoice, 1);
    EXPECT_EQ(d().m_detector, 1);
    EXPECT_EQ(d().m_onCompare[0]->GetSelection(), 0);
    EXPECT_EQ(d().m_onDelay->GetValue(), 0);
    Choose(d().m_offLogic[3], 1);
    Choose(d().m_detectorChoice, 0);
    EXPECT_EQ(d().m_onCompare[0]->GetSelection(), 5);
    EXPECT_EQ(d().m_offAction[2]->GetStringSelection(), wxS("Послать UDP"));
    EXPECT_EQ(d().m_onDelay->GetValue(), 250);
    EXPECT_EQ(m_p.detectors[0].on[0].fun, 5);
    EXPECT_EQ(m_p.detectors[0].off_act[2], 13);
    EXPECT_EQ(m_p.detectors[0].on_delay, 250);
    EXPECT_EQ(m_p.detectors[1].off[3].cop, 1);
    EXPECT_EQ(m_p.detectors[1].on[0].fun, 0);
}

// A detector switch takes the delays as typed, Enter pressed or not: a wrong one is refused
// with its one message naming the field, and the detector stays shown with the text typed.
TEST_F(FullEditor, ASwitchWithAWrongDelayIsRefused) {
    Open();
    m_p.detectors[0].on_delay = 40;
    m_p.detectors[0].off_delay = 50;
    d().ShowDetector();
    const struct {
        wxSpinCtrl* spin;
        const wchar_t* field;
    } delays[] = {{d().m_onDelay, L"Условия включения: задержка (мс)"},
                  {d().m_offDelay, L"Условия выключения: задержка (мс)"}};
    for (const auto& delay : delays) {
        SCOPED_TRACE(wxString(delay.field).utf8_string());
        const uint16_t onDelay = m_p.detectors[0].on_delay, offDelay = m_p.detectors[0].off_delay;
        for (const char* wrong : {"70000", "2,5", "", "-1"}) {
            SCOPED_TRACE(wrong);
            qeltest::PutIntoSpin(delay.spin, wxString::FromUTF8(wrong));
            ASSERT_EQ(delay.spin->GetTextValue(), wxString::FromUTF8(wrong));
            m_prompt.Clear();
            Choose(d().m_detectorChoice, 1);
            EXPECT_EQ(d().m_detector, 0);
            EXPECT_EQ(d().m_detectorChoice->GetSelection(), 0);
            ASSERT_EQ(m_prompt.Count(), 1u);
            EXPECT_EQ(m_prompt.Last().text, wxString(delay.field) + wxS(": \"") +
                                                wxString::FromUTF8(wrong) +
                                                wxS("\" — нужно целое число от 0 до 65535"));
            EXPECT_EQ(delay.spin->GetTextValue(), wxString::FromUTF8(wrong));
            EXPECT_EQ(m_p.detectors[0].on_delay, onDelay);
            EXPECT_EQ(m_p.detectors[0].off_delay, offDelay);
            // Another change of the detector keeps the text as typed.
            Choose(d().m_onAction[1], 3);
            EXPECT_EQ(delay.spin->GetTextValue(), wxString::FromUTF8(wrong));
            EXPECT_EQ(m_p.detectors[0].on_act[1], 3);
        }
        // Put right, without Enter: the switch takes it.
        qeltest::PutIntoSpin(delay.spin, wxS(" 300 "));
        m_prompt.Clear();
        Choose(d().m_detectorChoice, 1);
        EXPECT_EQ(m_prompt.Count(), 0u);
        EXPECT_EQ(d().m_detector, 1);
        EXPECT_EQ(
            delay.spin == d().m_onDelay ? m_p.detectors[0].on_delay : m_p.detectors[0].off_delay,
            300);
        Choose(d().m_detectorChoice, 0);
        EXPECT_EQ(delay.spin->GetValue(), 300);
    }
}

// The parameter and edit buttons through the real chooser and value dialogs.
TEST_F(FullEditor, ParameterAndSetpointButtonsThroughTheDialogs) {
    m_p.detectors[0].on[0].val = 12345;
    Open();
    AnswerNext<SelRegDialog>([](SelRegDialog* s) {
        EXPECT_EQ(s->GetTitle(), wxS(" Параметр для сравнения "));
        s->m_tree->Select(TreeItemOf(s->m_tree, Reg(L"U_POWER")));
    });
    Button(ID_PF_ON_PARAM);
    EXPECT_EQ(m_p.detectors[0].on[0].reg, Reg(L"U_POWER"));
    EXPECT_EQ(m_p.detectors[0].on[0].val, 12345u);  // the raw setpoint stays
    EXPECT_EQ(d().m_onValue[0]->GetValue(), qeltest::LocaleNumber("123.45"));
    EXPECT_EQ(d().m_onParam[0]->GetValue(), RegisterTable::GetRegisterLabel(Reg(L"U_POWER")));

    // 0.29 with two decimals is 29.
    AnswerNext<wxEnterFloatNumberDlg>([](wxEnterFloatNumberDlg* f) {
        EXPECT_EQ(f->GetTitle(), wxS(" Редактор "));
        EXPECT_EQ(f->GetText()->GetValue(), qeltest::LocaleNumber("123.45"));
        f->GetText()->ChangeValue(qeltest::LocaleNumber("0.29"));
    });
    Button(ID_PF_ON_EDIT);
    EXPECT_EQ(m_p.detectors[0].on[0].val, 29u);
    EXPECT_EQ(d().m_onValue[0]->GetValue(), qeltest::LocaleNumber("0.29"));
    AnswerNext<wxEnterFloatNumberDlg>(
        [](wxEnterFloatNumberDlg* f) { f->GetText()->ChangeValue(wxS("5")); }, wxID_CANCEL);
    Button(ID_PF_ON_EDIT);
    EXPECT_EQ(m_p.detectors[0].on[0].val, 29u);

    // Switch-off side, condition 2: an i16 register of scale 0 (T_AIR) and the integer entry.
    AnswerNext<SelRegDialog>(
        [](SelRegDialog* s) { s->m_tree->Select(TreeItemOf(s->m_tree, Reg(L"T_AIR"))); });
    Button(ID_PF_OFF_PARAM + 2);
    AnswerNext<wxEnterNumberDlg>([](wxEnterNumberDlg* n) { n->GetText()->ChangeValue("-10"); });
    Button(ID_PF_OFF_EDIT + 2);
    EXPECT_EQ(m_p.detectors[0].off[2].val, uint32_t(-10));
    EXPECT_EQ(d().m_offValue[2]->GetValue(), wxS("-10"));

    // The angle scale: 10.0 degrees in the text's own scaling.
    AnswerNext<SelRegDialog>([](SelRegDialog* s) {
        s->m_tree->Select(TreeItemOf(s->m_tree, Reg(L"UPHASEHARM_L1_H1")));
    });
    Button(ID_PF_ON_PARAM + 3);
    AnswerNext<wxEnterFloatNumberDlg>(
        [](wxEnterFloatNumberDlg* f) { f->GetText()->ChangeValue(qeltest::LocaleNumber("10.0")); });
    Button(ID_PF_ON_EDIT + 3);
    EXPECT_EQ(m_p.detectors[0].on[3].val, 175u);
    EXPECT_EQ(d().m_onValue[3]->GetValue(), qeltest::LocaleNumber("10.0"));
    AnswerNext<wxEnterFloatNumberDlg>(nullptr);  // unchanged: the raw value stays
    Button(ID_PF_ON_EDIT + 3);
    EXPECT_EQ(m_p.detectors[0].on[3].val, 175u);

    // The time stamp opens the date dialog.
    AnswerNext<SelRegDialog>(
        [](SelRegDialog* s) { s->m_tree->Select(TreeItemOf(s->m_tree, Reg(L"NTP_TIME"))); });
    Button(ID_PF_OFF_PARAM);
    const wxDateTime when(5, wxDateTime::Mar, 2030, 14, 7, 9);
    AnswerNext<wxEnterDateTimeDlg>([when](wxEnterDateTimeDlg* t) {
        t->m_calendar->SetDate(when);
        t->m_time->SetTime(14, 7, 9);
    });
    Button(ID_PF_OFF_EDIT);
    EXPECT_EQ(m_p.detectors[0].off[0].val, link().DateTimeToDeviceTime(when));
    EXPECT_EQ(d().m_offValue[0]->GetValue(), wxS("05-03-2030 14:07:09"));

    // "<Пусто>" gives register 0; Cancel keeps the register.
    AnswerNext<SelRegDialog>(nullptr, ID_SELREG_EMPTY);
    Button(ID_PF_ON_PARAM);
    EXPECT_EQ(m_p.detectors[0].on[0].reg, 0);
    AnswerNext<SelRegDialog>(
        [](SelRegDialog* s) { s->m_tree->Select(TreeItemOf(s->m_tree, 1000)); }, wxID_CANCEL);
    Button(ID_PF_ON_PARAM);
    EXPECT_EQ(m_p.detectors[0].on[0].reg, 0);
    EXPECT_EQ(m_p.detectors[0].on[0].val, 29u);
}

// Modal: "Применить" ends with OK, "Отмена" with Cancel; the profile holds the edits either way.
TEST_F(FullEditor, ModalEndsWithOkOrCancel) {
    Open();
    wxTheApp->CallAfter([this] {
        // Shown modally, the labels have room for their enlarged fonts.
        d().m_notebook->SetSelection(2);
        qeltest::PumpFor(std::chrono::milliseconds(100));
        int labels = 0;
        std::function<void(wxWindow*)> look = [&](wxWindow* w) {
            for (wxWindow* c : w->GetChildren()) {
                if (auto* t = dynamic_cast<wxStaticText*>(c))
                    if (t->GetLabel() == wxS(" Задержка действия (мс) ")) {
                        ++labels;
                        EXPECT_GE(t->GetSize().x, t->GetTextExtent(t->GetLabel()).x);
                    }
                look(c);
            }
        };
        look(&d());
        EXPECT_EQ(labels, 2);
        Choose(d().m_sizeChoice[1], 2);
        Press(&d(), wxID_OK);
    });
    EXPECT_EQ(d().ShowModal(), wxID_OK);
    EXPECT_EQ(m_p.logs[1].rec_s, 22);
    wxTheApp->CallAfter([this] {
        Button(ID_PF_GOTO_DETECTOR + 2);
        Choose(d().m_onAction[0], 3);
        Press(&d(), wxID_CANCEL);
    });
    EXPECT_EQ(d().ShowModal(), wxID_CANCEL);
    EXPECT_EQ(m_p.detectors[2].on_act[0], 3);
}

}  // namespace
