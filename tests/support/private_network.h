// A network namespace of a thread's own (loopback only) for tests that take the network away:
// whether this process can make one, and the `ip` program run inside it.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/sim_fixture.h"

namespace qeltest {

// The `ip` program of iproute2, "" when the machine has none.
inline std::string IpProgram() {
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(p, X_OK) == 0) return p;
    return std::string();
}

// Why this process cannot give a thread a network namespace of its own; "" when it can.
inline std::string PrivateNetworkUnavailable() {
    if (geteuid() != 0) return "not root: a private network namespace (unshare -n) needs root";
    if (IpProgram().empty()) return "no ip program (iproute2)";
    int err = 0;
    // Namespaces of the network are per thread: the probe's goes away with it.
    std::thread probe([&] { err = unshare(CLONE_NEWNET) == 0 ? 0 : errno; });
    probe.join();
    return err ? std::string("unshare(CLONE_NEWNET): ") + std::strerror(err) : std::string();
}

// Runs ip with the arguments in the calling thread's network namespace: true when it ends 0.
inline bool Ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{IpProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int rc = RunProgram(argv, &out, 10000);
    EXPECT_EQ(0, rc) << out;
    return rc == 0;
}

// In the calling thread's fresh namespace: loopback up, and the lookup of local addresses
// after the rules of preference below 100, so that a rule there cuts 127.0.0.1 as it would
// cut a device on the wire.
inline bool LoopbackBehindRules() {
    return Ip({"link", "set", "lo", "up"}) && Ip({"rule", "add", "pref", "100", "lookup", "local"}) &&
           Ip({"rule", "del", "pref", "0"});
}

// The rule (verb "add" or "del") that refuses UDP to port with ENETUNREACH.
inline std::vector<std::string> UdpUnreachableRule(const char* verb, uint16_t port) {
    return {"rule", verb, "pref", "10", "ipproto", "udp", "dport", std::to_string(port),
            "unreachable"};
}

}  // namespace qeltest
