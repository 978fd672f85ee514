#pragma once
// Decoding the instrument's replies to command 0 and command 3 from the last
// received bytes. Offsets count from p, the last preamble (the 0xFF directly
// in front of the delimiter). Nothing but the frame start is checked: the
// fields are read from whatever bytes stand at their offsets, but never from
// beyond the end of the receive buffer.
#include "hartidentity.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kr {

constexpr std::uint8_t HartShortFrameFromSlave = 0x06;
constexpr std::uint8_t HartLongFrameFromSlave = 0x86;

// The received bytes as the decoders see them: the whole receive buffer and
// the length of the last chunk.
struct ReceivedBytes {
    const std::uint8_t *data = nullptr;
    int size = 0;   // the buffer's size
    int length = 0; // bytes counted in the last chunk, at most size
};

// The first k below length with 0xFF at k and the delimiter at k + 1. The
// byte just past the counted length takes part with whatever the buffer
// holds there, but the search never looks beyond the buffer.
std::optional<int> findFrameStart(const ReceivedBytes &rx, std::uint8_t delimiter);

// Command 0: each field that lies wholly inside the buffer is present.
struct Command0Reply {
    bool found = false;
    std::optional<std::uint8_t> manufacturerId;        // p+8
    std::optional<std::uint8_t> deviceType;            // p+9
    std::optional<std::uint8_t> preambleCount;         // p+10
    std::optional<std::array<std::uint8_t, 3>> deviceId; // p+16 to p+18

    // The identity with the present fields replaced.
    HartIdentity appliedTo(HartIdentity identity) const;
};
Command0Reply decodeCommand0Reply(const ReceivedBytes &rx);

// The device ID's three bytes read as one 24-bit number, first most significant.
quint32 deviceIdNumber(const std::array<std::uint8_t, 3> &deviceId);

// Command 3: the variables to show, in order (the primary always, the
// others as the byte count says). Within a variable the value is shown
// before the unit is selected.
struct VariableUpdate {
    int variable = 0;                 // 0 primary, 1 second, 2 third, 3 fourth
    std::optional<QString> valueText; // from the four value bytes
    std::optional<float> value;       // the same four bytes as a number
    std::optional<int> unitItem;      // from the unit code byte, via HartUnitTable
    std::optional<std::uint8_t> unitCode; // the unit code byte itself
};
struct Command3Reply {
    bool found = false;
    int count = 0;
    std::array<VariableUpdate, 4> updates{};
};
Command3Reply decodeCommand3Reply(const ReceivedBytes &rx, const QString &decimalSeparator);

} // namespace kr
