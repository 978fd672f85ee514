#pragma once
// The HART requests the simulator logged for a kr400m-cli run, taken apart
// by the tests themselves: which command went to which channel, its data,
// and the reply that followed it. Also HART's packed ASCII, written here
// from its definition (six bits a character, four characters in three
// bytes), so that the tests do not check the program with its own codec.
#include "clirunner.h"
#include "simprocess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstring>

namespace clisim {

struct LoggedRequest {
    int index = -1;      // in the simulator's log
    int channel = 0;     // from the pass-through header
    int command = -1;
    QByteArray data;
    QByteArray bytes;    // as logged, header included
};

// A pass-through request taken apart; command -1 when it is not one.
inline LoggedRequest parseRequest(const QByteArray &bytes)
{
    LoggedRequest r;
    r.bytes = bytes;
    if (bytes.size() < 4 || bytes.mid(1, 3) != QByteArray::fromHex("665501"))
        return r;
    r.channel = std::uint8_t(bytes[0]) + 1;
    int i = 4;
    while (i < bytes.size() && std::uint8_t(bytes[i]) == 0xFF)
        ++i;
    if (i >= bytes.size())
        return r;
    const int addressSize = (std::uint8_t(bytes[i]) & 0x80) ? 5 : 1;
    const int at = i + 1 + addressSize;
    if (bytes.size() < at + 2)
        return r;
    r.command = std::uint8_t(bytes[at]);
    r.data = bytes.mid(at + 2, std::uint8_t(bytes[at + 1]));
    return r;
}

// The HART requests logged since `from` on links of this kind, in order.
inline QList<LoggedRequest> hartRequestsSince(e2e::SimProcess &sim, Link link, int from)
{
    QList<LoggedRequest> out;
    const QList<e2e::LogEntry> &all = sim.entries();
    for (int i = from; i < all.size(); ++i) {
        const e2e::LogEntry &e = all[i];
        if (e.direction != QLatin1String("rx") || !e.link.startsWith(logKind(link)))
            continue;
        LoggedRequest r = parseRequest(e.bytes);
        if (r.command < 0)
            continue;
        r.index = i;
        out.append(r);
    }
    return out;
}

// The command numbers sent to one channel since `from`.
inline QList<int> commandsTo(e2e::SimProcess &sim, Link link, int channel, int from)
{
    QList<int> out;
    for (const LoggedRequest &r : hartRequestsSince(sim, link, from))
        if (r.channel == channel)
            out << r.command;
    return out;
}

// The first request of this command to this channel since `from`, or index -1.
inline LoggedRequest requestOf(e2e::SimProcess &sim, Link link, int channel, int command, int from)
{
    for (const LoggedRequest &r : hartRequestsSince(sim, link, from))
        if (r.channel == channel && r.command == command)
            return r;
    return {};
}

// The reply frame the simulator sent to that request, taken apart.
inline LoggedFrame replyOf(e2e::SimProcess &sim, Link link, int channel, int command, int from)
{
    const LoggedRequest r = requestOf(sim, link, channel, command, from);
    return r.index < 0 ? LoggedFrame{} : parseLoggedFrame(sim.reply(r.index));
}

// Text in packed ASCII, padded with blanks to `characters` (a multiple of 4).
inline QByteArray packed(const QByteArray &text, int characters)
{
    const QByteArray padded = text.leftJustified(characters, ' ');
    QByteArray out;
    for (int g = 0; g + 4 <= padded.size(); g += 4) {
        quint32 bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = bits << 6 | (quint32(std::uint8_t(padded[g + k])) & 0x3F);
        out.append(char(bits >> 16));
        out.append(char(bits >> 8));
        out.append(char(bits));
    }
    return out;
}

// A big-endian IEEE single at `at`.
inline float floatAt(const QByteArray &bytes, int at)
{
    const quint32 v = quint32(std::uint8_t(bytes[at])) << 24 | quint32(std::uint8_t(bytes[at + 1])) << 16
                      | quint32(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// The log position once the simulator has logged everything so far (the
// side connection's requests included): its log lines come a moment after
// the requests.
inline int quietMark(e2e::SimProcess &sim)
{
    int mark = sim.mark();
    for (;;) {
        QTest::qWait(100);
        const int now = sim.mark();
        if (now == mark)
            return mark;
        mark = now;
    }
}

// The eight field-device status bits by name, most significant first.
inline QJsonObject statusBits(std::uint8_t status)
{
    static const char *const names[8] = {"device_malfunction", "configuration_changed", "cold_start",
                                         "more_status_available", "loop_current_fixed", "loop_current_saturated",
                                         "non_primary_variable_out_of_limits", "primary_variable_out_of_limits"};
    QJsonObject o;
    for (int bit = 0; bit < 8; ++bit)
        o.insert(QLatin1String(names[bit]), (status & (0x80 >> bit)) != 0);
    return o;
}

} // namespace clisim
