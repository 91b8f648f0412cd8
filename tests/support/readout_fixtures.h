// Test helpers of the read-out: the test's own record encoders and checksum, a UDP responder
// that serves a log memory on the loopback network, and a small SQLite query helper.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/record_encoder.h"

namespace qeltest {

// Serves a log memory as the device does: one answer per request with the requested block
// (a window past the end padded with 0xFF, a sector past the end not answered).
class MemoryResponder {
  public:
    explicit MemoryResponder(std::vector<uint8_t> memory) : m_memory(std::move(memory)) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~MemoryResponder() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    uint16_t port() const { return m_port; }
    std::atomic<bool> silent{false};
    std::atomic<int> requests{0};

  private:
    void Run() {
        std::vector<uint8_t> a(1031);
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[64];
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const ssize_t n =
                recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
            if (n != 7 || buf[0] != 0x02 || RefCrc16(buf, 5) != (buf[5] | (buf[6] << 8))) continue;
            ++requests;
            if (silent) continue;
            const uint32_t sector =
                buf[1] | (buf[2] << 8) | (buf[3] << 16) | (static_cast<uint32_t>(buf[4]) << 24);
            const uint64_t from = uint64_t{sector} * 512;
            if (from >= m_memory.size()) continue;
            std::fill(a.begin(), a.end(), 0xFF);
            a[0] = 0x03;
            std::memcpy(&a[1], &buf[1], 4);
            for (size_t i = 0; i < 1024 && from + i < m_memory.size(); ++i)
                a[5 + i] = m_memory[from + i];
            const uint16_t crc = RefCrc16(a.data(), 1029);
            a[1029] = static_cast<uint8_t>(crc & 0xFF);
            a[1030] = static_cast<uint8_t>(crc >> 8);
            sendto(m_fd, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&peer), len);
        }
    }

    std::vector<uint8_t> m_memory;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Rows of a query as text ("NULL" for NULL), columns joined by '|'; empty, with a test
// failure, when the database cannot be opened or the query not prepared.
inline std::vector<std::string> SqlRows(const std::string& db, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        ADD_FAILURE() << "cannot open " << db;
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(h) << " in " << sql;
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c) row += '|';
                const unsigned char* t = sqlite3_column_text(st, c);
                row += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
            out.push_back(row);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// Runs statements on a database (created when missing); a test failure when they fail.
inline void SqlExec(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    if (sqlite3_open(db.c_str(), &h) != SQLITE_OK) {
        sqlite3_close(h);
        ADD_FAILURE() << "cannot open " << db;
        return;
    }
    char* err = nullptr;
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
        ADD_FAILURE() << (err ? err : "") << " in " << sql;
    sqlite3_free(err);
    sqlite3_close(h);
}

}  // namespace qeltest
