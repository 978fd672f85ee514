#pragma once
// The gateway's configuration commands, built from plain values: the five
// queries ("QQQ#..."), the eight settings ("QQS#...") and the factory
// identification command ("KRTECH#PCBSN:..."). Index arguments are selected
// indexes of the window's lists (-1 for no selection); nothing is
// range-tested, see fieldencoding.h.
#include <QByteArray>
#include <QtGlobal>
#include <array>

namespace kr {

// Channel groups of the channel-type commands: channels 1-16 and 17-32.
constexpr int ChannelsPerGroup = 16;
using ChannelTypeIndexes = std::array<qint32, ChannelsPerGroup>;

// Queries.
QByteArray communicationQuery();                        // "QQQ#QV#", answered by the channel count
QByteArray systemParametersQuery();                     // "QQQ#QX1#"
QByteArray channelTypesQuery(int group);                // "QQQ#QX2#" (group 1), "QQQ#QX3#" (group 2)
QByteArray hartParametersQuery(qint32 channelIndex);    // "QQQ#QH" channel "#"

// Settings.
QByteArray modbusAddressCommand(qint32 address);        // "QQS#ADR:" three digits "#"
QByteArray rs485Command(qint32 baudIndex, qint32 parityIndex, qint32 stopBitsIndex); // "QQS#BA:" 3 digits "#"
QByteArray communicationModeCommand(qint32 modeIndex);  // "QQS#MD:" digit "#"
// "QQS#BE1:" (group 1) or "QQS#BE2:" (group 2), then each channel's type in
// two digits, separated by "," and closed by "#": 56 bytes.
QByteArray channelTypesCommand(int group, const ChannelTypeIndexes &typeIndexes);
// "QQS#HA" channel ":" mode digit, two-digit instrument type, leader-length
// byte ('4' + index: the leader length itself), three-digit count, "#".
QByteArray hartParametersCommand(qint32 channelIndex, qint32 hartModeIndex, qint32 instrumentTypeIndex,
                                 qint32 leaderLengthIndex, qint32 commCount);
QByteArray flowUnitCommand(qint32 channelIndex, qint32 switchIndex); // "QQS#FMW" channel ":" digit "#"
QByteArray resetCommand();                              // "QQS#RESET#"

// "KRTECH#PCBSN:" serial number (at least 8 digits), "," inspector number
// (at least 3 digits), "#". Numbers are zero-filled, never cut, and a
// negative one keeps its "-" in front of the digits ("-00000007").
QByteArray factoryCommand(qint32 serialNumber, qint32 inspector);

// v in decimal with at least minDigits digits, zero-filled after the sign.
QByteArray zeroFilledDecimal(qint32 v, int minDigits);

} // namespace kr
