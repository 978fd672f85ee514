/*
 * Reads the command 0 and command 3 replies straight out of the raw receive buffer, at fixed
 * offsets from the frame's last preamble. findFrameStart locates that preamble, and each decoder
 * then guards every read with inside. Only fields whose bytes lie in the buffer are filled; the
 * rest stay empty.
 */
#include "hartreplies.h"

#include "hartunits.h"
#include "hartvalue.h"

namespace kr {

namespace {

// True when bytes [offset, offset + count) lie inside the buffer.
bool inside(const ReceivedBytes &rx, int offset, int count)
{
    // Written as offset <= size - count so that offset + count is never formed and cannot
    // overflow. With size 10 and count 2, offset 8 passes and offset 9 does not.
    return offset >= 0 && count >= 0 && offset <= rx.size - count;
}

std::optional<std::uint8_t> byteAt(const ReceivedBytes &rx, int offset)
{
    if (!inside(rx, offset, 1))
        return std::nullopt;
    return rx.data[offset];
}

} // namespace

std::optional<int> findFrameStart(const ReceivedBytes &rx, std::uint8_t delimiter)
{
    for (int k = 0; k < rx.length; ++k) {
        // Once k + 1 falls outside the buffer, no later k can fit either, so the search stops.
        if (!inside(rx, k, 2))
            break;
        if (rx.data[k] == 0xFF && rx.data[k + 1] == delimiter)
            return k;
    }
    return std::nullopt;
}

HartIdentity Command0Reply::appliedTo(HartIdentity identity) const
{
    // Only present fields overwrite, so a partial reply keeps the caller's earlier values.
    if (manufacturerId)
        identity.manufacturerId = *manufacturerId;
    if (deviceType)
        identity.deviceType = *deviceType;
    if (preambleCount)
        identity.preambleCount = *preambleCount;
    if (deviceId)
        identity.deviceId = *deviceId;
    return identity;
}

Command0Reply decodeCommand0Reply(const ReceivedBytes &rx)
{
    Command0Reply reply;
    const auto start = findFrameStart(rx, HartShortFrameFromSlave);
    if (!start)
        return reply;
    const int p = *start;
    reply.found = true;
    // In a short frame the payload starts at p+7, behind the delimiter, one address byte, the
    // command, the byte count, the response code and the status. So p+8 is payload byte 1.
    reply.manufacturerId = byteAt(rx, p + 8);
    reply.deviceType = byteAt(rx, p + 9);
    reply.preambleCount = byteAt(rx, p + 10);
    if (inside(rx, p + 16, 3))
        reply.deviceId = std::array<std::uint8_t, 3>{rx.data[p + 16], rx.data[p + 17], rx.data[p + 18]};
    return reply;
}

quint32 deviceIdNumber(const std::array<std::uint8_t, 3> &deviceId)
{
    return quint32(deviceId[0]) << 16 | quint32(deviceId[1]) << 8 | quint32(deviceId[2]);
}

Command3Reply decodeCommand3Reply(const ReceivedBytes &rx, const QString &decimalSeparator)
{
    Command3Reply reply;
    const auto start = findFrameStart(rx, HartLongFrameFromSlave);
    if (!start)
        return reply;
    const int p = *start;
    reply.found = true;

    const auto variable = [&](int index) {
        VariableUpdate u;
        u.variable = index;
        // In a long frame the five address bytes push the payload to p+11. The loop current takes
        // p+11 to p+14, so variable i's unit byte sits at p+15+5i with its four value bytes right
        // after it.
        const int unitOffset = p + 15 + 5 * index;
        if (const auto code = byteAt(rx, unitOffset)) {
            u.unitCode = *code;
            u.unitItem = hartUnitItem(*code);
        }
        if (inside(rx, unitOffset + 1, 4)) {
            u.valueText = hartValueText(rx.data + unitOffset + 1, decimalSeparator);
            u.value = hartFloat(rx.data + unitOffset + 1);
        }
        return u;
    };

    reply.updates[0] = variable(0);
    reply.count = 1;
    // Further variables take 5 bytes each behind the 11 bytes up to the
    // primary variable; without the byte count none is read.
    if (const auto count = byteAt(rx, p + 8)) {
        const int b = *count;
        // b - 11 is the room left after the status, loop current and primary. b = 26 leaves 15 and
        // reads three more variables, b = 16 reads one, and b = 11 or less reads none.
        for (int k = 0; k < 3 && 5 * k < b - 11; ++k)
            reply.updates[size_t(reply.count++)] = variable(k + 1);
    }
    return reply;
}

} // namespace kr
