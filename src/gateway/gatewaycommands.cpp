/*
 * Builds the gateway's ASCII command frames. Queries start "QQQ#", settings start "QQS#" and the
 * factory command starts "KRTECH#"; every frame ends in "#". Index fields are encoded with
 * fieldencoding's digit helpers, so out-of-range indexes give unusual characters, not errors. Only
 * the factory command uses ordinary decimal text.
 */
#include "gatewaycommands.h"

#include "leaderlength.h"

#include "fieldencoding.h"

namespace kr {

QByteArray communicationQuery()
{
    return QByteArrayLiteral("QQQ#QV#");
}

QByteArray systemParametersQuery()
{
    return QByteArrayLiteral("QQQ#QX1#");
}

QByteArray channelTypesQuery(int group)
{
    // Any group other than 1 selects the second group's query.
    return group == 1 ? QByteArrayLiteral("QQQ#QX2#") : QByteArrayLiteral("QQQ#QX3#");
}

QByteArray hartParametersQuery(qint32 channelIndex)
{
    // channelField adds one, so index 0 gives "QQQ#QH01#".
    return "QQQ#QH" + channelField(channelIndex) + '#';
}

QByteArray modbusAddressCommand(qint32 address)
{
    return "QQS#ADR:" + threeDigitField(address) + '#';
}

QByteArray rs485Command(qint32 baudIndex, qint32 parityIndex, qint32 stopBitsIndex)
{
    QByteArray out("QQS#BA:");
    out.append(digitChar(baudIndex));
    out.append(digitChar(parityIndex));
    out.append(digitChar(stopBitsIndex));
    out.append('#');
    return out;
}

QByteArray communicationModeCommand(qint32 modeIndex)
{
    QByteArray out("QQS#MD:");
    out.append(digitChar(modeIndex));
    out.append('#');
    return out;
}

QByteArray channelTypesCommand(int group, const ChannelTypeIndexes &typeIndexes)
{
    // Any group other than 1 writes "BE2". With every index 1 the result is
    // "QQS#BE1:01,01,...,01#", with a comma after each field but the last.
    QByteArray out(group == 1 ? "QQS#BE1:" : "QQS#BE2:");
    for (int k = 0; k < ChannelsPerGroup; ++k) {
        out.append(twoDigitField(typeIndexes[size_t(k)]));
        out.append(k + 1 < ChannelsPerGroup ? ',' : '#');
    }
    return out;
}

QByteArray hartParametersCommand(qint32 channelIndex, qint32 hartModeIndex, qint32 instrumentTypeIndex,
                                 qint32 leaderLengthIndex, qint32 commCount)
{
    QByteArray out("QQS#HA");
    out.append(channelField(channelIndex));
    out.append(':');
    out.append(digitChar(hartModeIndex));
    // Fields follow each other with no separators, so each must keep its width for the gateway to
    // split the frame.
    out.append(twoDigitField(instrumentTypeIndex));
    // The length itself; unsigned, so that any index wraps instead of overflowing.
    out.append(digitChar(qint32(quint32(leaderLengthIndex) + quint32(MinLeaderLength))));
    out.append(threeDigitField(commCount));
    out.append('#');
    return out;
}

QByteArray flowUnitCommand(qint32 channelIndex, qint32 switchIndex)
{
    QByteArray out("QQS#FMW");
    out.append(channelField(channelIndex));
    out.append(':');
    out.append(digitChar(switchIndex));
    out.append('#');
    return out;
}

QByteArray resetCommand()
{
    return QByteArrayLiteral("QQS#RESET#");
}

QByteArray zeroFilledDecimal(qint32 v, int minDigits)
{
    // Magnitude in 64 bits so that the most negative value keeps its digits.
    const qint64 wide = v;
    // Padding only lengthens the digits and never cuts them: 42 with three digits gives "042", and
    // 123456789 with eight stays nine digits long.
    const QByteArray digits = QByteArray::number(wide < 0 ? -wide : wide).rightJustified(minDigits, '0');
    // The sign is put before the zeros and does not count toward minDigits: -7 with three digits
    // gives "-007".
    return wide < 0 ? '-' + digits : digits;
}

QByteArray factoryCommand(qint32 serialNumber, qint32 inspector)
{
    // factoryCommand(1234, 5) gives "KRTECH#PCBSN:00001234,005#".
    return "KRTECH#PCBSN:" + zeroFilledDecimal(serialNumber, 8) + ',' + zeroFilledDecimal(inspector, 3) + '#';
}

} // namespace kr
