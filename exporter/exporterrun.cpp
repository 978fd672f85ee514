/*
 * Drives the exporter from its argument list to its exit status: first the options, then the
 * configuration file, then either the --check listing or serving. Each failure prints one line to
 * standard error and returns its ExitStatus before anything listens. Serving runs the Qt event
 * loop until a signal quits it, then stops the HTTP server before the service, so no request
 * reaches workers that are being joined.
 */
#include "exporterrun.h"

#include "exporterconfig.h"
#include "exporteroptions.h"
#include "exporterservice.h"
#include "httpserver.h"
#include "interruption.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <unistd.h>

namespace kr::exporter {

namespace {

void say(FILE *to, const QString &text)
{
    // Converts to UTF-8 and flushes at once, so a message is out before the process returns its
    // status, even when the stream is a pipe.
    std::fputs(text.toUtf8().constData(), to);
    std::fflush(to);
}

QString describe(const GatewayEntry &g)
{
    // The serial branch needs no check, since the configuration keeps exactly one of tcp and
    // serial. An example line: "tank-farm: serial /dev/ttyUSB0 9600 none 1, channels all, timeout
    // 2000 ms".
    QString link = g.tcp ? QStringLiteral("tcp %1:%2").arg(g.tcp->address).arg(g.tcp->port)
                         : QStringLiteral("serial %1 %2 %3 %4")
                               .arg(g.serial->path)
                               .arg(g.serial->baud)
                               .arg(parityWords().value(g.serial->parity))
                               .arg(g.serial->stopBits);
    QStringList channels;
    for (int c : g.channels)
        channels << QString::number(c);
    return QStringLiteral("%1: %2, channels %3, timeout %4 ms\n")
        .arg(g.name, link, channels.isEmpty() ? QStringLiteral("all") : channels.join(QLatin1Char(',')))
        .arg(g.timeoutMs);
}

} // namespace

int runExporter(const QStringList &arguments)
{
    const OptionsReading o = parseExporterOptions(arguments);
    if (!o.error.isEmpty()) {
        say(stderr, QStringLiteral("kr400m-exporter: %1\n(kr400m-exporter --help lists the options)\n").arg(o.error));
        return ExitUsage;
    }
    if (o.options.help) {
        say(stdout, exporterUsage());
        return ExitDone;
    }
    if (o.options.version) {
        say(stdout, QStringLiteral("kr400m-exporter %1\n").arg(QCoreApplication::applicationVersion()));
        return ExitDone;
    }
    QFile file(o.options.configFile);
    if (!file.open(QIODevice::ReadOnly)) {
        say(stderr, QStringLiteral("kr400m-exporter: %1: %2\n").arg(o.options.configFile, file.errorString()));
        return ExitUsage;
    }
    // Reads one byte past the limit, so a too-large file reaches the reader longer than
    // MaxDocumentBytes instead of being cut to a size it would accept.
    const ConfigReading config = readExporterConfig(file.read(MaxDocumentBytes + 1));
    if (!config.config) {
        say(stderr, QStringLiteral("kr400m-exporter: %1: %2\n").arg(o.options.configFile, config.error));
        return ExitUsage;
    }
    if (o.options.check) {
        for (const GatewayEntry &g : config.config->gateways)
            say(stdout, describe(g));
        return ExitDone;
    }

    // A worker per gateway and a thread per connection would each get a
    // malloc arena of their own, which keeps freed memory resident; two are
    // plenty for threads that mostly wait.
    mallopt(M_ARENA_MAX, 2);
    auto *app = QCoreApplication::instance();
    // SIGINT, SIGTERM and SIGHUP end the event loop normally, so the workers
    // are joined; a probe under way is abandoned.
    kr::Interruption interruption;
    QObject::connect(&interruption, &kr::Interruption::interrupted, app, &QCoreApplication::quit);
    ::signal(SIGPIPE, SIG_IGN);
    ExporterService service(*config.config, o.options.timing);
    HttpServer server;
    QString error;
    if (!server.start(o.options.address, o.options.port,
                      [&service](const HttpRequest &r) { return service.handle(r); }, &error)) {
        say(stderr, QStringLiteral("kr400m-exporter: cannot listen on %1:%2: %3\n")
                        .arg(o.options.address.text)
                        .arg(o.options.port)
                        .arg(error));
        return ExitCannotListen;
    }
    const QString host = o.options.address.v6 ? QStringLiteral("[%1]").arg(o.options.address.text) : o.options.address.text;
    // server.port() is the port actually bound, which differs from the option when port 0 was
    // asked for.
    say(stdout, QStringLiteral("listening on %1:%2 (%3 gateways)\n").arg(host).arg(server.port()).arg(config.config->gateways.size()));
    app->exec();
    // The server stops first, so no new request reaches the service while its workers are being
    // stopped and joined.
    server.stop();
    service.stop();
    return ExitDone;
}

} // namespace kr::exporter
