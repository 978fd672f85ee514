/*
 * Turns four big-endian bytes into a float, and a float into display text. hartValueFullText takes
 * printf's %.14e form and splits it into a bare digit string and an exponent. It then lays these
 * out in plain or E notation. hartValueText cuts that text to HartValueTextWidth characters
 * without rounding.
 */
#include "hartvalue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kr {

float hartFloat(const std::uint8_t *bytes)
{
    // Bits are assembled most significant byte first whatever the host order. bytes must point at
    // four readable bytes.
    const std::uint32_t bits = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16
        | std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
    float value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString hartValueFullText(float value, const QString &decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Catches both +0 and -0, so a negative zero prints as "0".
    if (value == 0)
        return QStringLiteral("0");

    // A single widens to a double exactly, and printf rounds the exact
    // binary value correctly: 15 significant digits and the exponent of the
    // rounded value.
    char buffer[40];
    // For example, 1234.5 gives "1.23450000000000e+03": 15 significant digits and exponent 3.
    std::snprintf(buffer, sizeof buffer, "%.14e", double(value));
    const bool negative = buffer[0] == '-';
    const char *p = buffer + (negative ? 1 : 0);
    QString digits;
    // Skips the sign's absence and the point, and stops with p on 'e', so p + 1 is the signed
    // exponent.
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits.append(QLatin1Char(*p));
    }
    const int exponent = std::atoi(p + 1);
    // At least one digit is kept: "123450000000000" becomes "12345".
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString text = negative ? QStringLiteral("-") : QString();
    // 1234.5: exponent 3, four integer digits, giving "1234" + separator + "5". 0.00012: exponent
    // -4, three zeros after the separator, giving "0.00012".
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            const qsizetype integerDigits = exponent + 1;
            if (digits.size() <= integerDigits) {
                // 1000: digits "1", exponent 3, padded to "1000".
                text += digits + QString(integerDigits - digits.size(), QLatin1Char('0'));
            } else {
                text += digits.left(integerDigits) + decimalSeparator + digits.mid(integerDigits);
            }
        } else {
            text += QLatin1Char('0') + decimalSeparator + QString(-exponent - 1, QLatin1Char('0')) + digits;
        }
    } else {
        // 1.5e20 gives "1.5E20"; 1e-5 gives "1E-5".
        text += digits.left(1);
        if (digits.size() > 1)
            text += decimalSeparator + digits.mid(1);
        text += QLatin1Char('E') + QString::number(exponent);
    }
    return text;
}

QString hartValueText(float value, const QString &decimalSeparator)
{
    // For example, "-1234.5678" (10 characters) shows as "-1234.567".
    return hartValueFullText(value, decimalSeparator).left(HartValueTextWidth);
}

QString hartValueText(const std::uint8_t *bytes, const QString &decimalSeparator)
{
    return hartValueText(hartFloat(bytes), decimalSeparator);
}

} // namespace kr
