#include "hartinstrument.h"
#include "hartframe.h"

#include <algorithm>
#include <cmath>

namespace kr::sim {

namespace {

constexpr quint8 CommandNotImplemented = 64;
constexpr double TwoPi = 6.283185307179586;

// Four kinds of instrument, repeated over the channels with their own
// manufacturers and values. Unit codes are HART's.
struct Profile {
    quint8 manufacturerId;
    quint8 deviceType;
    double rangeLow, rangeHigh;
    std::array<DynamicVariable, 4> variables;
};

const Profile profiles[4] = {
    // pressure transmitter: kPa, degC, %, inH2O
    {0x26, 0x06, 0.0, 200.0,
     {{{12, 101.3, 1.5, 90, 0, 0}, {32, 25.0, 2.0, 600, 1.0, 0}, {57, 50.6, 0.8, 90, 0, 0}, {1, 406.8, 6.0, 90, 0, 0}}}},
    // temperature transmitter: degC, ohm (code 37), degC housing, %
    {0x2A, 0x1B, 0.0, 150.0,
     {{{32, 62.0, 3.0, 240, 0.5, 0}, {37, 124.0, 1.2, 240, 0.5, 0}, {32, 31.0, 0.5, 900, 2.0, 0}, {57, 41.3, 2.0, 240, 0.5, 0}}}},
    // flow meter: m3/h, m/s, m3 totaliser, t/min; its manufacturer ID is above
    // 0x3F, so only its low six bits fit in the long address
    {0x45, 0x4F, 0.0, 80.0,
     {{{19, 42.0, 4.0, 120, 0, 0}, {21, 1.48, 0.14, 120, 0, 0}, {43, 1250.0, 0.0, 60, 0, 42.0 / 3600.0},
       {77, 0.70, 0.07, 120, 0, 0}}}},
    // level / differential pressure: bar, m, kg/m3, %
    {0x37, 0x0C, 0.0, 2.5,
     {{{7, 1.20, 0.05, 300, 2.0, 0}, {45, 12.2, 0.5, 300, 2.0, 0}, {92, 998.2, 0.6, 1200, 0, 0}, {57, 48.0, 2.0, 300, 2.0, 0}}}},
};

} // namespace

double DynamicVariable::value(double t) const
{
    // A slow sinusoid, a smaller wander at an unrelated period, and the drift.
    return base + amplitude * std::sin(TwoPi * t / periodS + phase)
           + 0.15 * amplitude * std::sin(TwoPi * t / (periodS * 4.7) + 2.0 * phase + 0.3) + driftPerS * t;
}

HartInstrument HartInstrument::forChannel(int channel)
{
    const int c = std::clamp(channel, 1, 32);
    const Profile &p = profiles[(c - 1) % 4];
    HartInstrument h;
    h.manufacturerId = p.manufacturerId;
    h.deviceType = p.deviceType;
    h.preambleCount = quint8(5 + (c - 1) % 6);
    h.deviceId = 0x123400u + quint32(c) * 0x1111u;
    h.deviceRevision = quint8(1 + (c - 1) / 4 % 3);
    h.softwareRevision = quint8(c);
    h.rangeLow = p.rangeLow;
    h.rangeHigh = p.rangeHigh;
    h.variables = p.variables;
    // Channels with the same profile differ in values and phase.
    const double scale = 1.0 + 0.04 * ((c - 1) / 4);
    for (size_t i = 0; i < h.variables.size(); ++i) {
        DynamicVariable &v = h.variables[i];
        if (v.unit != 32 && v.unit != 57)   // temperatures and percentages stay as they are
            v.base *= scale;
        v.phase += 0.7 * c;
    }
    return h;
}

float HartInstrument::loopCurrent(double t) const
{
    const double pv = variables[0].value(t);
    const double mA = 4.0 + 16.0 * (pv - rangeLow) / (rangeHigh - rangeLow);
    return float(std::clamp(mA, 3.8, 20.5));
}

QByteArray HartInstrument::longAddress(bool primaryMaster) const
{
    QByteArray a;
    // Bit 7 master, bit 6 burst mode (never set in a request), bits 0-5 the
    // low six bits of the manufacturer ID.
    a.append(char((primaryMaster ? 0x80 : 0x00) | (manufacturerId & 0x3F)));
    a.append(char(deviceType));
    a.append(char((deviceId >> 16) & 0xFF));
    a.append(char((deviceId >> 8) & 0xFF));
    a.append(char(deviceId & 0xFF));
    return a;
}

QByteArray HartInstrument::command0Data() const
{
    QByteArray d;
    d.append(char(0xFE));              // expanded device type marker
    d.append(char(manufacturerId));
    d.append(char(deviceType));
    d.append(char(preambleCount));
    d.append(char(5));                 // universal command revision
    d.append(char(deviceRevision));
    d.append(char(softwareRevision));
    d.append(char(0x08));              // hardware revision 1, Bell 202 current
    d.append(char(0x00));              // flags
    d.append(char((deviceId >> 16) & 0xFF));
    d.append(char((deviceId >> 8) & 0xFF));
    d.append(char(deviceId & 0xFF));
    return d;
}

QByteArray HartInstrument::command3Data(double t) const
{
    QByteArray d = floatBytes(loopCurrent(t));
    for (int i = 0; i < 4; ++i) {
        d.append(char(variables[size_t(i)].unit));
        d.append(floatBytes(value(i, t)));
    }
    return d;
}

std::optional<QByteArray> HartInstrument::answer(const QByteArray &frame, double t, QString *why) const
{
    auto silent = [why](const char *reason) -> std::optional<QByteArray> {
        if (why)
            *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    const std::optional<HartRequest> r = parseHartFrame(frame);
    if (!r)
        return silent("not a whole HART frame, no answer");
    if (r->preambles < 2)
        return silent("fewer than 2 preambles, no answer");
    if (r->delimiter != 0x02 && r->delimiter != 0x82)
        return silent("not a master request delimiter, no answer");
    if (!r->checksumOk)
        return silent("bad checksum, no answer");

    const bool primary = (quint8(r->address[0]) & 0x80) != 0;
    QByteArray replyAddress;
    if (r->isLong()) {
        QByteArray mine = longAddress(primary);
        if (r->address != mine)
            return silent("long address of another instrument, no answer");
        replyAddress = mine;
    } else {
        if ((quint8(r->address[0]) & 0x7F) != 0)   // polling address 0, burst bit clear
            return silent("short address is not polling address 0, no answer");
        replyAddress = QByteArray(1, char(primary ? 0x80 : 0x00));
    }

    if (why)
        *why = QStringLiteral("HART command %1").arg(r->command);
    switch (r->command) {
    case 0:
        return buildHartReply(preambleCount, replyAddress, 0, 0, 0, command0Data());
    case 3:
        return buildHartReply(preambleCount, replyAddress, 3, 0, 0, command3Data(t));
    default:
        if (why)
            *why = QStringLiteral("HART command %1 not implemented").arg(r->command);
        return buildHartReply(preambleCount, replyAddress, r->command, CommandNotImplemented, 0, {});
    }
}

} // namespace kr::sim
