#pragma once
// The gateway's text protocol: queries "QQQ#...", settings "QQS#..." and the
// factory command "KRTECH#PCBSN:...,...#". Every command is answered with one
// reply; docs/protocol.md lists them all.
#include "gatewaystate.h"
#include "hartframe.h"

#include <QByteArray>

namespace kr::sim {

// Where the text command at `from` ends. NotThis: the bytes begin no text
// command (nor the beginning of one). Commands with fields have a fixed
// length, so that odd field characters (even "#") do not cut them short;
// the factory command ends at the first "#" behind its comma part.
Scan scanTextCommand(const QByteArray &bytes, qsizetype from, qsizetype *end);

// Applies one whole command (or whatever a pause left of one) to the state
// and returns the reply.
QByteArray handleTextCommand(GatewayState &state, const QByteArray &command);

// The error replies.
QByteArray errorReply(const QByteArray &what);

} // namespace kr::sim
