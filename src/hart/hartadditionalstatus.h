#pragma once
// Command 48 (read additional device status): the status bytes as received,
// and, for instruments of HART 6 and later, the standard ones named.
//
// Bytes 0-5 and 14-24 are device-specific: only the instrument's manual
// names their bits. From HART 6 on, byte 6 is the extended device status
// (the same bits as command 0's extended field device status), 7 the device
// operating mode, 8 and 9 standardized status 0 and 1, 10 the analog channels
// saturated, 11 and 12 standardized status 2 and 3, 13 the analog channels
// fixed; a reply may stop after any of them. Before HART 6 those bytes are
// device-specific too and stay unnamed.
//
// The reply needs the six device-specific bytes (nine from HART 7 on, up to
// standardized status 0); at most 25 bytes are kept, the rest ignored.
#include "hartreplydata.h"
#include "hartstatus.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <optional>

namespace kr {

constexpr int Command48MaxBytes = 25;
constexpr int command48NeededBytes(int universalRevision) { return universalRevision >= 7 ? 9 : 6; }

// Bits of the extended device status (byte 6 of command 48, byte 16 of
// command 0 from HART 6 on).
const HartBitTable &extendedDeviceStatusBitTable();
// Bits of standardized status 0 (byte 8).
const HartBitTable &standardizedStatus0BitTable();

struct HartAdditionalStatus {
    QByteArray bytes;          // the status bytes as received, at most 25
    int universalRevision = 0; // the revision they were read for

    // The bytes only the instrument's manual names: 0-5 and 14-24 (and
    // 6-13 before HART 6).
    QByteArray deviceSpecific() const;

    // The standard bytes, from HART 6 on and when the reply holds them.
    std::optional<std::uint8_t> extendedDeviceStatus() const { return standardByte(6); }
    std::optional<std::uint8_t> deviceOperatingMode() const { return standardByte(7); }
    std::optional<std::uint8_t> standardizedStatus0() const { return standardByte(8); }
    std::optional<std::uint8_t> standardizedStatus1() const { return standardByte(9); }
    std::optional<std::uint8_t> analogChannelsSaturated() const { return standardByte(10); }
    std::optional<std::uint8_t> standardizedStatus2() const { return standardByte(11); }
    std::optional<std::uint8_t> standardizedStatus3() const { return standardByte(12); }
    std::optional<std::uint8_t> analogChannelsFixed() const { return standardByte(13); }

    // The set bits of the extended device status and of standardized status
    // 0 that the revision names.
    QList<HartBitName> namedBits() const;

private:
    std::optional<std::uint8_t> standardByte(int at) const;
};

HartDecoded<HartAdditionalStatus> decodeCommand48Reply(const QByteArray &data, int universalRevision);

} // namespace kr
