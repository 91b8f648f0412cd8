// Writing a profile through the main window against the simulator: the memory checks, the
// write, the formatting loop with its progress view, cancelling, and the failure outcomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <wx/button.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>

#include "config/profile_writer.h"
#include "device/device_profile.h"
#include "support/frame_fixture.h"
#include "support/profile_compare.h"
#include "support/screenshot.h"

namespace {

// What the loop showed in its progress view, and where the test presses cancel.
struct ViewLog {
    // One entry per Update call, in order, so the size also tells how many times the loop polled
    // its view.
    std::vector<int> values;
    int resumes = 0;
    // The default -1 matches no update, because the count is at least 1 when it is compared.
    int cancelAt = -1;  // 1-based update that answers "cancel"
    // Stays 0 when a write ends before any progress view is made.
    int views = 0;
};

// Stands in for the progress dialog. It writes to a ViewLog owned by the fixture, so the record
// can still be read after the writer has destroyed its view.
class RecordingView : public FormatProgressView {
  public:
    explicit RecordingView(ViewLog& log) : m_log(log) { ++m_log.views; }
    bool Update(int value) override {
        m_log.values.push_back(value);
        // The value is stored first, so with cancelAt 3 the third call returns false. The later
        // calls return true again, which lets a resumed loop run to its end.
        return int(m_log.values.size()) != m_log.cancelAt;
    }
    void Resume() override { ++m_log.resumes; }

  private:
    ViewLog& m_log;
};

const wxString kDone = wxS("Форматирование завершено успешно.");
// Shown both for a password the device does not take and for a link lost while polling.
const wxString kFormatError = wxS("Ошибка форматирования (возможно указан неверный пароль).");

class ProfileWrite : public ConnectedFrameFixture {
  protected:
    void SetUp() override {
        // The factory captures this fixture, so the previous one is kept and must be put back
        // before the fixture goes away.
        m_oldFactory = SetFormatViewFactory(
            [this](wxWindow*) { return std::make_unique<RecordingView>(m_view); });
        ConnectedFrameFixture::SetUp();
    }
    void TearDown() override {
        SetFormatViewFactory(m_oldFactory);
        ConnectedFrameFixture::TearDown();
    }

    // The profile is initialised through the link, so its page size follows the simulated memory:
    // 4096 for the internal memory, 512 for the card.
    DeviceProfile Fresh() {
        DeviceProfile p;
        link().InitProfile(&p);
        return p;
    }
    DeviceProfile Report(int days) {
        DeviceProfile p;
        frame()->BuildReportProfile(&p, wxDateTime::Now(), days, false, Fresh());
        return p;
    }
    // A failed read is recorded without stopping the test, and the profile is returned all the
    // same.
    DeviceProfile ReadBack() {
        DeviceProfile p = Fresh();
        EXPECT_EQ(link().ReadProfile(&p), 0);
        return p;
    }
    // Keeps only the Modbus writes (function 16 for several registers, 6 for one) that the
    // simulator answered normally. A refused write is left out, so an empty result means that none
    // was accepted.
    std::vector<qelsim::Access> Writes() {
        std::vector<qelsim::Access> w;
        for (const auto& a : sim().Journal())
            if ((a.fc == 16 || a.fc == 6) && a.outcome == qelsim::kAnswered) w.push_back(a);
        return w;
    }
    // Index of the formatting command among the writes, -1 when it was not sent.
    int CommandIndex(const std::vector<qelsim::Access>& w) {
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i].first == 23205) return int(i);
        return -1;
    }
    // The journal and the prompt are cleared first, so their counts cover this write alone. m_view
    // is not cleared and adds up over all writes of one test. The result is 0 for success, 1 for
    // an error and 3 for a cancel by the user.
    uint32_t Write(const DeviceProfile& p, uint16_t password = 0) {
        sim().ClearJournal();
        m_prompt.Clear();
        return frame()->WriteProfileToDevice(&p, password);
    }
    wxString LastText() { return m_prompt.Last().text; }

    ViewLog m_view;
    FormatViewFactory m_oldFactory;
};

class InternalMemory : public ProfileWrite {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        o.sdMode = 0;
        o.faults.push_back("format:ms=400");
    }
};

// Follows the whole successful path: the writes in the journal, the order of password and command,
// the progress values and the profile read back.
TEST_F(InternalMemory, OneDayReportIsWrittenFormattedAndReadsBackEqual) {
    const DeviceProfile p = Report(1);
    ASSERT_EQ(p.pageSize, 4096u);
    EXPECT_EQ(Write(p), 0u);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(LastText(), kDone);
    EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
    EXPECT_TRUE(m_prompt.Last().style & wxOK);
    EXPECT_EQ(m_prompt.Last().parent, frame());
    const auto w = Writes();
    const int cmd = CommandIndex(w);
    // At least 1, not 0, because the entry before the command is read below.
    ASSERT_GE(cmd, 1);
    EXPECT_EQ(w[cmd].values, std::vector<uint16_t>{2});
    EXPECT_EQ(w[cmd - 1].first, 24990);  // the password just before
    EXPECT_EQ(w[0].first, 30005);
    EXPECT_EQ(m_view.views, 1);
    ASSERT_FALSE(m_view.values.empty());
    EXPECT_EQ(m_view.values.front(), 0);
    // Equal neighbours pass: the progress may stand still but must not go back.
    EXPECT_TRUE(std::is_sorted(m_view.values.begin(), m_view.values.end()));
    EXPECT_TRUE(qeltest::SameProfile(ReadBack(), p));
    EXPECT_TRUE(link().IsReportModeProfile(&p));
}

// The size check refuses the profile before the first register is written and before a view is
// made.
TEST_F(InternalMemory, SevenDayReportIsTooLargeAndNothingIsWritten) {
    EXPECT_EQ(Write(Report(7)), 1u);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(LastText(), wxS("Ошибка - размер журналов слишком большой!"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Ошибка"));
    EXPECT_TRUE(m_prompt.Last().style & wxICON_ERROR);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(m_view.views, 0);
}

TEST_F(InternalMemory, WrongCommandWriteAndLostLinkWhilePolling) {
    // A device that refuses the command itself for a wrong password.
    sim().AddFault("password:profile=reject");
    // The command is refused here, so polling never starts: the text is the write error, not the
    // formatting one, and no view appears.
    EXPECT_EQ(Write(Report(1), 1), 1u);
    ASSERT_EQ(m_prompt.Count(), 1u);
    EXPECT_EQ(LastText(), wxS("Ошибка при записи данных профиля"));
    EXPECT_EQ(m_prompt.Last().caption, wxS("Информация"));
    EXPECT_TRUE(m_prompt.Last().style & wxICON_INFORMATION);
    EXPECT_EQ(m_view.views, 0);
    sim().ClearFaults();

    // The connection closes at the first progress read.
    sim().AddFault("format:ms=60000");
    sim().AddFault("mb-close:reg=23208");
    EXPECT_EQ(Write(Report(1)), 1u);
    EXPECT_EQ(LastText(), kFormatError);
    // The count covers both writes; the first made no view, so the one seen belongs to the second.
    EXPECT_EQ(m_view.views, 1);
}

TEST_F(InternalMemory, FullDeviceCountNeverReachesTheViewsMaximum) {
    // Drops the fault set by ConfigureSim, so that only the format setting added next is in force.
    sim().ClearFaults();
    sim().AddFault("format:ms=600,progress=65535");
    EXPECT_EQ(Write(Report(1)), 0u);
    EXPECT_EQ(LastText(), kDone);
    ASSERT_FALSE(m_view.values.empty());
    // The device's full count of 65535 must be scaled so that the greatest value shown is exactly
    // kFormatViewMax.
    EXPECT_EQ(*std::max_element(m_view.values.begin(), m_view.values.end()), kFormatViewMax);
}

TEST_F(InternalMemory, CancelYesStopsFollowingCancelNoResumes) {
    // Yes: status 3 and nothing sent after the command.
    sim().ClearFaults();
    sim().AddFault("format:never");
    m_view.cancelAt = 3;
    m_prompt.PlanMessage(wxYES);
    EXPECT_EQ(Write(Report(1)), 3u);
    // The question and then the outcome.
    ASSERT_EQ(m_prompt.Count(), 2u);
    EXPECT_EQ(m_prompt.Calls()[0].text, wxS("Прервать форматирование?"));
    EXPECT_EQ(m_prompt.Calls()[0].caption, wxS("Вопрос процесса"));
    EXPECT_TRUE(m_prompt.Calls()[0].style & wxYES_NO);
    EXPECT_TRUE(m_prompt.Calls()[0].style & wxICON_QUESTION);
    EXPECT_EQ(LastText(), wxS("Форматирование прервано пользователем!"));
    EXPECT_EQ(m_view.values.size(), 3u);
    const auto w = Writes();
    const int cmd = CommandIndex(w);
    ASSERT_GE(cmd, 0);
    // The command is the last accepted write: cancelling only ends the polling and sends the
    // device nothing.
    EXPECT_EQ(cmd, int(w.size()) - 1);
}

TEST_F(InternalMemory, CancelNoResumesToTheEnd) {
    m_view.cancelAt = 2;
    m_prompt.PlanMessage(wxNO);
    EXPECT_EQ(Write(Report(1)), 0u);
    EXPECT_EQ(m_view.resumes, 1);
    // Updates beyond the second show that the loop went on after the refused cancel.
    EXPECT_GT(m_view.values.size(), 2u);
    ASSERT_EQ(m_prompt.Count(), 2u);
    EXPECT_EQ(LastText(), kDone);
}

// A device with little RAM: refusals by the first log that breaks a limit.
class SmallRam : public ProfileWrite {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        o.sdMode = 0;
        o.ramLimit = 1000;
    }
};

// Logs are tested in order, each for alignment, then size, then the running RAM sum. A record of
// 246 registers takes 512 bytes, so 8 fill a page of 4096: 7 or 9 are unaligned, while 3000 make
// 375 whole pages, more than the 372 there are. Two such logs need 1024 bytes of RAM against the
// limit of 1000.
TEST_F(SmallRam, FirstFailingLogDecides) {
    const wxString align = wxS("Ошибка выравнивания журналов!");
    const wxString large = wxS("Ошибка - размер журналов слишком большой!");
    const wxString ram = wxS("Ошибка - недостаточно ОЗУ!");
    struct Case {
        uint32_t n0;
        uint16_t s0;
        uint32_t n1;
        uint16_t s1;
        wxString text;
    } cases[] = {
        {7, 246, 8, 246, align},     // log 0 unaligned, before log 1's RAM
        {8, 246, 8, 246, ram},       // 1024 bytes of record buffers
        {8, 246, 3000, 246, large},  // log 1 too large, tested before the RAM sum
        {8, 246, 9, 246, align},     // log 1 unaligned, before its RAM
        {3000, 246, 7, 246, large},  // log 0 too large, before log 1 is looked at
        {0, 0, 7, 6, align},         // a log without records is skipped only with rec_s 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new profile for each case leaves the other logs empty, so only logs 0 and 1 can cause
        // the refusal.
        DeviceProfile p = Fresh();
        p.logs[0].rec_n = c.n0;
        p.logs[0].rec_s = c.s0;
        p.logs[1].rec_n = c.n1;
        p.logs[1].rec_s = c.s1;
        EXPECT_EQ(Write(p), 1u);
        ASSERT_EQ(m_prompt.Count(), 1u);
        EXPECT_EQ(LastText(), c.text);
        EXPECT_TRUE(Writes().empty());
    }
    // The report needs 1408 bytes of RAM.
    EXPECT_EQ(Write(Report(1)), 1u);
    EXPECT_EQ(LastText(), ram);
}

// The card: pages of 512 bytes and command 7.
class CardMemory : public ProfileWrite {
  protected:
    void ConfigureSim(qelsim::Options& o) override { o.faults.push_back("format:ms=300"); }
};

// One record of 512 bytes would be unaligned on the 4096-byte pages of the internal memory; here
// it fills a page.
TEST_F(CardMemory, LogOfOneCardPageIsAccepted) {
    DeviceProfile p = Fresh();
    ASSERT_EQ(p.pageSize, 512u);
    p.logs[0].rec_n = 1;  // 512 bytes: one card page
    p.logs[0].rec_s = 246;
    p.logs[0].reg[0] = 1000;
    EXPECT_EQ(Write(p), 0u);
    EXPECT_EQ(LastText(), kDone);
    const auto w = Writes();
    const int cmd = CommandIndex(w);
    ASSERT_GE(cmd, 0);
    EXPECT_EQ(w[cmd].values, std::vector<uint16_t>{7});
    EXPECT_TRUE(qeltest::SameProfile(ReadBack(), p));
}

class DevicePassword : public ProfileWrite {
  protected:
    void ConfigureSim(qelsim::Options& o) override {
        o.password = 1234;
        o.faults.push_back("format:ms=300");
    }
};

// Unlike the refused command in InternalMemory, a wrong password here shows up only as a failed
// formatting. The second write differs in the password alone.
TEST_F(DevicePassword, WrongPasswordIsAFormattingErrorAndTheOldProfileStays) {
    const DeviceProfile before = ReadBack();
    DeviceProfile p;
    frame()->BuildSimpleProfile(&p);
    p.logs[0].rec_n = 128;
    p.logs[1].rec_n = 128;
    EXPECT_EQ(Write(p, 4321), 1u);
    EXPECT_EQ(LastText(), kFormatError);
    EXPECT_TRUE(qeltest::SameProfile(ReadBack(), before));

    EXPECT_EQ(Write(p, 1234), 0u);
    EXPECT_EQ(LastText(), kDone);
    EXPECT_TRUE(qeltest::SameProfile(ReadBack(), p));
}

}  // namespace

// Runs without the frame fixture. An empty factory makes MakeFormatView build the real dialog,
// which is then found among the top-level windows.
TEST(FormatView, ToolkitTextsSpeakTheDesktopLanguage) {
    FormatViewFactory old = SetFormatViewFactory(FormatViewFactory());
    {
        // The inner scope destroys the view before the old factory is put back.
        std::unique_ptr<FormatProgressView> view = MakeFormatView(nullptr);
        ASSERT_TRUE(view->Update(1000));
        wxGenericProgressDialog* d = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if ((d = dynamic_cast<wxGenericProgressDialog*>(w))) break;
        ASSERT_NE(d, nullptr);
        std::set<wxString> texts;
        // Menu codes are stripped so that a button label with a mnemonic mark still matches the
        // plain word.
        for (wxWindow* c : d->GetChildren())
            if (dynamic_cast<wxStaticText*>(c) || dynamic_cast<wxButton*>(c))
                texts.insert(wxStripMenuCodes(c->GetLabel()));
        const bool ru = qeltest::RussianRun();
        // The last text is the program's own message, expected in Russian whatever the desktop
        // language.
        for (const wchar_t* t : {ru ? L"Прошло времени:" : L"Elapsed time:",
                                 ru ? L"Расчётное время:" : L"Estimated time:",
                                 ru ? L"Оставшееся время:" : L"Remaining time:",
                                 ru ? L"Отмена" : L"Cancel", L"Идет форматирование памяти прибора"})
            EXPECT_EQ(texts.count(t), 1u) << wxString(t);
        qeltest::Screenshot("progress_dlg", d);
    }
    SetFormatViewFactory(old);
}
