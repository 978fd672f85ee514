#pragma once
// The line speed of a serial device as any number of bits per second, not
// only the standard rates. Linux takes arbitrary rates through termios2 with
// BOTHER; its kernel header clashes with <termios.h>, so this lives alone.
#include <QtGlobal>

namespace kr {

// Sets both input and output speed to baud; false when the driver refuses.
bool setLineSpeed(int fd, qint32 baud);
// The output speed the device is set to, in bits per second; -1 on failure.
// On a pseudo-terminal master this reads the slave's setting.
qint32 lineSpeed(int fd);

} // namespace kr
