#pragma once
// Everything the simulated gateway remembers. One instance is shared by all
// links, so a setting made over TCP is seen over the serial line.
#include <QByteArray>
#include <array>

namespace kr::sim {

struct ChannelHart {
    int hartMode = 1;          // 0 backup master, 1 master
    int instrumentType = 1;    // 0 to 6
    int leaderLength = 5;      // 4 to 9 preambles
    int commCount = 3;         // 0 to 999
    int flowUnitSwitch = 0;    // 0 closed, 1 open (m3/s -> m3/h)
};

struct GatewayState {
    explicit GatewayState(int channelCount = 8);

    int channelCount;                  // 8, 16 or 32: fixed by the hardware
    int commMode = 0;                  // 0 to 3
    int modbusAddress = 1;             // 1 to 247
    int baudIndex = 3;                 // 0 = 1200 ... 5 = 38400
    int parityIndex = 0;               // 0 none, 1 odd, 2 even
    int stopBitsIndex = 0;             // 0 one, 1 two
    std::array<int, 32> channelTypes{};  // instrument type 0 to 22 per channel
    std::array<ChannelHart, 32> hart{};
    QByteArray pcbSerial = "00000000"; // factory identification, as written
    QByteArray inspector = "001";

    // Parameter initialisation: every parameter back to its initial value.
    // The channel count and the factory identification stay.
    void resetParameters();
};

} // namespace kr::sim
