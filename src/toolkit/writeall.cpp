/*
 * Calls ::write until the whole buffer is gone. Each call moves at past the bytes taken. A call
 * interrupted by a signal is repeated. The first real failure, or a write that takes nothing,
 * becomes the returned reason.
 */
#include "writeall.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kr {

std::optional<QString> writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        // An interrupted call moved no bytes, so it is repeated from the same place.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        if (n == 0) // not an error by the system's account, yet nothing moves
            return QStringLiteral("the file takes no more bytes");
        at += n;
        left -= n;
    }
    return std::nullopt;
}

} // namespace kr
