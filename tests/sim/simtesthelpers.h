#pragma once
// Small helpers shared by the simulator's tests: HART request frames built
// by hand, a way to put bytes through the cutter and the gateway, and a
// HART reply taken apart by hand (not with the simulator's own code).
#include "gateway.h"
#include "requestcutter.h"

#include <QByteArray>
#include <QList>
#include <cstring>
#include <optional>

namespace simtest {

inline quint8 xorOf(const QByteArray &b, qsizetype from, qsizetype to)
{
    quint8 x = 0;
    for (qsizetype i = from; i < to; ++i)
        x ^= quint8(b[i]);
    return x;
}

// Preambles + frame + checksum; the frame is delimiter..last data byte.
inline QByteArray hartFrame(const QByteArray &frame, int preambles = 6)
{
    QByteArray f(preambles, char(0xFF));
    f += frame;
    f += char(xorOf(frame, 0, frame.size()));
    return f;
}

inline QByteArray header(int channel0)
{
    return QByteArray(1, char(channel0)) + QByteArray::fromHex("665501");
}

inline QByteArray command0Request(int channel0, bool primary = true, int preambles = 6)
{
    return header(channel0) + hartFrame(QByteArray::fromHex("02") + char(primary ? 0x80 : 0x00) + QByteArray(2, '\0'), preambles);
}

inline QByteArray command3Request(int channel0, const QByteArray &longAddress, int preambles = 6)
{
    return header(channel0) + hartFrame(QByteArray(1, char(0x82)) + longAddress + QByteArray::fromHex("0300"), preambles);
}

// A short-frame request (polling address 0) with data bytes, for the
// instrument on channel0 + 1.
inline QByteArray shortRequest(int channel0, quint8 command, const QByteArray &data = {}, bool primary = true)
{
    QByteArray f = QByteArray::fromHex("02");
    f += char(primary ? 0x80 : 0x00);
    f += char(command);
    f += char(data.size());
    f += data;
    return header(channel0) + hartFrame(f);
}

// A slave's reply taken apart: preambles, delimiter, address, command, byte
// count, response code, device status, data, checksum.
struct Reply {
    bool whole = false;        // every part there, the byte count matching the length
    bool checksumOk = false;
    int preambles = 0;
    quint8 delimiter = 0;
    QByteArray address;
    quint8 command = 0;
    int byteCount = -1;
    int responseCode = -1;
    int status = -1;
    QByteArray data;
};

inline Reply parseReply(const QByteArray &r)
{
    Reply p;
    int i = 0;
    while (i < r.size() && quint8(r[i]) == 0xFF)
        ++i;
    p.preambles = i;
    if (i >= r.size())
        return p;
    p.delimiter = quint8(r[i]);
    const int addressBytes = (p.delimiter & 0x80) ? 5 : 1;
    const int countAt = i + 1 + addressBytes + 1;
    if (countAt >= r.size())
        return p;
    p.address = r.mid(i + 1, addressBytes);
    p.command = quint8(r[countAt - 1]);
    p.byteCount = quint8(r[countAt]);
    if (p.byteCount < 2 || r.size() != countAt + 1 + p.byteCount + 1)
        return p;
    p.responseCode = quint8(r[countAt + 1]);
    p.status = quint8(r[countAt + 2]);
    p.data = r.mid(countAt + 3, p.byteCount - 2);
    p.whole = true;
    p.checksumOk = xorOf(r, i, r.size() - 1) == quint8(r.back());
    return p;
}

// HART's packed ASCII, bit by bit: six bits a character.
inline QByteArray packed(const QByteArray &text)
{
    QByteArray out;
    quint32 bits = 0;
    int held = 0;
    for (char c : text) {
        bits = (bits << 6) | (quint8(c) & 0x3F);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.append(char((bits >> held) & 0xFF));
        }
    }
    return out;
}

// IEEE single, most significant byte first.
inline QByteArray bigEndian(float v)
{
    quint32 bits = 0;
    std::memcpy(&bits, &v, 4);
    return QByteArray(1, char(bits >> 24)) + char(bits >> 16) + char(bits >> 8) + char(bits);
}

inline float floatAt(const QByteArray &b, int at)
{
    const quint32 bits = quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8
                         | quint8(b[at + 3]);
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Every reply the gateway gives to the bytes, as one whole arrival followed
// by a pause.
inline QList<QByteArray> replies(kr::sim::Gateway &g, const QByteArray &bytes)
{
    kr::sim::RequestCutter cutter;
    cutter.append(bytes);
    QList<kr::sim::Request> requests;
    while (std::optional<kr::sim::Request> r = cutter.next())
        requests.append(*r);
    requests += cutter.flush();
    QList<QByteArray> out;
    for (const kr::sim::Request &r : requests)
        if (std::optional<QByteArray> a = g.handle(r).reply)
            out.append(*a);
    return out;
}

// The single reply to one request; empty when there is none.
inline QByteArray reply(kr::sim::Gateway &g, const QByteArray &request)
{
    const QList<QByteArray> all = replies(g, request);
    return all.isEmpty() ? QByteArray() : all.first();
}

// Offset of the last preamble before the delimiter, as the tool searches it.
inline qsizetype frameStart(const QByteArray &r, quint8 delimiter)
{
    for (qsizetype k = 0; k + 1 < r.size(); ++k)
        if (quint8(r[k]) == 0xFF && quint8(r[k + 1]) == delimiter)
            return k;
    return -1;
}

} // namespace simtest
