/*
 * Turns the exporter's argument list into ExporterOptions or one error message.
 * parseExporterOptions hands the words to QCommandLineParser, then checks the values in a fixed
 * order (--config, --listen, --default-timeout, --timeout-offset) and stops at the first wrong
 * one. parseListenAddress and the local seconds helper write into the options only on success, so
 * the defaults of ExporterOptions stay wherever an option is absent.
 */
#include "exporteroptions.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>

namespace kr::exporter {

namespace {

bool seconds(const QString &text, double low, double high, double *out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high)
        return false;
    *out = v;
    return true;
}

} // namespace

bool parseListenAddress(const QString &text, IpAddress *address, quint16 *port)
{
    static const QRegularExpression form(QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([0-9.]+)):([0-9]{1,5})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const bool v6 = m.hasCaptured(1) && !m.captured(1).isEmpty();
    const std::optional<IpAddress> a = parseIpAddress(v6 ? m.captured(1) : m.captured(2));
    if (!a || a->v6 != v6)
        return false;
    const int p = m.captured(3).toInt();
    // Five digits reach 99999, so the range is cut here: "70000" fails and "65535" passes.
    if (p > 65535)
        return false;
    *address = *a;
    *port = quint16(p);
    return true;
}

QString exporterUsage()
{
    return QStringLiteral(
        "Usage: kr400m-exporter --config FILE [--listen ADDRESS:PORT] [options]\n"
        "Serves Prometheus metrics of the KR400-M gateways the configuration names:\n"
        "  /probe?target=NAME   reads the gateway NAME and its instruments once\n"
        "  /metrics             the exporter's own metrics\n"
        "\n"
        "Options:\n"
        "  --config FILE              the gateways to probe (YAML; see man kr400m-exporter)\n"
        "  --listen ADDRESS:PORT      where to serve (default 127.0.0.1:%1; [::1]:%1 for IPv6)\n"
        "  --default-timeout SECONDS  a probe's time when Prometheus does not send its\n"
        "                             scrape timeout (default 10)\n"
        "  --timeout-offset SECONDS   kept back from the scrape timeout (default 0.25)\n"
        "  --check                    read the configuration, list its gateways, and end\n"
        "  --help, --version\n"
        "\n"
        "Exit status: 0 done, 2 a wrong command line or configuration, 3 cannot listen.\n")
        .arg(DefaultPort);
}

OptionsReading parseExporterOptions(const QStringList &arguments)
{
    OptionsReading r;
    QCommandLineParser p;
    // Lets "-config FILE" mean the same as "--config FILE" instead of being split into
    // single-letter options.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption listen(QStringLiteral("listen"), QString(), QStringLiteral("ADDRESS:PORT"));
    const QCommandLineOption defaultTimeout(QStringLiteral("default-timeout"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption offset(QStringLiteral("timeout-offset"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption check(QStringLiteral("check"));
    const QCommandLineOption help(QStringLiteral("help"));
    const QCommandLineOption version(QStringLiteral("version"));
    p.addOptions({config, listen, defaultTimeout, offset, check, help, version});
    // QCommandLineParser takes the first word as the program name, so one is put in front of the
    // arguments, which come without it.
    if (!p.parse(QStringList{QStringLiteral("kr400m-exporter")} + arguments)) {
        r.error = p.errorText();
        return r;
    }
    ExporterOptions &o = r.options;
    o.help = p.isSet(help);
    o.version = p.isSet(version);
    // --help and --version answer before any other check, so they work without --config.
    if (o.help || o.version)
        return r;
    if (!p.positionalArguments().isEmpty()) {
        r.error = QStringLiteral("unexpected argument \"%1\"").arg(p.positionalArguments().first());
        return r;
    }
    o.configFile = p.value(config);
    if (o.configFile.isEmpty()) {
        r.error = QStringLiteral("--config FILE is required");
        return r;
    }
    if (p.isSet(listen) && !parseListenAddress(p.value(listen), &o.address, &o.port)) {
        r.error = QStringLiteral("--listen wants ADDRESS:PORT (127.0.0.1:%1, [::1]:%1), not \"%2\"").arg(DefaultPort).arg(p.value(listen));
        return r;
    }
    if (p.isSet(defaultTimeout) && !seconds(p.value(defaultTimeout), 0.1, MaxScrapeTimeoutS, &o.timing.defaultTimeoutS)) {
        r.error = QStringLiteral("--default-timeout wants seconds from 0.1 to %1, not \"%2\"").arg(MaxScrapeTimeoutS).arg(p.value(defaultTimeout));
        return r;
    }
    if (p.isSet(offset) && !seconds(p.value(offset), 0, 60, &o.timing.offsetS)) {
        r.error = QStringLiteral("--timeout-offset wants seconds from 0 to 60, not \"%1\"").arg(p.value(offset));
        return r;
    }
    o.check = p.isSet(check);
    return r;
}

} // namespace kr::exporter
