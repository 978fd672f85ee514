// kr400m-sim: a KR400-M gateway simulator for trying the tool without a
// gateway on the desk. See docs/protocol.md for what it answers.
#include "gateway.h"
#include "ptyendpoint.h"
#include "simlog.h"
#include "simoptions.h"
#include "tcpendpoint.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// These are the two ends of a socket pair used as a self-pipe: the handler writes a byte into [1],
// and a notifier on [0] wakes the event loop. Both stay -1 if the pair cannot be made.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only a raw write() runs in the handler, keeping Qt out of signal context; its result is
    // dropped.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGINT and SIGTERM end the event loop normally, so the link is removed.
void quitOnSignals(QCoreApplication &app)
{
    // If the pair cannot be made, no handlers are installed and SIGPIPE is not ignored, so the
    // signals keep their default actions.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *n = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(n, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    kr::sim::SimOptions options;
    QString text;
    // Help and Version print to stdout and exit 0, errors go to stderr and exit 2, and only Run
    // continues.
    switch (kr::sim::parseOptions(app.arguments(), &options, &text)) {
    case kr::sim::ParseResult::Help:
    case kr::sim::ParseResult::Version:
        std::fprintf(stdout, "%s\n", qPrintable(text));
        return 0;
    case kr::sim::ParseResult::Error:
        std::fprintf(stderr, "kr400m-sim: %s\n", qPrintable(text));
        return 2;
    case kr::sim::ParseResult::Run:
        break;
    }
    quitOnSignals(app);

    kr::sim::SimLog log;
    kr::sim::Gateway gateway(options.channels);
    kr::sim::applyOptions(options, gateway);
    // The endpoints are declared after log and gateway, so they are destroyed first on return
    // while the references they hold are still valid; PtyEndpoint's destructor also removes the
    // link.
    std::unique_ptr<kr::sim::PtyEndpoint> pty;
    std::unique_ptr<kr::sim::TcpEndpoint> tcp;
    QString error;
    if (options.serial) {
        pty = std::make_unique<kr::sim::PtyEndpoint>(gateway, options.faults, log, options.gapMs);
        // This must come before open(), which reads the flag to decide whether to install the line
        // check.
        pty->setLineCheck(!options.anyLine);
        // Setup failures exit with 1, which keeps them apart from option errors (2).
        if (!pty->open(&error)) {
            std::fprintf(stderr, "kr400m-sim: %s\n", qPrintable(error));
            return 1;
        }
        log.line(QStringLiteral("serial: ") + pty->slavePath());
        // The link is made only after open(), because it points at the slave path that openpty
        // chose.
        if (!options.link.isEmpty()) {
            if (!pty->makeLink(options.link, &error)) {
                std::fprintf(stderr, "kr400m-sim: %s\n", qPrintable(error));
                return 1;
            }
            log.line(QStringLiteral("link: ") + options.link);
        }
        // What the port must be opened with to be answered.
        log.line(QStringLiteral("rs485: ") + options.rs485.describe()
                 + (options.anyLine ? QStringLiteral(" (any line settings answered)") : QString()));
    }
    if (options.tcp) {
        tcp = std::make_unique<kr::sim::TcpEndpoint>(gateway, options.faults, log, options.gapMs);
        if (!tcp->listen(options.address, options.port, &error)) {
            std::fprintf(stderr, "kr400m-sim: cannot listen on %s:%u: %s\n", qPrintable(options.address.toString()),
                         unsigned(options.port), qPrintable(error));
            return 1;
        }
        log.line(QStringLiteral("tcp: %1:%2").arg(tcp->address().toString()).arg(tcp->port()));
    }
    // The startup line lists the active fault options, and for each instrument flag the channels
    // it applies to, for example "gateway: 8 channels; faults: silent, write-protect 2,5".
    QStringList faults;
    if (options.faults.silent)
        faults << QStringLiteral("silent");
    if (options.faults.garbage)
        faults << QStringLiteral("garbage");
    if (options.faults.splitMs > 0)
        faults << QStringLiteral("split-ms %1").arg(options.faults.splitMs);
    if (options.faults.dropAfter > 0)
        faults << QStringLiteral("drop-after %1").arg(options.faults.dropAfter);
    if (options.faults.stallAfter > 0)
        faults << QStringLiteral("stall-after %1").arg(options.faults.stallAfter);
    const auto channelList = [](const QList<int> &channels) {
        QStringList l;
        for (int c : channels)
            l << QString::number(c);
        return l.join(QLatin1Char(','));
    };
    const std::pair<const char *, const QList<int> *> flags[] = {
        {"malfunction", &options.instruments.malfunction},
        {"config-changed", &options.instruments.configurationChanged},
        {"more-status", &options.instruments.moreStatus},
        {"write-protect", &options.instruments.writeProtected},
    };
    for (const auto &[name, channels] : flags)
        if (!channels->isEmpty())
            faults << QLatin1String(name) + QLatin1Char(' ') + channelList(*channels);
    log.line(QStringLiteral("gateway: %1 channels%2").arg(options.channels)
                 .arg(faults.isEmpty() ? QString() : QStringLiteral("; faults: ") + faults.join(QStringLiteral(", "))));
    // exec() returns normally after SIGINT or SIGTERM, so the endpoints and the symbolic link are
    // cleaned up on the way out.
    return app.exec();
}
