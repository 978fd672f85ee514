#pragma once
// The simulator's command line.
#include "linksession.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace kr::sim {

struct SimOptions {
    int channels = 8;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 7000;
    bool serial = true;
    bool tcp = true;
    QString link;          // symbolic link to the pseudo-terminal, if any
    Faults faults;
    int gapMs = LinkSession::DefaultGapMs;
    QStringList ignoredSettings; // settings acknowledged but not taken (ADR, BA, ...; "all")
};

enum class ParseResult { Run, Help, Version, Error };

// Parses the arguments (program name first). With Help or Version, *text
// holds what to print; with Error, the message.
ParseResult parseOptions(const QStringList &arguments, SimOptions *options, QString *text);

} // namespace kr::sim
