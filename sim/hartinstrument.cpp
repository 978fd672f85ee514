#include "hartinstrument.h"
#include "hartcommands.h"
#include "hartframe.h"

#include <algorithm>
#include <cmath>

namespace kr::sim {

namespace {

constexpr double TwoPi = 6.283185307179586;

// Four kinds of instrument, repeated over the channels with their own
// manufacturers and values. Unit codes are HART's; the sensor limits are in
// the PV's unit.
struct Profile {
    quint8 manufacturerId;
    quint8 deviceType;
    double rangeLow, rangeHigh;
    std::array<DynamicVariable, 4> variables;
    const char *tagPrefix;     // "PT" + "-" + group and channel: PT-101, PT-205, ...
    const char *descriptor;    // %1: the group of four channels, 1 to 8
    const char *longTag;       // %1: the tag, %2: the group
    float sensorLow, sensorHigh, minimumSpan;
    float damping;
    quint8 alarmSelection;
};

const Profile profiles[4] = {
    // pressure transmitter: kPa, degC, %, inH2O
    {0x26, 0x06, 0.0, 200.0,
     {{{12, 101.3, 1.5, 90, 0, 0}, {32, 25.0, 2.0, 600, 1.0, 0}, {57, 50.6, 0.8, 90, 0, 0}, {1, 406.8, 6.0, 90, 0, 0}}},
     "PT", "LINE %1 PRESSURE", "%1 inlet pressure, line %2", -100.0f, 1000.0f, 5.0f, 0.5f, 0},
    // temperature transmitter: degC, ohm (code 37), degC housing, %
    {0x2A, 0x1B, 0.0, 150.0,
     {{{32, 62.0, 3.0, 240, 0.5, 0}, {37, 124.0, 1.2, 240, 0.5, 0}, {32, 31.0, 0.5, 900, 2.0, 0}, {57, 41.3, 2.0, 240, 0.5, 0}}},
     "TT", "REACTOR %1 TEMP", "%1 reactor %2 temperature", -200.0f, 850.0f, 10.0f, 2.0f, 1},
    // flow meter: m3/h, m/s, m3 totaliser, t/min; its manufacturer ID is above
    // 0x3F, so only its low six bits fit in the long address
    {0x45, 0x4F, 0.0, 80.0,
     {{{19, 42.0, 4.0, 120, 0, 0}, {21, 1.48, 0.14, 120, 0, 0}, {43, 1250.0, 0.0, 60, 0, 42.0 / 3600.0},
       {77, 0.70, 0.07, 120, 0, 0}}},
     "FT", "FEED %1 FLOW", "%1 feed flow, line %2", 0.0f, 250.0f, 2.0f, 1.0f, 0},
    // level / differential pressure: bar, m, kg/m3, %
    {0x37, 0x0C, 0.0, 2.5,
     {{{7, 1.20, 0.05, 300, 2.0, 0}, {45, 12.2, 0.5, 300, 2.0, 0}, {92, 998.2, 0.6, 1200, 0, 0}, {57, 48.0, 2.0, 300, 2.0, 0}}},
     "LT", "TANK %1 LEVEL", "%1 tank %2 level", -1.0f, 16.0f, 0.25f, 0.25f, 1},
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
    const int group = (c - 1) / 4 + 1;
    const Profile &p = profiles[(c - 1) % 4];
    HartInstrument h;
    h.manufacturerId = p.manufacturerId;
    h.deviceType = p.deviceType;
    h.preambleCount = quint8(5 + (c - 1) % 6);
    h.deviceId = 0x123400u + quint32(c) * 0x1111u;
    h.deviceRevision = quint8(1 + (c - 1) / 4 % 3);
    h.softwareRevision = quint8(c);
    // A chequerboard over the groups of four: channels 2 and 4 of groups 1,
    // 3, 5, 7 and channels 1 and 3 of groups 2, 4, 6, 8 speak HART 7, so
    // every kind of instrument comes in both revisions.
    h.hartRevision = ((c - 1) % 4 + (group - 1)) % 2 == 1 ? 7 : 5;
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

    const QByteArray tag = QByteArray(p.tagPrefix) + "-" + QByteArray::number(100 * group + c);
    h.tag = tag.leftJustified(8, ' ');
    h.descriptor = QByteArray(p.descriptor).replace("%1", QByteArray::number(group)).leftJustified(16, ' ');
    h.date = {quint8(1 + (5 * c) % 28), quint8(1 + (c - 1) % 12), quint8(124 + c % 2)};
    h.message = ("KR400-M SIM CHANNEL " + QByteArray::number(c).rightJustified(2, '0') + " HART "
                 + QByteArray::number(h.hartRevision))
                    .leftJustified(32, ' ');
    if (h.hartRevision >= 6)
        h.longTag = QByteArray(p.longTag).replace("%1", tag).replace("%2", QByteArray::number(group)).leftJustified(32, '\0');
    h.finalAssemblyNumber = 300000u + quint32(c) * 11u;
    h.sensorSerial = 0x0A0000u + quint32(c) * 0x0101u;
    h.sensorLow = p.sensorLow;
    h.sensorHigh = p.sensorHigh;
    h.minimumSpan = p.minimumSpan;
    h.damping = p.damping;
    h.alarmSelection = p.alarmSelection;
    h.privateLabel = p.manufacturerId;
    return h;
}

float HartInstrument::loopCurrent(double t) const
{
    const double pv = variables[0].value(t);
    const double mA = 4.0 + 16.0 * (pv - rangeLow) / (rangeHigh - rangeLow);
    return float(std::clamp(mA, 3.8, 20.5));
}

float HartInstrument::percentOfRange(double t) const
{
    return float(100.0 * (variables[0].value(t) - rangeLow) / (rangeHigh - rangeLow));
}

quint8 HartInstrument::deviceStatus() const
{
    return quint8((malfunction ? StatusMalfunction : 0) | (configurationChanged ? StatusConfigurationChanged : 0)
                  | (moreStatus ? StatusMoreStatusAvailable : 0));
}

void HartInstrument::noteConfigurationChange()
{
    configurationChanged = true;
    ++configurationChanges;
}

QByteArray HartInstrument::longAddress(bool primaryMaster) const
{
    QByteArray a;
    // Bit 7 master, bit 6 burst mode (never set in a request), bits 0-5 the
    // low six bits of the manufacturer ID. A HART 7 instrument's expanded
    // device type is manufacturer ID and device type side by side, so its
    // long address is built the same way.
    a.append(char((primaryMaster ? 0x80 : 0x00) | (manufacturerId & 0x3F)));
    a.append(char(deviceType));
    a.append(char((deviceId >> 16) & 0xFF));
    a.append(char((deviceId >> 8) & 0xFF));
    a.append(char(deviceId & 0xFF));
    return a;
}

std::optional<QByteArray> HartInstrument::answer(const QByteArray &frame, double t, QString *why)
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

    const CommandResult result = runHartCommand(*this, r->command, r->data, t);
    if (why)
        *why = result.note;
    // The status byte after the command: a write shows its own change.
    return buildHartReply(preambleCount, replyAddress, r->command, result.responseCode, deviceStatus(), result.data);
}

} // namespace kr::sim
