// The device's side of a firmware fetch: a TFTP read from the updater's server on a fresh
// ephemeral socket, with the faults that tests ask for (stale, lost or refused ACKs).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qelsim {

struct TftpFetchPlan {
    std::string localHost = "127.0.0.1";  // address the client socket binds to
    std::string serverIp;
    int serverPort = 69;
    std::string name;
    std::string mode = "octet";
    bool wrq = false;      // send a write request instead (tftp:wrq)
    int staleAckAt = 0;    // on the first DATA b, ACK b-1 instead (tftp:stale-ack=b)
    int dropAckAt = 0;     // the first ACK b is lost (tftp:drop-ack=b)
    int errorAfter = 0;    // answer DATA b with an ERROR packet (tftp:error-after=b)
    int silenceMs = 1000;  // silence after which the last packet goes out again
    int resends = 3;       // at most this many times in a row
    size_t maxBytes = 64u << 20;
};

struct TftpFetchResult {
    bool ok = false;
    std::string error;          // why it failed
    std::vector<uint8_t> data;  // bytes received in order
    int blocks = 0;             // DATA blocks taken
    int foreignRejected = 0;    // packets from other transfer IDs answered with ERROR 5
};

// Runs one fetch to its end; stop cuts it short (checked at least every 100 ms).
TftpFetchResult TftpFetch(const TftpFetchPlan& plan, const std::atomic<bool>& stop);

// CRC-32 (IEEE, reflected, as zip uses it) of the fetched bytes, for the fetch log.
uint32_t Crc32(const uint8_t* data, size_t n);

}  // namespace qelsim
