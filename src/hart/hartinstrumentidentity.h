#pragma once
// Command 0 (read unique identifier) read whole, as a typed value: what the
// HART 5 reply says (12 bytes) and what HART 6 (17 bytes) and HART 7 (22
// bytes) add. The universal revision in byte 4 says how many bytes the reply
// needs: a HART 7 instrument's reply of 12 bytes is truncated, not a HART 5
// reply. Bytes beyond the revision's fields are ignored.
//
// This is the decoder for the faces that show an instrument's identity; the
// window's decodeCommand0Reply (hartreplies.h) keeps its own reading.
#include "hartidentity.h"
#include "hartreplydata.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kr {

// Payload bytes command 0's reply needs for a universal revision.
constexpr int command0NeededBytes(int universalRevision)
{
    return universalRevision >= 7 ? 22 : universalRevision == 6 ? 17 : 12;
}

struct HartInstrumentIdentity {
    std::uint8_t expansionCode = 0;   // byte 0: 254 from HART 5 on
    std::uint8_t manufacturerId = 0;  // byte 1: the manufacturer; from HART 7 on the expanded device type's first byte
    std::uint8_t deviceType = 0;      // byte 2
    std::uint8_t requestPreambles = 0; // byte 3: preambles the instrument needs in front of a request
    std::uint8_t universalRevision = 0; // byte 4: the HART revision it speaks
    std::uint8_t deviceRevision = 0;  // byte 5
    std::uint8_t softwareRevision = 0; // byte 6
    std::uint8_t hardwareRevision = 0; // byte 7, top five bits
    std::uint8_t physicalSignaling = 0; // byte 7, low three bits (0 Bell 202 current, ...)
    std::uint8_t flags = 0;           // byte 8
    std::array<std::uint8_t, 3> deviceId{}; // bytes 9-11, most significant first

    // From HART 6 on.
    std::optional<std::uint8_t> responsePreambles;  // byte 12: preambles in front of its replies
    std::optional<std::uint8_t> maxDeviceVariables; // byte 13
    std::optional<std::uint16_t> configurationChangeCounter; // bytes 14-15
    std::optional<std::uint8_t> extendedDeviceStatus; // byte 16: see extendedDeviceStatusBitTable()

    // From HART 7 on.
    std::optional<std::uint16_t> manufacturerCode;        // bytes 17-18
    std::optional<std::uint16_t> privateLabelDistributor; // bytes 19-20
    std::optional<std::uint8_t> deviceProfile;            // byte 21

    // Bytes 1 and 2 as one number: HART 7's expanded device type.
    std::uint16_t expandedDeviceType() const { return std::uint16_t(manufacturerId << 8 | deviceType); }
    quint32 deviceIdNumber() const;
    // What the request builders address the instrument with.
    HartIdentity identity() const;
};

HartDecoded<HartInstrumentIdentity> decodeCommand0Identity(const QByteArray &data);

} // namespace kr
