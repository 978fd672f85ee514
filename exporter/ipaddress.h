#pragma once
// An IPv4 or IPv6 address as the system reads it (inet_pton: IPv4 strictly
// as four dotted decimal numbers, no leading zeros; IPv6 in any of its
// forms), with its text written back the system's way (inet_ntop). Enough
// for the listen address and the gateways' addresses without Qt Network.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kr::exporter {

struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{}; // network order; IPv4 in the first four
    QString text;                         // "127.0.0.1", "::1"

    static IpAddress loopback(); // 127.0.0.1
};

std::optional<IpAddress> parseIpAddress(const QString &text);

} // namespace kr::exporter
