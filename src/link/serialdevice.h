#pragma once
// Opening, setting up and releasing one serial device (a descriptor), apart
// from the threads that read and write it.
#include <QString>

#include <termios.h>

namespace kr::serialdevice {

// Opens path for exclusive use and sets baud, parity (0 none, 1 odd, 2 even,
// anything else none), 8 data bits, the stop bits (2, anything else 1), raw
// bytes, no flow control, DTR and RTS on, and empties the input queue.
// Returns the non-blocking descriptor; throws ECommsError and leaves nothing
// open on failure.
int open(const QString &path, qint32 baud, int parity, int stopBits = 1);

// t turned into raw 8-bit bytes with the parity (0 none, 1 odd, 2 even,
// anything else none), the stop bits (2, anything else 1), no flow control,
// receiver on, modem status lines ignored; the speed is left as it is.
termios lineSettings(termios t, int parity, int stopBits = 1);

// Releases the device without waiting for unsent output to drain.
void release(int fd);

} // namespace kr::serialdevice
