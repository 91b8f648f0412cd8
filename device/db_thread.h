// DBThread: the registration thread. It takes integer commands from the device link's
// command queue and writes the live values of the registered families into qel<serial>.db.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DeviceLink;
struct LiveSnapshot;
class wxSQLite3Database;

// Commands on DeviceLink::m_dbCommands and replies on DeviceLink::m_dbReplies.
enum : int {
    kDbCmdIdle = 0,      // recording off: nothing to do
    kDbCmdWrite = 1,     // write one record
    kDbCmdStop = 2,      // close the database and end
    kDbCmdReopen = 3,    // (re)open the connected device's database
    kDbCmdTakeList = 4,  // take the registered-parameter list
    kDbReplyOpen = 5,
    kDbReplyListTaken = 6,
};

// How long the GUI thread waits for a reply before it goes on without one.
constexpr long kDbReplyTimeoutMs = 10000;

// Caption of the two messages of a database failure.
extern const wxString kDbErrorCaption;  // "Информация"

class DBThread : public wxThread {
  public:
    // Called on the registration thread with the texts to show, in order, after a database
    // failure; the receiver brings them to the GUI thread.
    using ErrorSink = std::function<void(const wxArrayString& texts)>;

    // regParams: the main window's list of family-head rows, copied on command 4 (its owner
    // rebuilds it only before posting 4 and waits for the reply meanwhile).
    DBThread(DeviceLink* device, const std::vector<int32_t>* regParams, ErrorSink sink = {},
             wxThreadKind kind = wxTHREAD_JOINABLE);
    ~DBThread() override;

    // The statements of one record, appended to statements; increments the record number
    // (also when the list is empty).
    void WriteSnapshot(wxArrayString& statements);

    // Opens the given file as the registration database (throws wxSQLite3Exception);
    // what the open phase does once it knows the file. For tools that drive the thread's
    // work without running it.
    void OpenDatabase(const wxString& path);
    // Command 1's work: one record in one transaction (throws wxSQLite3Exception), only from
    // a snapshot published after the last record; a stale one writes nothing.
    void WriteRecord();
    // Command 4's work: copies the main window's list.
    void TakeList() { m_regParams = *m_frameRegParams; }

    // The texts a database failure shows: what failed on which file and why, with the
    // library's code (low 8 bits) and text in brackets; then the notice that registration is
    // off. opening: the failure came while the file was opened, not while a record was written.
    static wxArrayString FailureTexts(const wxString& path, bool opening, int code,
                                      const wxString& message);

    // Registered list and record number as the thread holds them (tests, tools).
    const std::vector<int32_t>& RegParams() const { return m_regParams; }
    int NextRecId() const { return m_nextRecId; }

  protected:
    ExitCode Entry() override;

  private:
    bool IsConnected();
    void AppendStatements(const LiveSnapshot& snap, wxArrayString& statements);
    void OpenPhase();
    void Fail(int code, const wxString& message);

    DeviceLink* m_device;
    const std::vector<int32_t>* m_frameRegParams;
    int m_nextRecId = 0;
    uint64_t m_recordedPublish = 0;  // publish count of the snapshot of the last record
    std::vector<int32_t> m_regParams;
    wxArrayString m_statements;
    std::unique_ptr<wxSQLite3Database> m_db;  // the wrapper stays out of this header
    ErrorSink m_sink;
    bool m_failed = false;  // registration off after a database error
    wxString m_path;        // the database file in use or being opened
    bool m_opening = false;
};

// Posts command to the registration thread and waits, at most timeoutMs, for the reply
// `reply`. Replies left over from an earlier wait that timed out are dropped first.
// true when the reply came.
bool RequestDbReply(DeviceLink* device, int command, int reply, long timeoutMs = kDbReplyTimeoutMs);
