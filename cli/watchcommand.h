#pragma once
// kr400m-cli watch: the chosen channels' instruments read again and again
// on a fixed schedule, one row per channel and round (watchrow.h), until
// SIGINT/SIGTERM or --count rounds, with a summary on standard error.
#include "readcommands.h"

namespace kr::cli {

int runWatch(const Options &o, const Connect &connect);

} // namespace kr::cli
