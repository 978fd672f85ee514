/*
 * Checks, encodes and decodes HART packed ASCII, and words a text problem for an operator.
 * encodePackedAscii first runs checkPackedAscii against the field's character capacity, and it
 * produces bytes only when no problem is found. decodePackedAscii maps every whole three-byte
 * group back to four characters. packedAsciiText strips the trailing blank padding from that
 * result.
 */
#include "packedascii.h"

#include <QList>

namespace kr {

QString describeTextProblem(const HartTextProblem &problem, const QString &field)
{
    switch (problem.kind) {
    case HartTextProblem::Kind::None:
        return QString();
    case HartTextProblem::Kind::CharacterNotCarried: {
        // A control character or a lone surrogate is named by its number only.
        const QString shown = QChar::isPrint(problem.character)
            ? QStringLiteral("\"%1\" ").arg(QString::fromUcs4(&problem.character, 1))
            : QString();
        // 'a' at index 2 of the tag gives: the tag cannot carry the character "a" (U+0061) at
        // position 3. The position is 1-based for the operator, and the hex is padded to at least
        // four digits.
        return QStringLiteral("the %1 cannot carry the character %2(U+%3) at position %4")
            .arg(field, shown)
            .arg(QString::number(quint32(problem.character), 16).toUpper().rightJustified(4, QLatin1Char('0')))
            .arg(problem.position + 1);
    }
    case HartTextProblem::Kind::TooLong:
        return QStringLiteral("the %1 has %2 characters, it takes at most %3")
            .arg(field)
            .arg(problem.length)
            .arg(problem.maxLength);
    }
    // Reached only for a kind value outside the enum.
    return QString();
}

HartTextProblem checkPackedAscii(const QString &text, int maxCharacters)
{
    HartTextProblem p;
    // toUcs4 turns an unpaired surrogate into U+FFFD, which is refused too.
    const QList<uint> characters = text.toUcs4();
    // Characters are checked before the length, so an over-long text that also holds a bad
    // character reports the character.
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (!packedAsciiCarries(characters[i])) {
            p.kind = HartTextProblem::Kind::CharacterNotCarried;
            p.position = int(i);
            p.character = characters[i];
            return p;
        }
    }
    // Counted in code points. Every character has passed the range check, so this also equals the
    // UTF-16 length.
    if (characters.size() > maxCharacters) {
        p.kind = HartTextProblem::Kind::TooLong;
        p.length = int(characters.size());
        p.maxLength = maxCharacters;
    }
    return p;
}

PackedAsciiEncoding encodePackedAscii(const QString &text, int fieldBytes)
{
    PackedAsciiEncoding e;
    // A 24-byte field holds 32 characters. When fieldBytes is not a multiple of three, only whole
    // groups are written, so bytes comes out shorter than fieldBytes.
    const int capacity = packedAsciiLength(fieldBytes);
    e.problem = checkPackedAscii(text, capacity);
    if (!e.problem.ok())
        return e;
    // Every character checked is one UTF-16 unit of 0x20..0x5F.
    QString padded = text;
    // Padding to the capacity, a multiple of four, keeps padded[g + k] in range for every group.
    padded.resize(capacity, QLatin1Char(' '));
    e.bytes.reserve(fieldBytes);
    for (int g = 0; g < capacity; g += 4) {
        std::uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = bits << 6 | (padded[g + k].unicode() & 0x3F);
        e.bytes.append(char(bits >> 16));
        e.bytes.append(char(bits >> 8));
        e.bytes.append(char(bits));
    }
    return e;
}

QString decodePackedAscii(const QByteArray &bytes)
{
    QString text;
    text.reserve(packedAsciiLength(int(bytes.size())));
    // The g + 3 <= size test drops a trailing group of one or two bytes.
    for (qsizetype g = 0; g + 3 <= bytes.size(); g += 3) {
        const std::uint32_t bits = std::uint32_t(std::uint8_t(bytes[g])) << 16
            | std::uint32_t(std::uint8_t(bytes[g + 1])) << 8 | std::uint8_t(bytes[g + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) {
            const unsigned v = (bits >> shift) & 0x3F;
            // Values below 0x20 get bit 6 back: 0x01 decodes to 'A' (0x41). Values 0x20 to 0x3F
            // decode as themselves: blank, digits and marks.
            text.append(QChar(char16_t(v < 0x20 ? v + 0x40 : v)));
        }
    }
    return text;
}

QString packedAsciiText(const QByteArray &bytes)
{
    QString text = decodePackedAscii(bytes);
    qsizetype end = text.size();
    // Only trailing blanks go; leading and inner blanks stay.
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

} // namespace kr
