#include "configcommands.h"

#include "commands.h"
#include "configfile.h"
#include "failure.h"
#include "gatewaycommands.h"
#include "gatewaylists.h"
#include "report.h"
#include "session.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <cstdio>

namespace kr::cli {

namespace {

// A progress line on standard error, only on a terminal.
class Progress {
public:
    Progress() : on_(errorIsTerminal()) { clock_.start(); }
    ~Progress() { done(); }
    void show(const QString &what)
    {
        if (on_)
            printError(QStringLiteral("\r%1, %2 s   ").arg(what).arg(double(clock_.elapsed()) / 1000.0, 0, 'f', 1));
    }
    void done()
    {
        if (on_)
            printError(QStringLiteral("\r%1\r").arg(QString(60, QLatin1Char(' '))));
        on_ = false;
    }

private:
    bool on_;
    QElapsedTimer clock_;
};

GatewayConfig readGateway(GatewayClient &g, int channels, const QList<int> &only, Progress &progress)
{
    GatewayConfig c;
    c.channels = channels;
    progress.show(QStringLiteral("system parameters"));
    c.system = g.systemParameters();
    progress.show(QStringLiteral("channel types"));
    c.types = g.channelTypes(channels);
    for (int ch = 1; ch <= channels; ++ch) {
        if (!only.isEmpty() && !only.contains(ch))
            continue;
        progress.show(QStringLiteral("HART parameters, channel %1 of %2").arg(ch).arg(channels));
        c.hart.append(g.hartParameters(ch));
    }
    return c;
}

QString nowText()
{
    return QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc()).toString(Qt::ISODate);
}

QByteArray readInput(const QString &path)
{
    QFile f;
    const bool opened = path == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(path), f.open(QIODevice::ReadOnly));
    if (!opened)
        usageError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    // A configuration is a few kilobytes; anything far larger is not one.
    const QByteArray bytes = f.read(16 * 1024 * 1024);
    if (f.error() != QFileDevice::NoError)
        usageError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    return bytes;
}

// One command of a restore.
struct Step {
    QString what;       // "channel types 1-16", "HART parameters, channel 3", ...
    QByteArray command; // empty while it waits for values read from the gateway
    bool last = false;  // may cut the link in use: sent after everything else
};

struct Difference {
    QString place;
    QString file;
    QString gateway;
};

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

void compareSystem(const SystemParameters &want, const SystemParameters &got, bool withRs485, bool withMode,
                   QList<Difference> &out)
{
    if (want.modbusAddress != got.modbusAddress)
        out.append({QStringLiteral("system.modbus_address"), quoted(want.modbusAddress), quoted(got.modbusAddress)});
    if (withRs485) {
        const QJsonObject w = systemJson(want).value(QLatin1String("rs485")).toObject();
        const QJsonObject g = systemJson(got).value(QLatin1String("rs485")).toObject();
        for (const char *key : {"baud", "parity", "stop_bits"})
            if (w.value(QLatin1String(key)) != g.value(QLatin1String(key)))
                out.append({QStringLiteral("system.rs485.") + QLatin1String(key),
                            w.value(QLatin1String(key)).toVariant().toString(),
                            g.value(QLatin1String(key)).toVariant().toString()});
    }
    if (withMode && want.mode != got.mode)
        out.append({QStringLiteral("system.mode.index"), QString::number(want.mode), QString::number(got.mode)});
}

void compareChannels(const GatewayConfig &want, const GatewayConfig &got, const QList<int> &channels,
                     QList<Difference> &out)
{
    for (int ch : channels) {
        const ChannelType &wt = want.types[ch - 1];
        for (const ChannelType &gt : got.types)
            if (gt.channel == ch && gt.code != wt.code)
                out.append({QStringLiteral("types[channel %1].code").arg(ch), QString::number(wt.code),
                            QString::number(gt.code)});
        const QJsonObject wh = hartParametersJson(want.hart[ch - 1]);
        for (const HartParameters &h : got.hart) {
            if (h.channel != ch)
                continue;
            const QJsonObject gh = hartParametersJson(h);
            for (const char *key : {"hart_mode", "leader_length", "comm_count", "flow_unit_switch"})
                if (wh.value(QLatin1String(key)) != gh.value(QLatin1String(key)))
                    out.append({QStringLiteral("hart[channel %1].%2").arg(ch).arg(QLatin1String(key)),
                                wh.value(QLatin1String(key)).toVariant().toString(),
                                gh.value(QLatin1String(key)).toVariant().toString()});
            if (want.hart[ch - 1].instrumentType != h.instrumentType)
                out.append({QStringLiteral("hart[channel %1].instrument_type.code").arg(ch),
                            QString::number(want.hart[ch - 1].instrumentType), QString::number(h.instrumentType)});
        }
    }
}

QString channelRange(const QList<int> &channels)
{
    QStringList parts;
    for (qsizetype i = 0; i < channels.size();) {
        qsizetype j = i;
        while (j + 1 < channels.size() && channels[j + 1] == channels[j] + 1)
            ++j;
        parts << (i == j ? QString::number(channels[i]) : QStringLiteral("%1-%2").arg(channels[i]).arg(channels[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

// The restore's commands, in order. Channel-type groups that the file does
// not cover whole need the gateway's current types of the others
// (currentGroup), which a dry run does not have: those are shown as "..".
QList<Step> planRestore(const GatewayConfig &c, const QList<int> &channels, bool serialLink,
                        const std::function<std::optional<QList<ChannelType>>(int)> &currentGroup)
{
    QList<Step> steps;
    for (int group = 1; group <= 2; ++group) {
        const int first = (group - 1) * kr::ChannelsPerGroup + 1;
        QList<int> mine;
        for (int ch : channels)
            if (ch >= first && ch < first + kr::ChannelsPerGroup)
                mine << ch;
        if (mine.isEmpty())
            continue;
        Step step;
        step.what = QStringLiteral("channel types %1").arg(channelRange(mine));
        std::optional<QList<ChannelType>> current;
        if (mine.size() < kr::ChannelsPerGroup)
            current = currentGroup(group);
        kr::ChannelTypeIndexes indexes{};
        QByteArray shown = group == 1 ? "QQS#BE1:" : "QQS#BE2:";
        for (int k = 0; k < kr::ChannelsPerGroup; ++k) {
            const int ch = first + k;
            if (mine.contains(ch))
                indexes[size_t(k)] = c.types[ch - 1].code;
            else if (current)
                indexes[size_t(k)] = (*current)[k].code;
            else
                indexes[size_t(k)] = -1;
            shown += (indexes[size_t(k)] < 0 ? QByteArray("..") : QByteArray::number(indexes[size_t(k)]).rightJustified(2, '0'))
                     + (k + 1 < kr::ChannelsPerGroup ? "," : "#");
        }
        step.command = (mine.size() == kr::ChannelsPerGroup || current) ? kr::channelTypesCommand(group, indexes) : shown;
        steps.append(step);
    }
    for (int ch : channels) {
        const HartParameters &h = c.hart[ch - 1];
        steps.append({QStringLiteral("HART parameters, channel %1").arg(ch),
                      kr::hartParametersCommand(ch - 1, h.hartMode, h.instrumentType, h.leaderLength - 4,
                                                h.commCount.toInt()),
                      false});
        steps.append({QStringLiteral("flow-unit switch, channel %1").arg(ch), kr::flowUnitCommand(ch - 1, h.flowUnitSwitch),
                      false});
    }
    steps.append({QStringLiteral("Modbus address"), kr::modbusAddressCommand(c.system.modbusAddress.toInt()), false});
    steps.append({QStringLiteral("RS485 settings"), kr::rs485Command(c.system.baud, c.system.parity, c.system.stopBits),
                  serialLink});
    steps.append({QStringLiteral("communication mode"), kr::communicationModeCommand(c.system.mode), true});
    return steps;
}

} // namespace

QList<int> parseChannelList(const QString &text, int highest)
{
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() > 2 || part.isEmpty())
            usageError(QStringLiteral("--channels: '%1' is not a channel or a range such as 1-8").arg(part));
        const int low = parseNumberIn(QStringLiteral("--channels"), ends.first(), 1, highest);
        const int high = parseNumberIn(QStringLiteral("--channels"), ends.last(), 1, highest);
        if (high < low)
            usageError(QStringLiteral("--channels: '%1' runs backwards").arg(part));
        for (int ch = low; ch <= high; ++ch)
            if (!out.contains(ch))
                out << ch;
    }
    std::sort(out.begin(), out.end());
    return out;
}

int runBackup(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "backup FILE");
    const QString path = o.arguments[0];
    Session &s = connect();
    Progress progress;
    progress.show(QStringLiteral("channel count"));
    const int channels = s.gateway().channelCount();
    const GatewayConfig c = readGateway(s.gateway(), channels, {}, progress);
    progress.done();
    const QByteArray document = QJsonDocument(configJson(c, nowText(), s.link().description())).toJson(QJsonDocument::Indented);
    if (path == QLatin1String("-")) {
        printOut(QString::fromUtf8(document));
        return ExitDone;
    }
    // Written whole or not at all: a failed backup leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit())
        usageError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    if (o.json)
        printJson(QJsonObject{{"file", path}, {"channels", channels}});
    else
        printOut(QStringLiteral("backup of %1 channels from %2 written to %3\n").arg(channels).arg(s.link().description(), path));
    return ExitDone;
}

int runRestore(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "restore FILE [--dry-run] [--channels LIST]");
    const QString path = o.arguments[0];
    const ConfigReading reading = readConfig(readInput(path));
    if (!reading.config)
        usageError(QStringLiteral("%1: %2").arg(path, reading.error));
    const GatewayConfig &c = *reading.config;
    QList<int> channels;
    if (o.channels) {
        channels = parseChannelList(*o.channels, 32);
        for (int ch : channels)
            if (ch > c.channels)
                usageError(QStringLiteral("--channels: channel %1 is not in %2 (it holds channels 1-%3)")
                               .arg(ch)
                               .arg(path)
                               .arg(c.channels));
    } else {
        for (int ch = 1; ch <= c.channels; ++ch)
            channels << ch;
    }

    QJsonArray sentJson;
    if (o.dryRun) {
        const QList<Step> steps = planRestore(c, channels, !o.serialPort.isEmpty(),
                                              [](int) { return std::optional<QList<ChannelType>>(); });
        QString text;
        for (const Step &st : steps) {
            text += QStringLiteral("%1  (%2%3)\n").arg(QString::fromLatin1(st.command), st.what,
                                                     st.last ? QStringLiteral(", sent last: may cut the link") : QString());
            sentJson.append(QJsonObject{{"what", st.what}, {"command", QString::fromLatin1(st.command)}});
        }
        if (o.json)
            printJson(QJsonObject{{"dry_run", true}, {"would_send", sentJson}});
        else
            printOut(text + QStringLiteral("(dry run: nothing was sent; \"..\" stands for a channel type the gateway keeps)\n"));
        return ExitDone;
    }

    Session &s = connect();
    const int gatewayChannels = s.gateway().channelCount();
    if (!o.channels && c.channels > gatewayChannels)
        usageError(QStringLiteral("%1 holds %2 channels but the gateway has %3: name the channels to write with "
                                  "--channels (for example --channels 1-%3)")
                       .arg(path)
                       .arg(c.channels)
                       .arg(gatewayChannels));
    for (int ch : channels)
        if (ch > gatewayChannels)
            usageError(QStringLiteral("--channels: the gateway has no channel %1 (it has %2)").arg(ch).arg(gatewayChannels));

    const QList<Step> steps = planRestore(c, channels, s.isSerial(), [&](int group) {
        return std::optional<QList<ChannelType>>(s.gateway().groupTypes(group));
    });
    const SystemParameters before = s.gateway().systemParameters();

    QString text;
    auto send = [&](const Step &st) {
        const QByteArray ack = s.gateway().sendSetting(st.command);
        const QString ackShown = printableText(ack);
        sentJson.append(QJsonObject{{"what", st.what}, {"command", QString::fromLatin1(st.command)}, {"acknowledgement", ackShown}});
        if (!o.json)
            printOut(QStringLiteral("%1 -> %2\n").arg(QString::fromLatin1(st.command), ackShown));
    };
    Progress progress;
    for (const Step &st : steps)
        if (!st.last) {
            progress.show(st.what);
            send(st);
        }

    // Read back what the link-cutting settings cannot disturb, before them.
    QList<Difference> differences;
    QStringList notReadBack;
    progress.show(QStringLiteral("reading back"));
    GatewayConfig got = readGateway(s.gateway(), gatewayChannels, channels, progress);
    compareChannels(c, got, channels, differences);
    const bool rs485Last = s.isSerial();
    compareSystem(c.system, got.system, !rs485Last, false, differences);
    progress.done();

    QStringList lastOnes;
    for (const Step &st : steps)
        if (st.last)
            lastOnes << st.what;
    printError(QStringLiteral("kr400m-cli: now sending the settings that can cut the link in use: %1\n")
                   .arg(lastOnes.join(QStringLiteral(", "))));
    for (const Step &st : steps)
        if (st.last)
            send(st);
    const bool linkChanged = (rs485Last && (before.baud != c.system.baud || before.parity != c.system.parity
                                            || before.stopBits != c.system.stopBits))
                             || before.mode != c.system.mode;
    try {
        if (rs485Last) {
            const qint32 baud = kr::lists::baudRates()[c.system.baud].toInt();
            if (s.serialBaud() != baud || s.serialParity() != c.system.parity) {
                printError(QStringLiteral("kr400m-cli: the serial port is opened again at %1 baud to read back\n").arg(baud));
                s.reopenSerial(baud, c.system.parity);
            }
        }
        const SystemParameters after = s.gateway().systemParameters();
        compareSystem(c.system, after, rs485Last, true, differences);
    } catch (const Failure &f) {
        if (!linkChanged)
            throw;
        notReadBack << QStringLiteral("the last settings changed the link, so they could not be read back: %1").arg(f.message());
    }

    QJsonArray diffJson;
    for (const Difference &d : differences) {
        diffJson.append(QJsonObject{{"place", d.place}, {"file", d.file}, {"gateway", d.gateway}});
        text += QStringLiteral("differs: %1: the file has %2, the gateway reports %3\n").arg(d.place, d.file, d.gateway);
    }
    for (const QString &n : notReadBack)
        text += QStringLiteral("not read back: %1\n").arg(n);
    if (differences.isEmpty())
        text += QStringLiteral("restored %1 channel(s) from %2; every value read back matches\n").arg(channels.size()).arg(path);
    if (o.json)
        printJson(QJsonObject{{"sent", sentJson},
                                                             {"differences", diffJson},
                                                             {"not_read_back", QJsonArray::fromStringList(notReadBack)},
                                                             {"matched", differences.isEmpty()}});
    else
        printOut(text);
    if (!differences.isEmpty())
        throw Failure(ExitNoAnswer, QStringLiteral("%1 value(s) read back differ from %2").arg(differences.size()).arg(path));
    return ExitDone;
}

} // namespace kr::cli
