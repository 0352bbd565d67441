// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio/radio_target.h"

#include <charconv>

namespace vortane {

// Writes a target as text for hamlib and for messages, and reads a rigctld address back into one.
// The reader works on views of the text and assigns to the target only after every check has
// passed, so a failed read changes nothing.
std::string RadioTarget::address() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(net_port);
}

std::string RadioTarget::describe() const {
    switch (kind) {
        case none: return "no radio";
        case rigctld: return "rigctld " + address();
        case direct: {
            std::string out = "model " + std::to_string(model) + " on " + port;
            if (speed > 0) out += " at " + std::to_string(speed) + " baud";
            return out;
        }
    }
    return {};
}

std::string read_rigctld_address(std::string_view text, RadioTarget& target) {
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return "no ']' after the IPv6 address";
        host = text.substr(1, close - 1);
        // For "[::1]:4532" the host is "::1" and the rest ":4532"; for "[::1]" the rest is empty
        // and the default port stands.
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return "expected ':PORT' after ']'";
            port = rest.substr(1);
            if (port.empty()) return "the port is empty";
        }
    } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // The first and last colon differ when there are two or more, as in "::1", where host and
        // port cannot be told apart.
        if (text.find(':') != colon) return "write an IPv6 address as [ADDRESS]:PORT";
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty()) return "the port is empty";
    }
    if (host.empty()) return "the host is empty";
    int32_t number = kRigctldDefaultPort;
    if (!port.empty()) {
        const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
        // "45x" stops before the end, "70000" fails the range, and a number too large for int32_t
        // sets ec.
        if (ec != std::errc{} || ptr != port.data() + port.size() || number < 1 || number > 65535) {
            return "the port '" + std::string(port) + "' is not a number in 1..65535";
        }
    }
    target.host = std::string(host);
    target.net_port = number;
    return {};
}

}  // namespace vortane
