#pragma once
// HART's packed ASCII: each character of 0x20..0x5F (blank, digits, capital
// letters and the marks among them) in six bits, four characters in three
// bytes, the first character in the first byte's top six bits. A character's
// six bits are its code's low six bits; decoding puts back bit 6 where bit 5
// is clear, so every six-bit value decodes to one of the 64 characters.
//
// Fields have a fixed size in bytes (a multiple of three); text shorter than
// the field is padded with blanks, text the field cannot carry is refused
// with the first character that cannot be carried (small letters included:
// changing the operator's text is the face's decision, not the codec's) or
// with its length. Positions and lengths count characters (code points).
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kr {

constexpr bool packedAsciiCarries(char32_t c) { return c >= 0x20 && c <= 0x5F; }
// The characters a field of the given size holds (a trailing partial group
// of bytes holds none).
constexpr int packedAsciiLength(int fieldBytes) { return fieldBytes < 0 ? 0 : fieldBytes / 3 * 4; }

// Why a text cannot go into a field: shared by the packed fields and the
// Latin-1 long tag.
struct HartTextProblem {
    enum class Kind {
        None,
        CharacterNotCarried, // character at position: the field's code has no such character
        TooLong,             // length characters, the field takes maxLength
    };
    Kind kind = Kind::None;
    int position = -1;
    char32_t character = 0;
    int length = 0;
    int maxLength = 0;
    bool ok() const { return kind == Kind::None; }
};

// The problem worded for an operator, naming the field ("tag", "message", ...).
QString describeTextProblem(const HartTextProblem &problem, const QString &field);

// The first problem of text in a packed field of maxCharacters characters:
// the first character it cannot carry, else its length.
HartTextProblem checkPackedAscii(const QString &text, int maxCharacters);

struct PackedAsciiEncoding {
    QByteArray bytes; // fieldBytes bytes when problem.ok(), empty otherwise
    HartTextProblem problem;
};
// text in a field of fieldBytes bytes (a multiple of three), padded with blanks.
PackedAsciiEncoding encodePackedAscii(const QString &text, int fieldBytes);

// Every whole group of three bytes as four characters of 0x20..0x5F; a
// trailing partial group is ignored. Padding is kept.
QString decodePackedAscii(const QByteArray &bytes);

// The decoded text without the blanks that pad it at the end.
QString packedAsciiText(const QByteArray &bytes);

} // namespace kr
