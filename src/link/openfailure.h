#pragma once
// Why a serial device would not open, in words for the operator: the
// system's text for the error and, where there is one, the remedy. The
// window shows it under its error box's message; the command-line program
// prints it.
#include <QString>

namespace kr {

// path: the device that was opened ("/dev/ttyUSB0"); errorNumber: the errno of
// the failed call. Besides the system's text:
//   EACCES, EPERM: which group the device is open to (usually "dialout") and
//     how to join it: the command, then logging in again;
//   EBUSY, EWOULDBLOCK (from the lock): which programs hold it, as far as
//     /proc shows them;
//   ENOENT: the serial devices that do exist (looked for under devRoot).
// Call it after the failed opening's own descriptor is closed, or the port
// shows up as held by this program.
QString openFailureReason(const QString &path, int errorNumber, const QString &devRoot = QStringLiteral("/dev"));

// The programs that hold the device open, each as "name (process N)".
QStringList programsHolding(const QString &path);

} // namespace kr
