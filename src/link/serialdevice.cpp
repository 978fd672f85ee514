#include "serialdevice.h"

#include "errors.h"
#include "linespeed.h"
#include "openfailure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kr::serialdevice {

namespace {

// Closes what was opened, then says why: our own descriptor must be gone
// before the reason looks for the programs that hold the port.
[[noreturn]] void fail(int fd, const char *message, const QString &path, int errorNumber)
{
    if (fd >= 0)
        ::close(fd);
    throw ECommsError(QString::fromLatin1(message), openFailureReason(path, errorNumber));
}

// The Bxxx constant of a standard rate, or B0 when the rate has none.
speed_t standardSpeed(qint32 baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
    default: return B0;
    }
}

// A driver that rejects the rate or the parity keeps its own and the opening
// goes on: the operator sees it when nothing answers.
void applyLineSettings(int fd, const termios &current, qint32 baud, int parity, int stopBits)
{
    termios t = lineSettings(current, parity, stopBits);
    const speed_t speed = standardSpeed(baud);
    if (speed != B0)
        cfsetspeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
    if (speed == B0 && baud > 0)
        setLineSpeed(fd, baud);
}

} // namespace

termios lineSettings(termios t, int parity, int stopBits)
{
    cfmakeraw(&t);
    // Parity is generated but received bytes are not checked against it.
    t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY | IGNPAR | PARMRK);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    if (parity == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (parity == 2)
        t.c_cflag |= PARENB;
    if (stopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

int open(const QString &path, qint32 baud, int parity, int stopBits)
{
    const QByteArray name = path.toLocal8Bit();
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(-1, "Error opening serial port", path, errno); // missing, busy (TIOCEXCL) or not permitted

    termios t{};
    if (tcgetattr(fd, &t) != 0)
        fail(fd, "File handle is not a comm handle ", path, errno);

    // In use by anyone else: TIOCEXCL keeps later openers out (except root),
    // the lock is seen by every opener that asks, root included.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        fail(fd, "Error opening serial port", path, errno);
    ioctl(fd, TIOCEXCL);

    applyLineSettings(fd, t, baud, parity, stopBits);

    // DTR and RTS on. A pseudo-terminal has no modem lines (ENOTTY): that is
    // a device without them, not a failed opening.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &lines);

    // Bytes that came before the opening are not ours to deliver; unsent
    // output of an earlier user goes too.
    if (tcflush(fd, TCIOFLUSH) != 0) {
        const int error = errno;
        ioctl(fd, TIOCNXCL);
        fail(fd, "Cannot setup comm buffer", path, error);
    }
    return fd;
}

void release(int fd)
{
    if (fd < 0)
        return;
    // Unsent output would make close() wait for it to drain (for half a
    // minute at low rates); a closed port sends nothing more.
    tcflush(fd, TCOFLUSH);
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

} // namespace kr::serialdevice
