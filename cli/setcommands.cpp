#include "setcommands.h"

#include "commands.h"
#include "configfile.h"
#include "failure.h"
#include "gatewaycommands.h"
#include "gatewaylists.h"
#include "gatewayreplies.h"
#include "report.h"
#include "session.h"
#include "strtoint.h"

#include <QJsonDocument>
#include <QTextStream>
#include <functional>
#include <unistd.h>

namespace kr::cli {

namespace {

// What a read-back found: whether the new value is there, and how the
// gateway's value reads.
struct ReadBack {
    bool taken = false;
    QString reported;
    QJsonObject json;
};


// Sends the setting, shows the acknowledgement, reads the value back.
int applySetting(const Options &o, Session &s, const QString &setting, const QByteArray &command,
                 const std::function<ReadBack(Session &)> &readBack, const std::function<void(Session &)> &afterSend = {})
{
    const QByteArray ack = s.gateway().sendSetting(command);
    if (afterSend)
        afterSend(s);
    const ReadBack r = readBack(s);
    if (o.json) {
        printJson(QJsonObject{{"setting", setting},
                                                             {"command", QString::fromLatin1(command)},
                                                             {"acknowledgement", printableText(ack)},
                                                             {"read_back", r.json},
                                                             {"taken", r.taken}});
    } else {
        printOut(QStringLiteral("sent:             %1\nacknowledgement:  %2\nread back:        %3%4\n")
                     .arg(QString::fromLatin1(command), printableText(ack), r.reported,
                          r.taken ? QStringLiteral(" (taken)") : QStringLiteral(" (NOT taken)")));
    }
    if (!r.taken)
        throw Failure(ExitNoAnswer, QStringLiteral("%1 was acknowledged with \"%2\" but the gateway reports %3")
                                        .arg(QString::fromLatin1(command), printableText(ack), r.reported));
    return ExitDone;
}

QString systemSummary(const SystemParameters &p)
{
    return systemText(p).simplified();
}

int setAddress(const Options &o, const Connect &connect)
{
    requireArguments(o, 2, "set address N");
    const int address = parseNumberIn(QStringLiteral("modbus address"), o.arguments[1], MinModbusAddress,
                                      MaxModbusAddress);
    const QString expected = QStringLiteral("%1").arg(address, 3, 10, QLatin1Char('0'));
    return applySetting(o, connect(), QStringLiteral("address"), kr::modbusAddressCommand(address), [&](Session &s) {
        const SystemParameters p = s.gateway().systemParameters();
        return ReadBack{p.modbusAddress == expected, QStringLiteral("modbus address %1").arg(p.modbusAddress),
                        systemJson(p)};
    });
}

int setRs485(const Options &o, const Connect &connect)
{
    requireArguments(o, 4, "set rs485 BAUD PARITY STOP");
    const QStringList bauds = kr::lists::baudRates();
    const int baud = int(bauds.indexOf(o.arguments[1]));
    if (baud < 0)
        usageError(QStringLiteral("baud: '%1' is not one of %2").arg(o.arguments[1], bauds.join(QStringLiteral(", "))));
    const QStringList &parities = parityNames();
    const int parity = int(parities.indexOf(o.arguments[2].toLower()));
    if (parity < 0)
        usageError(QStringLiteral("parity: '%1' is not one of none, odd, even").arg(o.arguments[2]));
    const int stop = parseNumberIn(QStringLiteral("stop bits"), o.arguments[3], 1, 2) - 1;
    Session &session = connect();
    return applySetting(
        o, session, QStringLiteral("rs485"), kr::rs485Command(baud, parity, stop),
        [&](Session &s) {
            const SystemParameters p = s.gateway().systemParameters();
            return ReadBack{p.baud == baud && p.parity == parity && p.stopBits == stop, systemSummary(p), systemJson(p)};
        },
        [&](Session &s) {
            // Over the serial port the gateway now talks at its new settings.
            const qint32 newBaud = bauds[baud].toInt();
            if (s.isSerial() && (s.serialBaud() != newBaud || s.serialParity() != parity)) {
                printError(QStringLiteral("kr400m-cli: the serial port is opened again at %1 baud, parity %2, to read "
                                          "the settings back\n")
                               .arg(newBaud)
                               .arg(parities[parity]));
                s.reopenSerial(newBaud, parity);
            }
        });
}

int setMode(const Options &o, const Connect &connect)
{
    requireArguments(o, 2, "set mode INDEX");
    const int mode = parseNumberIn(QStringLiteral("mode"), o.arguments[1], 0,
                                   int(kr::lists::communicationModes().size()) - 1);
    return applySetting(o, connect(), QStringLiteral("mode"), kr::communicationModeCommand(mode), [&](Session &s) {
        const SystemParameters p = s.gateway().systemParameters();
        return ReadBack{p.mode == mode, QStringLiteral("mode %1").arg(entryName(kr::lists::communicationModes(), p.mode)),
                        systemJson(p)};
    });
}

// The gateway's channel count, and a refusal when it lacks the channel.
void requireChannel(Session &s, int channel)
{
    const int count = s.gateway().channelCount();
    if (channel > count)
        usageError(QStringLiteral("channel %1: the gateway has %2 channels").arg(channel).arg(count));
}

int setType(const Options &o, const Connect &connect)
{
    requireArguments(o, 3, "set type CH CODE");
    const int channel = parseChannel(o.arguments[1]);
    const int code = parseNumberIn(QStringLiteral("instrument type"), o.arguments[2], 0, kr::ListSize::ChannelType - 1);
    Session &session = connect();
    requireChannel(session, channel);
    const int group = channel <= kr::ChannelsPerGroup ? 1 : 2;
    // The gateway takes sixteen channels at once: the others keep theirs.
    const QList<ChannelType> before = session.gateway().groupTypes(group);
    kr::ChannelTypeIndexes indexes{};
    for (int k = 0; k < kr::ChannelsPerGroup; ++k)
        indexes[size_t(k)] = before[k].channel == channel ? code : before[k].code;
    return applySetting(o, session, QStringLiteral("type"), kr::channelTypesCommand(group, indexes), [&](Session &s) {
        const QList<ChannelType> after = s.gateway().groupTypes(group);
        bool taken = true;
        QStringList changed;
        for (int k = 0; k < kr::ChannelsPerGroup; ++k) {
            const int wanted = int(indexes[size_t(k)]);
            if (after[k].code != wanted) {
                taken = false;
                changed << QStringLiteral("channel %1 type %2").arg(after[k].channel).arg(after[k].code);
            }
        }
        const QString reported = taken ? QStringLiteral("channel %1 type %2").arg(channel).arg(
                                             entryName(kr::lists::instrumentTypes(), code))
                                       : changed.join(QStringLiteral(", "));
        return ReadBack{taken, reported, typesJson(after)};
    });
}

QString hartSummary(const HartParameters &h)
{
    return hartParametersText(h).simplified();
}

int setHart(const Options &o, const Connect &connect)
{
    requireArguments(o, 2, "set hart CH [--mode master|backup] [--type CODE] [--leader 4..9] [--count N]");
    const int channel = parseChannel(o.arguments[1]);
    if (!o.hartMode && !o.hartType && !o.leader && !o.count)
        usageError(QStringLiteral("set hart: give at least one of --mode, --type, --leader, --count"));
    std::optional<int> mode, type, leader, count;
    if (o.hartMode) {
        if (*o.hartMode != QLatin1String("master") && *o.hartMode != QLatin1String("backup"))
            usageError(QStringLiteral("--mode: '%1' is not master or backup").arg(*o.hartMode));
        mode = *o.hartMode == QLatin1String("master") ? 1 : 0;
    }
    if (o.hartType)
        type = parseNumberIn(QStringLiteral("--type"), *o.hartType, 0, kr::ListSize::HartInstrumentType - 1);
    if (o.leader)
        leader = parseNumberIn(QStringLiteral("--leader"), *o.leader, 4, 9);
    if (o.count)
        count = parseNumberIn(QStringLiteral("--count"), *o.count, 0, 999);

    Session &session = connect();
    HartParameters wanted = session.gateway().hartParameters(channel);
    const std::optional<qint32> currentCount = kr::tryStrToInt(wanted.commCount);
    if (!count && !currentCount)
        throw Failure(ExitNoAnswer, QStringLiteral("channel %1's comm count \"%2\" is not a number; give --count")
                                        .arg(channel)
                                        .arg(wanted.commCount));
    wanted.hartMode = mode.value_or(wanted.hartMode);
    wanted.instrumentType = type.value_or(wanted.instrumentType);
    wanted.leaderLength = leader.value_or(wanted.leaderLength);
    const int newCount = count ? *count : *currentCount;
    wanted.commCount = QStringLiteral("%1").arg(newCount, 3, 10, QLatin1Char('0'));
    const QByteArray command = kr::hartParametersCommand(channel - 1, wanted.hartMode, wanted.instrumentType,
                                                         wanted.leaderLength - 4, newCount);
    return applySetting(o, session, QStringLiteral("hart"), command, [&](Session &s) {
        const HartParameters h = s.gateway().hartParameters(channel);
        const bool taken = h.hartMode == wanted.hartMode && h.instrumentType == wanted.instrumentType
                           && h.leaderLength == wanted.leaderLength && h.commCount == wanted.commCount;
        return ReadBack{taken, hartSummary(h), hartParametersJson(h)};
    });
}

int setFlow(const Options &o, const Connect &connect)
{
    requireArguments(o, 3, "set flow CH 0|1");
    const int channel = parseChannel(o.arguments[1]);
    const int value = parseNumberIn(QStringLiteral("flow-unit switch"), o.arguments[2], 0, 1);
    return applySetting(o, connect(), QStringLiteral("flow"), kr::flowUnitCommand(channel - 1, value), [&](Session &s) {
        const HartParameters h = s.gateway().hartParameters(channel);
        return ReadBack{h.flowUnitSwitch == value,
                        QStringLiteral("channel %1 flow-unit switch %2").arg(channel).arg(h.flowUnitSwitch),
                        hartParametersJson(h)};
    });
}

bool refused(const QByteArray &ack)
{
    return ack.isEmpty() || ack.startsWith("QQE#");
}

} // namespace

int runSet(const Options &o, const Connect &connect)
{
    if (o.arguments.isEmpty())
        usageError(QStringLiteral("set what? address, rs485, mode, type, hart or flow"));
    const QString what = o.arguments[0];
    if (what == QLatin1String("address"))
        return setAddress(o, connect);
    if (what == QLatin1String("rs485"))
        return setRs485(o, connect);
    if (what == QLatin1String("mode"))
        return setMode(o, connect);
    if (what == QLatin1String("type"))
        return setType(o, connect);
    if (what == QLatin1String("hart"))
        return setHart(o, connect);
    if (what == QLatin1String("flow"))
        return setFlow(o, connect);
    usageError(QStringLiteral("set: '%1' is not one of address, rs485, mode, type, hart, flow").arg(what));
}

int runReset(const Options &o, const Connect &connect)
{
    requireArguments(o, 0, "reset [--yes]");
    if (!o.yes) {
        if (::isatty(STDIN_FILENO) != 1 || !errorIsTerminal())
            usageError(QStringLiteral("reset: give --yes to reset the gateway without being asked"));
        printError(QStringLiteral("Reset every parameter of the gateway to its initial value? [y/N] "));
        QTextStream in(stdin);
        const QString answer = in.readLine().trimmed().toLower();
        if (answer != QLatin1String("y") && answer != QLatin1String("yes")) {
            printError(QStringLiteral("kr400m-cli: nothing was sent\n"));
            return ExitDone;
        }
    }
    Session &s = connect();
    const QByteArray ack = s.gateway().sendSetting(kr::resetCommand());
    const SystemParameters p = s.gateway().systemParameters();
    const bool ok = !refused(ack);
    // The initial values are the gateway's own: they are shown, not compared.
    const QString checked = QStringLiteral("the gateway acknowledged the reset and answers queries; its initial values "
                                           "are its own, so they are shown, not compared");
    if (o.json)
        printJson(QJsonObject{{"setting", "reset"},
                                                             {"command", QString::fromLatin1(kr::resetCommand())},
                                                             {"acknowledgement", printableText(ack)},
                                                             {"read_back", systemJson(p)},
                                                             {"taken", ok},
                                                             {"checked", checked}});
    else
        printOut(QStringLiteral("sent:             %1\nacknowledgement:  %2\nnow:              %3\nchecked:          %4\n")
                     .arg(QString::fromLatin1(kr::resetCommand()), printableText(ack), systemSummary(p), checked));
    if (!ok)
        throw Failure(ExitNoAnswer, QStringLiteral("the gateway refused the reset: \"%1\"").arg(printableText(ack)));
    return ExitDone;
}

int runFactoryId(const Options &o, const Connect &connect)
{
    requireArguments(o, 2, "factory-id SERIAL INSPECTOR");
    const int serial = parseNumberIn(QStringLiteral("serial number"), o.arguments[0], 0, 99999999);
    const int inspector = parseNumberIn(QStringLiteral("inspector number"), o.arguments[1], 0, 999);
    Session &s = connect();
    const QByteArray command = kr::factoryCommand(serial, inspector);
    const QByteArray ack = s.gateway().sendSetting(command);
    // Of the identification, only what the system-parameter reply happens to
    // carry can be checked.
    const QByteArray expected = "PCBSN:" + kr::zeroFilledDecimal(serial, 8) + ',' + kr::zeroFilledDecimal(inspector, 3);
    const QByteArray reply = s.gateway().systemParametersReply();
    bool taken = !refused(ack);
    QString checked;
    if (reply.contains("PCBSN:")) {
        taken = taken && reply.contains(expected);
        checked = reply.contains(expected) ? QStringLiteral("the system-parameter reply carries %1").arg(QLatin1String(expected))
                                           : QStringLiteral("the system-parameter reply does not carry %1").arg(QLatin1String(expected));
    } else {
        checked = QStringLiteral("only the acknowledgement: the gateway reports no identification to queries");
    }
    if (o.json)
        printJson(QJsonObject{{"setting", "factory-id"},
                                                             {"command", QString::fromLatin1(command)},
                                                             {"acknowledgement", printableText(ack)},
                                                             {"taken", taken},
                                                             {"checked", checked}});
    else
        printOut(QStringLiteral("sent:             %1\nacknowledgement:  %2\nchecked:          %3\n")
                     .arg(QString::fromLatin1(command), printableText(ack), checked));
    if (!taken)
        throw Failure(ExitNoAnswer, QStringLiteral("the factory identification was not taken: %1").arg(checked));
    return ExitDone;
}

} // namespace kr::cli
