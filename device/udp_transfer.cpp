// The log-memory transfer over UDP: checksum, datagrams and the DeviceLink socket operations.
#include "device/udp_transfer.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <wx/arrstr.h>
#include <wx/log.h>
#include <wx/socket.h>
#include <wx/string.h>

#include "device/device_link.h"

uint16_t CalcCrc16(const uint8_t* data, int64_t length) {
    uint16_t crc = 0;
    if (!data || length < 1) return 0;
    for (int64_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint16_t>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

void BuildBlockRequest(int32_t block, uint8_t out[kUdpRequestSize]) {
    const uint32_t sector = static_cast<uint32_t>(block) * 2u;
    out[0] = kUdpRequestType;
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(sector >> (8 * i));
    const uint16_t crc = CalcCrc16(out, 5);
    out[5] = static_cast<uint8_t>(crc & 0xFF);
    out[6] = static_cast<uint8_t>(crc >> 8);
}

bool ParseBlockAnswer(const uint8_t* d, size_t length, int32_t* block) {
    // Only a whole answer counts: a short datagram would leave stale bytes of an earlier
    // answer in the caller's buffer under the checksum.
    if (!d || length != kUdpAnswerSize || d[0] != kUdpAnswerType) return false;
    const uint16_t crc = static_cast<uint16_t>(d[1029] | (d[1030] << 8));
    if (CalcCrc16(d, 1029) != crc) return false;
    const uint32_t sector = static_cast<uint32_t>(d[1]) | (static_cast<uint32_t>(d[2]) << 8) |
                            (static_cast<uint32_t>(d[3]) << 16) |
                            (static_cast<uint32_t>(d[4]) << 24);
    if (block) *block = static_cast<int32_t>(sector) / 2;
    return true;
}

SendFailure ClassifySendError(int err) {
    switch (err) {
        // Sent; or a passing shortage of the system: the next request will likely go out.
        case 0:
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case EINTR:
        case ENOBUFS:
        case ENOMEM:
            return SendFailure::Lost;
        // The network's state: a pulled cable, a switch restart, a Wi-Fi reconnect, a
        // prohibit or blackhole route while a VPN or firewall reloads, an ICMP answer, an
        // address taken away. It may pass: the passes go on.
        default:
            return SendFailure::NetworkState;
    }
}

wxString NetworkStateText(int err) {
    if (ClassifySendError(err) != SendFailure::NetworkState) return wxString();
    const wxString reason = wxSysErrorMsgStr(static_cast<unsigned long>(err));
    switch (err) {
        case ENETUNREACH:
        case ENETDOWN:
            return wxS("Сеть недоступна: ") + reason;
        case EHOSTUNREACH:
        case EHOSTDOWN:
            return wxS("Прибор недоступен: ") + reason;
        case EPERM:
            return wxS("Отправка запрещена межсетевым экраном: ") + reason;
        case ECONNREFUSED:
            return wxS("Прибор отвергает запросы: ") + reason;
        // What a prohibit (EACCES) or blackhole (EINVAL) route gives.
        case EACCES:
        case EINVAL:
            return wxS("Маршрут к прибору закрыт: ") + reason;
        default:
            return wxS("Запрос прибору не отправлен: ") + reason;
    }
}

namespace {

bool ToSockaddr(const wxIPV4address& a, sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(a.Service());
    uint32_t ip = 0;
    const wxArrayString parts = wxSplit(a.IPAddress(), '.');
    if (parts.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        unsigned long v = 0;
        if (!parts[i].ToULong(&v) || v > 255) return false;
        ip = (ip << 8) | static_cast<uint32_t>(v);
    }
    out->sin_addr.s_addr = htonl(ip);
    return true;
}

// True when addr (network order) is the broadcast address of one of this machine's networks.
bool IsLocalBroadcast(uint32_t addr) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* i = list; i && !found; i = i->ifa_next)
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr &&
            i->ifa_broadaddr->sa_family == AF_INET)
            found = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr == addr;
    freeifaddrs(list);
    return found;
}

}  // namespace

wxString UnusableDeviceAddress(const wxIPV4address& device) {
    sockaddr_in a;
    if (!ToSockaddr(device, &a)) return wxS("у прибора нет адреса");
    const uint32_t ip = ntohl(a.sin_addr.s_addr);
    if (ip == 0) return wxS("адрес 0.0.0.0 не указывает на прибор");
    if (ip == 0xFFFFFFFFu || IsLocalBroadcast(a.sin_addr.s_addr))
        return wxS("это широковещательный адрес");
    if ((ip >> 28) == 0xE) return wxS("это групповой адрес");
    if (a.sin_port == 0) return wxS("порт 0 не указывает на прибор");
    return wxString();
}

UdpSocket* UdpSocket::Open(const wxIPV4address& local) {
    sockaddr_in addr;
    if (!ToSockaddr(local, &addr)) return nullptr;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return nullptr;
    }
    return new UdpSocket(fd);
}

bool UdpSocket::SetPeer(const wxIPV4address& peer) {
    sockaddr_in a;
    m_hasPeer = ToSockaddr(peer, &a);
    m_peerIp = a.sin_addr.s_addr;
    m_peerPort = a.sin_port;
    return m_hasPeer;
}

UdpSocket::~UdpSocket() {
    if (m_fd >= 0) close(m_fd);
}

bool DeviceLink::HasUdpDevice() const { return m_device.ctyp != 0; }

int DeviceLink::OpenUdpSocket() {
    CloseUdpSocket();
    m_udpSocket = UdpSocket::Open(m_udpLocal);
    if (m_udpSocket) m_udpSocket->SetPeer(m_udpDevice);
    return m_udpSocket ? 0 : 1;
}

void DeviceLink::CloseUdpSocket() {
    if (m_udpSocket) {
        m_udpSocket->Destroy();
        m_udpSocket = nullptr;
    }
}

int DeviceLink::ReceiveDataBlock(int32_t& block, uint8_t* buffer, uint32_t size,
                                 uint32_t timeoutMs) {
    if (size < kUdpBufferSize || !buffer) return 1;
    uint8_t request[kUdpRequestSize];
    BuildBlockRequest(block, request);
    block = -1;
    const int fd = m_udpSocket ? m_udpSocket->Descriptor() : -1;
    if (fd < 0) return 1;
    sockaddr_in device;
    std::memset(&device, 0, sizeof device);
    device.sin_family = AF_INET;
    device.sin_addr.s_addr = m_udpSocket->PeerIp();
    device.sin_port = m_udpSocket->PeerPort();
    const bool deviceOk = m_udpSocket->HasPeer();

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Wait on the socket for the rest of the time-out instead of spinning; a datagram
        // already queued makes the wait return at once.
        const Clock::time_point now = Clock::now();
        const long long left =
            now >= deadline
                ? 0
                : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) {
            if (Clock::now() >= deadline) break;
            continue;  // interrupted
        }
        sockaddr_in from;
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // The sender's port is not compared: the device may answer from another one.
        int32_t b = -1;
        if (n >= 0 && deviceOk && fromLen >= sizeof from && from.sin_family == AF_INET &&
            from.sin_addr.s_addr == device.sin_addr.s_addr &&
            ParseBlockAnswer(buffer, static_cast<size_t>(n), &b)) {
            block = b;
            break;
        }
        if (Clock::now() >= deadline) break;
    }
    // A request that cannot be sent is a lost one whatever the errno: the address was checked
    // before the transfer, so what refuses it now is the network's state, which may pass. The
    // errno stays readable until a request goes out again.
    int err = EDESTADDRREQ;
    if (deviceOk)
        err = sendto(fd, request, kUdpRequestSize, 0, reinterpret_cast<const sockaddr*>(&device),
                     sizeof device) < 0
                  ? errno
                  : 0;
    m_udpSocket->SetSendError(err);
    return 0;
}
