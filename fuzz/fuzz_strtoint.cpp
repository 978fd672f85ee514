// The integer conversion (kr::tryStrToInt / kr::StrToInt) against a plain
// reference built on the C library's strtoull: the same texts are accepted,
// with the same values; StrToInt throws exactly when tryStrToInt refuses,
// with the text in its message; an accepted value reads back from its own
// decimal and hexadecimal spelling.
#include "errors.h"
#include "fuzzcheck.h"
#include "strtoint.h"

#include <cctype>
#include <cerrno>
#include <optional>

namespace {

// Blanks, a sign, then decimal digits, or hexadecimal digits after "$", "x",
// "X", "0x" or "0X". Decimal must fit 32 bits signed; hexadecimal is a 32-bit
// pattern taken as signed, negated (modulo 2^32) after a minus.
std::optional<qint32> reference(const QString &text)
{
    std::string s;
    for (QChar c : text) {
        if (c.unicode() > 127 || c.unicode() == 0)
            return std::nullopt; // no such character belongs to a number
        s += char(c.unicode());
    }
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    std::string rest = s.substr(i);
    int base = 10;
    for (const char *prefix : {"$", "x", "X", "0x", "0X"}) {
        if (rest.rfind(prefix, 0) == 0) {
            base = 16;
            rest = rest.substr(std::strlen(prefix));
            break;
        }
    }
    if (rest.empty())
        return std::nullopt;
    for (char c : rest) {
        if (base == 10 ? !std::isdigit(static_cast<unsigned char>(c)) : !std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    errno = 0;
    const unsigned long long v = std::strtoull(rest.c_str(), nullptr, base);
    if (errno == ERANGE)
        return std::nullopt;
    if (base == 16) {
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
        const quint32 bits = quint32(v);
        return qint32(negative ? 0u - bits : bits);
    }
    if (negative)
        return v <= 2147483648ull ? std::optional<qint32>(qint32(-(long long)v)) : std::nullopt;
    return v <= 2147483647ull ? std::optional<qint32>(qint32(v)) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzz::textOf(data, size);
    const std::optional<qint32> got = kr::tryStrToInt(text);
    FUZZ_CHECK(got == reference(text));

    try {
        const qint32 v = kr::StrToInt(text);
        FUZZ_CHECK(got && v == *got);
    } catch (const kr::EConvertError &e) {
        FUZZ_CHECK(!got);
        FUZZ_CHECK(e.message() == QLatin1Char('\'') + text + QLatin1String("' is not a valid integer value"));
    }

    if (got) {
        FUZZ_CHECK(kr::tryStrToInt(QString::number(*got)) == got);
        FUZZ_CHECK(kr::tryStrToInt(QLatin1Char('$') + QString::number(quint32(*got), 16)) == got);
        FUZZ_CHECK(kr::tryStrToInt(QLatin1String("  0X") + QString::number(quint32(*got), 16).toUpper()) == got);
    }
    return 0;
}
