/*
 * Decodes the fixed-layout replies to commands 1, 2, 3, 7 and 8, and names the classification and
 * loop-current mode codes they carry. Each decoder first lets startDecoding check the status and
 * length, and reads fields only when the result is readable. This way the payload offsets used
 * below never run past the data.
 */
#include "hartprocessreplies.h"

namespace kr {

HartDecoded<HartPrimaryVariable> decodeCommand1Reply(const QByteArray &data)
{
    auto r = startDecoding<HartPrimaryVariable>(data, Command1Bytes);
    if (!r.readable())
        return r;
    const QByteArray p = data.mid(2);
    // p[0] is the unit code and bytes 1-4 are the value, which is why 5 payload bytes are needed.
    r.value = HartPrimaryVariable{std::uint8_t(p[0]), payloadFloat(p, 1)};
    return r;
}

HartDecoded<HartLoopCurrent> decodeCommand2Reply(const QByteArray &data)
{
    auto r = startDecoding<HartLoopCurrent>(data, Command2Bytes);
    if (!r.readable())
        return r;
    const QByteArray p = data.mid(2);
    r.value = HartLoopCurrent{payloadFloat(p, 0), payloadFloat(p, 4)};
    return r;
}

HartDecoded<float> decodeCommand3LoopCurrent(const QByteArray &data)
{
    auto r = startDecoding<float>(data, Command3LoopCurrentBytes);
    if (r.readable())
        r.value = payloadFloat(data.mid(2), 0);
    return r;
}

HartDecoded<HartLoopConfiguration> decodeCommand7Reply(const QByteArray &data)
{
    auto r = startDecoding<HartLoopConfiguration>(data, Command7Bytes);
    if (!r.readable())
        return r;
    // data[2] and data[3] are payload bytes 0 and 1, read without copying the payload out first.
    r.value = HartLoopConfiguration{std::uint8_t(data[2]), std::uint8_t(data[3])};
    return r;
}

HartDecoded<HartVariableClassifications> decodeCommand8Reply(const QByteArray &data)
{
    auto r = startDecoding<HartVariableClassifications>(data, Command8Bytes);
    if (!r.readable())
        return r;
    HartVariableClassifications v;
    for (int i = 0; i < 4; ++i)
        v.codes[size_t(i)] = std::uint8_t(data[2 + i]);
    r.value = v;
    return r;
}

QString variableClassificationName(std::uint8_t code)
{
    // Codes 64 to 91 in order.
    static const char *const names[] = {
        "temperature", "pressure", "volumetric flow", "velocity", "volume", "length", "time",
        "mass", "mass flow", "mass per volume", "viscosity", "angular velocity", "area",
        "energy (work)", "force", "power", "frequency", "analytical", "capacitance", "emf",
        "current", "resistance", "angle", "conductance", "volume per volume", "volume per mass",
        "concentration", "valve actuator",
    };
    // count follows the names array, so codes 64 to 91 fall inside it: 65 gives "pressure", while
    // 92 falls through to "classification 92".
    constexpr int first = 64;
    constexpr int count = int(sizeof names / sizeof names[0]);
    // 0 is tested separately because it lies below the table's first code.
    if (code == 0)
        return QStringLiteral("not classified");
    if (code >= first && code < first + count)
        return QString::fromLatin1(names[code - first]);
    return QStringLiteral("classification %1").arg(code);
}

QString loopCurrentModeName(std::uint8_t code)
{
    switch (code) {
    case 0: return QStringLiteral("disabled");
    case 1: return QStringLiteral("enabled");
    }
    return QStringLiteral("mode %1").arg(code);
}

} // namespace kr
