// The level dialog, created for real: transfers, defaults, save and load, the messages.
#include <gtest/gtest.h>

#include <cerrno>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/level_cfg_dialog.h"
#include "app/level_set_file.h"
#include "device/device_link.h"
#include "device/whole_file.h"
#include "support/file_faults.h"
#include "device/ui/scripted_prompt.h"
#include "support/test_support.h"

namespace {

class LevelDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "levels");
        m_link.m_device.path = m_dir.path();
        m_dialog =
            new LevelCfgDialog(m_frame, &m_link, wxID_ANY, wxS("Выбор порогов подсветки значений"));
        m_dialog->TransferDataToWindow();
    }
    void TearDown() override {
        ClearFileFaults();
        m_dialog->Destroy();
        m_frame->Destroy();
    }
    void SetConnected(bool on, uint32_t udin = 230, uint16_t scheme = 0) {
        wxCriticalSectionLocker lock(m_link.m_ioLock);
        m_link.m_connected = on;
        m_link.m_settings.udin = udin;
        m_link.m_settings.conn_typ = scheme;
    }
    void Click(wxWindowID id) {
        wxCommandEvent ev(wxEVT_BUTTON, id);
        ev.SetEventObject(m_dialog->FindWindow(id));
        m_dialog->GetEventHandler()->ProcessEvent(ev);
    }
    wxString Warn(int row) { return m_dialog->GetWarnField(row)->GetValue(); }
    wxString Err(int row) { return m_dialog->GetErrField(row)->GetValue(); }

    qeltest::TempDir m_dir;
    DeviceLink m_link;
    wxFrame* m_frame = nullptr;
    LevelCfgDialog* m_dialog = nullptr;
    ScriptedPrompt m_prompt;
};

TEST_F(LevelDialogTest, LayoutTextsAndInitialFields) {
    EXPECT_EQ(m_dialog->GetTitle(), wxS("Выбор порогов подсветки значений"));
    EXPECT_EQ(m_dialog->GetName(), "dialog");
    EXPECT_EQ(m_dialog->GetHeader(0)->GetLabel(), "");
    EXPECT_EQ(m_dialog->GetHeader(1)->GetLabel(), wxS(" Желтый "));
    EXPECT_EQ(m_dialog->GetHeader(2)->GetLabel(), wxS(" Красный "));
    const struct {
        const wchar_t* label;
        const wchar_t* tip;
        const char* warn;
        const char* err;
    } rows[] = {
        {L" Напряжение, % ", L"Относительно номинального %", "5.000", "10.000"},
        {L" Отклонение напряж., % ", L"Абсолютное значение в %", "5.000", "10.000"},
        {L" THD U, % ", L"Абсолютное значение в %", "8.000", "12.000"},
        {L" Частота, Гц ", L"Относительно номинальной в Гц", "0.200", "0.400"},
        {L" Отклонение частоты, Гц ", L"Абсолютное значение в Гц", "0.200", "0.400"},
        {L" K0, % ", L"Абсолютное значение в %", "2.000", "4.000"},
        {L" K2, % ", L"Абсолютное значение в %", "2.000", "4.000"},
    };
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m_dialog->GetRowLabel(k)->GetLabel(), rows[k].label);
        EXPECT_EQ(m_dialog->GetRowLabel(k)->GetToolTipText(), rows[k].tip);
        EXPECT_EQ(m_dialog->GetRowLabel(k)->GetBackgroundColour(), wxColour(102, 169, 189));
        EXPECT_EQ(Warn(k), qeltest::LocaleNumber(rows[k].warn));
        EXPECT_EQ(Err(k), qeltest::LocaleNumber(rows[k].err));
    }
    auto* apply = wxDynamicCast(m_dialog->FindWindow(wxID_OK), wxButton);
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->GetLabel(), wxS("Применить"));
    EXPECT_EQ(m_dialog->GetDefaultItem(), apply);
    EXPECT_EQ(m_dialog->FindWindow(wxID_CANCEL)->GetLabel(), wxS("Отмена"));
    EXPECT_EQ(m_dialog->FindWindow(m_dialog->GetDefaultsId())->GetLabel(), wxS("Умолчания"));
    EXPECT_EQ(m_dialog->FindWindow(m_dialog->GetSaveId())->GetLabel(), wxS("Сохр. в файл"));
    EXPECT_EQ(m_dialog->FindWindow(m_dialog->GetLoadId())->GetLabel(), wxS("Загр. из файла"));
}

TEST_F(LevelDialogTest, ApplyAndRefusedApply) {
    // Typed and shown as the desktop writes numbers ("6,5" under ru_RU).
    m_dialog->GetWarnField(0)->SetValue(qeltest::LocaleNumber("6.5"));
    m_dialog->GetErrField(0)->SetValue("");  // an empty field is 0
    // More decimals than the field keeps is no level the user can mean.
    m_dialog->GetWarnField(6)->SetValue(qeltest::LocaleNumber("1.2345"));
    EXPECT_FALSE(m_dialog->TransferDataFromWindow());
    m_dialog->GetWarnField(6)->SetValue(qeltest::LocaleNumber("1.234"));
    ASSERT_TRUE(m_dialog->TransferDataFromWindow());
    EXPECT_DOUBLE_EQ(m_link.m_levels[0].warn, 6.5);
    EXPECT_DOUBLE_EQ(m_link.m_levels[0].err, 0.0);
    EXPECT_NEAR(m_link.m_levels[6].warn, 1.234, 1e-9);
    m_dialog->TransferDataToWindow();
    EXPECT_EQ(Err(0), "");  // a zero shows as an empty field
    EXPECT_EQ(Warn(0), qeltest::LocaleNumber("6.500"));

    // A field without a number: nothing reaches the device link.
    m_dialog->GetWarnField(1)->ChangeValue("abc");
    m_dialog->GetErrField(1)->ChangeValue("1");
    EXPECT_FALSE(m_dialog->TransferDataFromWindow());
    EXPECT_DOUBLE_EQ(m_link.m_levels[1].warn, 5.0);
    EXPECT_DOUBLE_EQ(m_link.m_levels[1].err, 10.0);
    EXPECT_EQ(m_prompt.Count(), 0u);
}

TEST_F(LevelDialogTest, DefaultsChangeTheLinkOnlyWhenApplied) {
    struct Case {
        bool connected;
        uint32_t udin;
        uint16_t scheme;
        int32_t row0;
        double base;
        int32_t flag;
    } cases[] = {{false, 230, 4, 959, 220.0, 0},
                 {true, 230, 4, 962, 230.0, 1},
                 {true, 100, 2, 959, 100.0, 0},
                 {true, 400, 6, 962, 400.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.udin * 10 + c.scheme);
        SetConnected(c.connected, c.udin, c.scheme);
        m_dialog->GetWarnField(3)->SetValue("9");
        const int32_t flagBefore = m_link.m_lineVoltageLevels;
        const auto levelsBefore = m_link.m_levels;
        Click(m_dialog->GetDefaultsId());
        EXPECT_EQ(Warn(3), qeltest::LocaleNumber("0.200"));  // the defaults are shown
        EXPECT_EQ(m_dialog->GetLevels()[0].reg, c.row0);
        EXPECT_DOUBLE_EQ(m_dialog->GetLevels()[0].base, c.base);
        // Not applied yet: the device link keeps its table and its voltage flag.
        EXPECT_EQ(m_link.m_lineVoltageLevels, flagBefore);
        EXPECT_EQ(m_link.m_levels[0].reg, levelsBefore[0].reg);
        ASSERT_TRUE(m_dialog->TransferDataFromWindow());
        EXPECT_EQ(m_link.m_lineVoltageLevels, c.flag);
        EXPECT_EQ(m_link.m_levels[0].reg, c.row0);
        EXPECT_DOUBLE_EQ(m_link.m_levels[0].base, c.base);
    }
}

TEST_F(LevelDialogTest, SaveWithoutDeviceAppliesAndReports) {
    m_dialog->GetWarnField(2)->SetValue("7");
    Click(m_dialog->GetSaveId());
    EXPECT_DOUBLE_EQ(m_link.m_levels[2].warn, 7.0);  // applied, although nothing is saved
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка записи"));
    EXPECT_EQ(m_prompt.Last().caption, wxS(" Прибор не выбран"));
    EXPECT_TRUE(m_prompt.Last().style & wxICON_ERROR);
    EXPECT_EQ(m_prompt.Last().parent, m_dialog);
    EXPECT_FALSE(qeltest::FileExists(m_dir.file("lvlset.xml")));

    Click(m_dialog->GetLoadId());
    ASSERT_EQ(m_prompt.Count(), 2u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка чтения"));
    EXPECT_EQ(m_prompt.Last().caption, wxS(" Прибор не выбран"));
}

TEST_F(LevelDialogTest, SaveAndLoadBack) {
    SetConnected(true);
    m_dialog->GetWarnField(0)->SetValue(qeltest::LocaleNumber("4.5"));
    m_dialog->GetErrField(5)->SetValue(qeltest::LocaleNumber("3.25"));
    Click(m_dialog->GetSaveId());
    EXPECT_EQ(m_prompt.Count(), 0u);
    const std::string text = qeltest::ReadFile(m_dir.file("lvlset.xml"));
    EXPECT_NE(text.find("lvl_warn0=\"4500\""), std::string::npos) << text;
    EXPECT_NE(text.find("lvl_err5=\"3250\""), std::string::npos) << text;

    m_dialog->GetWarnField(0)->SetValue("1");
    m_dialog->GetErrField(5)->SetValue("1");
    Click(m_dialog->GetLoadId());
    EXPECT_EQ(m_prompt.Count(), 0u);
    EXPECT_EQ(Warn(0), qeltest::LocaleNumber("4.500"));
    EXPECT_EQ(Err(5), qeltest::LocaleNumber("3.250"));
    // Loading alone leaves the device link as it was applied by the save.
    EXPECT_DOUBLE_EQ(m_link.m_levels[0].warn, 4.5);
}

TEST_F(LevelDialogTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
    SetConnected(true);
    Click(m_dialog->GetSaveId());
    const std::string before = qeltest::ReadFile(m_dir.file("lvlset.xml"));
    ASSERT_FALSE(before.empty());
    m_dialog->GetWarnField(0)->SetValue(qeltest::LocaleNumber("4.5"));
    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Rename}) {
        SCOPED_TRACE(static_cast<int>(op));
        m_prompt.Clear();
        FailFileOp(op, 1, ENOSPC);
        Click(m_dialog->GetSaveId());
        ClearFileFaults();
        ASSERT_EQ(m_prompt.Count(), 1u);
        EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка записи"));
        EXPECT_EQ(m_prompt.Last().caption, "lvlset.xml");
        EXPECT_TRUE(m_prompt.Last().style & wxICON_ERROR);
        EXPECT_EQ(m_prompt.Last().parent, m_dialog);
        EXPECT_EQ(qeltest::ReadFile(m_dir.file("lvlset.xml")), before);
    }
    EXPECT_DOUBLE_EQ(m_link.m_levels[0].warn, 4.5);  // applied all the same
}

TEST_F(LevelDialogTest, LoadFailuresReportAndKeepTheFields) {
    SetConnected(true);
    Click(m_dialog->GetLoadId());  // no file
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(m_prompt.Last().text, wxS("Ошибка чтения"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Нет файла lvlset.xml в папке прибора"));

    // One limit with a decimal point: the others reach the dialog's copy, the fields stay.
    std::vector<LevelRec> levels;
    FillDefaultLevels(&levels, 220, 0);
    for (auto& r : levels) r.warn = 1.5;
    wxString text = LevelSetText(levels);
    text.Replace("lvl_err2=\"12000\"", "lvl_err2=\"12.5\"");
    qeltest::WriteFile(m_dir.file("lvlset.xml"), text.ToStdString());
    Click(m_dialog->GetLoadId());
    ASSERT_EQ(m_prompt.Count(), 2u);
    EXPECT_EQ(m_prompt.Last().caption, wxS("Нет файла lvlset.xml в папке прибора"));
    EXPECT_DOUBLE_EQ(m_dialog->GetLevels()[4].warn, 1.5);
    EXPECT_DOUBLE_EQ(m_dialog->GetLevels()[2].err, 12.0);
    EXPECT_EQ(Warn(4), qeltest::LocaleNumber("0.200"));
    EXPECT_DOUBLE_EQ(m_link.m_levels[4].warn, 0.2);
}

}  // namespace
