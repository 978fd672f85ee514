// kr400m-cli: reads, scans and sets a KR400-M gateway and its HART
// instruments from a terminal or a script.
#include "commands.h"
#include "failure.h"
#include "interruption.h"
#include "options.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // SIGINT, SIGTERM and SIGHUP abandon the exchange under way; the command
    // reports what it did and the status is 128 plus the signal's number.
    kr::Interruption interruption;
    // A file-size limit makes a write fail with EFBIG, which the writers
    // report, instead of killing the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    int status = kr::cli::ExitDone;
    try {
        const kr::cli::Options options = kr::cli::parseOptions(arguments);
        if (options.help)
            kr::cli::printOut(kr::cli::usageText());
        else if (options.version)
            kr::cli::printOut(QStringLiteral("kr400m-cli %1\n").arg(QStringLiteral(KR_VERSION)));
        else
            status = kr::cli::runCommand(options);
    } catch (const kr::cli::Failure &f) {
        kr::cli::printError(QStringLiteral("kr400m-cli: %1\n").arg(f.message()));
        status = f.status();
    }
    // What was printed did not all reach standard output: the result is not there.
    if (const QString lost = kr::cli::standardOutputError(); !lost.isEmpty()) {
        kr::cli::printError(QStringLiteral("kr400m-cli: standard output: %1; what was printed is incomplete\n").arg(lost));
        if (status == kr::cli::ExitDone)
            status = kr::cli::ExitUsage;
    }
    if (const int signal = kr::Interruption::pending(); signal != 0 && status != kr::cli::ExitDone) {
        kr::cli::printError(QStringLiteral("kr400m-cli: ended by signal %1\n").arg(signal));
        return 128 + signal;
    }
    return status;
}
