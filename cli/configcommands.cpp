/*
 * Backs up and restores the gateway's configuration. A backup reads the channel count, system
 * parameters, channel types, and each channel's HART parameters and instrument, then writes one
 * JSON document either whole to a file or to standard output. A restore parses the file and checks
 * its channel list against the file and the gateway. It compares the recorded instruments, turns
 * the file into an ordered list of Steps and either prints that plan (a dry run, with or without a
 * gateway) or sends it under a SettingJournal. Steps that may cut the link are sent only after
 * everything else has been read back. The system settings are read back last, and the serial port
 * is reopened first when its line settings changed. The differences found in the read-back decide
 * the exit status.
 */
#include "configcommands.h"

#include "commands.h"
#include "configfile.h"
#include "failure.h"
#include "gatewaycommands.h"
#include "channelinstrument.h"
#include "gatewaylists.h"
#include "report.h"
#include "hexbytes.h"
#include "journalreport.h"
#include "session.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstdio>

namespace kr::cli {

namespace {

// A progress line on standard error, only on a terminal.
class Progress {
public:
    // Shows anything only when standard error is a terminal; the seconds shown count from
    // construction.
    Progress() : on_(errorIsTerminal()) { clock_.start(); }
    // Because the destructor calls done, a Progress left by an exception still clears its line.
    ~Progress() { done(); }
    void show(const QString &what)
    {
        if (on_)
            printError(QStringLiteral("\r%1, %2 s   ").arg(what).arg(double(clock_.elapsed()) / 1000.0, 0, 'f', 1));
    }
    // Clears the line before a result line; later show() calls draw again.
    void clear()
    {
        if (on_)
            clearProgressLine();
    }
    void done()
    {
        clear();
        // After done, show() prints nothing more, unlike after clear().
        on_ = false;
    }

private:
    bool on_;
    QElapsedTimer clock_;
};

// only limits which channels get their HART parameters read; the system parameters and every
// channel's type are always read. An empty list means all channels.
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

// The instrument on each of the channels, as a backup records them.
QList<kr::ChannelInstrument> readInstruments(GatewayClient &g, const QList<int> &channels, Progress &progress)
{
    QList<kr::ChannelInstrument> out;
    for (int ch : channels) {
        // Shows the last listed channel as the total, e.g. "channel 2 of 5" for the list 2,5. The
        // lists passed in are sorted, and last() is only called inside the loop, so an empty list
        // never reaches it.
        progress.show(QStringLiteral("instrument, channel %1 of %2").arg(ch).arg(channels.last()));
        out.append(g.channelInstrument(ch));
    }
    return out;
}

// The wiring checked: the file's instruments beside the gateway's, on the
// channels being restored.
struct InstrumentCheck {
    // Stays false when the file records no instruments; text() then says that nothing was
    // compared, and json() gives an empty array.
    bool checked = false;
    QList<kr::InstrumentDifference> differences;

    QJsonArray json() const
    {
        QJsonArray out;
        for (const kr::InstrumentDifference &d : differences)
            out.append(QJsonObject{{"channel", d.channel}, {"kind", kr::instrumentDifferenceKey(d.kind)}, {"message", d.message}});
        return out;
    }
    QString text() const
    {
        if (!checked)
            return QStringLiteral("instruments: the file records none, so they were not compared\n");
        QString out;
        for (const kr::InstrumentDifference &d : differences)
            out += QStringLiteral("instrument: %1\n").arg(d.message);
        return out;
    }
};

InstrumentCheck checkInstruments(GatewayClient &g, const GatewayConfig &c, const QList<int> &channels)
{
    InstrumentCheck check;
    // A file with no instruments is not compared, and no progress line is drawn for it.
    if (!c.instruments)
        return check;
    Progress progress;
    QList<kr::ChannelInstrument> recorded;
    for (int ch : channels)
        recorded.append((*c.instruments)[ch - 1]);
    check.checked = true;
    check.differences = kr::compareInstruments(recorded, readInstruments(g, channels, progress));
    return check;
}

QString nowText()
{
    // Converting to a fixed offset equal to the local one makes the ISO text carry that numeric
    // offset.
    return QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

QByteArray readInput(const QString &path)
{
    QFile f;
    // "-" reads standard input; any other path is opened as a file.
    const bool opened = path == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(path), f.open(QIODevice::ReadOnly));
    if (!opened)
        usageError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    // A configuration is a few kilobytes; anything far larger is not one.
    const QByteArray bytes = f.read(MaxConfigFileBytes + 1);
    if (f.error() != QFileDevice::NoError)
        usageError(QStringLiteral("%1: %2").arg(path, f.errorString()));
    if (bytes.size() > MaxConfigFileBytes)
        usageError(QStringLiteral("%1 is larger than %2 MiB, the most a backup file may hold").arg(path).arg(
            MaxConfigFileBytes / (1024 * 1024)));
    return bytes;
}

namespace {

// One setting of a restore, and how its read-back is judged.
struct Step {
    QString what;       // "channel types 1-16", "HART parameters, channel 3", ...
    QByteArray command; // as it goes on the wire (with ".." where a plan lacks the gateway)
    bool system = false;     // a system setting: sent only without --channels, or with --system
    bool mayCutLink = false; // may cut the link in use: sent after everything else
    // Judges a read-back configuration: true when the values this step set are there.
    std::function<bool(const GatewayConfig &got)> taken;
};

QString channelRange(const QList<int> &channels)
{
    QStringList parts;
    // Expects a sorted list and joins each run of consecutive channels, e.g. [1,2,3,5,7,8] gives
    // "1-3,5,7-8".
    for (qsizetype i = 0; i < channels.size();) {
        qsizetype j = i;
        while (j + 1 < channels.size() && channels[j + 1] == channels[j] + 1)
            ++j;
        parts << (i == j ? QString::number(channels[i]) : QStringLiteral("%1-%2").arg(channels[i]).arg(channels[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

const HartParameters *hartOf(const GatewayConfig &c, int channel)
{
    for (const HartParameters &h : c.hart)
        if (h.channel == channel)
            return &h;
    return nullptr;
}

int typeOf(const GatewayConfig &c, int channel)
{
    for (const ChannelType &t : c.types)
        if (t.channel == channel)
            return t.code;
    // -1 stands for a channel with no type entry; the plan also uses it for a type the gateway
    // keeps but that is not known.
    return -1;
}

// The restore's settings, in order. A channel-type group that the restore
// does not cover whole keeps the gateway's types of its other channels
// (currentGroup); a plan made without the gateway shows those as "..".
QList<Step> planRestore(const GatewayConfig &c, const QList<int> &channels, bool withSystem, bool serialLink,
                        const std::function<std::optional<QList<ChannelType>>(int)> &currentGroup)
{
    QList<Step> steps;
    // Two groups: mine collects the restored channels that fall in this group, and changes holds
    // the file's type for each of them.
    for (int group = 1; group <= 2; ++group) {
        const int first = kr::firstChannelOf(group);
        QList<int> mine;
        QList<ChannelType> changes;
        for (int ch : channels)
            if (kr::channelGroupOf(ch) == group) {
                mine << ch;
                changes.append({ch, typeOf(c, ch)});
            }
        if (mine.isEmpty())
            continue;
        QList<ChannelType> now;
        // A group restored only in part starts from the gateway's current types. Without a
        // gateway, currentGroup gives nothing, so every channel starts at -1. Any -1 left after
        // the merge selects the plan form of the command, with "..", e.g. restoring only channel 3
        // without a gateway.
        if (mine.size() < kr::ChannelsPerGroup) {
            if (const auto current = currentGroup(group))
                now = *current;
        }
        if (now.isEmpty())
            for (int k = 0; k < kr::ChannelsPerGroup; ++k)
                now.append({first + k, -1});
        const kr::ChannelTypeIndexes indexes = kr::mergeChannelTypes(now, changes);
        Step step;
        step.what = QStringLiteral("channel types %1").arg(channelRange(mine));
        step.command = std::count(indexes.begin(), indexes.end(), -1) > 0 ? kr::channelTypesSettingPlan(group, indexes)
                                                                          : kr::channelTypesSetting(group, indexes);
        // c is captured by reference, so the configuration must outlive the returned steps; mine
        // is copied.
        step.taken = [&c, mine](const GatewayConfig &got) {
            for (int ch : mine)
                if (typeOf(got, ch) != typeOf(c, ch))
                    return false;
            return true;
        };
        steps.append(step);
    }
    // Each channel gets two steps: its HART parameters, then its flow-unit switch, each judged
    // only on the fields it sets.
    for (int ch : channels) {
        const HartParameters &h = *hartOf(c, ch);
        steps.append({QStringLiteral("HART parameters, channel %1").arg(ch), kr::hartParametersSetting(h), false, false,
                      [&h](const GatewayConfig &got) {
                          const HartParameters *g = hartOf(got, h.channel);
                          return g && g->hartMode == h.hartMode && g->instrumentType == h.instrumentType
                                 && g->leaderLength == h.leaderLength && g->commCount == h.commCount;
                      }});
        steps.append({QStringLiteral("flow-unit switch, channel %1").arg(ch), kr::flowUnitSetting(h), false, false,
                      [&h](const GatewayConfig &got) {
                          const HartParameters *g = hartOf(got, h.channel);
                          return g && g->flowUnitSwitch == h.flowUnitSwitch;
                      }});
    }
    if (!withSystem)
        return steps;
    const SystemParameters &s = c.system;
    // The Modbus address is a system step that cannot cut the link, so it goes out in the first
    // pass.
    steps.append({QStringLiteral("Modbus address"), kr::modbusAddressSetting(s.modbusAddress.toInt()), true, false,
                  [&s](const GatewayConfig &got) { return got.system.modbusAddress == s.modbusAddress; }});
    // The RS485 settings go last: over the serial port the gateway talks at
    // its new line settings from their acknowledgement on.
    steps.append({QStringLiteral("communication mode"), kr::communicationModeSetting(s.mode), true, true,
                  [&s](const GatewayConfig &got) { return got.system.mode == s.mode; }});
    // The RS485 settings count as link-cutting only over a serial link; over TCP they are sent in
    // the first pass.
    steps.append({QStringLiteral("RS485 settings"), kr::rs485Setting(s), true, serialLink, [&s](const GatewayConfig &got) {
                      return got.system.baud == s.baud && got.system.parity == s.parity && got.system.stopBits == s.stopBits;
                  }});
    // In the order they go out (those that can cut the link after all the
    // others), so that the dry run and the journal list them as sent.
    std::stable_partition(steps.begin(), steps.end(), [](const Step &st) { return !st.mayCutLink; });
    return steps;
}

// The differences between the file and the gateway read back, by place.
struct Difference {
    QString place;
    QString file;
    QString gateway;
};

QString quoted(const QString &s)
{
    // Wraps the Modbus address in quotes, because it is compared and shown as text.
    return QLatin1Char('"') + s + QLatin1Char('"');
}

void compareSystem(const SystemParameters &want, const SystemParameters &got, QList<Difference> &out)
{
    if (want.modbusAddress != got.modbusAddress)
        out.append({QStringLiteral("system.modbus_address"), quoted(want.modbusAddress), quoted(got.modbusAddress)});
    // The RS485 values are compared in their JSON form from systemJson, and that same form is
    // shown for both the file and the gateway.
    const QJsonObject w = systemJson(want).value(QLatin1String("rs485")).toObject();
    const QJsonObject g = systemJson(got).value(QLatin1String("rs485")).toObject();
    for (const char *key : {"baud", "parity", "stop_bits"})
        if (w.value(QLatin1String(key)) != g.value(QLatin1String(key)))
            out.append({QStringLiteral("system.rs485.") + QLatin1String(key), w.value(QLatin1String(key)).toVariant().toString(),
                        g.value(QLatin1String(key)).toVariant().toString()});
    // The communication mode is compared by its index.
    if (want.mode != got.mode)
        out.append({QStringLiteral("system.mode.index"), QString::number(want.mode), QString::number(got.mode)});
}

void compareChannels(const GatewayConfig &want, const GatewayConfig &got, const QList<int> &channels,
                     QList<Difference> &out)
{
    for (int ch : channels) {
        const int wantType = typeOf(want, ch), gotType = typeOf(got, ch);
        // A channel for which the gateway reported no type (-1) is not counted as a difference.
        if (gotType >= 0 && gotType != wantType)
            out.append({QStringLiteral("types[channel %1].code").arg(ch), QString::number(wantType), QString::number(gotType)});
        const HartParameters *h = hartOf(got, ch);
        // A channel whose HART parameters were not read back is skipped entirely.
        if (!h)
            continue;
        const QJsonObject wh = hartParametersJson(*hartOf(want, ch));
        const QJsonObject gh = hartParametersJson(*h);
        for (const char *key : {"hart_mode", "leader_length", "comm_count", "flow_unit_switch"})
            if (wh.value(QLatin1String(key)) != gh.value(QLatin1String(key)))
                out.append({QStringLiteral("hart[channel %1].%2").arg(ch).arg(QLatin1String(key)),
                            wh.value(QLatin1String(key)).toVariant().toString(),
                            gh.value(QLatin1String(key)).toVariant().toString()});
        // The instrument type is compared by its raw code, apart from the JSON fields above.
        if (hartOf(want, ch)->instrumentType != h->instrumentType)
            out.append({QStringLiteral("hart[channel %1].instrument_type.code").arg(ch),
                        QString::number(hartOf(want, ch)->instrumentType), QString::number(h->instrumentType)});
    }
}

// The command line as given, with these words added: what to run instead.
QString commandLineWith(const QStringList &more)
{
    // The first word is replaced by the program name, so the suggested command does not show the
    // path it was started from.
    QStringList words = QCoreApplication::arguments();
    if (!words.isEmpty())
        words.first() = QStringLiteral("kr400m-cli");
    words << more;
    return words.join(QLatin1Char(' '));
}

QJsonArray stepsJson(const QList<Step> &steps)
{
    QJsonArray out;
    for (const Step &st : steps)
        out.append(QJsonObject{{"what", st.what}, {"command", QString::fromLatin1(st.command)}, {"may_cut_link", st.mayCutLink}});
    return out;
}

QString stepsText(const QList<Step> &steps)
{
    QString text;
    for (const Step &st : steps)
        text += QStringLiteral("%1  (%2%3)\n").arg(QString::fromLatin1(st.command), st.what,
                                                 st.mayCutLink ? QStringLiteral(", sent last: may cut the link") : QString());
    return text;
}
} // namespace

QList<int> parseChannelList(const QString &text, int highest)
{
    QList<int> out;
    // Each comma part is either one channel or a low-high range. Duplicates are dropped and the
    // result is sorted, e.g. "5,1-3,2" gives [1,2,3,5]. An empty part (as in "1,,2") and a part
    // with two dashes (as in "1-2-3") are refused.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() > 2 || part.isEmpty())
            usageError(QStringLiteral("--channels: '%1' is not a channel or a range such as 1-8").arg(part));
        const int low = parseNumberIn(QStringLiteral("--channels"), ends.first(), 1, highest);
        const int high = parseNumberIn(QStringLiteral("--channels"), ends.last(), 1, highest);
        // A range such as "8-1" is refused, not reversed.
        if (high < low)
            usageError(QStringLiteral("--channels: '%1' runs backwards").arg(part));
        for (int ch = low; ch <= high; ++ch)
            if (!out.contains(ch))
                out << ch;
    }
    std::sort(out.begin(), out.end());
    return out;
}

GatewayConfig readWholeGateway(Session &s)
{
    Progress progress;
    progress.show(QStringLiteral("channel count"));
    const int channels = s.gateway().channelCount();
    // An empty list of channels reads the HART parameters of every channel.
    GatewayConfig c = readGateway(s.gateway(), channels, {}, progress);
    // Each channel's instrument too: a backup records the wiring, and a
    // comparison with the gateway checks it.
    QList<int> all;
    for (int ch = 1; ch <= channels; ++ch)
        all << ch;
    c.instruments = readInstruments(s.gateway(), all, progress);
    // The progress line is cleared before the caller prints its result.
    progress.done();
    return c;
}

int runBackup(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "backup FILE");
    const QString path = o.arguments[0];
    const bool toStandardOutput = path == QLatin1String("-");
    // A device, a FIFO or a folder is refused before anything is sent.
    if (!toStandardOutput)
        if (const auto refusal = kr::outputPathRefusal(path))
            usageError(QStringLiteral("%1 %2").arg(path, *refusal));
    Session &s = connect();
    const GatewayConfig c = readWholeGateway(s);
    const int channels = c.channels;
    // The document records the read time and the link description next to the configuration.
    const QByteArray document = QJsonDocument(configJson(c, nowText(), s.link().description())).toJson(QJsonDocument::Indented);
    if (toStandardOutput) {
        printOut(QString::fromUtf8(document));
        return ExitDone;
    }
    // Written whole or not at all: a failed backup leaves the earlier file as it was.
    if (const auto failure = kr::writeFileWhole(path, document))
        usageError(QStringLiteral("%1: %2; nothing was written (an earlier file of that name is unchanged)").arg(path, *failure));
    if (o.json)
        printJson(QJsonObject{{"file", path}, {"channels", channels}});
    else
        printOut(QStringLiteral("backup of %1 channels from %2 written to %3\n").arg(channels).arg(s.link().description(), path));
    return ExitDone;
}

int runRestore(const Options &o, const Connect &connect)
{
    requireArguments(o, 1, "restore FILE [--dry-run] [--channels LIST [--system]]");
    const QString path = o.arguments[0];
    const ConfigReading reading = readConfig(readInput(path));
    if (!reading.config)
        usageError(QStringLiteral("%1: %2").arg(path, reading.error));
    const GatewayConfig &c = *reading.config;
    // --system without --channels is refused, because a restore without --channels already writes
    // the system settings.
    if (o.system && !o.channels)
        usageError(QStringLiteral("--system goes with --channels: without it the system settings are written anyway"));
    QList<int> channels;
    if (o.channels) {
        // The list is parsed against 32 channels, then checked against the file's own channel
        // count.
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
    const bool withSystem = !o.channels || o.system;
    // Decides whether a dry run can be checked against a gateway; without --serial or --tcp no
    // session is ever opened.
    const bool haveLink = !o.serialPort.isEmpty() || !o.tcpAddress.isEmpty();
    if (o.sameInstruments && !c.instruments)
        usageError(QStringLiteral("%1 records no instruments (a backup made before they were recorded): "
                                  "--same-instruments cannot compare them with the gateway's").arg(path));

    if (o.dryRun && !haveLink) {
        const QList<Step> steps = planRestore(c, channels, withSystem, false,
                                              [](int) { return std::optional<QList<ChannelType>>(); });
        const QString unchecked = QStringLiteral("not checked against a gateway: give --serial or --tcp to check it");
        if (o.json)
            printJson(QJsonObject{{"dry_run", true},
                                  {"checked", false},
                                  {"note", unchecked},
                                  {"would_send", stepsJson(steps)},
                                  {"instruments_checked", false},
                                  {"instrument_differences", QJsonArray()}});
        else
            printOut(stepsText(steps) + QStringLiteral("(dry run: nothing was sent; the plan was %1; \"..\" stands for a "
                                                       "channel type the gateway keeps)\n").arg(unchecked));
        return ExitDone;
    }

    Session &s = connect();
    const int gatewayChannels = s.gateway().channelCount();
    // A whole-file restore onto a gateway with fewer channels is refused, and the message suggests
    // a command line that names the channels that exist and adds --system.
    if (!o.channels && c.channels > gatewayChannels)
        usageError(QStringLiteral("%1 holds %2 channels but the gateway has %3: name the channels to write with "
                                  "--channels (and the system settings with --system), as in:\n  %4")
                       .arg(path)
                       .arg(c.channels)
                       .arg(gatewayChannels)
                       .arg(commandLineWith({QStringLiteral("--channels"), QStringLiteral("1-%1").arg(gatewayChannels),
                                             QStringLiteral("--system")})));
    for (int ch : channels)
        if (ch > gatewayChannels)
            usageError(QStringLiteral("--channels: the gateway has no channel %1 (it has %2)").arg(ch).arg(gatewayChannels));

    // The wiring first: which instruments stand where, before anything is written.
    const InstrumentCheck instruments = checkInstruments(s.gateway(), c, channels);
    if (o.sameInstruments && !instruments.differences.isEmpty()) {
        const QString refusal = QStringLiteral("%1 channel(s) differ from the instruments %2 records, and "
                                               "--same-instruments was given: nothing was written")
                                    .arg(instruments.differences.size())
                                    .arg(path);
        if (o.json)
            printJson(QJsonObject{{"error", refusal},
                                  {"instruments_checked", true},
                                  {"instrument_differences", instruments.json()},
                                  {"completed", false}});
        else
            printOut(instruments.text());
        // The refusal is printed first and then thrown with ExitNoAnswer.
        throw Failure(ExitNoAnswer, refusal);
    }

    // Over a gateway, a group restored only in part keeps the gateway's current types for its
    // other channels.
    const QList<Step> steps = planRestore(c, channels, withSystem, s.isSerial(), [&](int group) {
        return std::optional<QList<ChannelType>>(s.gateway().groupTypes(group));
    });
    if (o.dryRun) {
        // Everything the real run would refuse has been refused above.
        const QString checked = QStringLiteral("checked against the gateway (%1 channels); nothing was sent").arg(gatewayChannels);
        if (o.json)
            printJson(QJsonObject{{"dry_run", true},
                                  {"checked", true},
                                  {"note", checked},
                                  {"would_send", stepsJson(steps)},
                                  {"instruments_checked", instruments.checked},
                                  {"instrument_differences", instruments.json()}});
        else
            printOut(instruments.text() + stepsText(steps) + QStringLiteral("(dry run: %1)\n").arg(checked));
        return ExitDone;
    }

    // Every step is planned in the journal before the first one is sent, in the same order the
    // steps are sent.
    kr::SettingJournal journal;
    for (const Step &st : steps)
        journal.plan(st.what, st.command, st.mayCutLink);
    // The gateway is given the address of this local journal, which stays alive until runJournaled
    // returns.
    s.gateway().setJournal(&journal);

    if (!o.json && !instruments.text().isEmpty())
        printOut(instruments.text());
    return runJournaled(o, journal, [&] {
        QJsonArray sentJson;
        QString text;
        Progress progress;
        // Records each acknowledgement in printable form for JSON. Text output prints the command
        // and its acknowledgement on a cleared progress line.
        auto send = [&](const Step &st) {
            progress.show(st.what);
            const QByteArray ack = s.gateway().sendSetting(st.command);
            const QString ackShown = kr::printableText(ack);
            sentJson.append(QJsonObject{{"what", st.what}, {"command", QString::fromLatin1(st.command)}, {"acknowledgement", ackShown}});
            if (!o.json) {
                progress.clear();
                printOut(QStringLiteral("%1 -> %2\n").arg(QString::fromLatin1(st.command), ackShown));
            }
        };
        // First pass: every step that cannot cut the link.
        for (const Step &st : steps)
            if (!st.mayCutLink)
                send(st);

        // Read back what the link-cutting settings cannot disturb, before them.
        QList<Difference> differences;
        QStringList notReadBack;
        progress.show(QStringLiteral("reading back"));
        // Read back with the gateway's own channel count; HART parameters come back only for the
        // restored channels.
        GatewayConfig got = readGateway(s.gateway(), gatewayChannels, channels, progress);
        compareChannels(c, got, channels, differences);
        // The journal judges every first-pass step against this read-back. The Modbus address, a
        // system step, is judged here and again further down, once the system parameters have been
        // read after the last settings.
        for (const Step &st : steps)
            if (!st.mayCutLink)
                journal.readBack(st.command, st.taken(got), QString());
        progress.done();

        // The link-cutting steps are announced on standard error before they are sent, so a link
        // that drops after this point can be explained.
        QStringList lastOnes;
        for (const Step &st : steps)
            if (st.mayCutLink)
                lastOnes << st.what;
        if (!lastOnes.isEmpty()) {
            printError(QStringLiteral("kr400m-cli: now sending the settings that can cut the link in use: %1\n")
                           .arg(lastOnes.join(QStringLiteral(", "))));
            for (const Step &st : steps)
                if (st.mayCutLink)
                    send(st);
            progress.done();
        }
        if (withSystem) {
            try {
                if (s.isSerial()) {
                    // The port follows the gateway's new line settings to read them back.
                    const qint32 baud = kr::lists::baudRates()[c.system.baud].toInt();
                    const int stopBits = c.system.stopBits + 1;
                    const SerialLinkSettings &now = s.serial();
                    // The port is reopened only when one of the three line settings differs from
                    // what is open now.
                    if (now.baud != baud || now.parity != c.system.parity || now.stopBits != stopBits) {
                        printError(QStringLiteral("kr400m-cli: the serial port is opened again at %1 baud to read back\n").arg(baud));
                        s.reopenSerial(baud, c.system.parity, stopBits);
                    }
                }
                got.system = s.gateway().systemParameters();
                compareSystem(c.system, got.system, differences);
                for (const Step &st : steps)
                    if (st.system)
                        journal.readBack(st.command, st.taken(got), QString());
            } catch (const kr::SessionFailure &f) {
                // An interruption stops the restore. Any other session failure becomes a "not read
                // back" note, and the remaining output still follows.
                if (f.kind() == kr::FailureKind::Interrupted)
                    throw;
                notReadBack << QStringLiteral("the last settings may have changed the link, so they could not be read "
                                              "back: %1").arg(f.message());
            }
        }

        QJsonArray diffJson;
        for (const Difference &d : differences) {
            diffJson.append(QJsonObject{{"place", d.place}, {"file", d.file}, {"gateway", d.gateway}});
            text += QStringLiteral("differs: %1: the file has %2, the gateway reports %3\n").arg(d.place, d.file, d.gateway);
        }
        for (const QString &n : notReadBack)
            text += QStringLiteral("not read back: %1\n").arg(n);
        // Success needs three things: no difference, nothing left unread, and the journal
        // reporting every step as done.
        const bool matched = differences.isEmpty() && notReadBack.isEmpty() && journal.allDone();
        if (matched)
            text += QStringLiteral("restored %1 channel(s) from %2; every value read back matches\n").arg(channels.size()).arg(path);
        if (o.json)
            printJson(QJsonObject{{"sent", sentJson},
                                  {"differences", diffJson},
                                  {"not_read_back", QJsonArray::fromStringList(notReadBack)},
                                  {"matched", matched},
                                  {"journal", journalJson(journal)},
                                  {"instruments_checked", instruments.checked},
                                  {"instrument_differences", instruments.json()}});
        else
            printOut(text + journalText(journal));
        // Instrument differences are reported even when every value matched, because the settings
        // were written anyway.
        if (!instruments.differences.isEmpty())
            printError(QStringLiteral("kr400m-cli: %1 channel(s) differ from the instruments %2 records; the gateway's "
                                      "settings were restored all the same (--same-instruments refuses instead)\n")
                           .arg(instruments.differences.size())
                           .arg(path));
        if (matched)
            return int(ExitDone);
        printError(QStringLiteral("kr400m-cli: %1 value(s) read back differ from %2%3\n")
                       .arg(differences.size())
                       .arg(path)
                       .arg(notReadBack.isEmpty() ? QString() : QStringLiteral(", and some could not be read back")));
        // Values that differ or could not be read back end the run with ExitNoAnswer.
        return int(ExitNoAnswer);
    });
}

} // namespace kr::cli
