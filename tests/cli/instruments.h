#pragma once
// What the command-line tests expect of the simulator's instruments and
// frames: the four kinds of instrument that repeat over the channels, as
// docs/protocol.md gives them, with the window's unit-list entries their
// unit codes select, and the request frames the program should send.
#include <QByteArray>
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
