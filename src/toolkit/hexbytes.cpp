/*
 * Turns bytes into upper-case hexadecimal pairs and into printable text. Every hexadecimal form is
 * built on appendHex. spacedHex is HexDump with its last blank chopped off, and describeBytes puts
 * the two forms side by side.
 */
#include "hexbytes.h"

namespace kr {

namespace {

void appendHex(QString &out, int value)
{
    static const char digits[] = "0123456789ABCDEF";
    // A negative value is written as 00; callers keep v at most 255, so v / 16 stays within the
    // sixteen digits.
    const int v = value < 0 ? 0 : value;
    out += QLatin1Char(digits[v / 16]);
    out += QLatin1Char(digits[v % 16]);
}

} // namespace

QString ByteToHex(int value)
{
    if (value > 255)
        return QStringLiteral(".");
    QString out;
    appendHex(out, value);
    return out;
}

QString HexDump(const std::uint8_t *bytes, int count)
{
    QString out;
    out.reserve(count > 0 ? count * 3 : 0);
    for (int i = 0; i < count; ++i) {
        appendHex(out, bytes[i]);
        out += QLatin1Char(' ');
    }
    return out;
}

QString spacedHex(const QByteArray &bytes)
{
    QString out = HexDump(reinterpret_cast<const std::uint8_t *>(bytes.constData()), int(bytes.size()));
    // Drops the blank HexDump puts after the last byte; on empty input there is nothing to chop
    // and the result stays empty.
    out.chop(1);
    return out;
}

QString printableText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes)
        text += (uchar(c) >= 0x20 && uchar(c) <= 0x7E) ? QChar::fromLatin1(c) : QLatin1Char('.');
    return text;
}

QString describeBytes(const QByteArray &bytes)
{
    return QStringLiteral("%1 (\"%2\")").arg(spacedHex(bytes), printableText(bytes));
}

} // namespace kr
