#include "ptyline.h"

// Only the kernel's termios2 definitions here: <termios.h> must not be
// included in this file.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kr::sim {

namespace {

// The B-constant of the gateway's speeds, so that a program reading the
// settings with tcgetattr sees the speed too; BOTHER for any other.
unsigned speedCode(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    default: return BOTHER;
    }
}

} // namespace

std::optional<PtyLine> readPtyLine(int fd)
{
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return std::nullopt;
    PtyLine l;
    l.baud = int(t.c_ospeed);
    l.odd = (t.c_cflag & PARODD) != 0;
    l.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    return l;
}

bool setPtyLine(int fd, const LineSettings &s)
{
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB | PARODD);
    const unsigned code = speedCode(s.baud);
    t.c_cflag |= code | (code << IBSHIFT) | CS8;
    if (s.stopBits == 2)
        t.c_cflag |= CSTOPB;
    if (s.parity != LineSettings::None)
        t.c_cflag |= PARENB;
    if (s.parity == LineSettings::Odd)
        t.c_cflag |= PARODD;
    t.c_ispeed = speed_t(s.baud);
    t.c_ospeed = speed_t(s.baud);
    // A change that only sets parity can be refused (the kernel drops
    // PARENB, so nothing changes): what counts is what the line holds now.
    ::ioctl(fd, TCSETS2, &t);
    const std::optional<PtyLine> now = readPtyLine(fd);
    return now && now->baud == s.baud && now->odd == (s.parity == LineSettings::Odd)
           && now->twoStopBits == (s.stopBits == 2);
}

} // namespace kr::sim
