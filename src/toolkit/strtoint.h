#pragma once
// The one integer conversion used for every number typed by the operator or
// read from a reply field: leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Empty text, trailing characters and values outside 32 bits are rejected.
#include <QString>
#include <optional>

namespace kr {

std::optional<qint32> tryStrToInt(const QString &text);

// Throws EConvertError "'<text>' is not a valid integer value".
qint32 StrToInt(const QString &text);

QString invalidIntegerMessage(const QString &text);

} // namespace kr
