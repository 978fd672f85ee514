#pragma once
// HART frame pieces as the simulated field instruments see them: finding
// where a frame ends in a byte stream, taking one apart, building a reply.
#include <QByteArray>
#include <optional>

namespace kr::sim {

// Longitudinal parity: XOR of bytes [from, to).
quint8 hartChecksum(const QByteArray &bytes, qsizetype from, qsizetype to);

enum class Scan { NotThis, NeedMore, Complete };

// Scans preambles + one frame starting at `from`. With Complete, *end is the
// position just behind the checksum. A frame starts with 0xFF preambles;
// with `preamblesRequired` false the first byte may already be the delimiter.
Scan scanHartFrame(const QByteArray &bytes, qsizetype from, qsizetype *end, bool preamblesRequired = true);

struct HartRequest {
    int preambles = 0;
    quint8 delimiter = 0;
    QByteArray address;  // 1 byte (short frame) or 5 bytes (long frame)
    quint8 command = 0;
    QByteArray data;
    bool checksumOk = false;
    bool isLong() const { return address.size() == 5; }
};

// Takes apart exactly one frame (preambles first). Absent when the bytes are
// not one whole frame.
std::optional<HartRequest> parseHartFrame(const QByteArray &frame);

// A slave's reply: preambles, delimiter (0x06 short / 0x86 long), address,
// command, byte count (2 + data), response code, device status, data, checksum.
QByteArray buildHartReply(int preambles, const QByteArray &address, quint8 command, quint8 responseCode,
                          quint8 deviceStatus, const QByteArray &data);

// IEEE 754 single precision, most significant byte first.
QByteArray floatBytes(float value);
float floatFromBytes(const QByteArray &bytes, qsizetype at);

} // namespace kr::sim
