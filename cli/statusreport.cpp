/*
 * Formats parts of instrument replies the same way across commands: the device status byte through
 * the shared bit table, unit codes through the HART unit table, floats through std::to_chars, and
 * bytes as hexadecimal.
 */
#include "statusreport.h"

#include "hartengineeringunits.h"
#include "hartstatus.h"

#include <QStringList>
#include <charconv>
#include <cmath>

namespace kr::cli {

QJsonObject deviceStatusJson(std::uint8_t status)
{
    QJsonObject o;
    for (const kr::HartBitName &b : kr::deviceStatusBitTable())
        o.insert(QString::fromLatin1(b.key), (status & b.mask) != 0);
    return o;
}

QString deviceStatusText(std::uint8_t status)
{
    QStringList names;
    for (const kr::HartBitName &b : kr::namedBits(status, kr::deviceStatusBitTable()))
        names << QString::fromLatin1(b.text);
    return names.isEmpty() ? QStringLiteral("ok") : names.join(QStringLiteral(", "));
}

QString unitText(std::uint8_t code)
{
    return kr::hartUnitSymbol(code);
}

QString floatText(float value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char digits[32];
    // Without a precision, std::to_chars writes the shortest form that reads back to the same
    // float; NaN and infinities are handled above.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QString::fromLatin1(digits, int(end - digits));
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

} // namespace kr::cli
