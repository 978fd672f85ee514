/*
 * Parses operator text and reply fields into a 32-bit integer by hand, so one set of rules decides
 * what counts as a number. tryStrToInt returns nothing on refusal. StrToInt turns that refusal
 * into an EConvertError whose text comes from invalidIntegerMessage.
 */
#include "strtoint.h"

#include "errors.h"

namespace kr {

namespace {

// The value of one hexadecimal digit in either case; -1 for any other character.
int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<qint32> tryStrToInt(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Only blanks are skipped, and only at the front; a trailing blank reaches the digit loop and
    // refuses the text.
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    // "$", "x" or "X" alone marks hexadecimal. "0x" needs a character after the 0, so a lone "0"
    // stays decimal.
    if (i < n && (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0')
               && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Text with no digits after its sign or prefix, such as "", "-" or "$", is refused.
    if (i >= n)
        return std::nullopt;

    quint64 value = 0;
    if (hex) {
        // Up to 32 bits of hexadecimal digits; the bit pattern is taken as a
        // signed 32-bit number, so "$FFFFFFFF" is -1.
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + quint64(d);
            // Checked after each digit, so value never passes 36 bits; a ninth significant digit,
            // as in $100000000, is refused.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        qint32 result = qint32(quint32(value));
        // Negation is done in unsigned arithmetic: "-$1" gives -1, and "-$80000000" wraps back to
        // the most negative value.
        return negative ? qint32(0u - quint32(result)) : result;
    }
    // A minus sign allows one more: "-2147483648" is accepted, while "2147483648" is refused.
    const quint64 limit = negative ? 2147483648ull : 2147483647ull;
    for (; i < n; ++i) {
        const ushort u = text[i].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        value = value * 10 + (u - '0');
        if (value > limit)
            return std::nullopt;
    }
    // Going through qint64 lets 2147483648 be negated without overflowing the 32-bit type.
    return negative ? qint32(-qint64(value)) : qint32(value);
}

QString invalidIntegerMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

qint32 StrToInt(const QString &text)
{
    if (const auto v = tryStrToInt(text))
        return *v;
    throw EConvertError(invalidIntegerMessage(text));
}

} // namespace kr
