// Live polling thread, main timer, status line, the online and registration switches and the
// choice of registered parameters of the main window.
#include <wx/notebook.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <chrono>

#include "app/connect_texts.h"
#include "app/led_kym.h"
#include "app/main_frame.h"
#include "app/poll_page.h"
#include "app/prompt.h"
#include "app/sel_view_reg_dialog.h"
#include "device/db_thread.h"
#include "device/device_link.h"
#include "device/register_table.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kCycleMs = 1000;
constexpr long kLateCyclePauseMs = 20;
// After a failed cycle the next one starts a cycle after it, but never less than this later:
// one attempt per cycle while the device does not answer.
constexpr long kFailedReadPauseMs = 200;
// Sleeps are cut into slices so that a stop request is seen soon.
constexpr long kSleepSliceMs = 50;

// Sleeps ms, or less when the thread is asked to stop.
void PauseUnlessStopped(wxThread* self, long ms) {
    const SteadyClock::time_point end = SteadyClock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (self->TestDestroy()) return;
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now())
                .count());
        if (left <= 0) return;
        wxThread::Sleep(left < kSleepSliceMs ? left : kSleepSliceMs);
    }
}

// Without the I/O lock: the poller may hold it for a device time-out.
bool IsConnected(DeviceLink* device) { return device->m_connected; }

long MsSince(SteadyClock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

// Pages in the order the poller joins their lists: main, other, table, U and I harmonics.
constexpr int kJoinOrder[5] = {0, 1, 4, 2, 3};

}  // namespace

wxThread::ExitCode MyFrame::Entry() {
    wxThread* self = GetThread();
    DeviceLink* device = m_device;
    // The pages exist before this thread starts and are never replaced.
    PollPage* pages[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    if (m_notebook) {
        for (int i = 0; i < 5 && i < static_cast<int>(m_notebook->GetPageCount()); ++i)
            pages[i] = dynamic_cast<PollPage*>(m_notebook->GetPage(i));
    }

    while (!self->TestDestroy()) {
        device->m_pollLock.Enter();
        if (!IsConnected(device)) {
            device->m_pollLock.Leave();
            PauseUnlessStopped(self, kCycleMs);
            continue;
        }
        const SteadyClock::time_point start = SteadyClock::now();
        const bool wasLost = device->m_linkLost;
        bool failed = wasLost && device->ReopenLostLink() != 0;

        if (!failed && device->m_online) {
            std::vector<int32_t> rows;
            bool rebuild = false;
            {
                wxCriticalSectionLocker lists(device->m_listLock);
                rebuild = m_pollRebuild != 0;
                for (PollPage* p : pages)
                    if (p && p->m_pollRebuild) rebuild = true;
                if (rebuild) {
                    for (int i : kJoinOrder) {
                        if (!pages[i]) continue;
                        rows.insert(rows.end(), pages[i]->m_pollParams.begin(),
                                    pages[i]->m_pollParams.end());
                        pages[i]->m_pollRebuild = 0;
                    }
                    rows.insert(rows.end(), m_regParams.begin(), m_regParams.end());
                    m_pollRebuild = 0;
                }
            }
            if (rebuild) device->SetBlockUsage(rows, true);

            for (int block = kFirstCatalogueBlock; block <= kLastBlock; ++block) {
                if (self->TestDestroy()) {
                    if (block == kFirstCatalogueBlock) {
                        device->m_pollLock.Leave();
                        return 0;
                    }
                    break;
                }
                if (device->ReadLiveBlock(block, true) != 0) {
                    failed = true;
                    break;
                }
            }
        }
        if (!failed && device->ReadLiveBlock(2, true) != 0) failed = true;
        if (failed) {
            // Nothing is published from a broken cycle. Marked under the poll lock, so that a
            // connect made meanwhile is never marked lost by this cycle.
            if (!wasLost && IsConnected(device)) {
                device->SetLinkLost(true);
                QueueEvent(new wxThreadEvent(wxEVT_THREAD, ID_THREAD_LINK));
            }
            device->m_pollLock.Leave();
            const long elapsed = MsSince(start);
            PauseUnlessStopped(self, std::max(kCycleMs - elapsed, kFailedReadPauseMs));
            continue;
        }
        if (wasLost) {
            device->SetLinkLost(false);
            QueueEvent(new wxThreadEvent(wxEVT_THREAD, ID_THREAD_LINK));
        }

        device->PublishSnapshot(true);

        const long elapsed = MsSince(start);
        PauseUnlessStopped(self, elapsed <= kCycleMs ? kCycleMs - elapsed : kLateCyclePauseMs);

        QueueEvent(new wxThreadEvent(wxEVT_THREAD, ID_THREAD_STATUS));
        device->m_pollLock.Leave();
    }
    return 0;
}

void MyFrame::OnTimer(wxTimerEvent&) {
    ++m_dbTicks;
    ++m_refreshTicks;
    if (m_dbTicks >= m_device->m_dbDivider) {
        m_dbTicks = 0;
        if (m_device->m_online) m_device->m_dbCommands.Post(m_device->m_dbRecording.load());
    }
    if (m_refreshTicks >= m_device->m_refreshDivider) {
        m_refreshTicks = 0;
        if (m_device->m_online) QueueEvent(new wxThreadEvent(wxEVT_THREAD, ID_THREAD_UPDATE));
    }
}

void MyFrame::OnThreadUpdate(wxThreadEvent&) {
    if (!m_device || !IsConnected(m_device)) return;
    m_device->CopySnapshot(&m_device->m_uiSnapshot, true);
    if (!m_notebook) return;
    const int selected = m_notebook->GetSelection();
    if (selected == wxNOT_FOUND) return;
    if (auto* page = dynamic_cast<PollPage*>(m_notebook->GetPage(selected))) page->UpdateValues();
}

void MyFrame::OnThreadStatus(wxThreadEvent&) {
    if (!m_device || !IsConnected(m_device)) return;
    m_device->CopySnapshot(&m_device->m_uiSnapshot, true);
    const uint16_t* clock = m_device->m_uiSnapshot.blocks[2].data;
    SetStatusText(GpsStatusText(clock[6]), 3);
    SetStatusText(ClockStatusText(clock, wxDateTime::Now()), 2);
}

void MyFrame::OnLinkState(wxThreadEvent&) {
    // The flag, not the event, decides: an event of an older connection changes nothing.
    if (!m_device || !IsConnected(m_device)) return;
    const bool lost = m_device->m_linkLost;
    if (lost) {
        SetTitle(wxS(" QELCenter II"));
        SetStatusText(wxS("  Прибор не отвечает"), 1);
    } else {
        SetTitle(m_linkTitle);
        SetStatusText(m_linkStatus, 1);
    }
    if (m_dataLed) {
        m_dataLed->SetState(!lost && m_device->m_online ? 1 : 0);
        m_dataLed->Refresh(true);
    }
}

void MyFrame::OnOnlineStartStop(wxCommandEvent&) {
    if (IsConnected(m_device)) {
        const bool on = !m_device->m_online;
        m_device->m_online = on;
        if (m_dataLed) {
            m_dataLed->SetState(on && !m_device->m_linkLost ? 1 : 0);
            m_dataLed->Refresh(true);
        }
        return;
    }
    m_toolBar->ToggleTool(ID_ONLINE_START_STOP, false);
    ShowMessage(wxS("Не выбран прибор!"), wxS("Информация"), wxOK, this);
}

void MyFrame::OnRegStartStop(wxCommandEvent&) {
    if (IsConnected(m_device)) {
        const int32_t on = m_device->m_dbRecording ? 0 : 1;
        m_device->m_dbRecording = on;
        if (m_dbLed) {
            m_dbLed->SetState(on);
            m_dbLed->Refresh(true);
        }
        return;
    }
    m_toolBar->ToggleTool(ID_REG_START_STOP, false);
    ShowMessage(wxS("Не выбран прибор!"), wxS("Информация"), wxOK, this);
}

void MyFrame::OnSelectDbParams(wxCommandEvent&) {
    const std::vector<int32_t> selection = m_device->m_dbSelection;
    const int32_t divider = m_device->m_dbDivider;
    int result = wxID_CANCEL;
    {
        SelViewRegDialog dialog(this, m_device, 2, wxS("table_set_db.xml"), -1,
                                wxS("Выбор показателей для записи в БД"));
        result = dialog.ShowModal();
    }
    if (result != wxID_OK) {
        m_device->m_dbDivider = divider;
        m_device->m_dbSelection = selection;
    }

    wxCriticalSectionLocker lists(m_device->m_listLock);
    m_regParams.clear();
    const std::vector<RegisterInfo>& grouped = RegisterTable::m_grouped;
    const std::vector<int32_t>& chosen = m_device->m_dbSelection;
    for (size_t i = 1; i < grouped.size() && i < chosen.size(); ++i)
        if (chosen[i] == 1) m_regParams.push_back(grouped[i].head);
    m_pollRebuild = 1;
    // Bounded: the registration thread may have stopped answering.
    RequestDbReply(m_device, kDbCmdTakeList, kDbReplyListTaken);
}
