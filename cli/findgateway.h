#pragma once
// find-gateway: the line settings at which a gateway answers on a serial
// port, for the engineer who does not know them. Every baud rate the
// gateway can be set to (its list in gateway/gatewaylists) is tried with
// each parity and stop-bit count: the port opened at it, the channel-count
// query sent, an answer waited for briefly (--wait). The settings that got an
// answer are listed; the gateway is then asked, at the first of them, for
// its own RS485 settings, and those are the ones to use (a pseudo-terminal
// cannot tell even parity from none, and a real line may let a near miss
// through). The time is bounded: tries × wait, plus one --timeout for that
// last question.
#include "readcommands.h"

#include <QString>

namespace kr::cli {

constexpr int FindGatewayDefaultWaitMs = 300;

// How many settings find-gateway tries: baud rates × parities × stop bits.
int findGatewayTries();
// The bound as --help states it, for the default wait and timeout.
QString findGatewayBoundText();

int runFindGateway(const Options &o, const Connect &connect);

} // namespace kr::cli
