// The value text of a HART floating-point variable (kr::hartValueText) for
// every bit pattern. Properties: at most 9 characters, the first 9 of the
// full text; NAN, INF, -INF and 0 for the special values; otherwise the full
// text reads back (strtod) as exactly the same single, with a minus exactly
// for negative values, no trailing fraction zeros, and "E" notation exactly
// outside 0.0001 to 10^15; only digits, "-", "E" and the separator occur.
#include "fuzzcheck.h"
#include "hartvalue.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint8_t bytes[4] = {};
    std::memcpy(bytes, data, std::min<std::size_t>(size, 4));
    const QString separator = size > 4 && (data[4] & 1) ? QStringLiteral(",") : QStringLiteral(".");
    const float value = kr::hartFloat(bytes);

    const QString shown = kr::hartValueText(bytes, separator);
    const QString full = kr::hartValueFullText(value, separator);
    FUZZ_CHECK(shown.size() <= kr::HartValueTextWidth);
    FUZZ_CHECK(shown == full.left(kr::HartValueTextWidth));
    FUZZ_CHECK(shown == kr::hartValueText(value, separator));

    if (std::isnan(value)) {
        FUZZ_CHECK(full == QLatin1String("NAN"));
        return 0;
    }
    if (std::isinf(value)) {
        FUZZ_CHECK(full == QLatin1String(value < 0 ? "-INF" : "INF"));
        return 0;
    }
    if (value == 0) {
        FUZZ_CHECK(full == QLatin1String("0"));
        return 0;
    }

    for (QChar c : full)
        FUZZ_CHECK(c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('E') || c == separator[0]);
    FUZZ_CHECK(full.startsWith(QLatin1Char('-')) == (value < 0));
    FUZZ_CHECK(full.count(separator) <= 1 && full.count(QLatin1Char('E')) <= 1);

    QString plain = full;
    plain.replace(separator, QStringLiteral("."));
    const QByteArray ascii = plain.toLatin1();
    char *end = nullptr;
    const double back = std::strtod(ascii.constData(), &end);
    FUZZ_CHECK(end == ascii.constData() + ascii.size());
    FUZZ_CHECK(float(back) == value); // 15 significant digits carry a single exactly

    const qsizetype e = full.indexOf(QLatin1Char('E'));
    const QString mantissa = e < 0 ? full : full.left(e);
    if (mantissa.contains(separator))
        FUZZ_CHECK(!mantissa.endsWith(QLatin1Char('0')) && !mantissa.endsWith(separator));
    const double magnitude = std::fabs(back);
    if (e >= 0) {
        FUZZ_CHECK(magnitude < 1.00000000000001e-4 || magnitude >= 9.99999999999999e14);
        const QString exponent = full.mid(e + 1);
        FUZZ_CHECK(!exponent.isEmpty() && !exponent.startsWith(QLatin1Char('+')));
        const QString digits = exponent.startsWith(QLatin1Char('-')) ? exponent.mid(1) : exponent;
        FUZZ_CHECK(!digits.isEmpty() && !digits.startsWith(QLatin1Char('0')));
        // One digit before the separator.
        const QString unsignedMantissa = mantissa.startsWith(QLatin1Char('-')) ? mantissa.mid(1) : mantissa;
        FUZZ_CHECK(unsignedMantissa.size() == 1 || unsignedMantissa[1] == separator[0]);
    } else {
        FUZZ_CHECK(magnitude >= 9.9999999999999e-5 && magnitude < 1.000000000000001e15);
    }
    return 0;
}
