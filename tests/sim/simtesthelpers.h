#pragma once
// Small helpers shared by the simulator's tests: HART request frames built
// by hand, and a way to put bytes through the cutter and the gateway.
#include "gateway.h"
#include "requestcutter.h"

#include <QByteArray>
#include <QList>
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
