#pragma once
// The commands that set: set address|rs485|mode|type|hart|flow, reset and
// factory-id. Values the gateway's fields cannot take are refused before the
// link is opened; a setting counts as done only when the gateway reports the
// new value when asked again.
#include "readcommands.h"

namespace kr::cli {

int runSet(const Options &o, const Connect &connect);
int runReset(const Options &o, const Connect &connect);
int runFactoryId(const Options &o, const Connect &connect);

} // namespace kr::cli
