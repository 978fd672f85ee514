#pragma once
// The text of a HART floating-point variable: an IEEE 754 single, first byte
// most significant, written with at most 15 significant digits.
#include <QString>
#include <cstdint>

namespace kr {

constexpr int HartValueTextWidth = 9;

float hartFloat(const std::uint8_t *bytes);

// The value's exact value rounded to 15 significant digits, trailing zeros
// dropped; plain notation for 0 and magnitudes from 0.0001 up to 10^15,
// otherwise one digit, the fraction if any, "E" and the exponent (a minus
// only when negative, no leading zeros). NAN, INF, -INF; 0 for either zero.
QString hartValueFullText(float value, const QString &decimalSeparator);

// The shown text: the full text's first 9 characters, cut without rounding.
QString hartValueText(float value, const QString &decimalSeparator);
QString hartValueText(const std::uint8_t *bytes, const QString &decimalSeparator);

} // namespace kr
