#pragma once
// Bytes shown to people, the one way every face writes them. Hexadecimal is
// two upper-case digits per byte, separated by blanks: the window's boxes put
// a blank after every byte (HexDump); messages, traces and reports separate
// the bytes only (spacedHex). As text, anything outside printable ASCII is
// a full stop.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kr {

// Two upper-case hexadecimal digits; "." for a value above 255.
QString ByteToHex(int value);

// The first count bytes, each as ByteToHex followed by one blank.
QString HexDump(const std::uint8_t *bytes, int count);

// "51 51 51 23": the bytes with a blank between them, none at the end.
QString spacedHex(const QByteArray &bytes);

// The bytes as text: printable ASCII as it stands, anything else as '.'.
QString printableText(const QByteArray &bytes);

// "51 51 51 23 (\"QQQ#\")": both of the above, for messages about a reply.
QString describeBytes(const QByteArray &bytes);

} // namespace kr
