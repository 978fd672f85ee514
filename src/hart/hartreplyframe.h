#pragma once
// Finding an instrument's reply frame in the bytes that have arrived so far,
// and taking it apart: preambles, delimiter (0x06 short, 0x86 long), address
// (1 or 5 bytes), command, byte count, the byte count's data (response code
// and device status first) and the checksum. A program that reads replies as
// they come uses it to know when a reply is complete.
#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kr {

struct HartReplyFrame {
    int preamble = 0;       // offset of the 0xFF directly in front of the delimiter
    std::uint8_t delimiter = 0;
    QByteArray address;     // 1 byte (short frame) or 5 bytes (long frame)
    std::uint8_t command = 0;
    std::uint8_t byteCount = 0;
    QByteArray data;        // the byte count's bytes: response code, device status, then the rest
    std::uint8_t checksum = 0;
    bool checksumOk = false;
    int end = 0;            // offset just past the checksum

    // A long frame addresses the instrument by its five-byte unique address.
    bool isLongFrame() const { return (delimiter & 0x80) != 0; }
    std::optional<std::uint8_t> responseCode() const;
    std::optional<std::uint8_t> deviceStatus() const;
    QByteArray payload() const; // data after response code and device status
};

// The first frame in bytes whose every byte has arrived and whose checksum
// holds (the XOR of delimiter to last data byte), with its preamble in front.
// A frame start whose frame is not complete, or whose checksum fails, is
// passed over, so that noise in front never hides a later whole frame. None
// while no such frame has arrived.
std::optional<HartReplyFrame> findCompleteReplyFrame(const QByteArray &bytes);

// The frame starting at the 0xFF at offset preamble, when all of it has
// arrived, whether its checksum holds or not.
std::optional<HartReplyFrame> replyFrameAt(const QByteArray &bytes, int preamble);

// The names of the bits of the device status byte that are set, most
// significant first ("device malfunction", "configuration changed", ...), as
// hartstatus.h's table words them.
QStringList deviceStatusBits(std::uint8_t status);
// The communication errors a response code with its top bit set reports, or
// an empty list for a command response code.
QStringList communicationErrorBits(std::uint8_t responseCode);

} // namespace kr
