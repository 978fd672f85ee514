#pragma once
// Replies about the instrument itself: command 14 (the primary variable's
// transducer: serial number, limits, minimum span), 15 (device information:
// alarm selection, transfer function, range units and values, damping,
// write protection, private-label distributor, and from HART 7 on the analog
// channel flags) and 16 (final assembly number).
//
// Command 15 needs 17 bytes; the analog channel flags are present exactly
// when an 18th byte is. The others have the same length in every revision.
#include "hartreplydata.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kr {

constexpr int Command14Bytes = 16;
constexpr int Command15Bytes = 17;
constexpr int Command15Hart7Bytes = 18;
constexpr int Command16Bytes = 3;

struct HartTransducerInformation {
    quint32 serialNumber = 0;  // 24 bits
    std::uint8_t unitCode = 0; // of the limits and the span
    float upperLimit = 0;
    float lowerLimit = 0;
    float minimumSpan = 0;
};

struct HartDeviceInformation {
    std::uint8_t alarmSelection = 0;   // see alarmSelectionName
    std::uint8_t transferFunction = 0; // see transferFunctionName
    std::uint8_t rangeUnitCode = 0;    // of both range values
    float upperRangeValue = 0;
    float lowerRangeValue = 0;
    float dampingSeconds = 0;
    std::uint8_t writeProtect = 0;     // see writeProtectName
    std::uint8_t privateLabelDistributor = 0;
    std::optional<std::uint8_t> analogChannelFlags; // HART 7: bit 0 set, the channel is an input

    bool writeProtected() const { return writeProtect == 1; }
};

struct HartFinalAssemblyNumber {
    quint32 number = 0; // 24 bits
};

HartDecoded<HartTransducerInformation> decodeCommand14Reply(const QByteArray &data);
HartDecoded<HartDeviceInformation> decodeCommand15Reply(const QByteArray &data);
HartDecoded<HartFinalAssemblyNumber> decodeCommand16Reply(const QByteArray &data);

// The codes' names; a code not in the table is named by its number.
QString alarmSelectionName(std::uint8_t code);   // "high", "low", "hold last output value", ...
QString transferFunctionName(std::uint8_t code); // "linear", "square root", ...
QString writeProtectName(std::uint8_t code);     // "not write-protected", "write-protected", ...

} // namespace kr
