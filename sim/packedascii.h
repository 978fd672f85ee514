#pragma once
// HART's packed ASCII: six bits a character, four characters in three bytes,
// most significant bits first. It holds the 64 characters 0x20 to 0x5F
// (blank, digits, punctuation, capital letters). Packing turns a small
// letter into its capital, any other character outside the set into '?',
// and pads the text with blanks (or cuts it) to the field's length; unpacking
// gives every 6-bit code its character, so any bytes unpack.
#include <QByteArray>

namespace kr::sim {

// `characters` of text (a multiple of 4) into characters * 3 / 4 bytes.
QByteArray packAscii(const QByteArray &text, int characters);

// Bytes (a multiple of 3 is read; a shorter tail is ignored) into text,
// trailing blanks kept.
QByteArray unpackAscii(const QByteArray &packed);

} // namespace kr::sim
