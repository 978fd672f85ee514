/*
 * Turns the command line into SimOptions and passes the parts that concern the gateway on to it.
 * parseOptions checks the options one after another and stops at the first bad one, leaving its
 * message in *text; fields it has already filled stay in *o. The channel count is settled before
 * the per-channel status lists, because parseChannelList checks channel numbers against it.
 * applyOptions takes a parsed SimOptions and copies the ignored settings, the RS485 settings and
 * the instruments' flags into a Gateway.
 */
#include "simoptions.h"
#include "gateway.h"

#include <QCommandLineParser>

#include <algorithm>

namespace kr::sim {

namespace {

// Accepts only a whole decimal integer from low to high inclusive, for example "0" fails with low
// 1 and "12a" fails outright; on failure *out is left untouched.
bool toInt(const QString &s, int low, int high, int *out)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

} // namespace

ParseResult parseOptions(const QStringList &arguments, SimOptions *o, QString *text)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Plays one KR400-M gateway, with a simulated HART instrument behind each channel, "
        "on a pseudo-terminal and on a TCP listener. Requests and replies are logged to standard output."));
    const QCommandLineOption help(QStringList{"h", "help"}, QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Shows the version."));
    const QCommandLineOption channels(QStringLiteral("channels"), QStringLiteral("Channel count: 8, 16 or 32 (default 8)."),
                                      QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("TCP address and port (default 127.0.0.1:7000; port 0: any free port)."),
                                    QStringLiteral("address:port"), QStringLiteral("127.0.0.1:7000"));
    const QCommandLineOption allowRemote(QStringLiteral("allow-remote"),
                                         QStringLiteral("Allows a --listen address that is not a loopback address."));
    const QCommandLineOption link(QStringLiteral("link"), QStringLiteral("Also makes a symbolic link to the pseudo-terminal here."),
                                  QStringLiteral("path"));
    const QCommandLineOption noSerial(QStringLiteral("no-serial"), QStringLiteral("No pseudo-terminal."));
    const QCommandLineOption noTcp(QStringLiteral("no-tcp"), QStringLiteral("No TCP listener."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Never answers."));
    const QCommandLineOption split(QStringLiteral("split-ms"),
                                   QStringLiteral("Sends every reply in two blocks with a pause of N ms between them."),
                                   QStringLiteral("N"));
    const QCommandLineOption garbage(QStringLiteral("garbage"), QStringLiteral("Answers with random bytes."));
    const QCommandLineOption dropAfter(
        QStringLiteral("drop-after"),
        QStringLiteral("Closes each TCP connection after its N-th request, and the pseudo-terminal after its N-th."),
        QStringLiteral("N"));
    const QCommandLineOption stallAfter(
        QStringLiteral("stall-after"),
        QStringLiteral("After N requests on a link, takes in its bytes but never acts on them or answers again."),
        QStringLiteral("N"));
    const QCommandLineOption rs485(
        QStringLiteral("rs485"),
        QStringLiteral("The gateway's RS485 settings at start: speed,parity,stop bits (default 9600,none,1). The "
                       "pseudo-terminal answers only while its line settings match the gateway's."),
        QStringLiteral("speed,parity,stop"), QStringLiteral("9600,none,1"));
    const QCommandLineOption anyLine(QStringLiteral("any-line"),
                                     QStringLiteral("Answers on the pseudo-terminal whatever its line settings."));
    const QCommandLineOption malfunction(
        QStringLiteral("malfunction"),
        QStringLiteral("Sets the device-malfunction status bit of these channels' instruments (for example 1,3,5-8; "
                       "may be repeated)."),
        QStringLiteral("channels"));
    const QCommandLineOption configChanged(
        QStringLiteral("config-changed"),
        QStringLiteral("Sets the configuration-changed status bit of these channels' instruments (until HART command "
                       "38 resets it)."),
        QStringLiteral("channels"));
    const QCommandLineOption moreStatus(
        QStringLiteral("more-status"),
        QStringLiteral("Sets the more-status-available bit of these channels' instruments, with a condition that "
                       "HART command 48 reports."),
        QStringLiteral("channels"));
    const QCommandLineOption writeProtect(
        QStringLiteral("write-protect"),
        QStringLiteral("Write-protects these channels' instruments: HART writes get response code 7."),
        QStringLiteral("channels"));
    const QCommandLineOption gap(QStringLiteral("gap-ms"),
                                 QStringLiteral("Idle time that ends an unfinished request (default 20 ms)."),
                                 QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption ignoreSetting(
        QStringLiteral("ignore-setting"),
        QStringLiteral("Acknowledges the setting as usual but keeps the old value: ADR, BA, MD, BE1, BE2, HA, FMW, "
                       "RESET, PCBSN or all (may be given more than once)."),
        QStringLiteral("setting"));
    p.addOptions({help, version, channels, listen, allowRemote, link, noSerial, noTcp, silent, split, garbage, dropAfter,
                  stallAfter, gap, ignoreSetting, rs485, anyLine, malfunction, configChanged, moreStatus, writeProtect});

    // parse fails on unknown options or missing values before help and version are looked at, so
    // --help together with an unknown option reports the error.
    if (!p.parse(arguments)) {
        *text = p.errorText();
        return ParseResult::Error;
    }
    if (p.isSet(help)) {
        *text = p.helpText();
        return ParseResult::Help;
    }
    if (p.isSet(version)) {
        *text = QStringLiteral("kr400m-sim 1.0");
        return ParseResult::Version;
    }
    if (!p.positionalArguments().isEmpty()) {
        *text = QStringLiteral("Unexpected argument: ") + p.positionalArguments().first();
        return ParseResult::Error;
    }

    // Compared as strings, not as numbers, so "08" or "+8" is refused even though toInt would read
    // 8.
    const QString n = p.value(channels);
    if (n != QLatin1String("8") && n != QLatin1String("16") && n != QLatin1String("32")) {
        *text = QStringLiteral("--channels must be 8, 16 or 32, not ") + n;
        return ParseResult::Error;
    }
    o->channels = n.toInt();

    const QString l = p.value(listen);
    // The last colon separates host from port, so "[::1]:7000" keeps the IPv6 colons in the host
    // and the brackets are then stripped. With no colon, or a colon at index 0 as in ":7000",
    // there is no host and the option fails.
    const qsizetype colon = l.lastIndexOf(QLatin1Char(':'));
    int port = -1;
    QString host = colon > 0 ? l.left(colon) : QString();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // Mapped by hand because setAddress takes only numeric addresses, not host names.
    if (host == QLatin1String("localhost"))
        host = QStringLiteral("127.0.0.1");
    QHostAddress address;
    // Port 0 passes the range check on purpose: the help text says it asks for any free port.
    if (colon <= 0 || !address.setAddress(host) || !toInt(l.mid(colon + 1), 0, 65535, &port)) {
        *text = QStringLiteral("--listen wants address:port, for example 127.0.0.1:7000, not ") + l;
        return ParseResult::Error;
    }
    if (!address.isLoopback() && !p.isSet(allowRemote)) {
        *text = QStringLiteral("Refusing to listen on %1, which is not a loopback address (use --allow-remote to allow it)")
                    .arg(host);
        return ParseResult::Error;
    }
    o->address = address;
    o->port = quint16(port);

    o->serial = !p.isSet(noSerial);
    o->tcp = !p.isSet(noTcp);
    // Checked after both flags are read, so each of them alone is allowed.
    if (!o->serial && !o->tcp) {
        *text = QStringLiteral("--no-serial and --no-tcp together leave nothing to serve");
        return ParseResult::Error;
    }
    o->link = p.value(link);
    if (!o->link.isEmpty() && !o->serial) {
        *text = QStringLiteral("--link needs the pseudo-terminal (it cannot go with --no-serial)");
        return ParseResult::Error;
    }
    o->faults.silent = p.isSet(silent);
    o->faults.garbage = p.isSet(garbage);
    // Fault values are written only when their option is given; otherwise the Faults defaults
    // stay.
    if (p.isSet(split) && !toInt(p.value(split), 1, 60000, &o->faults.splitMs)) {
        *text = QStringLiteral("--split-ms wants a number of milliseconds from 1 to 60000");
        return ParseResult::Error;
    }
    if (p.isSet(dropAfter) && !toInt(p.value(dropAfter), 1, 1000000, &o->faults.dropAfter)) {
        *text = QStringLiteral("--drop-after wants a number of requests from 1 on");
        return ParseResult::Error;
    }
    if (p.isSet(stallAfter) && !toInt(p.value(stallAfter), 1, 1000000, &o->faults.stallAfter)) {
        *text = QStringLiteral("--stall-after wants a number of requests from 1 on");
        return ParseResult::Error;
    }
    QString why;
    // The default "9600,none,1" goes through the same parser as a given value, so a bad default
    // would show up here too.
    const std::optional<LineSettings> line = LineSettings::parse(p.value(rs485), &why);
    if (!line) {
        *text = QStringLiteral("--rs485 ") + why;
        return ParseResult::Error;
    }
    o->rs485 = *line;
    o->anyLine = p.isSet(anyLine);
    // Pairs each status option with the list it fills, so one loop handles all four, and the
    // option's first name goes into the message.
    const std::pair<const QCommandLineOption *, QList<int> *> lists[] = {
        {&malfunction, &o->instruments.malfunction},
        {&configChanged, &o->instruments.configurationChanged},
        {&moreStatus, &o->instruments.moreStatus},
        {&writeProtect, &o->instruments.writeProtected},
    };
    for (const auto &[option, list] : lists) {
        if (!p.isSet(*option))
            continue;
        const std::optional<QList<int>> chosen = parseChannelList(p.values(*option), o->channels, &why);
        if (!chosen) {
            *text = QStringLiteral("--") + option->names().first() + QLatin1Char(' ') + why;
            return ParseResult::Error;
        }
        *list = *chosen;
    }
    // Always parsed, because the option has the default "20".
    if (!toInt(p.value(gap), 1, 10000, &o->gapMs)) {
        *text = QStringLiteral("--gap-ms wants a number of milliseconds from 1 to 10000");
        return ParseResult::Error;
    }
    // Tags are upper-cased, so "ba" and "all" are stored as BA and ALL; a tag given twice is
    // stored twice.
    for (const QString &setting : p.values(ignoreSetting)) {
        const QString tag = setting.toUpper();
        if (!Gateway::settingTags().contains(tag) && tag != QLatin1String("ALL")) {
            *text = QStringLiteral("--ignore-setting wants one of %1 or all, not %2")
                        .arg(Gateway::settingTags().join(QStringLiteral(", ")), setting);
            return ParseResult::Error;
        }
        o->ignoredSettings << tag;
    }
    return ParseResult::Run;
}

// Channel numbers reach Gateway::instrument exactly as parseChannelList produced them.
void applyOptions(const SimOptions &o, Gateway &g)
{
    g.setIgnoredSettings(o.ignoredSettings);
    o.rs485.applyTo(g.state());
    for (int c : o.instruments.malfunction)
        g.instrument(c).malfunction = true;
    for (int c : o.instruments.configurationChanged)
        g.instrument(c).configurationChanged = true;
    for (int c : o.instruments.moreStatus)
        g.instrument(c).moreStatus = true;
    for (int c : o.instruments.writeProtected)
        g.instrument(c).writeProtected = true;
}

// Each value is split at commas and each part at hyphens. One end gives a single channel; two ends
// give a range whose end may not be below its start. For example "1,3,5-8" with 8 channels gives
// 1,3,5,6,7,8, while "8-5", "1-2-3", "1,,2" and "9" all fail. Parts from repeated options are
// merged into one list.
std::optional<QList<int>> parseChannelList(const QStringList &values, int channels, QString *error)
{
    QList<int> out;
    for (const QString &value : values) {
        for (const QString &part : value.split(QLatin1Char(','))) {
            const QStringList ends = part.split(QLatin1Char('-'));
            int first = 0, last = 0;
            // For a part without a hyphen, first() and last() are the same string, so last is read
            // as first and the check passes.
            if (ends.size() > 2 || !toInt(ends.first().trimmed(), 1, channels, &first)
                || !toInt(ends.last().trimmed(), first, channels, &last)) {
                *error = QStringLiteral("wants channels from 1 to %1 such as 1,3,5-8, not %2").arg(channels).arg(value);
                return std::nullopt;
            }
            for (int c = first; c <= last; ++c)
                if (!out.contains(c))
                    out.append(c);
        }
    }
    // Sorted only at the end, since repeated options may list channels in any order.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace kr::sim
