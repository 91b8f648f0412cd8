// A row of the connection manager typed into with real keys and left open (no Enter), then a
// button of the dialog clicked: the button takes the row's text first, or refuses it with its one
// message and does nothing else.
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/clipbrd.h>

#include "device/device_record.h"
#include "device/ui/conn_frame_pg.h"
#include "device/ui/scripted_prompt.h"
#include "support/test_support.h"
#include "support/typed_numbers.h"

namespace {

// Each test here writes a fresh device list into a temporary home, drives a real ConnFramePg with
// simulated mouse and keys, then reads the list file back and compares it with what was typed.
// m_prompt gathers the messages to be counted, and m_chosen is the record the dialog fills when a
// device is chosen. SetUp makes m_loop the active event loop, which every pump in the tests relies
// on.
class OpenRows : public ::testing::Test {
  protected:
    void SetUp() override {
        m_activator = std::make_unique<wxEventLoopActivator>(&m_loop);
        wxValidator::SuppressBellOnError(true);
        m_homeEnv.emplace("HOME", m_home.path().c_str());
        m_listPath = m_home.file("devlist.xml");
    }
    // An ASSERT that fails in a test body returns at once and leaves m_dlg set, so the dialog is
    // destroyed here. Destroy only schedules the deletion of a top-level window; the pump lets it
    // happen while HOME is still redirected and the loop still active. That is why the activator
    // goes last.
    void TearDown() override {
        if (m_dlg) m_dlg->Destroy();
        qeltest::PumpFor(std::chrono::milliseconds(10));
        m_homeEnv.reset();
        wxValidator::SuppressBellOnError(false);
        m_activator.reset();
    }

    // Rewrites the whole list, so each run of a loop starts from the same two devices with a
    // timeout of 1000, whatever the run before it changed. The device directories outlive a run,
    // hence the check before Mkdir.
    void WriteTwoDevices() {
        std::vector<DeviceRecord> list;
        for (const char* name : {"first", "second"}) {
            DeviceRecord r = DeviceRecord::NewDevice();
            r.comment = name;
            r.to = 1000;
            r.path = m_home.file(name);
            if (!wxFileName::DirExists(r.path)) wxFileName::Mkdir(r.path);
            list.push_back(r);
        }
        ASSERT_TRUE(WriteDevList(m_listPath, list));
    }

    // Reads the file anew at each call, so the checks see what was really written and not what the
    // dialog holds in memory.
    std::vector<DeviceRecord> OnDisk() const {
        std::vector<DeviceRecord> list;
        ReadDevList(m_listPath, list);
        return list;
    }

    // The device of that comment in the list file, or null.
    static const DeviceRecord* Named(const std::vector<DeviceRecord>& list, const wxString& name) {
        // The pointer returned points into the list passed in, so that list must outlive it. A
        // temporary list will do only for a comparison with null within the same expression.
        for (const DeviceRecord& r : list)
            if (r.comment == name) return &r;
        return nullptr;
    }

    // A real click: the focus leaves the row for the button.
    static void ClickOn(wxWindow* w) {
        wxUIActionSimulator sim;
        sim.MouseMove(
            w->ClientToScreen(wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2)));
        // Lets the toolkit handle the pointer's arrival over the button before the press comes.
        qeltest::PumpFor(std::chrono::milliseconds(30));
        sim.MouseClick();
    }

    wxGUIEventLoop m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
    ScriptedPrompt m_prompt;
    qeltest::TempDir m_home;
    std::optional<qeltest::ScopedEnv> m_homeEnv;
    wxString m_listPath;
    DeviceRecord m_chosen;
    // Deleted through Destroy, not by the fixture's destructor. The tests set it back to null
    // after their own Destroy, so that TearDown does not destroy the same dialog twice.
    ConnFramePg* m_dlg = nullptr;
};

}  // namespace

// Each button × texts the row takes or refuses. "Удалить прибор" is answered No: a taken text is
// written before the question; a refused one asks nothing.
TEST_F(OpenRows, EveryButtonTakesTheOpenRowFirst) {
    const struct {
        int button;
        const char* name;
    } buttons[] = {{ConnFramePg::ID_ADD_DEVICE, "Добавить прибор"},
                   {ConnFramePg::ID_DELETE_DEVICE, "Удалить прибор"},
                   {wxID_OK, "Выбрать"}};
    // With the three buttons this makes nine runs. The timeout row has one text it takes and one
    // it refuses; the comment row shows that a text which renames the device is taken as well.
    const struct {
        wxString row;
        const char* keys;
        bool taken;
    } texts[] = {{ConnFramePg::kRowTimeout, "7000", true},
                 {ConnFramePg::kRowTimeout, "70000", false},
                 {ConnFramePg::kRowComment, "lab7", true}};
    for (const auto& b : buttons) {
        for (const auto& t : texts) {
            SCOPED_TRACE(std::string(b.name) + " after " + t.row.utf8_string() + " <- " + t.keys);
            WriteTwoDevices();
            // The raw bytes of the file: a refused text must leave it identical, not merely equal
            // in the fields checked.
            const std::string before = qeltest::ReadFile(m_listPath.utf8_string());
            m_dlg = new ConnFramePg(nullptr, wxID_ANY, m_listPath, &m_chosen, wxS("Выбор прибора"),
                                    wxPoint(20, 20), wxSize(520, 560));
            m_dlg->Show();
            qeltest::PumpFor(std::chrono::milliseconds(50));
            wxPropertyGrid* grid = m_dlg->GetGrid();
            grid->Expand(ConnFramePg::TitleLabel(0));
            wxPGProperty* row = grid->GetPropertyByName(ConnFramePg::TitleLabel(0) + "." + t.row);
            ASSERT_TRUE(row);
            grid->SelectProperty(row, true);
            auto* editor = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
            ASSERT_TRUE(editor);
            ASSERT_TRUE(qeltest::ClickInto(editor));
            // ChangeValue sends no text event, so the row hears nothing of the clearing and the
            // typed keys are the first change it sees.
            editor->ChangeValue("");
            wxUIActionSimulator sim;
            sim.Text(t.keys);
            // The keys arrive through the event queue. Clicking before the last one is in would
            // test a shorter text, such as 700 for 7000.
            ASSERT_TRUE(qeltest::PumpUntil([&] { return editor->GetValue() == t.keys; }));
            m_prompt.Clear();

            wxWindow* button = m_dlg->FindWindow(b.button);
            ASSERT_TRUE(button);
            bool clicked = false;
            // Bound on the button itself, so it runs before the event travels up to the dialog;
            // Skip passes it on. The flag therefore means only that the click has arrived, and the
            // short pump after the wait leaves time for what the dialog does with it.
            button->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
                clicked = true;
                e.Skip();
            });
            ClickOn(button);
            ASSERT_TRUE(qeltest::PumpUntil([&] { return clicked; }, std::chrono::seconds(5)));
            qeltest::PumpFor(std::chrono::milliseconds(20));

            const std::vector<DeviceRecord> disk = OnDisk();
            if (t.taken) {
                // Delete answered No asks once; the others say nothing.
                const size_t asked = b.button == ConnFramePg::ID_DELETE_DEVICE ? 1u : 0u;
                EXPECT_EQ(m_prompt.Count(), asked) << m_prompt.Last().text.utf8_string();
                // A device is found by its comment, so after "lab7" is typed into the comment row
                // the edited device is called "lab7", while after a timeout it is still "first".
                const DeviceRecord* edited =
                    Named(disk, t.row == ConnFramePg::kRowComment ? wxString(t.keys) : "first");
                ASSERT_TRUE(edited);
                if (t.row == ConnFramePg::kRowTimeout) {
                    EXPECT_EQ(edited->to, 7000u);
                }
                // Adding makes three devices of two; a deletion answered No and a choice both
                // leave two.
                EXPECT_EQ(disk.size(), b.button == ConnFramePg::ID_ADD_DEVICE ? 3u : 2u);
                if (b.button == wxID_OK) {
                    EXPECT_FALSE(m_dlg->IsShown());
                    EXPECT_EQ(m_chosen.to, edited->to);
                    EXPECT_EQ(m_chosen.comment, edited->comment);
                }
            } else {
                // One click both takes the focus off the row and presses the button. The two
                // together may give one message, not one each.
                ASSERT_EQ(m_prompt.Count(), 1u);
                EXPECT_TRUE(
                    m_prompt.Last().text.StartsWith(row->GetLabel() + wxS(": \"") + t.keys + "\""))
                    << m_prompt.Last().text.utf8_string();
                EXPECT_EQ(qeltest::ReadFile(m_listPath.utf8_string()), before);
                EXPECT_TRUE(m_dlg->IsShown());
                // The row keeps the text as typed, open.
                EXPECT_EQ(grid->GetSelection(), row);
                // The editor is fetched again, since the grid may have replaced the control while
                // handling the click.
                auto* kept = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
                ASSERT_TRUE(kept);
                EXPECT_EQ(kept->GetValue(), t.keys);
            }
            m_dlg->Destroy();
            m_dlg = nullptr;
            qeltest::PumpFor(std::chrono::milliseconds(10));
        }
    }
}

// Each way of closing without choosing × an entry left open: the dialog ends with wxID_CANCEL,
// nothing is told then or after, the open text is not taken, and the change made before it
// (the comment, taken with Enter) stays in the list file.
TEST_F(OpenRows, ClosingWithoutChoosingDropsTheOpenRowQuietly) {
    enum Way { kEscape, kCancelButton, kCloseBox };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{kEscape, "Escape"}, {kCancelButton, "Отмена"}, {kCloseBox, "close box"}};
    // Both right and wrong texts are here on purpose: 7000 is taken when a button that commits is
    // clicked, yet closing must drop it just as quietly as 70000.
    const struct {
        wxString row;
        const char* keys;
    } texts[] = {{ConnFramePg::kRowIp, "1.2.3"},
                 {ConnFramePg::kRowIp, "10.1.2.3"},
                 {ConnFramePg::kRowTimeout, "70000"},
                 {ConnFramePg::kRowTimeout, "7000"}};
    for (const auto& w : ways) {
        for (const auto& t : texts) {
            SCOPED_TRACE(std::string(w.name) + " after " + t.row.utf8_string() + " <- " + t.keys);
            WriteTwoDevices();
            const std::vector<DeviceRecord> before = OnDisk();
            // A local object, not m_dlg: ShowModal blocks until the dialog ends, and TearDown has
            // nothing to destroy.
            ConnFramePg dlg(nullptr, wxID_ANY, m_listPath, &m_chosen, wxS("Выбор прибора"),
                            wxPoint(20, 20), wxSize(520, 560));
            bool typed = false;
            // Queued before ShowModal and run inside its modal loop, so the whole scenario plays
            // while ShowModal waits below. The captured locals stay valid, because ShowModal can't
            // return before this function does.
            dlg.CallAfter([&] {
                qeltest::PumpUntil([&] { return dlg.IsShownOnScreen(); });
                wxPropertyGrid* grid = dlg.GetGrid();
                grid->Expand(ConnFramePg::TitleLabel(0));
                wxUIActionSimulator sim;
                // Answers false at the first step that fails. The caller then ends the dialog with
                // wxID_ABORT, which fails the wxID_CANCEL check instead of leaving the modal loop
                // running.
                auto typeInto = [&](const wxString& name, const char* keys) {
                    wxPGProperty* row =
                        grid->GetPropertyByName(ConnFramePg::TitleLabel(0) + "." + name);
                    if (!row || !grid->SelectProperty(row, true)) return false;
                    auto* editor = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
                    if (!editor || !qeltest::ClickInto(editor)) return false;
                    editor->ChangeValue("");
                    sim.Text(keys);
                    return qeltest::PumpUntil([&] { return editor->GetValue() == keys; });
                };
                // A change taken before: written at once, kept whatever ends the dialog.
                if (!typeInto(ConnFramePg::kRowComment, "lab7")) return dlg.EndModal(wxID_ABORT);
                sim.Char(WXK_RETURN);
                // The open row is typed only once the comment is in the file, so a later change to
                // the file could come only from the open text or the closing.
                if (!qeltest::PumpUntil([&] { return Named(OnDisk(), "lab7") != nullptr; }))
                    return dlg.EndModal(wxID_ABORT);
                if (!typeInto(t.row, t.keys)) return dlg.EndModal(wxID_ABORT);
                typed = true;
                m_prompt.Clear();
                switch (w.way) {
                    case kEscape:
                        sim.Char(WXK_ESCAPE);
                        break;
                    case kCancelButton:
                        qeltest::PressLikeAHand(dlg.FindWindow(wxID_CANCEL));
                        break;
                    case kCloseBox:
                        dlg.Close();  // what the window manager's close box sends
                        break;
                }
                // A key or click lost on the way ends the run as a failure rather than a hang.
                if (!qeltest::PumpUntil([&] { return !dlg.IsShown(); }, std::chrono::seconds(5)))
                    dlg.EndModal(wxID_ABORT);
            });
            EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
            ASSERT_TRUE(typed);
            EXPECT_FALSE(dlg.IsShown());
            // Leaves time for a message put off until after the dialog has closed, which a count
            // taken at once would miss.
            qeltest::PumpFor(std::chrono::milliseconds(100));
            EXPECT_EQ(m_prompt.Count(), 0u) << m_prompt.Last().text.utf8_string();

            const std::vector<DeviceRecord> disk = OnDisk();
            ASSERT_EQ(disk.size(), 2u);
            const DeviceRecord* edited = Named(disk, "lab7");
            ASSERT_TRUE(edited);
            // The first device's address and timeout must equal those read before the dialog
            // opened: with 7000 left open the timeout is still 1000.
            EXPECT_EQ(edited->address.IPAddress(), before[0].address.IPAddress());
            EXPECT_EQ(edited->to, before[0].to);
            EXPECT_EQ(m_chosen.comment, wxString());
        }
    }
    // Nothing either once the dialogs are gone.
    qeltest::PumpFor(std::chrono::milliseconds(50));
    // The last dialog is destroyed at the end of its loop body, after that run's own count, so
    // this check covers its destruction.
    EXPECT_EQ(m_prompt.Count(), 0u) << m_prompt.Last().text.utf8_string();
}

// An address pasted with Ctrl+V into the IP row over its text, then "Выбрать": the row shows the
// address without the blanks around it, and that is what the list file and the caller get.
TEST_F(OpenRows, PastedAddressIsTakenAsShown) {
    const struct {
        const char* pasted;
        const char* shown;
    } cases[] = {{" 127.0.0.1 ", "127.0.0.1"},
                 {"\t10.0.0.7  ", "10.0.0.7"},
                 {"10.1.2.3", "10.1.2.3"},
                 {"   ", "192.168.0.10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.pasted + "\"");
        WriteTwoDevices();
        std::vector<DeviceRecord> list = OnDisk();
        ASSERT_EQ(list.size(), 2u);
        list[0].address.Hostname("192.168.0.10");
        ASSERT_TRUE(WriteDevList(m_listPath, list));
        m_dlg = new ConnFramePg(nullptr, wxID_ANY, m_listPath, &m_chosen, wxS("Выбор прибора"),
                                wxPoint(20, 20), wxSize(520, 560));
        m_dlg->Show();
        ASSERT_TRUE(qeltest::PumpUntil([&] { return m_dlg->IsShownOnScreen(); }));
        wxPropertyGrid* grid = m_dlg->GetGrid();
        grid->Expand(ConnFramePg::TitleLabel(0));
        ASSERT_TRUE(
            grid->SelectProperty(ConnFramePg::TitleLabel(0) + "." + ConnFramePg::kRowIp, true));
        auto* editor = wxDynamicCast(grid->GetEditorControl(), wxTextCtrl);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(qeltest::ClickInto(editor));
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes ownership of the data object, so it isn't deleted here. Closing the
        // clipboard lets the editor open it for the paste.
        wxTheClipboard->SetData(new wxTextDataObject(c.pasted));
        wxTheClipboard->Close();
        // With everything selected the paste replaces the old address; otherwise it would be
        // inserted into it.
        editor->SelectAll();
        wxUIActionSimulator().Char('v', wxMOD_CONTROL);
        EXPECT_TRUE(qeltest::PumpUntil([&] { return editor->GetValue() == c.shown; }))
            << editor->GetValue().utf8_string();
        m_prompt.Clear();
        ClickOn(m_dlg->FindWindow(wxID_OK));
        ASSERT_TRUE(qeltest::PumpUntil([&] { return !m_dlg->IsShown(); }, std::chrono::seconds(5)));
        EXPECT_EQ(m_prompt.Count(), 0u) << m_prompt.Last().text.utf8_string();
        // The file and the caller's record are checked apart, since the dialog hands the address
        // to each of them separately.
        EXPECT_EQ(OnDisk()[0].address.IPAddress(), c.shown);
        EXPECT_EQ(m_chosen.address.IPAddress(), c.shown);
        m_dlg->Destroy();
        m_dlg = nullptr;
        qeltest::PumpFor(std::chrono::milliseconds(10));
    }
}
