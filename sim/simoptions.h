#pragma once
// The simulator's command line.
#include "linesettings.h"
#include "linksession.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace kr::sim {

// Channels whose instrument starts with a status bit or write protection.
struct InstrumentFlags {
    QList<int> malfunction;
    QList<int> configurationChanged;
    QList<int> moreStatus;
    QList<int> writeProtected;
};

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
    LineSettings rs485;    // the gateway's RS485 settings at start
    bool anyLine = false;  // answer on the pseudo-terminal whatever its line settings
    InstrumentFlags instruments;
};

enum class ParseResult { Run, Help, Version, Error };

// Parses the arguments (program name first). With Help or Version, *text
// holds what to print; with Error, the message.
ParseResult parseOptions(const QStringList &arguments, SimOptions *options, QString *text);

// What the options say about the gateway itself: its RS485 settings, the
// settings it ignores, its instruments' status bits and write protection.
void applyOptions(const SimOptions &options, Gateway &gateway);

// "1,3,5-8" (channels 1 to `channels`; the option may be repeated) into a
// sorted list without repeats; absent with *error set when a part is not one.
std::optional<QList<int>> parseChannelList(const QStringList &values, int channels, QString *error);

} // namespace kr::sim
