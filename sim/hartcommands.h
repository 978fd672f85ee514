#pragma once
// The HART commands a simulated instrument answers, and how: the universal
// read commands (0, 1, 2, 3, 7, 8, 12, 13, 14, 15, 16, 20, 48), the writes
// of message, tag/descriptor/date and long tag (17, 18, 22), and the reset of
// the configuration-changed bit (38). One table says for each command the
// revision that brought it, the data bytes it needs and whether it writes;
// from it come response code 64 (unknown, or newer than the instrument's
// revision), 5 (too few data bytes; checked first) and 7 (a write to a
// write-protected instrument, which changes nothing). docs/protocol.md lists
// every reply's layout.
#include "hartinstrument.h"

#include <QByteArray>
#include <QString>

namespace kr::sim {

enum HartResponseCode : quint8 {
    ResponseSuccess = 0,
    ResponseTooFewDataBytes = 5,
    ResponseWriteProtected = 7,
    ResponseCounterMismatch = 9,      // command 38 of HART 7 with another counter
    ResponseNotImplemented = 64,
};

struct CommandResult {
    quint8 responseCode = ResponseSuccess;
    QByteArray data;   // empty with an error response code
    QString note;      // for the log: "HART command 13", "HART command 17, write protected"
};

// Runs one command with the request's data bytes at time t (seconds).
CommandResult runHartCommand(HartInstrument &instrument, quint8 command, const QByteArray &requestData, double t);

// The HART 6 classification of a variable in this unit (temperature 64,
// pressure 65, ...), 0 where no class fits.
quint8 classificationOfUnit(quint8 unit);

} // namespace kr::sim
