#pragma once
// backup and restore: the gateway's whole configuration to a file and back.
#include "readcommands.h"

namespace kr::cli {

int runBackup(const Options &o, const Connect &connect);
int runRestore(const Options &o, const Connect &connect);

// "1-8,10,12-13" -> the channels, each in 1..highest; a usage error otherwise.
QList<int> parseChannelList(const QString &text, int highest);

} // namespace kr::cli
