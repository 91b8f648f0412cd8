// UDP log-memory transfer.
#include "sim/udp_transfer.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "sim/crc16.h"
#include "sim/device.h"
#include "sim/detectors.h"
#include "sim/log_memory.h"

namespace qelsim {

namespace {

// Checks 7-byte sector requests and answers them with 1024 bytes of log memory in a 1031-byte
// packet, altered by whichever faults are active. Handle decides everything about an answer:
// whether it goes out, which sector it carries, its bytes, source socket, copies and delay.
// Undelayed answers are sent from Handle itself; late ones pass through m_queue, guarded by
// m_qMutex, to the sender thread. The counters and the m_sent history have no lock of their own,
// so Reset must not run at the same time as Handle.
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Whether "blocks=a,b,..." names the block; the fault parser splits the list at its commas,
// so the later numbers arrive as bare keys.
bool InList(const Fault& f, uint32_t block) {
    // The digit check matters because strtoul turns a word into 0, which would then match block 0.
    auto is = [&](const std::string& item) {
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos) return false;
        return std::strtoul(item.c_str(), nullptr, 10) == block;
    };
    if (is(f.Str("blocks"))) return true;
    for (const auto& kv : f.params)
        if (kv.second.empty() && is(kv.first)) return true;
    return false;
}

}  // namespace

// Byte 0 is the type and bytes 1 to 4 the sector, low byte first: 0x01020304 goes out as 04 03 02
// 01. The checksum over these five bytes follows, also low byte first.
std::vector<uint8_t> MakeUdpRequest(uint32_t sector) {
    std::vector<uint8_t> r(kUdpRequestBytes);
    r[0] = 0x02;
    PutLe32(&r[1], sector);
    uint16_t crc = SimCrc16(r.data(), 5);
    r[5] = uint8_t(crc & 0xFF);
    r[6] = uint8_t(crc >> 8);
    return r;
}

// Data fills bytes 5 to 1028, and the checksum over the first 1029 bytes takes the last two. The
// pointer must give 1024 readable bytes.
std::vector<uint8_t> MakeUdpAnswer(uint32_t sector, const uint8_t* data) {
    std::vector<uint8_t> a(kUdpAnswerBytes);
    a[0] = 0x03;
    PutLe32(&a[1], sector);
    std::copy(data, data + 1024, a.begin() + 5);
    uint16_t crc = SimCrc16(a.data(), 1029);
    a[1029] = uint8_t(crc & 0xFF);
    a[1030] = uint8_t(crc >> 8);
    return a;
}

UdpTransfer::UdpTransfer(Device& device, LogMemory& memory, Detectors& detectors, int socketFd,
                         const std::string& host)
    : m_device(device), m_memory(memory), m_detectors(detectors), m_fd(socketFd), m_host(host) {
    // Started in the body, when the queue, its mutex and m_quit are already initialised, because
    // SenderLoop uses them at once.
    m_sender = std::thread([this] { SenderLoop(); });
}

// m_quit changes under the mutex so that the sender cannot miss it between its test and its wait.
// The join precedes the closes because the sender may still be using an extra socket. Late answers
// left in the queue are discarded, and m_fd stays open here.
UdpTransfer::~UdpTransfer() {
    {
        std::lock_guard<std::mutex> lock(m_qMutex);
        m_quit = true;
    }
    m_qCond.notify_all();
    if (m_sender.joinable()) m_sender.join();
    for (auto& s : m_extraSockets)
        if (s.second >= 0) close(s.second);
}

// Leaves the queue and the extra sockets alone, so late answers already queued still go out.
void UdpTransfer::Reset() {
    m_sent.clear();
    m_blockDrops.clear();
    m_answers = 0;
    m_stopped = false;
    m_stopDone = false;
}

int UdpTransfer::SocketFor(const std::string& addr) {
    auto it = m_extraSockets.find(addr);
    if (it != m_extraSockets.end()) return it->second;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 takes a free port from the kernel, so the answer leaves from a different port than
    // m_fd's.
    a.sin_port = 0;
    if (fd >= 0 && (inet_pton(AF_INET, addr.c_str(), &a.sin_addr) != 1 ||
                    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) m_device.Regs().Note("udp: cannot send from " + addr);
    // A failure is stored as -1 too: it is noted once per address, and Send then skips that
    // descriptor.
    m_extraSockets[addr] = fd;
    return fd;
}

void UdpTransfer::Send(int fd, const std::vector<uint8_t>& bytes, const sockaddr_in& to) {
    if (fd < 0) return;
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void UdpTransfer::SenderLoop() {
    std::unique_lock<std::mutex> lock(m_qMutex);
    while (!m_quit) {
        if (m_queue.empty()) {
            m_qCond.wait(lock);
            continue;
        }
        // The queue is unsorted, so the earliest entry is searched again after each wake-up; a
        // newer entry may be due sooner. Of equal times the first queued wins.
        auto first =
            std::min_element(m_queue.begin(), m_queue.end(),
                             [](const Pending& a, const Pending& b) { return a.due < b.due; });
        if (std::chrono::steady_clock::now() < first->due) {
            m_qCond.wait_until(lock, first->due);
            continue;
        }
        // Copied out and erased before unlocking, because a push_back from Handle could invalidate
        // the iterator during the send.
        Pending p = *first;
        m_queue.erase(first);
        lock.unlock();
        Send(p.fd, p.bytes, p.to);
        lock.lock();
    }
}

void UdpTransfer::Handle(const std::vector<uint8_t>& d, const sockaddr_in& from) {
    Registers& regs = m_device.Regs();
    // The length test comes first, so the indexing after it cannot run past a short datagram.
    if (d.size() != kUdpRequestBytes || d[0] != 0x02 ||
        SimCrc16(d.data(), 5) != uint16_t(d[5] | (d[6] << 8))) {
        regs.Note("udp: bad request of " + std::to_string(d.size()) + " bytes dropped");
        return;
    }
    uint32_t sector = GetLe32(&d[1]);
    m_device.Refresh(23205, 1);  // brings the formatting machine up to date
    if (m_device.Formatting()) {
        regs.Note("udp: sector " + std::to_string(sector) + " not answered while formatting");
        return;
    }
    m_detectors.CatchUp();
    Faults& faults = m_device.GetFaults();
    auto now = std::chrono::steady_clock::now();
    // Triggers once until Reset. With after=3 three answers go out and the next valid request
    // starts the silence.
    if (Fault* f = faults.Find("udp-stop"); f && !m_stopDone && m_answers >= f->Num("after", 0)) {
        m_stopDone = true;
        m_stopped = true;
        long long forMs = f->Num("for-ms", -1);
        // A negative or absent for-ms stores the default time point, which the test below reads as
        // no end.
        m_stopUntil = forMs >= 0 ? now + std::chrono::milliseconds(forMs)
                                 : std::chrono::steady_clock::time_point();
        regs.Note("udp: device stops answering");
    }
    if (m_stopped) {
        if (m_stopUntil == std::chrono::steady_clock::time_point() || now < m_stopUntil) {
            regs.Note("udp: stopped, sector " + std::to_string(sector) + " not answered");
            return;
        }
        m_stopped = false;
    }
    // Widened first, since sector 8388608 times 512 is already 2^32.
    uint64_t at = uint64_t(sector) * 512;
    if (at >= m_memory.Size()) {
        regs.Note("udp: sector " + std::to_string(sector) + " past the end, not answered");
        return;
    }
    // An answer spans two sectors, so sectors 6 and 7 both belong to block 3.
    uint32_t block = sector / 2;
    // Drops.
    bool drop = false;
    for (Fault& f : faults.All()) {
        if (f.kind != "udp-drop") continue;
        if (f.Has("blocks")) {
            if (!InList(f, block)) continue;
            // Each listed block has its own count: with count 2, its first two requests are
            // dropped and the third is answered. A negative count means one drop.
            int& n = m_blockDrops[block];
            if (n < (f.count >= 0 ? f.count : 1)) {
                ++n;
                drop = true;
            }
        } else if (f.Fire()) {
            drop = true;
        }
    }
    if (drop) {
        regs.Note("udp: answer for sector " + std::to_string(sector) + " dropped");
        return;
    }
    // Another block instead of the requested one.
    uint32_t answerSector = sector;
    if (faults.Find("udp-other-block") && !m_sent.empty()) {
        // Neighbours in m_sent differ, so the entry before last serves when the last is the
        // requested sector. After 4 and 6, a request for 6 gets 4, and one for 8 gets 6.
        uint32_t other = m_sent.back() == sector && m_sent.size() > 1 ? m_sent[m_sent.size() - 2]
                                                                      : m_sent.back();
        if (other != sector && faults.Hit("udp-other-block")) answerSector = other;
    }
    std::vector<uint8_t> data(1024);
    m_memory.Read(uint64_t(answerSector) * 512, 1024, data.data());
    std::vector<uint8_t> ans = MakeUdpAnswer(answerSector, data.data());
    // Must come before udp-type, whose new checksum replaces the inverted byte if both hit.
    if (faults.Hit("udp-crc")) ans[1029] ^= 0xFF;
    if (Fault* f = faults.Find("udp-type"); f && faults.Hit("udp-type")) {
        // Only the type is wrong: the checksum covers the byte as sent.
        ans[0] = uint8_t(f->Num("type", 0x04));
        uint16_t crc = SimCrc16(ans.data(), 1029);
        ans[1029] = uint8_t(crc & 0xFF);
        ans[1030] = uint8_t(crc >> 8);
    }
    for (Fault& f : faults.All())
        if (f.kind == "udp-truncate" && f.Fire()) {
            size_t len =
                size_t(std::max<long long>(0, std::min<long long>(f.Num("len", 1030), 1031)));
            ans.resize(len);
        }
    int fd = m_fd;
    if (Fault* f = faults.Find("udp-from"); f && faults.Hit("udp-from"))
        fd = SocketFor(f->Str("addr", "127.0.0.2"));
    else if (faults.Hit("udp-other-port"))
        fd = SocketFor(m_host);
    int copies = faults.Hit("udp-dup") ? 2 : 1;
    long long delayMs = 0;
    if (Fault* f = faults.Find("udp-delay"); f && faults.Hit("udp-delay"))
        delayMs = f->Num("ms", 1500);
    // Repeats are not stored, which the choice of another block relies on. At 4097 entries the
    // oldest 2048 go; only the last two are read.
    if (m_sent.empty() || m_sent.back() != answerSector) m_sent.push_back(answerSector);
    if (m_sent.size() > 4096) m_sent.erase(m_sent.begin(), m_sent.begin() + 2048);
    for (int c = 0; c < copies; ++c) {
        if (delayMs > 0) {
            {
                // Taken while the device mutex is held; SenderLoop does not take the device mutex,
                // so the two cannot deadlock.
                std::lock_guard<std::mutex> lock(m_qMutex);
                m_queue.push_back({now + std::chrono::milliseconds(delayMs), ans, from, fd});
            }
            m_qCond.notify_all();
        } else {
            Send(fd, ans, from);
        }
    }
    // A doubled answer counts once, and a late one counts when it is queued.
    ++m_answers;
}

}  // namespace qelsim
