/*
 * Parses typed hexadecimal frame text in fixed three-character cells. The result names whichever
 * operator-facing failure the code reaches first. The byte count comes from the text's length
 * alone, so characters are read only at fixed cell positions.
 */
#include "typedframe.h"

namespace kr {

namespace {

// 0-15 for 0-9 and A-F (small letters are no digits), -1 otherwise.
int hexValue(QChar c)
{
    // Small letters fall through to -1, like any other non-digit.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

TypedFrameCut cutTypedFrame(const QString &text)
{
    TypedFrameCut cut;
    const qsizetype length = text.size();
    // "01 02" (length 5) gives 5 / 3 = 1 with remainder 2, so 2 bytes. "01 0" (length 4) gives 1
    // byte, and the lone '0' is ignored.
    qsizetype count = length / 3;
    if (length % 3 == 2)
        ++count;
    if (count > MaxTypedBytes)
        count = MaxTypedBytes;

    if (count == 0)
        return cut; // NoSeparator
    // The last byte's blank is never checked.
    for (qsizetype g = 0; g + 1 < count; ++g) {
        if (text[3 * g + 2] != QLatin1Char(' '))
            return cut; // NoSeparator
    }

    bool bad = false;
    QByteArray bytes;
    for (qsizetype g = 0; g < count; ++g) {
        const QChar first = text[3 * g];
        const QChar second = text[3 * g + 1];
        const int high = hexValue(first);
        int low = hexValue(second);
        if (high < 0)
            bad = true;
        if (low < 0) {
            // Below '0' in UTF-16 are the blank, '!', '+', '-' and similar marks. This returns at
            // once, even when an earlier byte already had a bad digit.
            if (second.unicode() < u'0') {
                // A blank, a sign or punctuation goes to the integer
                // conversion as it stands, which refuses it.
                cut.outcome = TypedFrameCut::Outcome::NotAnInteger;
                cut.conversionText = QString(second);
                return cut;
            }
            bad = true;
        }
        // A bad digit counts as 0 so the loop can still reach a later below-'0' second digit.
        // These bytes are discarded when bad is set.
        bytes.append(char(16 * (high < 0 ? 0 : high) + (low < 0 ? 0 : low)));
    }
    if (bad) {
        cut.outcome = TypedFrameCut::Outcome::NotHex;
        return cut;
    }
    cut.outcome = TypedFrameCut::Outcome::Bytes;
    cut.bytes = bytes;
    return cut;
}

} // namespace kr
