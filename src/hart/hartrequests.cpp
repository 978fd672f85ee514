/*
 * Builds HART request bytes: the pass-through header, the preambles, then delimiter, address,
 * command, byte count and data, closed by their XOR checksum. The checksum covers only that frame,
 * never the header or the preambles.
 */
#include "hartrequests.h"

namespace kr {

// The upper bound comes from maxPreambles(overhead); for example, overhead 9 gives "this frame
// takes 0 to 495 preambles".
QString preambleRangeMessage(qint64 preambles, int overhead)
{
    return QStringLiteral("Preamble Length %1 is out of range: this frame takes 0 to %2 preambles")
        .arg(preambles)
        .arg(maxPreambles(overhead));
}

// An empty array gives 0; because a byte XORed with itself cancels, appending this checksum makes
// the whole frame XOR to zero.
std::uint8_t hartChecksum(const QByteArray &bytes)
{
    std::uint8_t x = 0;
    for (const char c : bytes)
        x ^= std::uint8_t(c);
    return x;
}

// The channel byte comes first, then three fixed bytes; the size must stay PassThroughHeaderSize,
// which the overhead constants count.
QByteArray passThroughHeader(int channelItemIndex)
{
    QByteArray h;
    h.append(char(channelByte(channelItemIndex)));
    h.append(char(0x66));
    h.append(char(0x55));
    h.append(char(0x01));
    return h;
}

namespace {

// A negative count yields no preambles rather than a negative size.
QByteArray preambles(int count)
{
    return QByteArray(count < 0 ? 0 : count, char(HartPreamble));
}

QByteArray withChecksum(QByteArray frame)
{
    frame.append(char(hartChecksum(frame)));
    return frame;
}

} // namespace

HartRequestKey command0Key(int modeItemIndex)
{
    return {false, QByteArray(1, char(masterBit(modeItemIndex))), 0x00}; // polling address 0
}

HartRequestKey longFrameKey(int modeItemIndex, const HartIdentity &identity, std::uint8_t command)
{
    QByteArray address;
    address.append(char(longAddressFirstByte(masterBit(modeItemIndex), identity.manufacturerId)));
    address.append(char(identity.deviceType));
    for (const std::uint8_t b : identity.deviceId)
        address.append(char(b));
    return {true, address, command};
}

namespace {

// The byte count is data.size() cut to one byte, so data must stay at 255 bytes or fewer;
// hartCommandRequest checks this, and command 0 sends no data.
QByteArray requestFrame(const HartRequestKey &key, const QByteArray &data)
{
    QByteArray frame;
    frame.append(char(key.longFrame ? HartLongFrameFromMaster : HartShortFrameFromMaster));
    frame.append(key.address);
    frame.append(char(key.command));
    frame.append(char(data.size()));
    frame.append(data);
    return frame;
}

} // namespace

// For example, mode item 0 gives the frame 02 80 00 00 with checksum 0x82, nine bytes with the
// header, matching Command0Overhead.
QByteArray command0Request(int channelItemIndex, int modeItemIndex, int preambleCount)
{
    return passThroughHeader(channelItemIndex) + preambles(preambleCount)
           + withChecksum(requestFrame(command0Key(modeItemIndex), {}));
}

QByteArray command3Request(int channelItemIndex, int modeItemIndex, const HartIdentity &identity, int preambleCount)
{
    return hartCommandRequest(channelItemIndex, modeItemIndex, identity, 0x03, QByteArray(), preambleCount);
}

QByteArray hartCommandRequest(int channelItemIndex, int modeItemIndex, const HartIdentity &identity,
                              std::uint8_t command, const QByteArray &data, int preambleCount)
{
    // This is refused before anything is assembled, since the count byte could not hold the size.
    if (data.size() > MaxHartRequestData)
        return QByteArray();
    return passThroughHeader(channelItemIndex) + preambles(preambleCount)
           + withChecksum(requestFrame(longFrameKey(modeItemIndex, identity, command), data));
}

QByteArray typedRequest(int channelItemIndex, const QByteArray &typedBytes, int preambleCount)
{
    return passThroughHeader(channelItemIndex) + typedFrame(typedBytes, preambleCount);
}

// The typed bytes are used as the frame as they stand; only the checksum is added.
QByteArray typedFrame(const QByteArray &typedBytes, int preambleCount)
{
    return preambles(preambleCount) + withChecksum(typedBytes);
}

} // namespace kr
