#pragma once
#include <QString>
#include <cstdint>

namespace kr {

// Two upper-case hexadecimal digits; "." for a value above 255.
QString ByteToHex(int value);

// The first count bytes, each as ByteToHex followed by one blank.
QString HexDump(const std::uint8_t *bytes, int count);

} // namespace kr
