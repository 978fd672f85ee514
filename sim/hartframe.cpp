/*
 * Finds, splits and builds HART frames at byte level. scanHartFrame measures a frame from its
 * preambles, delimiter and byte count without judging content; parseHartFrame uses it to demand
 * exactly one frame, then reads the fields and checks the XOR checksum that buildHartReply also
 * writes.
 */
#include "hartframe.h"

#include <cstring>

namespace kr::sim {

// The range is clipped to the buffer; an empty one gives 0.
quint8 hartChecksum(const QByteArray &bytes, qsizetype from, qsizetype to)
{
    quint8 x = 0;
    for (qsizetype i = from; i < to && i < bytes.size(); ++i)
        x ^= quint8(bytes[i]);
    return x;
}

Scan scanHartFrame(const QByteArray &bytes, qsizetype from, qsizetype *end, bool preamblesRequired)
{
    const qsizetype n = bytes.size();
    if (from >= n)
        return Scan::NeedMore;
    if (preamblesRequired && quint8(bytes[from]) != 0xFF)
        return Scan::NotThis;
    qsizetype i = from;
    while (i < n && quint8(bytes[i]) == 0xFF)
        ++i;
    if (i >= n)
        return Scan::NeedMore;
    const quint8 delimiter = quint8(bytes[i]);
    // Delimiter bit 7 selects the 5-byte address; bits 5-6 give 0 to 3 expansion bytes.
    const qsizetype addressLength = (delimiter & 0x80) ? 5 : 1;
    const qsizetype expansion = (delimiter >> 5) & 0x03;
    const qsizetype countAt = i + 1 + addressLength + expansion + 1;
    if (countAt >= n)
        return Scan::NeedMore;
    // Five preambles and a short delimiter at 5 put the count at 5+1+1+0+1 = 8; with count 0 the
    // frame ends at 8+1+0+1 = 10.
    const qsizetype total = countAt + 1 + quint8(bytes[countAt]) + 1;
    if (total > n)
        return Scan::NeedMore;
    *end = total;
    return Scan::Complete;
}

std::optional<HartRequest> parseHartFrame(const QByteArray &frame)
{
    qsizetype end = 0;
    // Bytes left over behind the frame also make it absent.
    if (scanHartFrame(frame, 0, &end, false) != Scan::Complete || end != frame.size())
        return std::nullopt;
    HartRequest r;
    qsizetype i = 0;
    while (quint8(frame[i]) == 0xFF)
        ++i;
    r.preambles = int(i);
    // The checksum covers the delimiter through the last data byte, not the preambles.
    const qsizetype start = i;
    r.delimiter = quint8(frame[i++]);
    const qsizetype addressLength = (r.delimiter & 0x80) ? 5 : 1;
    r.address = frame.mid(i, addressLength);
    i += addressLength + ((r.delimiter >> 5) & 0x03);
    r.command = quint8(frame[i++]);
    const int count = quint8(frame[i++]);
    r.data = frame.mid(i, count);
    i += count;
    r.checksumOk = hartChecksum(frame, start, i) == quint8(frame[i]);
    return r;
}

QByteArray buildHartReply(int preambles, const QByteArray &address, quint8 command, quint8 responseCode,
                          quint8 deviceStatus, const QByteArray &data)
{
    QByteArray f(preambles, char(0xFF));
    const qsizetype start = f.size();
    f.append(char(address.size() == 5 ? 0x86 : 0x06));
    f.append(address);
    f.append(char(command));
    // The byte count includes response code and device status besides the data.
    f.append(char(2 + data.size()));
    f.append(char(responseCode));
    f.append(char(deviceStatus));
    f.append(data);
    f.append(char(hartChecksum(f, start, f.size())));
    return f;
}

QByteArray floatBytes(float value)
{
    quint32 bits = 0;
    // memcpy takes the bit pattern unchanged: 1.0f gives 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray b(4, '\0');
    for (int k = 0; k < 4; ++k)
        b[k] = char((bits >> (24 - 8 * k)) & 0xFF);
    return b;
}

float floatFromBytes(const QByteArray &bytes, qsizetype at)
{
    quint32 bits = 0;
    for (int k = 0; k < 4; ++k)
        bits = (bits << 8) | quint8(bytes.at(at + k));
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace kr::sim
