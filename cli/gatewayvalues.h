#pragma once
// The gateway's configuration values as the command-line program reads,
// prints, backs up and restores them.
#include <QList>
#include <QString>
#include <QStringList>

namespace kr::cli {

// Parity as the command line, the output and the backup spell it: index 0
// none, 1 odd, 2 even, as the gateway and the serial port number them.
inline const QStringList &parityNames()
{
    static const QStringList names{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")};
    return names;
}

struct SystemParameters {
    int mode = 0;              // entry of kr::lists::communicationModes()
    QString modbusAddress;     // the three characters as sent
    int baud = 0;              // entry of kr::lists::baudRates()
    int parity = 0;            // 0 none, 1 odd, 2 even
    int stopBits = 0;          // 0: 1 stop bit, 1: 2 stop bits
};

struct ChannelType {
    int channel = 0;
    int code = 0;              // entry of kr::lists::instrumentTypes()
};

struct HartParameters {
    int channel = 0;
    int hartMode = 0;          // 0 backup master, 1 master
    int instrumentType = 0;    // entry of kr::lists::hartInstrumentTypes()
    int leaderLength = 4;      // 4..9
    QString commCount;         // the three characters as sent
    int flowUnitSwitch = 0;    // 0 closed, 1 open
};

// Everything a backup holds.
struct GatewayConfig {
    int channels = 8;
    SystemParameters system;
    QList<ChannelType> types; // channels 1..channels, in order
    QList<HartParameters> hart; // channels 1..channels, in order
};

} // namespace kr::cli
