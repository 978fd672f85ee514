#pragma once
// The gateway's configuration as typed values, the one table of the values
// each setting allows, and the settings' commands built from typed values.
// Every face refuses an out-of-range value by this table before sending
// anything, and the backup reader validates a file by it.
#include "channelinstrument.h"
#include "gatewaycommands.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kr {

// Parity as the command line, the output and the backup spell it: index 0
// none, 1 odd, 2 even, as the gateway and the serial port number them.
const QStringList &parityNames();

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
    QList<ChannelType> types;   // channels 1..channels, in order
    QList<HartParameters> hart; // channels 1..channels, in order
    // The instrument found on each channel 1..channels, in order, when the
    // backup recorded them (older backups did not). Compared on restore,
    // never written: a gateway's settings are restored, not its instruments.
    std::optional<QList<ChannelInstrument>> instruments;
};

// ---- the values each setting allows ----
enum class Setting {
    CommunicationMode, ModbusAddress, Baud, Parity, StopBits, ChannelType,
    HartMode, HartInstrumentType, LeaderLength, CommCount, FlowUnitSwitch, Channel,
};
struct AllowedRange {
    int low;
    int high;
    bool contains(int v) const { return v >= low && v <= high; }
};
// Indexes for the settings that select a list entry, the values themselves
// for the others (Modbus address 1..247, leader length 4..9, comm count
// 0..999, stop bits 1..2, channel 1..32).
AllowedRange allowedRange(Setting setting);
// "modbus address", "leader length", ...: for messages.
QString settingName(Setting setting);
// The message for a value outside the setting's range, or none.
std::optional<QString> refusal(Setting setting, qint64 value);

// The gateway's channel counts.
bool isChannelCount(int channels); // 8, 16 or 32

// ---- settings from typed values ----
QByteArray modbusAddressSetting(int address);
QByteArray rs485Setting(const SystemParameters &p);   // baud, parity and stop bits together
QByteArray communicationModeSetting(int mode);
QByteArray hartParametersSetting(const HartParameters &h); // comm count: its digits, as a number
QByteArray flowUnitSetting(const HartParameters &h);
// The gateway takes the types of sixteen channels at once: group 1 holds
// channels 1-16, group 2 channels 17-32.
int channelGroupOf(int channel);
int firstChannelOf(int group);
// The group's sixteen types as they are, with the given channels' types
// replaced: what is sent to change only those.
ChannelTypeIndexes mergeChannelTypes(const QList<ChannelType> &groupNow, const QList<ChannelType> &changes);
QByteArray channelTypesSetting(int group, const ChannelTypeIndexes &types);
// The same for a plan made without the gateway at hand: a channel whose type
// is not known yet (-1) shows as "..", and the text is never sent.
QByteArray channelTypesSettingPlan(int group, const ChannelTypeIndexes &types);

// The factory identification as the system-parameter reply carries it
// ("PCBSN:00001234,007"), and whether a reply carries one at all.
QByteArray factoryIdentificationText(qint32 serialNumber, qint32 inspector);
bool carriesFactoryIdentification(const QByteArray &systemParametersReply);

// Whether an acknowledgement refuses the setting it answers: none at all,
// or the gateway's error reply.
bool settingRefused(const QByteArray &acknowledgement);

// The three characters of a Modbus address or comm count as the gateway
// sends them ("007").
QString threeDigits(int value);

} // namespace kr
