#pragma once
// backup and restore: the gateway's whole configuration to a file and back.
#include "readcommands.h"
#include "gatewaysettings.h"

#include <QByteArray>

namespace kr::cli {

int runBackup(const Options &o, const Connect &connect);
int runRestore(const Options &o, const Connect &connect);

// "1-8,10,12-13" -> the channels, each in 1..highest; a usage error otherwise.
QList<int> parseChannelList(const QString &text, int highest);

// The whole configuration of the gateway, read as backup reads it (with a
// progress line on a terminal).
GatewayConfig readWholeGateway(Session &s);
// A backup file's bytes (- for standard input); a usage error when it cannot
// be read or is far larger than any backup.
QByteArray readInput(const QString &path);

} // namespace kr::cli
