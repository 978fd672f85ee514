/*
 * Implements the setting commands: each parses and range-checks its arguments before connect opens
 * the link, plans the command in a SettingJournal, and runs the change inside runJournaled. The
 * set commands go through applyJournaled, which calls the gateway's setter and turns its Applied
 * result into a ReadBack for reportSetting. Reset and factory-id send their command directly and
 * build their report inline. A change counts as done only when taken is true, giving ExitDone;
 * otherwise the report is still printed and the exit is ExitNoAnswer.
 */
#include "setcommands.h"

#include "commands.h"
#include "failure.h"
#include "gatewaylists.h"
#include "gatewaysettings.h"
#include "hexbytes.h"
#include "journalreport.h"
#include "report.h"
#include "session.h"
#include "strtoint.h"

#include <QJsonDocument>
#include <QTextStream>
#include <functional>
#include <unistd.h>

namespace kr::cli {

namespace {

// How a setting's read-back reads, for the report.
struct ReadBack {
    // Whether the read-back showed the requested value; the exit status rests on this alone.
    bool taken = false;
    // One line for the text report, e.g. "modbus address 5".
    QString reported;
    // The read-back as the JSON report's read_back object.
    QJsonObject json;
};

// Prints one setting's outcome with the journal; exit 0 only when the
// gateway reported the new value.
int reportSetting(const Options &o, const QString &setting, const QByteArray &command, const QByteArray &ack,
                  const ReadBack &r, const kr::SettingJournal &journal)
{
    if (o.json) {
        printJson(QJsonObject{{"setting", setting},
                              {"command", QString::fromLatin1(command)},
                              {"acknowledgement", kr::printableText(ack)},
                              {"read_back", r.json},
                              {"taken", r.taken},
                              {"journal", journalJson(journal)}});
    } else {
        printOut(QStringLiteral("sent:             %1\nacknowledgement:  %2\nread back:        %3%4\n")
                     .arg(QString::fromLatin1(command), kr::printableText(ack), r.reported,
                          r.taken ? QStringLiteral(" (taken)") : QStringLiteral(" (NOT taken)")));
        printOut(journalText(journal));
    }
    // The acknowledgement plays no part in the exit: an accepting reply with a different read-back
    // still ends with ExitNoAnswer and a message on standard error.
    if (r.taken)
        return ExitDone;
    printError(QStringLiteral("kr400m-cli: %1 was acknowledged with \"%2\" but the gateway reports %3\n")
                   .arg(QString::fromLatin1(command), kr::printableText(ack), r.reported));
    return ExitNoAnswer;
}

// The setting's value from its argument, refused by the table of allowed
// values before anything is sent.
int settingValue(kr::Setting setting, const QString &what, const QString &text)
{
    // The bounds come from the shared allowed-range table, so a value the gateway field cannot
    // hold is refused here, before connect is called.
    const kr::AllowedRange r = kr::allowedRange(setting);
    return parseNumberIn(what, text, r.low, r.high);
}

// A change of one setting: planned in the journal, applied, reported.
template <class Value>
int applyJournaled(const Options &o, Session &s, const QString &setting, const QString &what, const QByteArray &command,
                   bool mayCutLink, const std::function<kr::Applied<Value>()> &apply,
                   const std::function<ReadBack(const kr::Applied<Value> &)> &describe)
{
    // The journal lives on this stack frame and the gateway is given its address, so it must stay
    // alive while the lambda runs; plan records the command and mayCutLink before anything is
    // sent.
    kr::SettingJournal journal;
    journal.plan(what, command, mayCutLink);
    s.gateway().setJournal(&journal);
    // describe turns the Applied result into the report's read-back; reportSetting's exit status
    // is what runJournaled gets back.
    return runJournaled(o, journal, [&] {
        const kr::Applied<Value> a = apply();
        return reportSetting(o, setting, a.command, a.acknowledgement, describe(a), journal);
    });
}

QString systemSummary(const SystemParameters &p)
{
    // simplified folds the multi-line text into one line for the "read back" row.
    return systemText(p).simplified();
}

int setAddress(const Options &o, const Connect &connect)
{
    requireArguments(o, 2, "set address N");
    // Parsed before connect, so a bad address never opens the link.
    const int address = settingValue(kr::Setting::ModbusAddress, QStringLiteral("modbus address"), o.arguments[1]);
    Session &s = connect();
    // false: an address change is not planned as one that may cut the link.
    return applyJournaled<SystemParameters>(
        o, s, QStringLiteral("address"), QStringLiteral("Modbus address"), kr::modbusAddressSetting(address), false,
        [&] { return s.gateway().setModbusAddress(address); },
        [](const kr::Applied<SystemParameters> &a) {
            return ReadBack{a.taken, QStringLiteral("modbus address %1").arg(a.readBack.modbusAddress),
                            systemJson(a.readBack)};
        });
}

int setRs485(const Options &o, const Connect &connect)
{
    requireArguments(o, 4, "set rs485 BAUD PARITY STOP");
    const QStringList bauds = kr::lists::baudRates();
    SystemParameters wanted;
    // The baud is stored as its index in the gateway's baud-rate list; indexOf matches the text
    // exactly, so the rate must be written as the list writes it.
    wanted.baud = int(bauds.indexOf(o.arguments[1]));
    if (wanted.baud < 0)
        usageError(QStringLiteral("baud: '%1' is not one of %2").arg(o.arguments[1], bauds.join(QStringLiteral(", "))));
    const QStringList &parities = kr::parityNames();
    // Lower-cased first, so "Odd" matches; stored as its index in parityNames.
    wanted.parity = int(parities.indexOf(o.arguments[2].toLower()));
    if (wanted.parity < 0)
        usageError(QStringLiteral("parity: '%1' is not one of none, odd, even").arg(o.arguments[2]));
    const int stopBits = settingValue(kr::Setting::StopBits, QStringLiteral("stop bits"), o.arguments[3]);
    // The field holds stop bits minus one: 1 stop bit is sent as 0, 2 as 1, while stopBits keeps
    // the real count for the serial port.
    wanted.stopBits = stopBits - 1;
    Session &session = connect();
    // Over the serial port the gateway talks at its new settings from the
    // acknowledgement on: the port follows, all three settings of it.
    const auto reopen = [&] {
        // The rate is read back from the chosen list entry's text.
        const qint32 newBaud = bauds[wanted.baud].toInt();
        const SerialLinkSettings &now = session.serial();
        // Only a serial link whose baud, parity or stop bits differ from the new ones is reopened;
        // a TCP link is left alone.
        if (session.isSerial() && (now.baud != newBaud || now.parity != wanted.parity || now.stopBits != stopBits)) {
            printError(QStringLiteral("kr400m-cli: the serial port is opened again at %1 baud, parity %2, %3 stop "
                                      "bit(s), to read the settings back\n")
                           .arg(newBaud)
                           .arg(parities[wanted.parity])
                           .arg(stopBits));
            session.reopenSerial(newBaud, wanted.parity, stopBits);
        }
    };
    // mayCutLink is true only over serial, where the port's own line settings change under the
    // session.
    return applyJournaled<SystemParameters>(
        o, session, QStringLiteral("rs485"), QStringLiteral("RS485 settings"), kr::rs485Setting(wanted),
        session.isSerial(), [&] { return session.gateway().setRs485(wanted, reopen); },
        [](const kr::Applied<SystemParameters> &a) {
            return ReadBack{a.taken, systemSummary(a.readBack), systemJson(a.readBack)};
        });
}

int setMode(const Options &o, const Connect &connect)
{
    requireArguments(o, 2, "set mode INDEX");
    const int mode = settingValue(kr::Setting::CommunicationMode, QStringLiteral("mode"), o.arguments[1]);
    Session &s = connect();
    // true: a mode change is planned as one that may cut the link.
    return applyJournaled<SystemParameters>(
        o, s, QStringLiteral("mode"), QStringLiteral("communication mode"), kr::communicationModeSetting(mode), true,
        [&] { return s.gateway().setMode(mode); },
        [](const kr::Applied<SystemParameters> &a) {
            // entryName gives "" for an index outside the list, so an unknown mode reads as "mode
            // ".
            return ReadBack{a.taken,
                            QStringLiteral("mode %1").arg(entryName(kr::lists::communicationModes(), a.readBack.mode)),
                            systemJson(a.readBack)};
        });
}

int setType(const Options &o, const Connect &connect)
{
    requireArguments(o, 3, "set type CH CODE");
    const int channel = parseChannel(o.arguments[1]);
    const int code = settingValue(kr::Setting::ChannelType, QStringLiteral("instrument type"), o.arguments[2]);
    Session &session = connect();
    requireChannel(session, channel);
    const int group = kr::channelGroupOf(channel);
    // The gateway takes sixteen channels at once: the others keep theirs,
    // read first so that the plan shows the exact command.
    const kr::ChannelTypeIndexes indexes = kr::mergeChannelTypes(session.gateway().groupTypes(group), {{channel, code}});
    // indexes holds the whole group with the one channel replaced; it builds the planned command
    // and is what the read-back is compared against.
    return applyJournaled<QList<ChannelType>>(
        o, session, QStringLiteral("type"), QStringLiteral("channel types %1-%2").arg(kr::firstChannelOf(group)).arg(
                                                kr::firstChannelOf(group) + kr::ChannelsPerGroup - 1),
        kr::channelTypesSetting(group, indexes), false,
        [&] { return session.gateway().setChannelTypes(group, {{channel, code}}); },
        [&](const kr::Applied<QList<ChannelType>> &a) {
            QStringList changed;
            // When not taken, each channel of the group whose read-back code differs from what was
            // sent is listed, bounded by both ChannelsPerGroup and the read-back's size; e.g.
            // channel 3 sent as 5 but read back as 2 gives "channel 3 type 2".
            for (int k = 0; k < kr::ChannelsPerGroup && k < a.readBack.size(); ++k)
                if (a.readBack[k].code != int(indexes[size_t(k)]))
                    changed << QStringLiteral("channel %1 type %2").arg(a.readBack[k].channel).arg(a.readBack[k].code);
            // When taken, only the requested channel is named, with its type's list entry.
            const QString reported =
                a.taken ? QStringLiteral("channel %1 type %2").arg(channel).arg(entryName(kr::lists::instrumentTypes(), code))
                        : changed.join(QStringLiteral(", "));
            return ReadBack{a.taken, reported, typesJson(a.readBack)};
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
        // master is sent as 1, backup as 0.
        mode = *o.hartMode == QLatin1String("master") ? 1 : 0;
    }
    if (o.hartType)
        type = settingValue(kr::Setting::HartInstrumentType, QStringLiteral("--type"), *o.hartType);
    if (o.leader)
        leader = settingValue(kr::Setting::LeaderLength, QStringLiteral("--leader"), *o.leader);
    if (o.count)
        count = settingValue(kr::Setting::CommCount, QStringLiteral("--count"), *o.count);

    Session &session = connect();
    requireChannel(session, channel);
    // The current parameters are read first, so every option not given keeps the gateway's value.
    HartParameters wanted = session.gateway().hartParameters(channel);
    // commCount is held as text; tryStrToInt gives none when it is not a number.
    const std::optional<qint32> currentCount = kr::tryStrToInt(wanted.commCount);
    // With no --count and an unreadable current count there is nothing to write back, so the run
    // ends with ExitNoAnswer before any setting is sent.
    if (!count && !currentCount)
        throw Failure(ExitNoAnswer, QStringLiteral("channel %1's comm count \"%2\" is not a number; give --count")
                                        .arg(channel)
                                        .arg(wanted.commCount));
    wanted.hartMode = mode.value_or(wanted.hartMode);
    wanted.instrumentType = type.value_or(wanted.instrumentType);
    wanted.leaderLength = leader.value_or(wanted.leaderLength);
    // Always rewritten through threeDigits, from --count or else the parsed current value, so an
    // unchanged count is sent in threeDigits' form rather than as it was read.
    wanted.commCount = kr::threeDigits(count ? *count : *currentCount);
    return applyJournaled<HartParameters>(
        o, session, QStringLiteral("hart"), QStringLiteral("HART parameters, channel %1").arg(channel),
        kr::hartParametersSetting(wanted), false, [&] { return session.gateway().setHartParameters(wanted); },
        [](const kr::Applied<HartParameters> &a) {
            return ReadBack{a.taken, hartSummary(a.readBack), hartParametersJson(a.readBack)};
        });
}

int setFlow(const Options &o, const Connect &connect)
{
    requireArguments(o, 3, "set flow CH 0|1");
    const int channel = parseChannel(o.arguments[1]);
    const int value = settingValue(kr::Setting::FlowUnitSwitch, QStringLiteral("flow-unit switch"), o.arguments[2]);
    Session &s = connect();
    requireChannel(s, channel);
    // Only channel and flowUnitSwitch are filled: h serves just to build the planned command,
    // while the setter takes channel and value directly.
    HartParameters h;
    h.channel = channel;
    h.flowUnitSwitch = value;
    return applyJournaled<HartParameters>(
        o, s, QStringLiteral("flow"), QStringLiteral("flow-unit switch, channel %1").arg(channel), kr::flowUnitSetting(h),
        false, [&] { return s.gateway().setFlowUnitSwitch(channel, value); },
        [channel](const kr::Applied<HartParameters> &a) {
            return ReadBack{a.taken,
                            QStringLiteral("channel %1 flow-unit switch %2").arg(channel).arg(a.readBack.flowUnitSwitch),
                            hartParametersJson(a.readBack)};
        });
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
    // Without --yes, the question is asked only when both standard input and standard error are
    // terminals; otherwise the run stops with a usage error instead of waiting.
    if (!o.yes) {
        if (::isatty(STDIN_FILENO) != 1 || !errorIsTerminal())
            usageError(QStringLiteral("reset: give --yes to reset the gateway without being asked"));
        printError(QStringLiteral("Reset every parameter of the gateway to its initial value? [y/N] "));
        QTextStream in(stdin);
        // Only "y" or "yes", in any case and with blanks trimmed, confirms; anything else,
        // including an empty line or end of input, sends nothing and exits with ExitDone.
        const QString answer = in.readLine().trimmed().toLower();
        if (answer != QLatin1String("y") && answer != QLatin1String("yes")) {
            printError(QStringLiteral("kr400m-cli: nothing was sent\n"));
            return ExitDone;
        }
    }
    Session &s = connect();
    kr::SettingJournal journal;
    const QByteArray command = kr::resetCommand();
    // true: a reset is planned as a change that may cut the link.
    journal.plan(QStringLiteral("reset"), command, true);
    s.gateway().setJournal(&journal);
    return runJournaled(o, journal, [&] {
        const QByteArray ack = s.gateway().sendSetting(command);
        // Read after the acknowledgement: a reply shows the gateway still answers, and its values
        // are printed, not compared.
        const SystemParameters p = s.gateway().systemParameters();
        // ok rests only on the acknowledgement not being a refusal.
        const bool ok = !kr::settingRefused(ack);
        // The initial values are the gateway's own: they are shown, not compared.
        const QString checked = QStringLiteral("the gateway acknowledged the reset and answers queries; its initial "
                                               "values are its own, so they are shown, not compared");
        journal.readBack(command, ok, checked);
        if (o.json)
            printJson(QJsonObject{{"setting", "reset"},
                                  {"command", QString::fromLatin1(command)},
                                  {"acknowledgement", kr::printableText(ack)},
                                  {"read_back", systemJson(p)},
                                  {"taken", ok},
                                  {"checked", checked},
                                  {"journal", journalJson(journal)}});
        else
            printOut(QStringLiteral("sent:             %1\nacknowledgement:  %2\nnow:              %3\nchecked:          %4\n")
                         .arg(QString::fromLatin1(command), kr::printableText(ack), systemSummary(p), checked)
                     + journalText(journal));
        if (ok)
            return int(ExitDone);
        printError(QStringLiteral("kr400m-cli: the gateway refused the reset: \"%1\"\n").arg(kr::printableText(ack)));
        return int(ExitNoAnswer);
    });
}

int runFactoryId(const Options &o, const Connect &connect)
{
    requireArguments(o, 2, "factory-id SERIAL INSPECTOR");
    // The serial number is limited to eight digits, the inspector number to three.
    const int serial = parseNumberIn(QStringLiteral("serial number"), o.arguments[0], 0, 99999999);
    const int inspector = parseNumberIn(QStringLiteral("inspector number"), o.arguments[1], 0, 999);
    Session &s = connect();
    const QByteArray command = kr::factoryCommand(serial, inspector);
    kr::SettingJournal journal;
    journal.plan(QStringLiteral("factory identification"), command, false);
    s.gateway().setJournal(&journal);
    return runJournaled(o, journal, [&] {
        const QByteArray ack = s.gateway().sendSetting(command);
        // Of the identification, only what the system-parameter reply happens
        // to carry can be checked.
        const QByteArray expected = kr::factoryIdentificationText(serial, inspector);
        // The raw reply is searched for the identification text, because no decoded field holds
        // it.
        const QByteArray reply = s.gateway().systemParametersReply();
        bool taken = !kr::settingRefused(ack);
        QString checked;
        // When the reply format carries identification, taken also needs the expected text to be
        // in it; otherwise only the acknowledgement counts, and checked says so.
        if (kr::carriesFactoryIdentification(reply)) {
            taken = taken && reply.contains(expected);
            checked = reply.contains(expected)
                          ? QStringLiteral("the system-parameter reply carries %1").arg(QLatin1String(expected))
                          : QStringLiteral("the system-parameter reply does not carry %1").arg(QLatin1String(expected));
        } else {
            checked = QStringLiteral("only the acknowledgement: the gateway reports no identification to queries");
        }
        // The journal records the same taken and checked that the report prints.
        journal.readBack(command, taken, checked);
        if (o.json)
            printJson(QJsonObject{{"setting", "factory-id"},
                                  {"command", QString::fromLatin1(command)},
                                  {"acknowledgement", kr::printableText(ack)},
                                  {"taken", taken},
                                  {"checked", checked},
                                  {"journal", journalJson(journal)}});
        else
            printOut(QStringLiteral("sent:             %1\nacknowledgement:  %2\nchecked:          %3\n")
                         .arg(QString::fromLatin1(command), kr::printableText(ack), checked)
                     + journalText(journal));
        if (taken)
            return int(ExitDone);
        printError(QStringLiteral("kr400m-cli: the factory identification was not taken: %1\n").arg(checked));
        return int(ExitNoAnswer);
    });
}

} // namespace kr::cli
