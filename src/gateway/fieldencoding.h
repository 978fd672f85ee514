#pragma once
// How the gateway's text commands carry numbers. Every digit is one byte,
// the low 8 bits of '0' + the digit's value, with no range test: values
// beyond their field's width give characters past '9' (1000 -> ":00"),
// negative values characters before '0' (-5 -> "00+"), and a list with no
// entry selected (-1) gives "/" or "0/". Division truncates toward zero and
// the remainder keeps the sign of the value, as in C++.
#include <QByteArray>
#include <QtGlobal>

namespace kr {

// One byte: '0' + v, low 8 bits.
char digitChar(qint32 v);

// The digits of v / 10 and v % 10.
QByteArray twoDigitField(qint32 v);

// The digits of v / 100, (v / 10) % 10 and v % 10.
QByteArray threeDigitField(qint32 v);

// The channel number of a channel-list index: the two-digit field of
// index + 1 ("01" for the first entry, "00" for no selection).
QByteArray channelField(qint32 channelIndex);

} // namespace kr
