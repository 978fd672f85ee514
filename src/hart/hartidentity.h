#pragma once
#include <array>
#include <cstdint>

namespace kr {

// The identity of a HART instrument as its command 0 reply gives it; all zero
// until the first reply has been decoded.
struct HartIdentity {
    std::uint8_t manufacturerId = 0;
    std::uint8_t deviceType = 0;
    std::uint8_t preambleCount = 0;
    std::array<std::uint8_t, 3> deviceId{}; // most significant byte first

    bool operator==(const HartIdentity &o) const
    {
        return manufacturerId == o.manufacturerId && deviceType == o.deviceType
            && preambleCount == o.preambleCount && deviceId == o.deviceId;
    }
};

} // namespace kr
