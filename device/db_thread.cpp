// DBThread: the registration thread and the bounded wait for its replies.
#include "device/db_thread.h"

#include <wx/filename.h>
#include <wx/wxsqlite3.h>
// After the wrapper, which declares names the library defines as macros.
#include <sqlite3.h>

#include <chrono>
#include <exception>

#include "device/db_errors.h"
#include "device/device_link.h"
#include "device/register_table.h"
#include "device/registration_db.h"

const wxString kDbErrorCaption = wxS("Информация");

namespace {

// Commands are awaited in slices, so a thread deleted without a stop command still ends.
constexpr int kReceiveSliceMs = 200;

}  // namespace

DBThread::DBThread(DeviceLink* device, const std::vector<int32_t>* regParams, ErrorSink sink,
                   wxThreadKind kind)
    : wxThread(kind),
      m_device(device),
      m_frameRegParams(regParams),
      m_db(std::make_unique<wxSQLite3Database>()),
      m_sink(std::move(sink)) {}

DBThread::~DBThread() {
    if (m_db->IsOpen()) {
        try {
            m_db->Close();
        } catch (...) {
        }
    }
}

wxArrayString DBThread::FailureTexts(const wxString& path, bool opening, int code,
                                     const wxString& message) {
    wxString cause = DbFailureCause(code);
    // The file that cannot be made: the folder is what the user must change.
    const wxFileName file(path);
    if (opening && (code & 0xFF) == SQLITE_CANTOPEN && !file.FileExists() &&
        !wxFileName::IsDirWritable(file.GetPath()))
        cause = wxString::Format(wxS("нет прав на запись в папку %s"), file.GetPath());
    wxString text =
        wxString::Format(opening ? wxS("Не удалось открыть базу данных регистрации %s")
                                 : wxS("Не удалось записать в базу данных регистрации %s"),
                         path);
    if (!cause.empty()) text += wxS(": ") + cause;
    wxArrayString texts;
    texts.Add(text + " (" + DbErrorText(code, message) + ")");
    texts.Add(wxS("Ошибка в потоке регистрации данных в базу! Регистрация отключена."));
    return texts;
}

bool DBThread::IsConnected() {
    wxCriticalSectionLocker lock(m_device->m_ioLock);
    return m_device->m_connected;
}

void DBThread::OpenDatabase(const wxString& path) {
    m_nextRecId = 0;
    m_nextRecId = OpenRegistrationDb(*m_db, path);
}

void DBThread::OpenPhase() {
    wxString folder, name;
    {
        wxCriticalSectionLocker lock(m_device->m_ioLock);
        if (!m_device->m_connected) return;
        folder = m_device->m_device.path;
        name = m_device->m_dbFileName;
    }
    if (m_db->IsOpen()) m_db->Close();
    m_path = wxFileName(folder, name).GetFullPath();
    m_opening = true;
    OpenDatabase(m_path);
    m_opening = false;
    m_device->m_dbReplies.Post(kDbReplyOpen);
}

void DBThread::WriteSnapshot(wxArrayString& statements) {
    m_device->CopySnapshot(&m_device->m_dbSnapshot, true);
    AppendStatements(m_device->m_dbSnapshot, statements);
}

void DBThread::AppendStatements(const LiveSnapshot& snap, wxArrayString& statements) {
    ScaleTable scales;
    {
        wxCriticalSectionLocker lock(m_device->m_ioLock);
        scales = m_device->m_settings.scales;
    }
    const wxString pcTime = FormatRegistrationTime(wxDateTime::Now());
    const wxString deviceTime = FormatRegistrationTime(DeviceClockFromWords(snap.blocks[2].data));
    std::vector<double> values;
    for (int32_t head : m_regParams) {
        const int family = RegisterTable::FamilyOfHead(head);
        if (family < 0) continue;  // not a family head: nothing to record
        const RegisterInfo& info = RegisterTable::m_grouped[family];
        values.clear();
        ReadFamilyValues(values, head, snap, scales);
        values.resize(info.size > 0 ? static_cast<size_t>(info.size) : 0, 0.0);
        statements.Add(MakeRegistrationInsert(m_nextRecId, info.tag, pcTime, deviceTime, values));
    }
    ++m_nextRecId;
}

void DBThread::WriteRecord() {
    // Nothing to write into before a device's database has been opened.
    if (!m_db->IsOpen()) return;
    uint64_t published = 0;
    m_device->CopySnapshot(&m_device->m_dbSnapshot, true, &published);
    // No new cycle since the last record (the device does not answer): a row would repeat
    // values the device never measured again.
    if (published == m_recordedPublish) return;
    m_statements.Clear();
    AppendStatements(m_device->m_dbSnapshot, m_statements);
    WriteRegistrationRecord(*m_db, m_statements);
    m_recordedPublish = published;
}

void DBThread::Fail(int code, const wxString& message) {
    m_failed = true;
    if (m_db->IsOpen()) {
        try {
            m_db->Close();
        } catch (...) {
        }
    }
    // Shown by the GUI thread: a worker must not open windows.
    if (m_sink) m_sink(FailureTexts(m_path, m_opening, code, message));
    m_opening = false;
}

wxThread::ExitCode DBThread::Entry() {
    // Runs one database step; a failure switches registration off for good.
    auto guarded = [this](auto&& step) {
        try {
            step();
            return true;
        } catch (const wxSQLite3Exception& e) {
            Fail(e.GetErrorCode(), DbLibraryText(e));
        } catch (const std::exception& e) {
            Fail(-1, wxString::FromUTF8(e.what()));
        }
        return false;
    };

    guarded([this] { OpenPhase(); });
    while (!TestDestroy()) {
        int command = 0;
        const wxMessageQueueError rc =
            m_device->m_dbCommands.ReceiveTimeout(kReceiveSliceMs, command);
        if (rc == wxMSGQUEUE_TIMEOUT) continue;
        if (rc != wxMSGQUEUE_NO_ERROR || command == kDbCmdStop) break;
        switch (command) {
            case kDbCmdWrite:
                if (!m_failed) guarded([this] { WriteRecord(); });
                break;
            case kDbCmdReopen:
                // After a failure (or when this open fails) the command is still answered,
                // so the connect sequence does not wait in vain; the database stays closed.
                if (m_failed || !guarded([this] { OpenPhase(); })) {
                    if (IsConnected()) m_device->m_dbReplies.Post(kDbReplyOpen);
                }
                break;
            case kDbCmdTakeList:
                TakeList();
                m_device->m_dbReplies.Post(kDbReplyListTaken);
                break;
            default:
                break;
        }
    }
    if (m_db->IsOpen()) {
        try {
            m_db->Close();
        } catch (...) {
        }
    }
    // A detached thread deletes itself on return: it waits until its owner deletes it.
    if (IsDetached()) {
        while (!TestDestroy()) Sleep(20);
    }
    return 0;
}

bool RequestDbReply(DeviceLink* device, int command, int reply, long timeoutMs) {
    int stale = 0;
    while (device->m_dbReplies.ReceiveTimeout(0, stale) == wxMSGQUEUE_NO_ERROR) {
    }
    device->m_dbCommands.Post(command);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const long left = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (left <= 0) return false;
        int got = 0;
        if (device->m_dbReplies.ReceiveTimeout(left, got) != wxMSGQUEUE_NO_ERROR) return false;
        if (got == reply) return true;
    }
}
