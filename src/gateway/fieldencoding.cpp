#include "fieldencoding.h"

namespace kr {

char digitChar(qint32 v)
{
    // Unsigned arithmetic: wraps instead of overflowing for any 32-bit v.
    return char(quint8(quint32('0') + quint32(v)));
}

QByteArray twoDigitField(qint32 v)
{
    QByteArray out;
    out.append(digitChar(v / 10));
    out.append(digitChar(v % 10));
    return out;
}

QByteArray threeDigitField(qint32 v)
{
    QByteArray out;
    out.append(digitChar(v / 100));
    out.append(digitChar((v / 10) % 10));
    out.append(digitChar(v % 10));
    return out;
}

QByteArray channelField(qint32 channelIndex)
{
    return twoDigitField(qint32(quint32(channelIndex) + 1u));
}

} // namespace kr
