/*
 * Implements HART's six-bit character packing. code() maps a character to its six-bit value and
 * character() maps it back; the two public functions move groups of four characters to and from
 * three bytes.
 */
#include "packedascii.h"

namespace kr::sim {

namespace {

quint32 code(char c)
{
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    if (quint8(c) < 0x20 || quint8(c) > 0x5F)
        c = '?';
    // For example, 'A' (0x41) gives 0x01, and a blank (0x20) stays 0x20.
    return quint32(quint8(c)) & 0x3F;
}

char character(quint32 code)
{
    // 0x20..0x3F stand for themselves; 0x00..0x1F are 0x40..0x5F ('@', 'A'...).
    return char(code < 0x20 ? code | 0x40 : code);
}

} // namespace

QByteArray packAscii(const QByteArray &text, int characters)
{
    const QByteArray padded = text.left(characters).leftJustified(characters, ' ');
    QByteArray out;
    out.reserve(characters / 4 * 3);
    // A count that is not a multiple of 4 drops the last 1 to 3 characters: 10 characters give 6
    // bytes.
    for (int i = 0; i + 3 < characters; i += 4) {
        const quint32 bits = code(padded[i]) << 18 | code(padded[i + 1]) << 12 | code(padded[i + 2]) << 6 | code(padded[i + 3]);
        out.append(char(bits >> 16));
        out.append(char(bits >> 8));
        out.append(char(bits));
    }
    return out;
}

QByteArray unpackAscii(const QByteArray &packed)
{
    QByteArray out;
    out.reserve(packed.size() / 3 * 4);
    // For example, 5 bytes give one group of 4 characters; the last 2 bytes are left unread.
    for (qsizetype i = 0; i + 2 < packed.size(); i += 3) {
        const quint32 bits = quint32(quint8(packed[i])) << 16 | quint32(quint8(packed[i + 1])) << 8 | quint8(packed[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.append(character((bits >> shift) & 0x3F));
    }
    return out;
}

} // namespace kr::sim
