#pragma once
// The commands about the instruments themselves: info (one instrument, all
// of it), find (the channels whose tag or long tag matches) and set-tag
// (the instrument's texts written, read back, journaled).
#include "readcommands.h"

#include <QString>

namespace kr::cli {

int runInfo(const Options &o, const Connect &connect);
int runFind(const Options &o, const Connect &connect);
int runSetTag(const Options &o, const Connect &connect);

// Whether a tag matches find's pattern: the whole text, ignoring case, with
// * standing for any run of characters and ? for any one character; every
// other character stands for itself.
bool tagMatches(const QString &pattern, const QString &text);

} // namespace kr::cli
