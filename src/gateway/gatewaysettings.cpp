/*
 * Checks gateway settings against one table of allowed ranges and builds the gateway's command
 * text from typed settings. allowedRange, settingName and refusal all read the same table row, so
 * a range edited there changes the check and its message together. Channel types are sent sixteen
 * at a time, so a change is first merged into the group's current types by mergeChannelTypes and
 * the whole group is sent.
 */
#include "gatewaysettings.h"

#include "gatewayreplies.h"
#include "leaderlength.h"

namespace kr {

const QStringList &parityNames()
{
    // Built once, on the first call; each name's position is the parity number that
    // SystemParameters holds.
    static const QStringList names{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")};
    return names;
}

namespace {

struct SettingRow {
    Setting setting;
    const char *name;
    AllowedRange range;
};

// The one table of allowed values.
constexpr SettingRow settingTable[] = {
    {Setting::CommunicationMode, "communication mode", {0, ListSize::CommunicationMode - 1}},
    {Setting::ModbusAddress, "modbus address", {1, 247}},
    {Setting::Baud, "baud", {0, ListSize::Baud - 1}},
    {Setting::Parity, "parity", {0, ListSize::Parity - 1}},
    {Setting::StopBits, "stop bits", {1, 2}},
    {Setting::ChannelType, "instrument type", {0, ListSize::ChannelType - 1}},
    {Setting::HartMode, "hart mode", {0, ListSize::HartMode - 1}},
    {Setting::HartInstrumentType, "hart instrument type", {0, ListSize::HartInstrumentType - 1}},
    {Setting::LeaderLength, "leader length", {MinLeaderLength, MaxLeaderLength}},
    {Setting::CommCount, "comm count", {0, 999}},
    {Setting::FlowUnitSwitch, "flow-unit switch", {0, ListSize::FlowUnitSwitch - 1}},
    {Setting::Channel, "channel", {1, 32}},
};

// A linear search. Each Setting enumerator has a row, so none of them falls back to the first row.
const SettingRow &rowOf(Setting s)
{
    for (const SettingRow &r : settingTable)
        if (r.setting == s)
            return r;
    return settingTable[0];
}

} // namespace

AllowedRange allowedRange(Setting setting)
{
    return rowOf(setting).range;
}

QString settingName(Setting setting)
{
    return QString::fromLatin1(rowOf(setting).name);
}

// The comparison is done in qint64, so a value too large for int is refused rather than cut down
// first. Example: modbus address 300 gives "modbus address: 300 is not in 1..247".
std::optional<QString> refusal(Setting setting, qint64 value)
{
    const AllowedRange r = allowedRange(setting);
    if (value >= r.low && value <= r.high)
        return std::nullopt;
    return QStringLiteral("%1: %2 is not in %3..%4").arg(settingName(setting)).arg(value).arg(r.low).arg(r.high);
}

bool isChannelCount(int channels)
{
    return channels == 8 || channels == 16 || channels == 32;
}

QByteArray modbusAddressSetting(int address)
{
    return modbusAddressCommand(address);
}

QByteArray rs485Setting(const SystemParameters &p)
{
    return rs485Command(p.baud, p.parity, p.stopBits);
}

QByteArray communicationModeSetting(int mode)
{
    return communicationModeCommand(mode);
}

// The gateway numbers channels from 0, hence channel - 1. Comm count text such as "007" is sent as
// 7, and text that QString::toInt cannot read becomes 0.
QByteArray hartParametersSetting(const HartParameters &h)
{
    return hartParametersCommand(h.channel - 1, h.hartMode, h.instrumentType, leaderLengthIndex(h.leaderLength),
                                 h.commCount.toInt());
}

QByteArray flowUnitSetting(const HartParameters &h)
{
    return flowUnitCommand(h.channel - 1, h.flowUnitSwitch);
}

// Example with groups of sixteen: channel 20 is in group 2, and firstChannelOf(2) gives 17.
int channelGroupOf(int channel)
{
    return channel <= ChannelsPerGroup ? 1 : 2;
}

int firstChannelOf(int group)
{
    return (group - 1) * ChannelsPerGroup + 1;
}

// Every slot starts at -1. The group's current codes are copied in, then only the changes inside
// the group of groupNow's first channel are applied. Example: with groupNow for channels 17-32, a
// change to channel 20 sets slot 3 and a change to channel 5 is ignored. With groupNow empty,
// every slot stays -1 and all changes are dropped.
ChannelTypeIndexes mergeChannelTypes(const QList<ChannelType> &groupNow, const QList<ChannelType> &changes)
{
    ChannelTypeIndexes out{};
    out.fill(-1);
    for (int k = 0; k < ChannelsPerGroup && k < groupNow.size(); ++k)
        out[size_t(k)] = groupNow[k].code;
    if (groupNow.isEmpty())
        return out;
    const int first = firstChannelOf(channelGroupOf(groupNow.first().channel));
    for (const ChannelType &c : changes)
        if (c.channel >= first && c.channel < first + ChannelsPerGroup)
            out[size_t(c.channel - first)] = c.code;
    return out;
}

QByteArray channelTypesSetting(int group, const ChannelTypeIndexes &types)
{
    return channelTypesCommand(group, types);
}

// Example: group 1 with types 3, unknown and 12 starts "QQS#BE1:03,..,12,". Each slot is followed
// by a comma except the last, which is followed by '#'. Any group other than 1 gets the BE2
// prefix.
QByteArray channelTypesSettingPlan(int group, const ChannelTypeIndexes &types)
{
    QByteArray out = group == 1 ? "QQS#BE1:" : "QQS#BE2:";
    for (int k = 0; k < ChannelsPerGroup; ++k) {
        const qint32 t = types[size_t(k)];
        out += (t < 0 ? QByteArray("..") : zeroFilledDecimal(t, 2)) + (k + 1 < ChannelsPerGroup ? "," : "#");
    }
    return out;
}

QByteArray factoryIdentificationText(qint32 serialNumber, qint32 inspector)
{
    return "PCBSN:" + zeroFilledDecimal(serialNumber, 8) + ',' + zeroFilledDecimal(inspector, 3);
}

bool carriesFactoryIdentification(const QByteArray &systemParametersReply)
{
    return systemParametersReply.contains("PCBSN:");
}

bool settingRefused(const QByteArray &acknowledgement)
{
    return acknowledgement.isEmpty() || acknowledgement.startsWith("QQE#");
}

QString threeDigits(int value)
{
    // Pads to at least three digits: 7 gives "007", while 1234 stays four characters long.
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

} // namespace kr
