// Modbus request path: receive, journal, faults, access checks, reply.
#include "sim/modbus_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qelsim {

namespace {

// Answers Modbus requests over TCP and over a pseudo-terminal from one Device. The accept thread
// gives each TCP client its own ConnLoop thread, a further thread runs RtuLoop, and both loops
// hand a received frame to Serve, which decodes it, applies faults, checks access, journals and
// replies. Registers, faults and the journal are reached under the device's mutex, the connection
// list under m_connMutex. One byte in the stop pipe wakes every poll, and Stop joins the threads
// before it closes the pseudo-terminal they use.
const int kMaxConnections = 4;

// A steady clock keeps the refusal window the same length when the host's wall clock is set.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Modbus sends the high byte first: 0x01 0x2C gives 300. The caller has to know that both bytes
// were received.
int Be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

}  // namespace

ModbusServer::ModbusServer(Device& device) : m_device(device) {
    // Room for all 65536 wire addresses, so the reply to a write at any register finds its place
    // in the mapping.
    m_scratch = modbus_mapping_new(0, 0, 65536, 0);
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0) m_stopPipe[0] = m_stopPipe[1] = -1;
}

ModbusServer::~ModbusServer() {
    // The threads use the pipe and the scratch mapping, so they have to be joined before either
    // goes.
    Stop();
    if (m_stopPipe[0] >= 0) close(m_stopPipe[0]);
    if (m_stopPipe[1] >= 0) close(m_stopPipe[1]);
    if (m_scratch) modbus_mapping_free(m_scratch);
}

// A sleep of up to ms that stopping cuts short. The stop byte is never read back, so the pipe
// stays readable and later waits return at once.
bool ModbusServer::WaitStop(int ms) {
    pollfd p{m_stopPipe[0], POLLIN, 0};
    return poll(&p, 1, ms) > 0 || m_stop;
}

int ModbusServer::OpenListener(std::string* error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    int one = 1;
    // AcceptLoop closes and reopens the listener on the same port; without this, connections
    // lingering in TIME_WAIT could make the new bind fail.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(m_port);
    if (inet_pton(AF_INET, m_host.c_str(), &a.sin_addr) != 1) {
        if (error) *error = "bad host address: " + m_host;
        close(fd);
        return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        // The message is built before close, which may overwrite errno.
        if (error)
            *error = "cannot bind " + m_host + ":" + std::to_string(m_port) + ": " +
                     std::strerror(errno);
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    // With port 0 the system picks one. Storing it in m_port lets TcpPort report it and makes a
    // later reopening use the same port.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    return fd;
}

bool ModbusServer::StartTcp(const std::string& host, int port, std::string* error) {
    m_host = host;
    m_port = static_cast<uint16_t>(port);
    // The first bind runs on the caller's thread, so a failure is reported directly and TcpPort is
    // valid once this returns true.
    m_listenFd = OpenListener(error);
    if (m_listenFd < 0) return false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// Only sets the deadline; AcceptLoop sees it on its next pass. Open connections stay, and a later
// call replaces the deadline even with an earlier one.
void ModbusServer::RefuseFor(int64_t ms) { m_refuseUntilMs = SteadyMs() + ms; }

int ModbusServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(m_connMutex);
    int n = 0;
    for (const auto& c : m_conns)
        if (!c->done) ++n;
    return n;
}

// Joins finished connection threads, or all of them. The entries are moved out under the lock and
// joined outside it, because ConnLoop takes the same mutex to close its socket and a join under
// the lock could deadlock.
void ModbusServer::Reap(bool all) {
    std::list<std::unique_ptr<Conn>> finished;
    {
        std::lock_guard<std::mutex> lock(m_connMutex);
        for (auto it = m_conns.begin(); it != m_conns.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = m_conns.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished)
        if (c->thread.joinable()) c->thread.join();
}

// Shuts the sockets down but leaves closing to each ConnLoop: a descriptor closed here could be
// reused while its thread still polls it.
void ModbusServer::DropConnections() {
    std::lock_guard<std::mutex> lock(m_connMutex);
    for (auto& c : m_conns)
        if (!c->done && c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
}

void ModbusServer::AcceptLoop() {
    while (!m_stop) {
        bool refuse = SteadyMs() < m_refuseUntilMs;
        {
            std::lock_guard<std::mutex> lock(m_device.Mutex());
            refuse = refuse || m_device.GetFaults().Active("tcp-refuse");
        }
        // A refused connection needs a closed listener: an accepted one would look connected.
        if (refuse && m_listenFd >= 0) {
            close(m_listenFd);
            m_listenFd = -1;
        } else if (!refuse && m_listenFd < 0) {
            // A failed reopening leaves -1, so the next pass tries again.
            m_listenFd = OpenListener(nullptr);
        }
        pollfd p[2] = {{m_stopPipe[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        // The 50 ms limit bounds how late a change of the refusal state is noticed and how long
        // finished threads wait for Reap.
        int n = poll(p, m_listenFd >= 0 ? 2 : 1, 50);
        if (m_stop || (n > 0 && (p[0].revents & POLLIN))) break;
        Reap(false);
        if (n <= 0 || m_listenFd < 0 || !(p[1].revents & POLLIN)) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A client over the limit is accepted and closed at once. Threads that are done but not
        // yet reaped take no slot.
        if (ConnectionCount() >= kMaxConnections) {
            close(fd);
            continue;
        }
        char ip[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        auto conn = std::make_unique<Conn>();
        conn->fd = fd;
        conn->ip = ip;
        Conn* raw = conn.get();
        // The lock spans both the insertion and the thread's start, so DropConnections never meets
        // a half-set entry. The raw pointer stays valid because the list owns the Conn through a
        // unique_ptr.
        std::lock_guard<std::mutex> lock(m_connMutex);
        m_conns.push_back(std::move(conn));
        raw->thread = std::thread([this, raw] { ConnLoop(raw); });
    }
    if (m_listenFd >= 0) {
        close(m_listenFd);
        m_listenFd = -1;
    }
}

void ModbusServer::ConnLoop(Conn* conn) {
    // This context never connects: the address only serves to create it, and the accepted socket
    // is put in its place.
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", m_port);
    if (ctx) modbus_set_socket(ctx, conn->fd);
    std::vector<uint8_t> req(MODBUS_TCP_MAX_ADU_LENGTH);
    Peer peer{"tcp", conn->ip};
    while (ctx && !m_stop) {
        pollfd p[2] = {{m_stopPipe[0], POLLIN, 0}, {conn->fd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (m_stop || (p[0].revents & POLLIN)) break;
        if (!p[1].revents) continue;
        int rc = modbus_receive(ctx, req.data());
        if (rc < 0) break;  // peer gone or a broken frame
        if (rc == 0) continue;
        bool mute;
        {
            std::lock_guard<std::mutex> lock(m_device.Mutex());
            mute = m_device.GetFaults().Active("tcp-mute");
        }
        // The request has been read but is neither answered nor journalled, and the connection
        // stays open.
        if (mute) continue;
        if (Serve(ctx, req.data(), rc, peer) == Result::Close) break;
    }
    {
        // Closing and clearing fd under the lock keeps DropConnections from shutting down a
        // descriptor number that has been given out again.
        std::lock_guard<std::mutex> lock(m_connMutex);
        close(conn->fd);
        conn->fd = -1;
    }
    if (ctx) modbus_free(ctx);
    conn->done = true;
}

ModbusServer::Result ModbusServer::Serve(modbus_t* ctx, const uint8_t* req, int len,
                                         const Peer& peer) {
    // The header is 7 bytes on TCP and 1 on RTU, so req[hl] is the function code. Address bytes 00
    // 63 with count bytes 00 02 become first = 100, count = 2, since wire addresses start at 0 and
    // registers at 1.
    const int hl = modbus_get_header_length(ctx);
    Access a;
    a.via = peer.via;
    a.unit = peer.via == "tcp" ? req[6] : req[0];
    a.fc = req[hl];
    if (len >= hl + 5) a.first = Be16(req + hl + 1) + 1;
    bool shortFrame = false;
    if (a.fc == 3 || a.fc == 16) {
        a.count = len >= hl + 5 ? Be16(req + hl + 3) : 0;
    } else if (a.fc == 6) {
        a.count = 1;
        if (len >= hl + 5) a.values.push_back(static_cast<uint16_t>(Be16(req + hl + 3)));
    }
    // The byte count must be twice the register count and the data must all be there: two
    // registers over TCP need a byte count of 4 and at least 7 + 6 + 4 = 17 bytes. Otherwise no
    // values are taken.
    if (a.fc == 16) {
        int bytes = len > hl + 5 ? req[hl + 5] : 0;
        if (bytes != 2 * a.count || len < hl + 6 + bytes) shortFrame = true;
        for (int k = 0; !shortFrame && k < a.count; ++k)
            a.values.push_back(static_cast<uint16_t>(Be16(req + hl + 6 + 2 * k)));
    }
    const Options& o = m_device.GetOptions();
    if (peer.via == "tcp" && o.unitId >= 0 && a.unit != o.unitId) {
        a.outcome = kDropped;
        std::lock_guard<std::mutex> lock(m_device.Mutex());
        m_device.Regs().Log(a);
        return Result::NoAnswer;
    }

    ModbusAction act;
    {
        std::lock_guard<std::mutex> lock(m_device.Mutex());
        act = m_device.GetFaults().MatchModbus(a.fc, a.first, a.count);
        if (act.close || act.drop) {
            a.outcome = act.close ? kClosed : kDropped;
            m_device.Regs().Log(a);
            return act.close ? Result::Close : Result::NoAnswer;
        }
    }
    // The delay runs without the device lock, so other clients are served meanwhile. Stopping
    // during it ends the request without an answer.
    if (act.delayMs > 0 && WaitStop(act.delayMs)) return Result::Close;

    // Held from the checks to the reply, so no other client's request comes between them. The
    // tests below run in order of precedence: unsupported function, injected exception, bad count,
    // range past 65536, then the device's own rules.
    std::lock_guard<std::mutex> lock(m_device.Mutex());
    int exc = 0;
    if (a.fc != 3 && a.fc != 6 && a.fc != 16)
        exc = 1;
    else if (act.exception)
        exc = act.exception;
    else if (shortFrame || a.count < 1 || (a.fc == 3 && a.count > MODBUS_MAX_READ_REGISTERS) ||
             (a.fc == 16 && a.count > MODBUS_MAX_WRITE_REGISTERS))
        exc = 3;
    else if (a.first + a.count - 1 > 65536)
        exc = 2;
    else if (a.fc == 3)
        exc = m_device.CheckRead(a.first, a.count);
    else
        exc = m_device.CheckWrite(a.fc, a.first, a.count, a.values.data(), peer);

    if (peer.via == "rtu" && m_slave >= 0) tcflush(m_slave, TCIFLUSH);  // stale unread answers
    // The journal is complete before the answer leaves, so a test that has its answer
    // finds its request journalled.
    a.outcome = exc ? exc : kAnswered;
    if (exc) {
        m_device.Regs().Log(a);
        modbus_reply_exception(ctx, req, exc);
    } else if (a.fc == 3) {
        // Comes before modbus_reply, which copies the answer out of the mapping, so changes made
        // there still reach this answer.
        m_device.BeforeRead(a.first, a.count);
        m_device.Regs().Log(a);
        modbus_reply(ctx, req, len, m_device.Regs().Mapping());
    } else {
        // The write and its effects land before the answer leaves, so a client never sees
        // the old state after its write was acknowledged; the library's reply then only
        // forms the answer (into a scratch mapping).
        for (int k = 0; k < a.count; ++k) m_device.Regs().Set(a.first + k, a.values[k]);
        m_device.AfterWrite(a.first, a.count, peer);
        m_device.Regs().Log(a);
        modbus_reply(ctx, req, len, m_scratch);
    }
    return Result::Answered;
}

// On failure, descriptors already opened stay in their members, where Stop closes them.
bool ModbusServer::StartRtu(const std::string& link, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) return fail("posix_openpt");
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) return fail("grantpt");
    const char* name = ptsname(m_master);
    if (!name) return fail("ptsname");
    m_ptyName = name;
    // One raw slave descriptor stays open, so the master never reads EIO between clients.
    m_slave = open(m_ptyName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) return fail("open " + m_ptyName);
    termios t{};
    tcgetattr(m_slave, &t);
    // Raw mode turns off echo, line editing and character translation, which would alter binary
    // frames.
    cfmakeraw(&t);
    tcsetattr(m_slave, TCSANOW, &t);
    if (!link.empty()) {
        // Replaces an old entry of that name. The link is remembered only once created, so Stop
        // removes none but its own.
        unlink(link.c_str());
        if (symlink(m_ptyName.c_str(), link.c_str()) != 0) return fail("symlink " + link);
        m_ptyLink = link;
    }
    m_rtu = modbus_new_rtu(m_ptyName.c_str(), 19200, 'E', 8, 1);
    if (!m_rtu) return fail("modbus_new_rtu");
    {
        std::lock_guard<std::mutex> lock(m_device.Mutex());
        modbus_set_slave(m_rtu, m_device.RtuAddress());
    }
    // The library never opens the line itself; it reads and writes the master end, while clients
    // open the slave.
    modbus_set_socket(m_rtu, m_master);
    m_rtuThread = std::thread([this] { RtuLoop(); });
    return true;
}

void ModbusServer::RtuLoop() {
    std::vector<uint8_t> req(MODBUS_RTU_MAX_ADU_LENGTH);
    Peer peer{"rtu", ""};
    while (!m_stop) {
        pollfd p[2] = {{m_stopPipe[0], POLLIN, 0}, {m_master, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (m_stop || (p[0].revents & POLLIN)) break;
        if (!(p[1].revents & POLLIN)) {
            if (p[1].revents) WaitStop(20);  // hang-up without data: do not spin
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_device.Mutex());
            // Set again before each frame, so a changed address holds from the next request on.
            modbus_set_slave(m_rtu, m_device.RtuAddress());
        }
        int rc = modbus_receive(m_rtu, req.data());
        if (rc < 0) {
            Access a;
            a.via = "rtu";
            a.outcome = kBadFrame;
            std::lock_guard<std::mutex> lock(m_device.Mutex());
            m_device.Regs().Log(a);
            m_device.Regs().Note(std::string("rtu frame dropped: ") + modbus_strerror(errno));
            continue;
        }
        if (rc == 0) continue;               // for another address
        Serve(m_rtu, req.data(), rc, peer);  // a close on RTU is silence
    }
}

void ModbusServer::Stop() {
    // Only the first call does the work; the destructor's call after an explicit Stop returns
    // here.
    if (m_stop.exchange(true)) return;
    if (m_stopPipe[1] >= 0) {
        char c = 1;
        (void)!write(m_stopPipe[1], &c, 1);
    }
    // The accept thread goes first, so no connection can be added after DropConnections has gone
    // through the list.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    DropConnections();
    Reap(true);
    if (m_rtuThread.joinable()) m_rtuThread.join();
    if (m_rtu) {
        modbus_free(m_rtu);
        m_rtu = nullptr;
    }
    if (m_master >= 0) close(m_master);
    if (m_slave >= 0) close(m_slave);
    m_master = m_slave = -1;
    if (!m_ptyLink.empty()) unlink(m_ptyLink.c_str());
}

}  // namespace qelsim
