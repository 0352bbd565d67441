// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the radio is: a hamlib model on a serial port, or a running rigctld
// (hamlib's network daemon, which other station programs may share).
#include <cstdint>
#include <string>
#include <string_view>

namespace vortane {

inline constexpr int32_t kRigctldDefaultPort = 4532;
inline constexpr const char* kRigctldDefaultHost = "localhost";

struct RadioTarget {
    enum Kind { none, direct, rigctld } kind = none;
    int32_t model = 0;  // hamlib's model number (direct)
    std::string port;   // serial device (direct)
    int32_t speed = 0;  // baud, 0: the model's own default
    std::string host = kRigctldDefaultHost;
    int32_t net_port = kRigctldDefaultPort;

    // "rigctld localhost:4532", "model 3073 on /dev/ttyUSB0 at 19200 baud".
    std::string describe() const;
    // "host:port" as hamlib takes it ("[::1]:4532" for a literal IPv6 address).
    std::string address() const;
    bool operator==(const RadioTarget&) const = default;
};

// Reads "HOST[:PORT]" ("[V6ADDR]:PORT" too) into target's host and net_port;
// returns why not ("" when it read), leaving target as it was then.
std::string read_rigctld_address(std::string_view text, RadioTarget& target);

}  // namespace vortane
