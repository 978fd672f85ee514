#include "hartcommands.h"
#include "hartframe.h"
#include "packedascii.h"

namespace kr::sim {

namespace {

void append24(QByteArray &d, quint32 v)
{
    d.append(char((v >> 16) & 0xFF));
    d.append(char((v >> 8) & 0xFF));
    d.append(char(v & 0xFF));
}

void append16(QByteArray &d, quint16 v)
{
    d.append(char(v >> 8));
    d.append(char(v & 0xFF));
}

QByteArray identity(HartInstrument &h, const QByteArray &, double)
{
    QByteArray d;
    d.append(char(0xFE));              // expanded device type marker
    d.append(char(h.manufacturerId));  // HART 7: the expanded device type, manufacturer
    d.append(char(h.deviceType));      // and device type side by side
    d.append(char(h.preambleCount));   // preambles it wants from a master
    d.append(char(h.hartRevision));    // universal command revision
    d.append(char(h.deviceRevision));
    d.append(char(h.softwareRevision));
    d.append(char(0x08));              // hardware revision 1, Bell 202 current
    d.append(char(0x00));              // flags
    append24(d, h.deviceId);
    if (h.hartRevision >= 7) {
        d.append(char(h.preambleCount));   // preambles it sends
        d.append(char(4));                 // device variables: PV, SV, TV, QV
        append16(d, h.configurationChanges);
        d.append(char(0x00));              // extended device status
        append16(d, h.manufacturerId);
        append16(d, h.privateLabel);
        d.append(char(0x01));              // device profile: process automation
    }
    return d;
}

QByteArray primaryVariable(HartInstrument &h, const QByteArray &, double t)
{
    return char(h.rangeUnit()) + floatBytes(h.value(0, t));
}

QByteArray currentAndPercent(HartInstrument &h, const QByteArray &, double t)
{
    return floatBytes(h.loopCurrent(t)) + floatBytes(h.percentOfRange(t));
}

QByteArray dynamicVariables(HartInstrument &h, const QByteArray &, double t)
{
    QByteArray d = floatBytes(h.loopCurrent(t));
    for (int i = 0; i < 4; ++i) {
        d.append(char(h.variables[size_t(i)].unit));
        d.append(floatBytes(h.value(i, t)));
    }
    return d;
}

QByteArray loopConfiguration(HartInstrument &, const QByteArray &, double)
{
    return QByteArray::fromHex("0001");   // polling address 0, loop current signalling on
}

QByteArray classifications(HartInstrument &h, const QByteArray &, double)
{
    QByteArray d;
    for (const DynamicVariable &v : h.variables)
        d.append(char(classificationOfUnit(v.unit)));
    return d;
}

QByteArray readMessage(HartInstrument &h, const QByteArray &, double)
{
    return packAscii(h.message, 32);
}

QByteArray tagDescriptorDate(HartInstrument &h, const QByteArray &, double)
{
    QByteArray d = packAscii(h.tag, 8) + packAscii(h.descriptor, 16);
    for (quint8 b : h.date)
        d.append(char(b));
    return d;
}

QByteArray transducer(HartInstrument &h, const QByteArray &, double)
{
    QByteArray d;
    append24(d, h.sensorSerial);
    d.append(char(h.rangeUnit()));
    d += floatBytes(h.sensorHigh) + floatBytes(h.sensorLow) + floatBytes(h.minimumSpan);
    return d;
}

QByteArray deviceInformation(HartInstrument &h, const QByteArray &, double)
{
    QByteArray d;
    d.append(char(h.alarmSelection));
    d.append(char(h.transferFunction));
    d.append(char(h.rangeUnit()));
    d += floatBytes(float(h.rangeHigh)) + floatBytes(float(h.rangeLow)) + floatBytes(h.damping);
    d.append(char(h.writeProtected ? 1 : 0));
    d.append(char(h.privateLabel));
    if (h.hartRevision >= 6)
        d.append(char(0x00));   // analog channel flags: an output channel
    return d;
}

QByteArray finalAssembly(HartInstrument &h, const QByteArray &, double)
{
    QByteArray d;
    append24(d, h.finalAssemblyNumber);
    return d;
}

QByteArray readLongTag(HartInstrument &h, const QByteArray &, double)
{
    return h.longTag;
}

QByteArray writeMessage(HartInstrument &h, const QByteArray &request, double)
{
    h.message = unpackAscii(request.left(24));
    return packAscii(h.message, 32);
}

QByteArray writeTagDescriptorDate(HartInstrument &h, const QByteArray &request, double t)
{
    h.tag = unpackAscii(request.left(6));
    h.descriptor = unpackAscii(request.mid(6, 12));
    for (int i = 0; i < 3; ++i)
        h.date[size_t(i)] = quint8(request[18 + i]);
    return tagDescriptorDate(h, request, t);
}

QByteArray writeLongTag(HartInstrument &h, const QByteArray &request, double)
{
    h.longTag = request.left(32);
    return h.longTag;
}

QByteArray additionalStatus(HartInstrument &h, const QByteArray &, double)
{
    // Device-specific status 0-5: bit 0 of byte 0 is the condition behind
    // "more status available". HART 7 goes on with extended device status,
    // operating mode, standardized status 0 and 1, analog channel saturated,
    // standardized status 2 and 3, analog channel fixed: all clear.
    QByteArray d(h.hartRevision >= 7 ? 14 : 6, '\0');
    if (h.moreStatus)
        d[0] = char(0x01);
    return d;
}

struct Command {
    quint8 number;
    int sinceRevision;   // 5, or 6 for the commands HART 6 brought
    int requestBytes;    // data bytes it needs at least
    bool writes;         // refused when write-protected; sets "configuration changed"
    QByteArray (*run)(HartInstrument &, const QByteArray &request, double t);
};

const Command commands[] = {
    {0, 5, 0, false, identity},
    {1, 5, 0, false, primaryVariable},
    {2, 5, 0, false, currentAndPercent},
    {3, 5, 0, false, dynamicVariables},
    {7, 6, 0, false, loopConfiguration},
    {8, 6, 0, false, classifications},
    {12, 5, 0, false, readMessage},
    {13, 5, 0, false, tagDescriptorDate},
    {14, 5, 0, false, transducer},
    {15, 5, 0, false, deviceInformation},
    {16, 5, 0, false, finalAssembly},
    {17, 5, 24, true, writeMessage},
    {18, 5, 21, true, writeTagDescriptorDate},
    {20, 6, 0, false, readLongTag},
    {22, 6, 32, true, writeLongTag},
    {48, 5, 0, false, additionalStatus},
};

// Command 38: with HART 7 a master may send the counter it last read; a
// different one leaves the bit set.
CommandResult resetConfigurationChanged(HartInstrument &h, const QByteArray &request)
{
    CommandResult r;
    r.note = QStringLiteral("HART command 38");
    if (h.hartRevision >= 7 && request.size() >= 2
        && quint16(quint8(request[0]) << 8 | quint8(request[1])) != h.configurationChanges) {
        r.responseCode = ResponseCounterMismatch;
        r.note += QStringLiteral(", configuration change counter mismatch");
        return r;
    }
    h.configurationChanged = false;
    if (h.hartRevision >= 7)
        append16(r.data, h.configurationChanges);
    return r;
}

} // namespace

quint8 classificationOfUnit(quint8 unit)
{
    switch (unit) {
    case 32: return 64;                  // degC: temperature
    case 1: case 7: case 12: return 65;  // inH2O, bar, kPa: pressure
    case 19: return 66;                  // m3/h: volumetric flow
    case 21: return 67;                  // m/s: velocity
    case 43: return 68;                  // m3: volume
    case 45: return 69;                  // m: length
    case 77: return 72;                  // t/min: mass flow
    case 92: return 73;                  // kg/m3: mass per volume
    case 37: return 85;                  // ohm: resistance
    default: return 0;                   // % and the rest: not classified
    }
}

CommandResult runHartCommand(HartInstrument &h, quint8 number, const QByteArray &request, double t)
{
    CommandResult r;
    r.note = QStringLiteral("HART command %1").arg(number);
    if (number == 38)
        return resetConfigurationChanged(h, request);
    const Command *c = nullptr;
    for (const Command &k : commands)
        if (k.number == number)
            c = &k;
    if (!c || c->sinceRevision > h.hartRevision) {
        r.responseCode = ResponseNotImplemented;
        r.note += c ? QStringLiteral(" not implemented by a HART %1 instrument").arg(h.hartRevision)
                    : QStringLiteral(" not implemented");
        return r;
    }
    if (request.size() < c->requestBytes) {
        r.responseCode = ResponseTooFewDataBytes;
        r.note += QStringLiteral(", too few data bytes");
        return r;
    }
    if (c->writes && h.writeProtected) {
        r.responseCode = ResponseWriteProtected;
        r.note += QStringLiteral(", write protected");
        return r;
    }
    r.data = c->run(h, request, t);
    if (c->writes)
        h.noteConfigurationChange();
    return r;
}

} // namespace kr::sim
