#pragma once
// kr400m-exporter from its command line to its end: reads the options and
// the configuration, listens, serves until SIGINT or SIGTERM, then stops
// listening and lets the probes under way end. Prints "listening on
// ADDRESS:PORT" on standard output once it serves (the port it got, when
// asked for port 0); messages go to standard error. Returns the exit status:
// 0, 2 for a wrong command line or configuration, 3 when it cannot listen.
#include <QStringList>

namespace kr::exporter {

enum ExitStatus { ExitDone = 0, ExitUsage = 2, ExitCannotListen = 3 };

int runExporter(const QStringList &arguments); // without the program name; needs a QCoreApplication

} // namespace kr::exporter
