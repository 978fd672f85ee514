/*
 * Holds the display names of each gateway parameter's choices. The position of an entry is the
 * value exchanged with the gateway. Each accessor builds its list once, as a function-local
 * static, and returns a reference to that one instance, which stays valid for the rest of the
 * program. The entry counts match the ListSize constants the reply decoders use to turn
 * out-of-range values into -1, so a list and its constant must change together.
 */
#include "gatewaylists.h"

#include "gatewayreplies.h"

namespace kr::lists {

namespace {

// Numbers run from first to last inclusive: numbered("No.", 1, 3) gives "No.1", "No.2", "No.3". An
// empty list results when first exceeds last.
QStringList numbered(const char *prefix, int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QString::fromLatin1(prefix) + QString::number(i);
    return out;
}

} // namespace

const QStringList &communicationModes()
{
    // The entry's position is the single digit that communicationModeCommand sends and the "MD:"
    // field returns. The text is shown as it stands.
    static const QStringList entries{QStringLiteral("0_MODBUS_TCP(RTU)"), QStringLiteral("1_USB Transparent Transmission"),
                                     QStringLiteral("2 RS485 Transparent Transmission"),
                                     QStringLiteral("3 Ethernet Transparent Transmission")};
    return entries;
}

const QStringList &baudRates()
{
    // The position is sent, not the rate: 9600 is entry 3, so rs485Command sends the digit '3' for
    // it.
    static const QStringList entries{QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
                                     QStringLiteral("9600"),  QStringLiteral("19200"), QStringLiteral("38400")};
    return entries;
}

const QStringList &parities()
{
    static const QStringList entries{QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")};
    return entries;
}

const QStringList &stopBits()
{
    static const QStringList entries{QStringLiteral("1 Stop Bit"), QStringLiteral("2 Stop Bit")};
    return entries;
}

const QStringList &instrumentTypes()
{
    // The 23 entries, 0 to 22, are the two-digit channel types of the BE1/BE2 command and reply.
    // "22 Universal Flow Meter" travels as "22".
    static const QStringList entries{
        QStringLiteral("0 Close"),
        QStringLiteral("1 Universal HART Inst."),
        QStringLiteral("2 Siemens Temp. Tx"),
        QStringLiteral("3 Rosemount 664 Tx"),
        QStringLiteral("4 Yokogawa Temp. Tx"),
        QStringLiteral("5 E+H TMT162 Temp. Tx"),
        QStringLiteral("6 Spare Temp.Tx 1"),
        QStringLiteral("7 Spare Temp.Tx 2"),
        QStringLiteral("8 Spare Temp.Tx 3"),
        QStringLiteral("9 Univ Temp.Tx"),
        QStringLiteral("10 Univ.Press.Tx 1"),
        QStringLiteral("11 Univ.Press.Tx 2"),
        QStringLiteral("12 Univ.Press.Tx 3"),
        QStringLiteral("13 Univ.Press.Tx 4"),
        QStringLiteral("14 Univ.Press.Tx 5"),
        QStringLiteral("15 EJA DP Tx"),
        QStringLiteral("16 3051 DP Tx"),
        QStringLiteral("17 Siemens DP Tx"),
        QStringLiteral("18 Spare DP Tx 1"),
        QStringLiteral("19 Spare DP Tx 2"),
        QStringLiteral("20 Spare DP Tx 3"),
        QStringLiteral("21 Spare DP Tx 4"),
        QStringLiteral("22 Universal Flow Meter"),
    };
    return entries;
}

const QStringList &hartModes()
{
    // "Backup Master Device" is value 0, the first digit after "HART:".
    static const QStringList entries{QStringLiteral("Backup Master Device"), QStringLiteral("Master Device")};
    return entries;
}

const QStringList &hartInstrumentTypes()
{
    // A separate list from the channel instrument types: its seven entries are the two-digit type
    // inside the HART parameters.
    static const QStringList entries{
        QStringLiteral("0)Standby"),
        QStringLiteral("1)Universal Instrument"),
        QStringLiteral("2)KROHNE IFC070 Flow Meter"),
        QStringLiteral("3)KROHNE IFC300 Flow Meter"),
        QStringLiteral("4)MP3 Target Flow Meter"),
        QStringLiteral("5)HT56 Metal Tube Rotameter"),
        QStringLiteral("6)F56 Metal Tube Rotameter"),
    };
    return entries;
}

const QStringList &leaderLengths()
{
    // Entry i names leader length i + 4. The command adds MinLeaderLength to the index, and the
    // decoder subtracts it again.
    static const QStringList entries = numbered("", 4, 9);
    return entries;
}

const QStringList &flowUnitSwitches()
{
    static const QStringList entries{QStringLiteral("0 Close"), QStringLiteral("1 Open")};
    return entries;
}

const QStringList &channelNumbers()
{
    // Entry i is channel index i, which channelField sends as i + 1: "No.1" goes out as "01".
    static const QStringList entries = numbered("No.", 1, 32);
    return entries;
}

} // namespace kr::lists
