#pragma once
// What the command-line tests expect of the simulator's instruments and
// frames: the four kinds of instrument that repeat over the channels, as
// docs/protocol.md gives them, with the window's unit-list entries their
// unit codes select, each channel's tag, texts and HART revision, and the
// request frames the program should send.
#include <QByteArray>
#include <QDate>
#include <QStringList>
#include <cstdint>

namespace clisim {

struct Profile {
    std::uint8_t manufacturerId;
    std::uint8_t deviceType;
    int unitCodes[4];
    QStringList units;
};

inline const Profile &profileOf(int channel)
{
    static const Profile profiles[4] = {
        {0x26, 0x06, {12, 32, 57, 1}, {"KPa", "℃", "%", "inH20"}},
        {0x2A, 0x1B, {32, 37, 32, 57}, {"℃", "other", "℃", "%"}}, // ohm (37) is not in the list
        {0x45, 0x4F, {19, 21, 43, 77}, {"CuMtr_hr", "mtr_s", "CuMtr", "metTOM_min"}},
        {0x37, 0x0C, {7, 45, 92, 57}, {"bar", "M", "KG_CuMtr", "%"}},
    };
    return profiles[(channel - 1) % 4];
}

// The HART revision: 7 in a chequerboard over the groups of four channels.
inline int documentedRevision(int channel)
{
    const int group = (channel - 1) / 4;
    return ((channel - 1) % 4 + group) % 2 == 1 ? 7 : 5;
}

// "PT-101", "TT-102", ...: the kind's letters, the group of four and the channel.
inline QString documentedTag(int channel)
{
    static const char *const kinds[4] = {"PT", "TT", "FT", "LT"};
    return QStringLiteral("%1-%2").arg(QLatin1String(kinds[(channel - 1) % 4])).arg(100 * ((channel - 1) / 4 + 1) + channel);
}

inline QString documentedDescriptor(int channel)
{
    static const char *const kinds[4] = {"LINE %1 PRESSURE", "REACTOR %1 TEMP", "FEED %1 FLOW", "TANK %1 LEVEL"};
    return QString::fromLatin1(kinds[(channel - 1) % 4]).arg((channel - 1) / 4 + 1);
}

inline QString documentedMessage(int channel)
{
    return QStringLiteral("KR400-M SIM CHANNEL %1 HART %2").arg(channel, 2, 10, QLatin1Char('0')).arg(documentedRevision(channel));
}

// HART 7 instruments only: the tag and words of its kind.
inline QString documentedLongTag(int channel)
{
    static const char *const kinds[4] = {"%1 inlet pressure, line %2", "%1 reactor %2 temperature",
                                         "%1 feed flow, line %2", "%1 tank %2 level"};
    return QString::fromLatin1(kinds[(channel - 1) % 4]).arg(documentedTag(channel)).arg((channel - 1) / 4 + 1);
}

inline QDate documentedDate(int channel)
{
    return QDate(2024 + channel % 2, 1 + (channel - 1) % 12, 1 + (5 * channel) % 28);
}

// The PV's range (4 to 20 mA) and its unit code.
struct Range {
    double lower, upper;
    int unitCode;
};
inline Range documentedRange(int channel)
{
    static const Range ranges[4] = {{0, 200, 12}, {0, 150, 32}, {0, 80, 19}, {0, 2.5, 7}};
    return ranges[(channel - 1) % 4];
}

inline QByteArray passThrough(int channel)
{
    return QByteArray(1, char(channel - 1)) + QByteArray::fromHex("665501");
}

// Header, preambles, the frame and its checksum (XOR of the frame's bytes).
inline QByteArray hartRequest(int channel, int preambles, const QByteArray &frame)
{
    std::uint8_t x = 0;
    for (char c : frame)
        x ^= std::uint8_t(c);
    return passThrough(channel) + QByteArray(preambles, char(0xFF)) + frame + char(x);
}

} // namespace clisim
