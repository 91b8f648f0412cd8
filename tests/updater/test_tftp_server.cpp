// The TFTP server against a small test client and against Debian's tftp and atftp clients,
// over loopback: blocks, end of file, refusals, stale and lost ACKs, foreign transfer IDs.
#include <gtest/gtest.h>

#include <wx/socket.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "tests/updater/tftp_test_client.h"
#include "updater/tftp_server.h"

using qeltest::FetchResult;
using qeltest::FetchScript;
using qeltest::TestTftpSocket;
using qeltest::TftpPacket;

namespace {

// Plays TFTP clients against the server over loopback and checks both ends of each transfer: what
// the client received and what the server reported. A test sets up files and server options, calls
// ServeOne to handle one request in a thread, acts as the client itself or through Fetch, and
// calls Join before reading m_served, which has no lock. File contents come from a seeded
// generator whose unsigned arithmetic wraps by definition, so a run can be repeated and a lost,
// doubled or swapped block shows up in the comparison. The helper tests at the end need neither
// socket nor thread.
std::string Pattern(size_t n, unsigned seed = 7) {
    std::string s(n, '\0');
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

// Outcome of the last request. It is not reset between ServeOne calls: when a receive fails, the
// handle fields keep the values of an earlier request, or -1 if there was none.
struct Served {
    int receiveRc = -1;
    int handleRc = -1;
    std::string receiveText;
    std::string handleText;
    unsigned long bytes = 0;
    std::string clientAddr;
    std::string fileName;
    int mode = -1;
};

class TftpServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wxSocketBase::Initialize();
        m_port = qeltest::FreeLocalUdpPort();
        ASSERT_EQ(tftp_server_init(&m_server, m_dir.path(), m_port), 0)
            << m_server.m_errorText.utf8_string();
    }
    void TearDown() override {
        // The thread uses m_server and its socket, so it has to end before the server is freed.
        Join();
        tftp_server_free(&m_server);
    }
    // Serves one request in a thread, as the update loop does.
    void ServeOne(int waitMs = 8000) {
        // Assigning to a std::thread that is still joinable ends the process, so every ServeOne
        // needs a Join before the next one.
        m_thread = std::thread([this, waitMs] {
            TftpRequest req;
            m_served.receiveRc = tftp_receive_request(&m_server, &req, waitMs);
            // The request lives in this thread alone, so its fields are copied out. The text is
            // taken once after receiving and again after handling, which tells the two stages
            // apart.
            m_served.receiveText = req.m_errorText.utf8_string();
            m_served.clientAddr = req.m_clientAddr;
            m_served.fileName = req.m_fileName;
            m_served.mode = req.m_mode;
            if (m_served.receiveRc != 0) return;
            m_served.handleRc = tftp_handle_request(&req);
            m_served.handleText = req.m_errorText.utf8_string();
            m_served.bytes = req.m_bytes;
        });
    }
    void Join() {
        // The check makes a second call harmless, as when TearDown follows a test that has already
        // joined.
        if (m_thread.joinable()) m_thread.join();
    }

    qeltest::TempDir m_dir;
    TftpServer m_server;
    int m_port = 0;
    std::thread m_thread;
    Served m_served;
};

TEST_F(TftpServerTest, InitChecksRootAndDefaults) {
    EXPECT_EQ(m_server.m_requestTimeout, 10000);
    EXPECT_EQ(m_server.m_transferTimeout, 4000);
    EXPECT_EQ(m_server.m_retries, 4);
    EXPECT_EQ(m_server.m_readAllowed, 1);
    EXPECT_EQ(m_server.m_writeAllowed, 0);
    EXPECT_TRUE(m_server.m_rootDir.EndsWith("/"));
    EXPECT_EQ(tftp_local_port(m_server.m_socket), m_port);

    TftpServer other;
    // The port is already taken here as well, yet the result is 1 and not 2: the root folder is
    // checked before the socket is created.
    EXPECT_EQ(tftp_server_init(&other, "", m_port), 1);
    EXPECT_EQ(other.m_errorText, "root_dir is null");
    EXPECT_EQ(tftp_server_init(&other, m_dir.file("nope"), m_port), 1);
    EXPECT_EQ(other.m_errorText, "root_dir " + m_dir.file("nope") + " does not exist");
    // The port is taken by m_server.
    EXPECT_EQ(tftp_server_init(&other, m_dir.path() + "/", m_port), 2);
    EXPECT_EQ(other.m_errorText, "Cannot create socket");
    // Freeing a server whose init failed reports 1.
    EXPECT_EQ(tftp_server_free(&other), 1);
}

TEST_F(TftpServerTest, SendsFilesInBlocksEndingShortOrEmpty) {
    // A block carries 512 bytes and a shorter one ends the file. So 1024 bytes need a third, empty
    // block, 1537 = 3 * 512 + 1 takes four, and an empty file is a single empty block.
    struct Case {
        size_t size;
        std::vector<uint16_t> blocks;
    } cases[] = {{1024, {1, 2, 3}}, {1000, {1, 2}}, {0, {1}}, {511, {1}}, {1537, {1, 2, 3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string data = Pattern(c.size, static_cast<unsigned>(c.size));
        qeltest::WriteFile(m_dir.file("qel500-cm3.bin"), data);
        ServeOne();
        FetchResult r = qeltest::Fetch(m_port, "qel500-cm3.bin");
        Join();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.data, data);
        EXPECT_EQ(r.blocks, c.blocks);
        // Data comes from a port of its own, the server's transfer ID, not from the port that took
        // the request.
        EXPECT_NE(r.transferPort, m_port);
        EXPECT_EQ(m_served.handleRc, 0) << m_served.handleText;
        EXPECT_EQ(m_served.bytes, c.size);
        EXPECT_EQ(m_served.clientAddr, "127.0.0.1");
        EXPECT_EQ(m_served.fileName, "qel500-cm3.bin");
        EXPECT_EQ(m_served.mode, TFTP_MODE_OCTET);
    }
}

TEST_F(TftpServerTest, ModeIsTakenInAnyCase) {
    // Without line ends in the content, netascii and octet carry the same bytes, so the cases
    // differ just in the mode reported.
    qeltest::WriteFile(m_dir.file("f.bin"), "abc");
    const std::pair<const char*, int> modes[] = {
        {"OCTET", TFTP_MODE_OCTET}, {"Octet", TFTP_MODE_OCTET}, {"netascii", TFTP_MODE_NETASCII}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.first);
        ServeOne();
        FetchScript script;
        script.mode = m.first;
        FetchResult r = qeltest::Fetch(m_port, "f.bin", script);
        Join();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.data, "abc");
        EXPECT_EQ(m_served.mode, m.second);
    }
}

TEST_F(TftpServerTest, RefusedRequestsGetErrorPackets) {
    qeltest::WriteFile(m_dir.file("f.bin"), "abc");
    std::filesystem::create_directory(m_dir.file("sub"));
    qeltest::WriteFile(m_dir.file("sub/in.bin"), "xyz");
    qeltest::TempDir outside;
    qeltest::WriteFile(outside.file("secret"), "s");
    // The name itself is harmless but the link leads out of the served folder; the refusal is the
    // one for an illegal name, not for a missing file.
    std::filesystem::create_symlink(outside.file("secret"), m_dir.file("link.bin"));
    // The code is the one in the ERROR packet: 1 for a missing file or a folder, 2 for a forbidden
    // name or a write, 0 for an unknown mode. Backslashes and drive letters are refused on every
    // platform the test runs on, and "sub/.." is refused although it leads back to the root.
    struct Case {
        uint16_t op;
        std::string name;
        std::string mode;
        int code;
        std::string text;
    } cases[] = {
        {1, "missing.bin", "octet", 1, "File not found"},
        {1, "sub", "octet", 1, "File not found"},
        {1, "../x", "octet", 2, "Illegal file name"},
        {1, "/etc/passwd", "octet", 2, "Illegal file name"},
        {1, "a/../../x", "octet", 2, "Illegal file name"},
        {1, "..", "octet", 2, "Illegal file name"},
        {1, "sub/..", "octet", 2, "Illegal file name"},
        {1, "..\\x", "octet", 2, "Illegal file name"},
        {1, "C:x.bin", "octet", 2, "Illegal file name"},
        {1, "", "octet", 2, "Illegal file name"},
        {1, "link.bin", "octet", 2, "Illegal file name"},
        {2, "f.bin", "octet", 2, "Write not allowed"},
        {1, "f.bin", "mail", 0, "Transfer mode not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.mode);
        ServeOne();
        FetchScript script;
        script.op = c.op;
        script.mode = c.mode;
        FetchResult r = qeltest::Fetch(m_port, c.name, script);
        Join();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorCode, c.code);
        EXPECT_EQ(r.errorText, c.text);
        // A refusal counts as a handled request: receiving succeeded, handling returns 7, and the
        // text sent to the client is kept for the caller too.
        EXPECT_EQ(m_served.handleRc, 7);
        EXPECT_EQ(m_served.handleText, c.text);
    }
    // A file in a sub-folder is inside the served folder.
    ServeOne();
    FetchResult r = qeltest::Fetch(m_port, "sub/in.bin");
    Join();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.data, "xyz");
}

TEST_F(TftpServerTest, MalformedRequestsAreRefusedWithoutAnswer) {
    // Result 3 means under 4 bytes, 4 means long enough but unusable. {0, 1, 'a', 0} passes the
    // length check and fails on the mode, while "abcd" without a closing NUL already fails as a
    // file name.
    struct Case {
        std::vector<uint8_t> bytes;
        int rc;
        std::string text;
    } cases[] = {
        {{0, 1, 'a'}, 3, "Request too short (3 bytes)"},
        {{}, 3, "Request too short (0 bytes)"},  // not a failed wait
        {{0, 3, 'a', 0, 'o', 0}, 4, "Invalid opcode 3"},
        {{0, 1, 'a', 'b', 'c', 'd'}, 4, "File name missing or too long"},
        {{0, 1, 'a', 0, 'o', 'c', 't'}, 4, "File mode missing"},
        {{0, 1, 'a', 0}, 4, "File mode missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ServeOne();
        TestTftpSocket s;
        s.Send(m_port, c.bytes);
        Join();
        EXPECT_EQ(m_served.receiveRc, c.rc);
        EXPECT_EQ(m_served.receiveText, c.text);
        TftpPacket p;
        // The server's thread has ended by now, so a short wait is enough to show that no answer
        // was sent.
        EXPECT_FALSE(s.Recv(p, 100));
    }
    // A name of 256 bytes does not fit.
    ServeOne();
    TestTftpSocket s;
    s.Send(m_port, TestTftpSocket::Request(1, std::string(256, 'n'), "octet"));
    Join();
    EXPECT_EQ(m_served.receiveRc, 4);
    EXPECT_EQ(m_served.receiveText, "File name missing or too long");
}

TEST_F(TftpServerTest, NoRequestWithinTheWait) {
    // This test sits out the whole wait, hence 1000 ms in place of the default 8000.
    ServeOne(1000);
    Join();
    EXPECT_EQ(m_served.receiveRc, 2);
    EXPECT_EQ(m_served.receiveText, "Recv failed (The timeout for this operation expired.)");
}

// A duplicate ACK sends nothing again: each block goes out once.
TEST_F(TftpServerTest, DuplicateAcksAreIgnored) {
    const struct Case {
        const char* name;
        size_t size;
        bool every;
    } cases[] = {{"block 1 acknowledged twice", 1500, false},
                 {"every block acknowledged twice", 70000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = Pattern(c.size);
        qeltest::WriteFile(m_dir.file("f.bin"), data);
        ServeOne();
        FetchScript script;
        script.ackTwiceAt = c.every ? 0 : 1;
        // Were each repeated ACK answered with another block, this client would acknowledge that
        // one twice as well and the traffic would keep growing; 137 blocks give such an effect
        // room to show.
        script.ackEveryTwice = c.every;
        FetchResult r = qeltest::Fetch(m_port, "f.bin", script);
        Join();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.data, data);
        std::vector<uint16_t> once;
        // The blocks expected, each once: 1500 / 512 + 1 = 3 and 70000 / 512 + 1 = 137. The added
        // one is the short last block, which would be empty for an exact multiple.
        for (size_t b = 1; b <= c.size / 512 + 1; ++b) once.push_back(static_cast<uint16_t>(b));
        EXPECT_EQ(r.blocks, once);
        EXPECT_EQ(m_served.handleRc, 0);
    }
}

TEST_F(TftpServerTest, ALostAckIsRecoveredByTheTimeOut) {
    std::string data = Pattern(2000);
    qeltest::WriteFile(m_dir.file("f.bin"), data);
    // Set before ServeOne, because the thread reads it without a lock. The test has to wait this
    // time out once before block 2 is sent again.
    m_server.m_transferTimeout = 1000;
    ServeOne();
    FetchScript script;
    script.dropAckAt = 2;
    FetchResult r = qeltest::Fetch(m_port, "f.bin", script);
    Join();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.data, data);
    // 2000 bytes make four blocks. Block 2 appears twice since its first ACK was dropped, and the
    // data must still hold it once.
    EXPECT_EQ(r.blocks, (std::vector<uint16_t>{1, 2, 2, 3, 4}));
    EXPECT_EQ(m_served.handleRc, 0);
}

TEST_F(TftpServerTest, LostAckEndsTheTransferWithTheTimeOut) {
    qeltest::WriteFile(m_dir.file("f.bin"), Pattern(2000));
    m_server.m_transferTimeout = 1000;
    ServeOne();
    FetchScript script;
    // The client goes silent at block 2 and no longer listens, so the copies sent afterwards do
    // not appear in r.blocks.
    script.stopAtBlock = 2;
    FetchResult r = qeltest::Fetch(m_port, "f.bin", script);
    Join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.blocks, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(m_served.handleRc, 2);
    EXPECT_EQ(m_served.handleText, "Recv failed on ACK (The timeout for this operation expired.)");
}

TEST_F(TftpServerTest, StaleAcksSendNothingAndTheRetriesEndTheTransfer) {
    qeltest::WriteFile(m_dir.file("f.bin"), Pattern(2000));
    // Four waits of 1000 ms end this transfer after about 4 s; the default of 4000 ms would make
    // it 16.
    m_server.m_transferTimeout = 1000;
    ServeOne();
    TestTftpSocket s;
    s.Send(m_port, TestTftpSocket::Request(1, "f.bin", "octet"));
    TftpPacket p;
    ASSERT_TRUE(s.Recv(p, 5000));
    // Everything after the request must go to the port the first block came from; m_port only
    // takes new requests.
    const int tid = p.fromPort;
    s.Send(tid, TestTftpSocket::Ack(1));
    int copies = 0;
    // Block 2 goes out four times, each after a wait that timed out, whatever the client
    // keeps repeating.
    for (int i = 0; i < 10 && s.Recv(p, 3000); ++i) {
        if (p.op() != 3) break;
        EXPECT_EQ(p.num(), 2);
        ++copies;
        s.Send(tid, TestTftpSocket::Ack(1));
        s.Send(tid, TestTftpSocket::Ack(1));
    }
    Join();
    EXPECT_EQ(copies, 4);
    EXPECT_EQ(m_served.handleRc, 2);
    EXPECT_EQ(m_served.handleText, "Recv failed on ACK (The timeout for this operation expired.)");
}

TEST_F(TftpServerTest, NoRetriesFailsEveryTransfer) {
    qeltest::WriteFile(m_dir.file("f.bin"), "abc");
    // m_retries counts the sends of a block including the first, as the four copies above show for
    // the default of 4. Zero leaves no send, and the result is 5 instead of the time-out's 2.
    m_server.m_retries = 0;
    ServeOne();
    TestTftpSocket s;
    s.Send(m_port, TestTftpSocket::Request(1, "f.bin", "octet"));
    Join();
    EXPECT_EQ(m_served.handleRc, 5);
    EXPECT_EQ(m_served.handleText, "Send timeout");
}

TEST_F(TftpServerTest, ForeignTransferIdGetsError5AndTheTransferGoesOn) {
    std::string data = Pattern(1200);
    qeltest::WriteFile(m_dir.file("f.bin"), data);
    ServeOne();
    TestTftpSocket s;
    // A second socket has a port of its own, and that alone makes its packets foreign to the
    // transfer, although the address is the same.
    TestTftpSocket intruder;
    s.Send(m_port, TestTftpSocket::Request(1, "f.bin", "octet"));
    std::string got;
    TftpPacket p;
    ASSERT_TRUE(s.Recv(p, 5000));
    ASSERT_EQ(p.op(), 3);
    const int tid = p.fromPort;
    // Skips the 4-byte header of opcode and block number.
    got.append(p.bytes.begin() + 4, p.bytes.end());

    intruder.Send(tid, TestTftpSocket::Ack(1));
    TftpPacket e;
    ASSERT_TRUE(intruder.Recv(e, 5000));
    EXPECT_EQ(e.op(), 5);
    EXPECT_EQ(e.num(), 5);
    EXPECT_EQ(e.text(), "Unknown transfer ID");
    EXPECT_EQ(e.fromPort, tid);

    // The intruder's ACK moved nothing: block 1 is still waiting for the real client.
    EXPECT_FALSE(s.Recv(p, 200));
    // ACK n brings block n + 1. 1200 = 2 * 512 + 176 makes three blocks, so nothing follows ACK 3,
    // which still has to be sent for the server to finish with 0.
    for (uint16_t n = 1; n <= 3; ++n) {
        s.Send(tid, TestTftpSocket::Ack(n));
        if (n == 3) break;
        ASSERT_TRUE(s.Recv(p, 5000));
        ASSERT_EQ(p.op(), 3);
        ASSERT_EQ(p.num(), n + 1);
        got.append(p.bytes.begin() + 4, p.bytes.end());
    }
    Join();
    EXPECT_EQ(got, data);
    EXPECT_EQ(m_served.handleRc, 0);
}

TEST_F(TftpServerTest, OnlyTheAllowedClientIsServed) {
    qeltest::WriteFile(m_dir.file("f.bin"), "abc");
    m_server.m_allowedClient = "127.0.0.1";
    ServeOne();
    // Binds to another loopback address, so the server sees a different client on the same
    // machine.
    TestTftpSocket other("127.0.0.2");
    other.Send(m_port, TestTftpSocket::Request(1, "f.bin", "octet"));
    TftpPacket p;
    ASSERT_TRUE(other.Recv(p, 5000));
    Join();
    EXPECT_EQ(p.op(), 5);
    EXPECT_EQ(p.num(), 2);
    EXPECT_EQ(m_served.clientAddr, "127.0.0.2");
    EXPECT_EQ(m_served.handleRc, 7);
    EXPECT_EQ(m_served.handleText, "Client 127.0.0.2 not allowed");

    // The refusal used up the one request the thread serves, so the allowed client needs a new
    // one.
    ServeOne();
    FetchResult r = qeltest::Fetch(m_port, "f.bin");
    Join();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.data, "abc");
}

TEST_F(TftpServerTest, ClientErrorPacketEndsTheTransfer) {
    // 1000 bytes take two blocks, so the transfer is still open when the client answers block 1
    // with an ERROR.
    qeltest::WriteFile(m_dir.file("f.bin"), Pattern(1000));
    ServeOne();
    TestTftpSocket s;
    s.Send(m_port, TestTftpSocket::Request(1, "f.bin", "octet"));
    TftpPacket p;
    ASSERT_TRUE(s.Recv(p, 5000));
    // Opcode 5, error code 3, then the text with its closing NUL; the server's message repeats the
    // text and not the code.
    s.Send(p.fromPort, {0, 5, 0, 3, 'f', 'u', 'l', 'l', 0});
    Join();
    EXPECT_EQ(m_served.handleRc, 7);
    EXPECT_EQ(m_served.handleText, "Received ERROR packet: full");
}

TEST_F(TftpServerTest, ShortAndUnexpectedPacketsInsteadOfAck) {
    // An opcode needs 2 bytes and an ACK 4, so the first two replies are too short at different
    // stages; the third is a DATA packet. Unlike a stale ACK, each of them ends the transfer.
    struct Case {
        std::vector<uint8_t> reply;
        int rc;
        std::string text;
    } cases[] = {
        {{0}, 3, "Recv packet too short (1 bytes)"},
        {{0, 4, 0}, 3, "ACK packet too short (3 bytes)"},
        {{0, 3, 0, 1}, 7, "Unsupported opcode 3 instead of ACK"},
    };
    qeltest::WriteFile(m_dir.file("f.bin"), Pattern(1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ServeOne();
        TestTftpSocket s;
        s.Send(m_port, TestTftpSocket::Request(1, "f.bin", "octet"));
        TftpPacket p;
        ASSERT_TRUE(s.Recv(p, 5000));
        s.Send(p.fromPort, c.reply);
        Join();
        EXPECT_EQ(m_served.handleRc, c.rc);
        EXPECT_EQ(m_served.handleText, c.text);
    }
}

// Clients nobody here wrote fetch byte-exact.
TEST_F(TftpServerTest, DebianClientsFetchByteExact) {
    struct Client {
        const char* name;
        std::string command;
    };
    // 2048 = 4 * 512 needs an empty fifth block to end, while 3001 = 5 * 512 + 441 ends with a
    // short sixth.
    const size_t sizes[] = {2048, 3001};
    for (size_t size : sizes) {
        std::string data = Pattern(size, 99);
        qeltest::WriteFile(m_dir.file("qel500-cm3.bin"), data);
        const std::string out = m_dir.file("out.bin");
        const std::string port = std::to_string(m_port);
        const Client clients[] = {
            {"tftp", "tftp -m binary 127.0.0.1 " + port + " -c get qel500-cm3.bin " + out},
            {"atftp", "atftp -g -r qel500-cm3.bin -l " + out + " 127.0.0.1 " + port},
        };
        for (const Client& c : clients) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size));
            // Without this the file left by the previous client would satisfy the comparison even
            // if this one fetched nothing.
            std::filesystem::remove(out);
            ServeOne();
            // Both programs must be installed: for a missing one the shell returns a nonzero
            // status, and Join then waits out the 8 s of ServeOne before the checks fail.
            int rc = std::system((c.command + " >/dev/null 2>&1").c_str());
            Join();
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(m_served.handleRc, 0) << m_served.handleText;
            EXPECT_EQ(qeltest::ReadFile(out), data);
        }
    }
}

TEST(TftpHelpers, FileNameCheck) {
    // Two dots are refused only as a whole path component, so "a..b" and "..a" pass. The check
    // looks at the text alone: "a/./../b" fails although it would resolve to a name inside the
    // folder.
    const std::pair<const char*, bool> cases[] = {
        {"qel500-cm3.bin", true},
        {"FW/qel500-cm3.bin", true},
        {"a..b", true},
        {"..a", true},
        {"", false},
        {"../x", false},
        {"..\\x", false},
        {"x/..", false},
        {"/abs", false},
        {"\\abs", false},
        {"c:\\x", false},
        {"a/./../b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tftp_check_file_name(c.first), c.second) << c.first;
    EXPECT_FALSE(tftp_check_file_name(nullptr));
}

TEST(TftpHelpers, NamesAndTexts) {
    EXPECT_STREQ(tftp_opcode_name(0), "INVALID");
    EXPECT_STREQ(tftp_opcode_name(1), "RRQ");
    EXPECT_STREQ(tftp_opcode_name(2), "WRQ");
    EXPECT_STREQ(tftp_opcode_name(5), "ERROR");
    EXPECT_STREQ(tftp_opcode_name(9), "INVALID");
    EXPECT_STREQ(tftp_error_name(3), "Disk full or allocation exceeded");
    EXPECT_STREQ(tftp_error_name(7), "No such user");
    EXPECT_STREQ(tftp_error_name(8), "General failure");
    // Without a socket there is no error to look up and a general text is returned. FromUTF8 is
    // needed because a plain narrow literal would be converted by the current locale.
    EXPECT_EQ(socket_error_text(nullptr), wxString::FromUTF8("Ошибка сокета"));
}

TEST(TftpHelpers, NextNulFieldStaysInBounds) {
    const unsigned char buf[] = {'a', 'b', 0, 'c', 0, 'd'};
    const unsigned char* cur = buf;
    const char* f = nullptr;
    size_t len = 0;
    // Each success moves cur past the NUL, which the length leaves out: first "ab", then "c".
    ASSERT_TRUE(next_nul_field(cur, buf + sizeof buf, &f, &len));
    EXPECT_EQ(std::string(f, len), "ab");
    ASSERT_TRUE(next_nul_field(cur, buf + sizeof buf, &f, &len));
    EXPECT_EQ(std::string(f, len), "c");
    // The trailing 'd' has no NUL before the end, so it is not a field.
    EXPECT_FALSE(next_nul_field(cur, buf + sizeof buf, &f, &len));
    // By now cur lies beyond buf + 2; an end before the cursor must give false and not a
    // wrapped-around length.
    EXPECT_FALSE(next_nul_field(cur, buf + 2, &f, &len));
}

}  // namespace
