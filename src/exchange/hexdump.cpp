/*
 * Renders raw bytes as upper-case hexadecimal pairs, each followed by one blank, for readable
 * dumps of exchanged data.
 */
#include "hexdump.h"

namespace kr {

QString ByteToHex(int value)
{
    if (value > 255)
        return QStringLiteral(".");
    static const char digits[] = "0123456789ABCDEF";
    // A negative value is treated as zero, so it prints "00" rather than indexing before the digit
    // table.
    const int v = value < 0 ? 0 : value;
    const QChar pair[2] = {QLatin1Char(digits[v / 16]), QLatin1Char(digits[v % 16])};
    return QString(pair, 2);
}

QString HexDump(const std::uint8_t *bytes, int count)
{
    QString out;
    // Three characters per byte: two digits and the blank. A zero or negative count gives an empty
    // string.
    out.reserve(count > 0 ? count * 3 : 0);
    for (int i = 0; i < count; ++i) {
        out += ByteToHex(bytes[i]);
        out += QLatin1Char(' ');
    }
    return out;
}

} // namespace kr
