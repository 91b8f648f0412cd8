// The checksum and the datagrams of the log-memory transfer over UDP. The socket operations
// themselves are DeviceLink members (defined in udp_transfer.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

class wxIPV4address;
class wxString;

constexpr uint32_t kUdpRequestSize = 7;    // 0x02, sector (LE), CRC (LE)
constexpr uint32_t kUdpAnswerSize = 1031;  // 0x03, sector (LE), 1024 data bytes, CRC (LE)
constexpr uint32_t kUdpBufferSize = 2048;  // smallest buffer ReceiveDataBlock takes
constexpr uint32_t kUdpDataOffset = 5;     // the block's bytes within an answer
constexpr uint32_t kLogBlockBytes = 1024;  // one transfer block: two 512-byte sectors
constexpr uint8_t kUdpRequestType = 0x02;
constexpr uint8_t kUdpAnswerType = 0x03;

// What a failed send of a request means for the transfer: always a lost request, asked again
// on a later pass (a route or a firewall rule may be back a second later).
enum class SendFailure {
    Lost,          // a full buffer, an interrupted call: passing, not worth telling
    NetworkState,  // no route, a prohibit or blackhole route, a firewall, no local address:
                   // worth telling on the status line
};
SendFailure ClassifySendError(int err);

// The user's words for a network-state failure ("Сеть недоступна: ..."), "" for the others.
wxString NetworkStateText(int err);

// Why requests to the device's address can never reach a device (no address, 0.0.0.0, a
// broadcast or multicast address, port 0), in the user's words; "" for a usable address.
wxString UnusableDeviceAddress(const wxIPV4address& device);

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, most significant bit first, no reflection,
// no final exclusive-or. A length below 1 gives 0.
uint16_t CalcCrc16(const uint8_t* data, int64_t length);

// The request datagram for a block: type, sector number 2 x block and the checksum.
void BuildBlockRequest(int32_t block, uint8_t out[kUdpRequestSize]);

// True for a valid data datagram (exactly 1031 bytes, type 0x03, checksum right); block then
// takes its sector number, read as a signed number, divided by 2 (rounding toward zero).
// The sender is checked by the caller.
bool ParseBlockAnswer(const uint8_t* datagram, size_t length, int32_t* block);

// The datagram socket of a transfer. The toolkit's datagram socket cannot be created on the
// read-out worker (its socket layer may only be touched from the main thread) and its reads
// block whatever the flags, so the transfer has this small one: bound, never blocking.
class UdpSocket {
  public:
    // nullptr when the socket cannot be created or bound to local.
    static UdpSocket* Open(const wxIPV4address& local);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    void Destroy() { delete this; }
    int Descriptor() const { return m_fd; }

    // The device's address, converted once per transfer (it does not change meanwhile).
    bool SetPeer(const wxIPV4address& peer);
    bool HasPeer() const { return m_hasPeer; }
    uint32_t PeerIp() const { return m_peerIp; }      // network order
    uint16_t PeerPort() const { return m_peerPort; }  // network order
    // errno of the last request that could not be sent; 0 once one went out.
    int SendError() const { return m_sendError; }
    void SetSendError(int err) { m_sendError = err; }

  private:
    explicit UdpSocket(int fd) : m_fd(fd) {}
    int m_fd;
    int m_sendError = 0;
    bool m_hasPeer = false;
    uint32_t m_peerIp = 0;
    uint16_t m_peerPort = 0;
};
