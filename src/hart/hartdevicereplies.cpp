/*
 * Decodes the replies of commands 14, 15 and 16 into typed fields and names the coded values of
 * command 15. Each decoder first uses startDecoding to check that the reply holds the bytes the
 * command needs. It then reads the payload after the two leading bytes at fixed offsets. The name
 * functions share commonCodeName for the codes they do not list.
 */
#include "hartdevicereplies.h"

namespace kr {

HartDecoded<HartTransducerInformation> decodeCommand14Reply(const QByteArray &data)
{
    auto r = startDecoding<HartTransducerInformation>(data, Command14Bytes);
    if (!r.readable())
        return r;
    const QByteArray p = data.mid(2);
    HartTransducerInformation v;
    // Payload offsets: the 24-bit serial number at 0-2, the unit code at 3, then three 4-byte
    // floats at 4, 8 and 12, ending at byte 16.
    v.serialNumber = payloadU24(p, 0);
    v.unitCode = std::uint8_t(p[3]);
    v.upperLimit = payloadFloat(p, 4);
    v.lowerLimit = payloadFloat(p, 8);
    v.minimumSpan = payloadFloat(p, 12);
    r.value = v;
    return r;
}

HartDecoded<HartDeviceInformation> decodeCommand15Reply(const QByteArray &data)
{
    auto r = startDecoding<HartDeviceInformation>(data, Command15Bytes);
    if (!r.readable())
        return r;
    const QByteArray p = data.mid(2);
    HartDeviceInformation v;
    v.alarmSelection = std::uint8_t(p[0]);
    v.transferFunction = std::uint8_t(p[1]);
    v.rangeUnitCode = std::uint8_t(p[2]);
    v.upperRangeValue = payloadFloat(p, 3);
    v.lowerRangeValue = payloadFloat(p, 7);
    v.dampingSeconds = payloadFloat(p, 11);
    v.writeProtect = std::uint8_t(p[15]);
    v.privateLabelDistributor = std::uint8_t(p[16]);
    // A 17-byte payload leaves analogChannelFlags empty; only an 18th byte fills it.
    if (p.size() >= Command15Hart7Bytes)
        v.analogChannelFlags = std::uint8_t(p[17]);
    r.value = v;
    return r;
}

HartDecoded<HartFinalAssemblyNumber> decodeCommand16Reply(const QByteArray &data)
{
    auto r = startDecoding<HartFinalAssemblyNumber>(data, Command16Bytes);
    if (!r.readable())
        return r;
    r.value = HartFinalAssemblyNumber{payloadU24(data.mid(2), 0)};
    return r;
}

namespace {

// The names every enumerated code of these fields shares: 240-249 belong to
// the manufacturer, 250-253 are the fixed "not used" to "special".
QString commonCodeName(std::uint8_t code)
{
    // Example: 245 gives "manufacturer-specific 245", 251 gives "none", and 100 falls through to
    // "code 100".
    if (code >= 240 && code <= 249)
        return QStringLiteral("manufacturer-specific %1").arg(code);
    switch (code) {
    case 250: return QStringLiteral("not used");
    case 251: return QStringLiteral("none");
    case 252: return QStringLiteral("unknown");
    case 253: return QStringLiteral("special");
    }
    return QStringLiteral("code %1").arg(code);
}

} // namespace

QString alarmSelectionName(std::uint8_t code)
{
    switch (code) {
    case 0: return QStringLiteral("high");
    case 1: return QStringLiteral("low");
    // Example: 1 is "low" and 239 is "hold last output value", while 250 gets "not used" through
    // the shared codes.
    case 239: return QStringLiteral("hold last output value");
    }
    return commonCodeName(code);
}

QString transferFunctionName(std::uint8_t code)
{
    switch (code) {
    case 0: return QStringLiteral("linear");
    case 1: return QStringLiteral("square root");
    case 2: return QStringLiteral("square root third power");
    case 3: return QStringLiteral("square root fifth power");
    case 4: return QStringLiteral("special curve");
    case 5: return QStringLiteral("square");
    // Codes 230-233 are named here before the shared ranges are consulted; 234-239 fall through to
    // "code N".
    case 230: return QStringLiteral("discrete (switch)");
    case 231: return QStringLiteral("square root plus special curve");
    case 232: return QStringLiteral("square root third power plus special curve");
    case 233: return QStringLiteral("square root fifth power plus special curve");
    }
    return commonCodeName(code);
}

QString writeProtectName(std::uint8_t code)
{
    switch (code) {
    case 0: return QStringLiteral("not write-protected");
    case 1: return QStringLiteral("write-protected");
    }
    return commonCodeName(code);
}

} // namespace kr
