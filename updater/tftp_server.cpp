// The updater's TFTP server on the framework's blocking datagram sockets.
#include "updater/tftp_server.h"

#include "updater/code_page.h"

#include <wx/filefn.h>
#include <wx/socket.h>
#include <wx/thread.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Keeps at most kTftpErrorTextChars - 1 characters and drops the rest without notice; shorter text
// is stored whole.
void SetText(wxString& dst, const wxString& text) { dst = text.Left(kTftpErrorTextChars - 1); }

// TFTP numbers are big-endian: bytes 01 02 give 1 * 256 + 2 = 258. The caller must make sure that
// two bytes are there.
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The inverse of Be16: 258 is stored as 01 02 on any host byte order.
void PutBe16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v & 0xFF);
}

// Rounds down to whole seconds but never below one: 2500 gives 2, 999 gives 1, and so do zero and
// negative values.
int Seconds(int ms) {
    // Socket time-outs are whole seconds; a zero would mean not waiting at all.
    int s = ms / 1000;
    return s < 1 ? 1 : s;
}

// Blocking sockets do not time out by themselves, so every receive waits for readability first
// within the time-out. Returns wxSOCKET_NOERROR or the failure.
wxSocketError ReceiveWithin(wxDatagramSocket* s, wxIPV4address& from, void* buf, int size,
                            long ms) {
    // WaitForRead takes seconds and milliseconds apart: 2500 ms is passed as 2 and 500.
    if (!s->WaitForRead(ms / 1000, ms % 1000)) return wxSOCKET_TIMEDOUT;
    // The byte count stays in the socket's LastCount(), which callers read after a
    // wxSOCKET_NOERROR result, so no other transfer on this socket may come in between.
    s->RecvFrom(from, buf, static_cast<wxUint32>(size));
    if (!s->Error()) return wxSOCKET_NOERROR;
    // The toolkit calls an empty datagram an I/O error; it is a datagram of 0 bytes from its
    // sender, who must not be able to end the caller's wait with it.
    if (s->LastError() == wxSOCKET_IOERR && s->LastCount() == 0 && from.IPAddress() != "0.0.0.0")
        return wxSOCKET_NOERROR;
    return s->LastError();
}

// Returns a bound socket that the caller owns and frees with DeleteSocket, or nullptr when binding
// fails, for instance because the port is taken. Port 0 lets the system pick a free port, which is
// how the transfer sockets get theirs.
wxDatagramSocket* NewSocket(int port) {
    // wxWidgets wants its socket layer initialized from the main thread; a worker thread that gets
    // here relies on that having been done.
    if (wxThread::IsMain() && !wxSocketBase::IsInitialized()) wxSocketBase::Initialize();
    wxIPV4address local;
    local.AnyAddress();
    local.Service(static_cast<unsigned short>(port));
    wxDatagramSocket* s = new wxDatagramSocket(local, wxSOCKET_BLOCK);
    if (!s->IsOk()) {
        delete s;
        return nullptr;
    }
    return s;
}

// Takes the pointer by reference and nulls it, so a second call does nothing. The destructors, the
// init and free calls and the request handler can all use it without tracking who closed the
// socket first.
void DeleteSocket(wxDatagramSocket*& s) {
    if (!s) return;
    // Blocking sockets have no pending events, and the port must be free at once.
    s->Close();
    delete s;
    s = nullptr;
}

// Goes through UTF-8 so that non-ASCII names do not depend on the narrow encoding of the current
// locale.
fs::path U8Path(const wxString& s) { return fs::u8path(s.utf8_string()); }

FILE* OpenForRead(const fs::path& p, bool binary) {
#ifdef _WIN32
    // Paths are wide strings on Windows, hence the wide open call. The "b" matters there: text
    // mode would change line ends and stop at a Ctrl-Z byte, which would damage a binary image.
    return _wfopen(p.c_str(), binary ? L"rb" : L"rt");
#else
    return std::fopen(p.c_str(), binary ? "rb" : "r");
#endif
}

// True when the regular file p lies inside root once links and dots are resolved.
// A missing file gives false with *missing set, so the caller can answer "not found".
bool InsideRoot(const fs::path& root, const fs::path& p, bool* missing) {
    // The error_code overloads report failures as values; the plain ones would throw out of the
    // request handler.
    std::error_code ec;
    *missing = false;
    fs::path r = fs::canonical(root, ec);
    if (ec) return false;
    // Canonical resolves links and needs an existing path. Any failure here, not just absence, is
    // reported as missing, whereas a failure on the root above is a refusal.
    fs::path f = fs::canonical(p, ec);
    if (ec) {
        *missing = true;
        return false;
    }
    // The comparison goes by path component. With root /srv/fw, the file /srv/fw2/a gives
    // "../fw2/a" and is refused, though a plain prefix test would accept it. An empty result means
    // that no relative path exists, as between two drives.
    fs::path rel = f.lexically_relative(r);
    if (rel.empty() || *rel.begin() == "..") return false;
    // A directory counts as missing, and so does the root itself, whose relative path "." passes
    // the test above.
    if (!fs::is_regular_file(f, ec)) {
        *missing = true;
        return false;
    }
    return true;
}

}  // namespace

TftpServer::~TftpServer() { DeleteSocket(m_socket); }

TftpRequest::~TftpRequest() { DeleteSocket(m_socket); }

// The table index is the opcode as sent on the wire; values outside 0 to 5 give "INVALID". The
// strings are static and must not be freed.
const char* tftp_opcode_name(int opcode) {
    static const char* const kNames[] = {"INVALID", "RRQ", "WRQ", "DATA", "ACK", "ERROR"};
    if (opcode < 0 || opcode > 5) return kNames[0];
    return kNames[opcode];
}

// The index is the TFTP error code. tftp_send_error sends these texts to the client when no other
// text is set, so they are not only for logs.
const char* tftp_error_name(int code) {
    static const char* const kNames[] = {
        "General failure",        "File not found",
        "Access violation",       "Disk full or allocation exceeded",
        "Illegal TFTP operation", "Unknown transfer ID",
        "File already exists",    "No such user"};
    if (code < 0 || code > 7) return kNames[0];
    return kNames[code];
}

namespace {
// The index follows the numeric values of wxSocketError, so the order must stay: wxSOCKET_TIMEDOUT
// is 8 and picks the time-out text. Zero is answered before the table is used.
wxString ErrorCodeText(int code) {
    static const char* const kTexts[] = {
        "No error happened.",
        "Invalid operation.",
        "Input/Output error.",
        "Invalid address passed to wxSocket.",
        "Invalid socket (uninitialized).",
        "No corresponding host.",
        "Invalid port.",
        "The socket is non-blocking and the operation would block.",
        "The timeout for this operation expired.",
        "Memory exhausted."};
    if (code == 0) return wxString::FromUTF8("Ошибки нет");
    if (code > 0 && code <= 9) return kTexts[code];
    return wxString::FromUTF8("Неопределенная ошибка");
}
}  // namespace

wxString socket_error_text(const wxSocketBase* socket) {
    if (!socket || !socket->IsOk()) return wxString::FromUTF8("Ошибка сокета");
    return ErrorCodeText(static_cast<int>(socket->LastError()));
}

// Yields a view into the packet, not a copy. For "a.bin", NUL, "octet", NUL the first call gives
// length 5 and moves the cursor to offset 6, the second gives length 5 and reaches the end, and
// the third returns false. A leading NUL gives a valid field of length 0. On false the cursor and
// outputs are unchanged, which tftp_send_file relies on for unterminated messages.
bool next_nul_field(const unsigned char*& cursor, const unsigned char* end, const char** field,
                    size_t* length) {
    if (!cursor || cursor >= end) return false;
    const void* nul = std::memchr(cursor, 0, static_cast<size_t>(end - cursor));
    if (!nul) return false;
    const unsigned char* z = static_cast<const unsigned char*>(nul);
    if (field) *field = reinterpret_cast<const char*>(cursor);
    if (length) *length = static_cast<size_t>(z - cursor);
    cursor = z + 1;
    return true;
}

// Gives the port the socket is really bound to, which is useful when the system chose it; 0 stands
// for failure.
int tftp_local_port(const wxDatagramSocket* socket) {
    if (!socket || !socket->IsOk()) return 0;
    wxIPV4address a;
    if (!socket->GetLocal(a)) return 0;
    return a.Service();
}

// Returns 0 when listening, 1 for bad arguments and 2 when the socket cannot be made. The old
// socket is closed first so that the same port can be bound again. The client filter and the
// progress callback are cleared here and the limits are set to defaults, so callers must set their
// own values after this call, not before.
int tftp_server_init(TftpServer* server, const wxString& rootDir, int port) {
    if (!server) return 1;
    DeleteSocket(server->m_socket);
    server->m_errorText.clear();
    server->m_rootDir.clear();
    server->m_allowedClient.clear();
    server->m_progress = nullptr;
    if (rootDir.empty()) {
        SetText(server->m_errorText, "root_dir is null");
        return 1;
    }
    if (!wxDirExists(rootDir)) {
        SetText(server->m_errorText, wxString::Format("root_dir %s does not exist", rootDir));
        return 1;
    }
    server->m_rootDir = rootDir;
    // tftp_resolve_read_name appends the requested name directly to this text, so it has to end in
    // a separator.
    if (!rootDir.EndsWith("/") && !rootDir.EndsWith("\\")) server->m_rootDir += "/";
    // Here 0 means the standard TFTP port, unlike in NewSocket, where it means any free port.
    server->m_socket = NewSocket(port == 0 ? 69 : port);
    if (!server->m_socket) {
        SetText(server->m_errorText, "Cannot create socket");
        return 2;
    }
    // With these defaults an unanswered block is sent 4 times with a 4-second wait after each, so
    // the transfer fails about 16 seconds after the block's first send.
    server->m_requestTimeout = 10000;
    server->m_transferTimeout = 4000;
    server->m_retries = 4;
    server->m_readAllowed = 1;
    server->m_writeAllowed = 0;
    return 0;
}

// Returns 1 when there was nothing to close. Afterwards tftp_receive_request refuses until the
// server is initialized again.
int tftp_server_free(TftpServer* server) {
    if (!server || !server->m_socket) return 1;
    DeleteSocket(server->m_socket);
    return 0;
}

// Waits for one request and parses it without answering the client; tftp_handle_request does that.
// Returns 0 when parsed, 1 for missing arguments, 2 when nothing was received, 3 for a short
// packet and 4 for a malformed one. All state of the previous request is reset first, so one
// object can serve many requests.
int tftp_receive_request(TftpServer* server, TftpRequest* request, int timeoutMs) {
    if (!request) return 1;
    DeleteSocket(request->m_socket);
    request->m_server = server;
    request->m_opcode = 0;
    request->m_clientAddr[0] = 0;
    request->m_clientPort = 0;
    request->m_mode = TFTP_MODE_OTHER;
    request->m_bytes = 0;
    request->m_fileName[0] = 0;
    request->m_errorText.clear();
    std::memset(request->m_recvBuf, 0, sizeof request->m_recvBuf);
    std::memset(request->m_sendBuf, 0, sizeof request->m_sendBuf);
    if (!server || !server->m_socket) {
        SetText(request->m_errorText, "Missing arguments");
        return 1;
    }

    wxDatagramSocket* s = server->m_socket;
    // Zero or a negative time-out selects the server's default.
    const int seconds = Seconds(timeoutMs > 0 ? timeoutMs : server->m_requestTimeout);
    s->SetTimeout(seconds);
    wxIPV4address from;
    wxSocketError err =
        ReceiveWithin(s, from, request->m_recvBuf, kTftpPacketSize, seconds * 1000L);
    if (err != wxSOCKET_NOERROR) {
        SetText(request->m_errorText, wxString::Format("Recv failed (%s)", ErrorCodeText(err)));
        return 2;
    }
    const int n = static_cast<int>(s->LastCount());
    // The sender is stored before the packet is checked, so even a rejected request shows where it
    // came from. strncpy writes no terminator when the source fills the space, hence the explicit
    // zero below.
    std::strncpy(request->m_clientAddr, from.IPAddress().ToAscii().data(),
                 sizeof request->m_clientAddr - 1);
    request->m_clientAddr[sizeof request->m_clientAddr - 1] = 0;
    request->m_clientPort = from.Service();

    // The smallest well-formed request is 4 bytes: two for the opcode and one NUL each for an
    // empty name and an empty mode.
    if (n < 4) {
        SetText(request->m_errorText, wxString::Format("Request too short (%d bytes)", n));
        return 3;
    }
    const uint16_t opcode = Be16(request->m_recvBuf);
    if (opcode != TFTP_RRQ && opcode != TFTP_WRQ) {
        SetText(request->m_errorText, wxString::Format("Invalid opcode %d", opcode));
        return 4;
    }
    request->m_opcode = opcode;

    const unsigned char* cursor = request->m_recvBuf + 2;
    const unsigned char* end = request->m_recvBuf + n;
    const char* name = nullptr;
    size_t nameLen = 0;
    // A name of exactly sizeof m_fileName bytes is refused too, since its terminator would not
    // fit.
    if (!next_nul_field(cursor, end, &name, &nameLen) || nameLen >= sizeof request->m_fileName) {
        SetText(request->m_errorText, "File name missing or too long");
        return 4;
    }
    std::memcpy(request->m_fileName, name, nameLen);
    request->m_fileName[nameLen] = 0;

    const char* mode = nullptr;
    size_t modeLen = 0;
    if (!next_nul_field(cursor, end, &mode, &modeLen)) {
        SetText(request->m_errorText, "File mode missing");
        return 4;
    }
    // TFTP mode names ignore case, so "Octet" matches. An unknown mode is not a parse error: it
    // returns 0 and tftp_handle_request sends the refusal.
    wxString m = wxString::From8BitData(mode, modeLen).Upper();
    if (m == "OCTET")
        request->m_mode = TFTP_MODE_OCTET;
    else if (m == "NETASCII")
        request->m_mode = TFTP_MODE_NETASCII;
    else
        request->m_mode = TFTP_MODE_OTHER;
    // Anything after the mode (option fields) is ignored, which a client takes as no options.
    request->m_bytes = 0;
    return 0;
}

// Judges only the spelling, without touching the disk; InsideRoot later catches links that lead
// out of the folder. "fw/a.bin" and "a..b.bin" pass, while "fw/..", "/a.bin" and "c:a.bin" do not.
bool tftp_check_file_name(const char* name) {
    if (!name || !*name) return false;
    wxString n = wxString::From8BitData(name);
    if (n.Contains("../") || n.Contains("..\\")) return false;
    // Names are relative to the served folder: no root, no drive, no way up.
    if (n[0] == '/' || n[0] == '\\') return false;
    if (n.length() >= 2 && n[1] == ':' && wxIsalpha(n[0])) return false;
    size_t start = 0;
    // The loop runs one step past the last character and treats the end as a separator, so the
    // last component is checked as well: in "fw/.." the step at 5 tests the two characters from 3.
    for (size_t i = 0; i <= n.length(); ++i) {
        if (i == n.length() || n[i] == '/' || n[i] == '\\') {
            if (n.Mid(start, i - start) == "..") return false;
            start = i + 1;
        }
    }
    return true;
}

namespace {

// Rebuilds the reply address from the text and port stored with the request. On false the error
// text is set and nothing may be sent.
bool ResolveClient(TftpRequest* request, wxIPV4address& client) {
    if (!client.Hostname(wxString::FromAscii(request->m_clientAddr))) {
        SetText(request->m_errorText,
                wxString::Format(wxString::FromUTF8("Неверный адрес клиента (%s)"),
                                 request->m_clientAddr));
        return false;
    }
    if (request->m_clientPort == 0) {
        SetText(request->m_errorText,
                wxString::Format(wxString::FromUTF8("Неверный port клиента (%d)"),
                                 request->m_clientPort));
        return false;
    }
    if (!client.Service(static_cast<unsigned short>(request->m_clientPort))) {
        SetText(request->m_errorText,
                wxString::Format(wxString::FromUTF8("Ошибка задания порта клиента (%d)"),
                                 request->m_clientPort));
        return false;
    }
    return true;
}

// Answers a packet that came to a transfer socket from another address or port: it is not
// part of this transfer, so it gets ERROR 5 and the transfer goes on.
void RejectForeign(wxDatagramSocket* s, const wxIPV4address& from) {
    // A local buffer is used because m_sendBuf still holds the DATA block that may have to be sent
    // again. The packet takes 4 + 19 + 1 = 24 bytes.
    unsigned char pkt[64];
    PutBe16(pkt, TFTP_ERROR);
    PutBe16(pkt + 2, 5);
    const char* text = tftp_error_name(5);
    size_t len = std::strlen(text);
    std::memcpy(pkt + 4, text, len + 1);
    s->SendTo(from, pkt, static_cast<wxUint32>(4 + len + 1));
}

// Receives one packet of this transfer from the client before the deadline.
// Returns the byte count, -1 on failure and -2 on the time-out (error text set).
int ReceiveFromClient(TftpRequest* request, const wxIPV4address& client,
                      std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    wxDatagramSocket* s = request->m_socket;
    const wxString clientIp = client.IPAddress();
    const unsigned short clientPort = client.Service();
    for (;;) {
        // The remaining time is computed anew on each turn, so foreign packets cannot stretch the
        // wait: with 4000 ms in all and a stray packet at 1500, the next wait is 2500.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            SetText(request->m_errorText,
                    wxString::Format("Recv failed on ACK (%s)", ErrorCodeText(wxSOCKET_TIMEDOUT)));
            return -2;
        }
        wxIPV4address from;
        wxSocketError err =
            ReceiveWithin(s, from, request->m_recvBuf, kTftpPacketSize, left.count());
        if (err != wxSOCKET_NOERROR) {
            SetText(request->m_errorText,
                    wxString::Format("Recv failed on ACK (%s)", ErrorCodeText(err)));
            // The two values part here because the sender repeats the block on -2 but gives up on
            // -1.
            return err == wxSOCKET_TIMEDOUT ? -2 : -1;
        }
        if (from.IPAddress() != clientIp || from.Service() != clientPort) {
            RejectForeign(s, from);
            continue;
        }
        return static_cast<int>(s->LastCount());
    }
}

}  // namespace

// Sends one block at a time and reads the next only after the ACK. Returns 0 when the last block
// is acknowledged, 2 for an address, socket or final ACK time-out failure, 3 for a short reply, 6
// for a read error and 7 for an ERROR or unexpected packet. Code 5 arises only when m_retries is
// below 1. The file stays open for the caller to close.
int tftp_send_file(FILE* file, TftpRequest* request) {
    if (!file || !request || !request->m_socket || !request->m_server) {
        if (request) SetText(request->m_errorText, "Missing arguments");
        return 1;
    }
    TftpServer* server = request->m_server;
    wxDatagramSocket* s = request->m_socket;
    uint16_t block = 0;
    bool acked = true;
    bool atEnd = false;
    size_t len = 0;
    int sendsLeft = 0;
    for (;;) {
        if (acked) {
            // The data goes behind the 4 bytes kept for opcode and block number, and stays there
            // unchanged for resends.
            len = std::fread(request->m_sendBuf + 4, 1, kTftpBlockSize, file);
            // A read error also gives a short count; without this test it would pass for the end
            // of the file and the client would take a cut image as complete.
            if (std::ferror(file)) {
                SetText(request->m_errorText, "File read error ");
                return 6;
            }
            // The first block is number 1. The counter is 16 bits wide and goes from 65535 to 0.
            ++block;
            request->m_bytes += len;
            // A block that is not full ends the transfer, so a file of an exact multiple needs an
            // empty one: with 512-byte blocks, 1024 bytes go out as 512, 512 and 0.
            atEnd = len < static_cast<size_t>(kTftpBlockSize);
            acked = false;
            sendsLeft = server->m_retries;
        }
        // Each block goes out at most m_retries times: the first send and one resend per
        // ACK wait that timed out.
        if (sendsLeft <= 0) {
            SetText(request->m_errorText, "Send timeout");
            return 5;
        }
        --sendsLeft;
        wxIPV4address client;
        if (!ResolveClient(request, client)) return 2;

        PutBe16(request->m_sendBuf, TFTP_DATA);
        PutBe16(request->m_sendBuf + 2, block);
        s->SendTo(client, request->m_sendBuf, static_cast<wxUint32>(4 + len));
        if (s->Error() || s->LastCount() != 4 + len) {
            SetText(request->m_errorText,
                    wxString::Format("Send failed for DATA packet (%s)", socket_error_text(s)));
            return 2;
        }

        // A duplicate ACK of an earlier block does not send this one again (each resend would
        // be answered by another duplicate, doubling every later block); the wait goes on.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::seconds(Seconds(server->m_transferTimeout));
        int n = 0;
        bool timedOut = false;
        for (;;) {
            // The deadline is fixed before this loop, so ignored duplicates use up the same wait
            // instead of starting a new one.
            n = ReceiveFromClient(request, client, deadline);
            if (n == -2) {
                timedOut = true;
                break;
            }
            if (n < 0) return 2;
            if (n >= 4 && Be16(request->m_recvBuf) == TFTP_ACK &&
                Be16(request->m_recvBuf + 2) != block)
                continue;
            break;
        }
        if (timedOut) {
            if (sendsLeft <= 0) return 2;  // the last send's wait ended: the transfer fails
            continue;                      // the block goes out again
        }
        // An empty datagram from the client arrives here as 0 bytes. The receive buffer still
        // holds older bytes, so the opcode must not be read before this test.
        if (n < 2) {
            SetText(request->m_errorText, wxString::Format("Recv packet too short (%d bytes)", n));
            return 3;
        }
        const uint16_t op = Be16(request->m_recvBuf);
        if (op == TFTP_ACK) {
            if (n < 4) {
                SetText(request->m_errorText,
                        wxString::Format("ACK packet too short (%d bytes)", n));
                return 3;
            }
            acked = true;  // only the current block's ACK gets here
            // Called once per acknowledged block, with m_bytes already including it. It runs on
            // this thread, so a slow callback delays the next block.
            if (server->m_progress) server->m_progress(*request);
            if (atEnd) return 0;
            continue;
        }
        if (op == TFTP_ERROR) {
            // The message is whatever NUL-terminated text fits in the packet.
            wxString msg;
            const unsigned char* cursor = request->m_recvBuf + 4;
            const char* field = nullptr;
            size_t flen = 0;
            if (n > 4) {
                // If no NUL is found the cursor has not moved and the rest of the packet is the
                // message: 10 bytes received give 6 bytes of text.
                if (next_nul_field(cursor, request->m_recvBuf + n, &field, &flen))
                    msg = qelupd::FromCodePage8(field, flen);
                else
                    msg = qelupd::FromCodePage8(reinterpret_cast<const char*>(cursor),
                                                static_cast<size_t>(n - 4));
            }
            SetText(request->m_errorText, wxString::Format("Received ERROR packet: %s", msg));
            return 7;
        }
        SetText(request->m_errorText, wxString::Format("Unsupported opcode %d instead of ACK", op));
        return 7;
    }
}

// Returns 7 when the packet went out and 2 when it did not, never 0, so callers can pass the
// result on as the failure of the request. It overwrites m_sendBuf.
int tftp_send_error(TftpRequest* request, int code) {
    if (!request || !request->m_socket) return 2;
    if (code < 0 || code > 7) code = 0;
    // A text set by the caller is what the client gets; the standard name only fills an empty one.
    if (request->m_errorText.empty()) SetText(request->m_errorText, tftp_error_name(code));
    std::string text = qelupd::ToCodePage8(request->m_errorText);
    // A text that does not fit is dropped whole, leaving a 5-byte packet: the header and the
    // closing NUL.
    if (4 + text.size() + 1 > static_cast<size_t>(kTftpPacketSize)) text.clear();
    PutBe16(request->m_sendBuf, TFTP_ERROR);
    PutBe16(request->m_sendBuf + 2, static_cast<uint16_t>(code));
    std::memcpy(request->m_sendBuf + 4, text.c_str(), text.size() + 1);
    wxIPV4address client;
    if (!ResolveClient(request, client)) return 2;
    wxDatagramSocket* s = request->m_socket;
    const size_t len = 4 + text.size() + 1;
    s->SendTo(client, request->m_sendBuf, static_cast<wxUint32>(len));
    if (s->Error() || s->LastCount() != len) {
        SetText(request->m_errorText,
                wxString::Format("Send failed for ERROR packet (%s)", socket_error_text(s)));
        return 2;
    }
    return 7;
}

// Checks the spelling first and the real location second. *path is written only for
// kTftpNameServed, and a null path is allowed when just the verdict is wanted.
int tftp_resolve_read_name(const TftpServer* server, const char* name, wxString* path) {
    if (!server || !tftp_check_file_name(name)) return kTftpNameRefused;
    const wxString full = server->m_rootDir + qelupd::FromCodePage8(name, std::strlen(name));
    bool missing = false;
    if (!InsideRoot(U8Path(server->m_rootDir), U8Path(full), &missing))
        return missing ? kTftpNameMissing : kTftpNameRefused;
    if (path) *path = full;
    return kTftpNameServed;
}

int tftp_handle_request(TftpRequest* request) {
    if (!request || !request->m_server) return 1;
    TftpServer* server = request->m_server;
    DeleteSocket(request->m_socket);
    // Each transfer answers from its own port, which serves as the server's transfer ID in TFTP,
    // so its packets do not mix with new requests on the listening socket.
    request->m_socket = NewSocket(0);
    if (!request->m_socket) {
        SetText(request->m_errorText, "Cannot create socket");
        return 2;
    }
    request->m_socket->SetTimeout(Seconds(server->m_transferTimeout));

    FILE* file = nullptr;
    int rc;
    // An empty filter admits any client. The comparison is on text and ignores the port, so the
    // filter must be written as IPAddress() writes it.
    if (!server->m_allowedClient.empty() &&
        server->m_allowedClient != wxString::FromAscii(request->m_clientAddr)) {
        // Only the device being updated is served.
        SetText(request->m_errorText,
                wxString::Format("Client %s not allowed", request->m_clientAddr));
        rc = tftp_send_error(request, 2);
    } else if (request->m_mode == TFTP_MODE_OTHER) {
        SetText(request->m_errorText, "Transfer mode not supported");
        rc = tftp_send_error(request, 0);
    } else if (request->m_opcode == TFTP_RRQ && !server->m_readAllowed) {
        SetText(request->m_errorText, "Read not allowed");
        rc = tftp_send_error(request, 2);
    } else if (request->m_opcode == TFTP_RRQ) {
        wxString path;
        const int found = tftp_resolve_read_name(server, request->m_fileName, &path);
        if (found == kTftpNameRefused) {
            SetText(request->m_errorText, "Illegal file name");
            rc = tftp_send_error(request, 2);
        } else if (found == kTftpNameMissing ||
                   !(file = OpenForRead(U8Path(path), request->m_mode == TFTP_MODE_OCTET))) {
            // No text is set on this path, so the client gets the standard "File not found", also
            // when the file exists but cannot be opened.
            rc = tftp_send_error(request, 1);
        } else {
            rc = tftp_send_file(file, request);
        }
    } else if (request->m_opcode == TFTP_WRQ && !server->m_writeAllowed) {
        SetText(request->m_errorText, "Write not allowed");
        rc = tftp_send_error(request, 2);
    } else {
        SetText(request->m_errorText,
                wxString::Format("Opcode %d not supported", static_cast<int>(request->m_opcode)));
        rc = tftp_send_error(request, 4);
    }
    // Every branch above ends here, which frees the transfer port and the file whatever the
    // result. The file is still null when the request was refused.
    DeleteSocket(request->m_socket);
    if (file) std::fclose(file);
    return rc;
}
