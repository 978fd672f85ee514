/*
 * Parses an address by trying inet_pton as IPv4 first, then as IPv6, filling IpAddress::bytes, and
 * stores inet_ntop's rendering of those bytes as the text rather than the caller's.
 */
#include "ipaddress.h"

#include <arpa/inet.h>

namespace kr::exporter {

std::optional<IpAddress> parseIpAddress(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    // Text that is not pure Latin-1, or that holds a NUL which would end the C string early, is
    // refused before inet_pton sees it.
    if (latin.contains('\0') || QString::fromLatin1(latin) != text)
        return std::nullopt;
    IpAddress a;
    char back[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, latin.constData(), a.bytes.data()) == 1) {
        inet_ntop(AF_INET, a.bytes.data(), back, sizeof back);
    } else if (inet_pton(AF_INET6, latin.constData(), a.bytes.data()) == 1) {
        a.v6 = true;
        inet_ntop(AF_INET6, a.bytes.data(), back, sizeof back);
    } else {
        return std::nullopt;
    }
    a.text = QString::fromLatin1(back);
    return a;
}

IpAddress IpAddress::loopback()
{
    return *parseIpAddress(QStringLiteral("127.0.0.1"));
}

} // namespace kr::exporter
