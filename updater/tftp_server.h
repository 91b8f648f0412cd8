// The updater's TFTP server: read requests only, one request at a time, each answered from a
// fresh socket whose port is the transfer ID. Routines return small codes, 0 for success, and
// leave a text in their record's error field.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <functional>

class wxDatagramSocket;
class wxSocketBase;
struct TftpRequest;

enum TftpOpcode : uint16_t {
    TFTP_RRQ = 1,
    TFTP_WRQ = 2,
    TFTP_DATA = 3,
    TFTP_ACK = 4,
    TFTP_ERROR = 5,
};

enum TftpMode { TFTP_MODE_OTHER = 0, TFTP_MODE_NETASCII = 1, TFTP_MODE_OCTET = 2 };

constexpr int kTftpPacketSize = 516;
constexpr int kTftpBlockSize = 512;
constexpr size_t kTftpErrorTextChars = 128;  // capacity of an error text, terminator included

struct TftpServer {
    TftpServer() = default;
    TftpServer(const TftpServer&) = delete;
    TftpServer& operator=(const TftpServer&) = delete;
    ~TftpServer();

    wxDatagramSocket* m_socket = nullptr;  // listening socket on the TFTP port
    int m_requestTimeout = 10000;          // ms
    int m_transferTimeout = 4000;          // ms, each wait for an ACK
    int m_retries = 4;                     // sends of one block; 0 fails every transfer
    int m_readAllowed = 1;
    int m_writeAllowed = 0;
    std::function<void(const TftpRequest&)> m_progress;  // after every acknowledged block
    wxString m_errorText;
    wxString m_rootDir;        // ends in a separator
    wxString m_allowedClient;  // dotted address whose requests are served; empty: any
};

struct TftpRequest {
    TftpRequest() = default;
    TftpRequest(const TftpRequest&) = delete;
    TftpRequest& operator=(const TftpRequest&) = delete;
    ~TftpRequest();

    wxDatagramSocket* m_socket = nullptr;  // transfer socket, lives for one answer
    TftpServer* m_server = nullptr;
    uint16_t m_opcode = 0;
    char m_clientAddr[16] = {};
    int m_clientPort = 0;
    int m_mode = TFTP_MODE_OTHER;
    unsigned long m_bytes = 0;
    char m_fileName[256] = {};
    wxString m_errorText;
    unsigned char m_recvBuf[kTftpPacketSize] = {};
    unsigned char m_sendBuf[kTftpPacketSize] = {};
};

int tftp_server_init(TftpServer* server, const wxString& rootDir, int port);
int tftp_receive_request(TftpServer* server, TftpRequest* request, int timeoutMs);
int tftp_handle_request(TftpRequest* request);
int tftp_send_file(FILE* file, TftpRequest* request);
int tftp_send_error(TftpRequest* request, int code);
bool tftp_check_file_name(const char* name);
// Where a read request's name leads: kTftpNameServed with *path set for a regular file inside
// the served folder once links and dots are resolved; kTftpNameMissing when there is no such
// file; kTftpNameRefused for a name that is refused or leads out of the folder.
enum { kTftpNameServed = 0, kTftpNameMissing = 1, kTftpNameRefused = 2 };
int tftp_resolve_read_name(const TftpServer* server, const char* name, wxString* path);
int tftp_server_free(TftpServer* server);

// Name of an opcode ("INVALID" for 0 and anything unknown) and of an error code.
const char* tftp_opcode_name(int opcode);
const char* tftp_error_name(int code);

// Text of the socket's last error.
wxString socket_error_text(const wxSocketBase* socket);

// One NUL-terminated field of a byte buffer: cursor and end bound the unread bytes; on success
// the field and its length are given and the cursor moves past the NUL. False when no NUL
// remains before end.
bool next_nul_field(const unsigned char*& cursor, const unsigned char* end, const char** field,
                    size_t* length);

// Local port of a bound socket (0 when it has none); tests and logs use it.
int tftp_local_port(const wxDatagramSocket* socket);
