#pragma once
// The commands that read: channels, system, types, hart-params, identify,
// read, scan, hart.
#include "options.h"

namespace kr::cli {

class Session;

int runChannels(const Options &o, Session &s);
int runSystem(const Options &o, Session &s);
int runTypes(const Options &o, Session &s);
int runHartParams(const Options &o, Session &s);
int runIdentify(const Options &o, Session &s);
int runRead(const Options &o, Session &s);
int runScan(const Options &o, Session &s);
int runHart(const Options &o, Session &s);

// Checks a command's argument count before anything is sent.
void requireArguments(const Options &o, int count, const char *synopsis);

} // namespace kr::cli
