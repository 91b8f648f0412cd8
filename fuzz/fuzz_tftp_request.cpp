// A TFTP request datagram as the updater's server receives it: any datagram is parsed without
// harm, and no name the server would serve leaves the served folder — not by dots, roots,
// drive letters, backslashes nor a link that points outside.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "fuzz/fuzz_common.h"
#include "updater/tftp_server.h"

namespace fs = std::filesystem;

namespace {

uint16_t FreeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

struct Served {
    TftpServer server;
    fs::path root;
    int client = -1;
    sockaddr_in to{};

    Served() {
        const fs::path base = qelfuzz::Scratch();
        root = base / "root";
        fs::create_directories(root / "sub");
        fs::create_directories(base / "outside");
        std::ofstream(root / "fw.bin") << "firmware";
        std::ofstream(root / "sub" / "inner.bin") << "inner";
        std::ofstream(base / "outside" / "secret.bin") << "secret";
        std::error_code ec;
        fs::create_directory_symlink(base / "outside", root / "out", ec);
        fs::create_symlink("../outside/secret.bin", root / "link.bin", ec);
        fs::create_symlink("sub/inner.bin", root / "inner-link.bin", ec);
        root = fs::canonical(root);
        int port = 0;
        for (int tries = 0; tries < 20 && !port; ++tries) {
            port = FreeUdpPort();
            if (tftp_server_init(&server, wxString::FromUTF8(root.string()), port) != 0) port = 0;
        }
        if (!port) std::abort();
        client = socket(AF_INET, SOCK_DGRAM, 0);
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
};

// A name the server would serve is a regular file under the served folder, whatever the
// resolver itself thinks.
void CheckInside(const Served& s, const char* name) {
    wxString path;
    if (tftp_resolve_read_name(&s.server, name, &path) != kTftpNameServed) return;
    const fs::path served = fs::canonical(fs::u8path(path.utf8_string()));
    const std::string inside = s.root.string() + "/";
    QELFUZZ_CHECK(served.string().compare(0, inside.size(), inside) == 0);
    QELFUZZ_CHECK(fs::is_regular_file(served));
    QELFUZZ_CHECK(served.filename() != "secret.bin");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Served* s = new Served;
    if (size > kTftpPacketSize) size = kTftpPacketSize;
    // The name alone goes through the resolver too: it is what any request would carry.
    std::string name(reinterpret_cast<const char*>(data), size);
    name = name.substr(0, name.find('\0'));
    CheckInside(*s, name.c_str());
    // And the datagram through the real socket.
    if (sendto(s->client, data, size, 0, reinterpret_cast<const sockaddr*>(&s->to), sizeof s->to) !=
        ssize_t(size))
        return 0;
    TftpRequest request;
    const int rc = tftp_receive_request(&s->server, &request, 2000);
    if (rc == 2) std::fprintf(stderr, "%s\n", request.m_errorText.utf8_string().c_str());
    QELFUZZ_CHECK(rc != 2);  // the datagram was sent: it is there
    if (rc != 0) return 0;
    QELFUZZ_CHECK(request.m_opcode == TFTP_RRQ || request.m_opcode == TFTP_WRQ);
    QELFUZZ_CHECK(std::strlen(request.m_fileName) < sizeof request.m_fileName);
    CheckInside(*s, request.m_fileName);
    return 0;
}
