#pragma once
// kr400m-cli diff A B: two backup files compared, or one file and the live
// gateway (with --serial or --tcp: the gateway is read as backup reads it).
// Each file is checked whole by the backup reader first. Every difference
// is listed by its place (configdiff.h), one a line as "place: A -> B", or
// as one JSON document with --json; nothing is printed when they are the
// same, as diff(1) does. Exit status as diff(1)'s: 0 the same, 1 they
// differ, 2 trouble (a missing, unreadable or invalid file, a gateway that
// does not answer), and 3 when the link could not be opened, as for every
// command.
#include "readcommands.h"

namespace kr::cli {

int runDiff(const Options &o, const Connect &connect);

} // namespace kr::cli
