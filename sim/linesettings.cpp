/*
 * Converts between the gateway's index-based RS485 settings in GatewayState and a concrete speed,
 * parity and stop-bit count, parses and prints them, and compares them with what a pseudo-terminal
 * shows. ofGateway and applyTo translate through positions in bauds(). lineMismatch compares only
 * what the pseudo-terminal can show, so even and none count as one.
 */
#include "linesettings.h"

#include <QStringList>

namespace kr::sim {

const QList<int> &LineSettings::bauds()
{
    static const QList<int> list{1200, 2400, 4800, 9600, 19200, 38400};
    return list;
}

LineSettings LineSettings::ofGateway(const GatewayState &s)
{
    LineSettings l;
    // An index outside the list (negative, or 6 and above) falls back to 9600 rather than failing.
    l.baud = bauds().value(s.baudIndex, 9600);
    // The enum values are the gateway's parity indices, so 0, 1 and 2 map straight across;
    // describe() indexes its names by this value, so it must stay within 0..2.
    l.parity = Parity(s.parityIndex);
    // Stop-bits index 1 means two stop bits; any other index gives one.
    l.stopBits = s.stopBitsIndex == 1 ? 2 : 1;
    return l;
}

void LineSettings::applyTo(GatewayState &s) const
{
    // A speed not in the list would store -1; parse only ever yields listed speeds.
    s.baudIndex = int(bauds().indexOf(baud));
    s.parityIndex = int(parity);
    s.stopBitsIndex = stopBits == 2 ? 1 : 0;
}

std::optional<LineSettings> LineSettings::parse(const QString &text, QString *error)
{
    static const QStringList parities{QStringLiteral("none"), QStringLiteral("odd"), QStringLiteral("even")};
    const QStringList parts = text.split(QLatin1Char(','));
    bool speedOk = false;
    const int speed = parts.value(0).trimmed().toInt(&speedOk);
    // This is -1 when the part is absent or is not one of the three words; matching trims and
    // lowercases first, so " Even " gives 2.
    const qsizetype parity = parities.indexOf(parts.value(1).trimmed().toLower());
    const QString stop = parts.value(2).trimmed();
    // All three parts are read before this test because value() gives an empty string for a
    // missing part; "19200,even" has two parts and fails on the size test.
    if (parts.size() != 3 || !speedOk || !bauds().contains(speed) || parity < 0
        || (stop != QLatin1String("1") && stop != QLatin1String("2"))) {
        if (error)
            *error = QStringLiteral("wants speed,parity,stop bits with a speed of 1200, 2400, 4800, 9600, 19200 or "
                                    "38400, parity none, odd or even, and 1 or 2 stop bits (for example 19200,even,1), not ")
                     + text;
        return std::nullopt;
    }
    LineSettings l;
    l.baud = speed;
    l.parity = Parity(parity);
    // stop is "1" or "2" here, so toInt cannot fail.
    l.stopBits = stop.toInt();
    return l;
}

QString LineSettings::describe() const
{
    static const char *const names[] = {"none", "odd", "even"};
    return QStringLiteral("%1 baud, parity %2, %3 stop bit%4")
        .arg(baud)
        .arg(QLatin1String(names[int(parity)]))
        .arg(stopBits)
        .arg(stopBits == 1 ? QString() : QStringLiteral("s"));
}

QString PtyLine::describe() const
{
    return QStringLiteral("%1 baud, parity %2, %3")
        .arg(baud)
        .arg(odd ? QStringLiteral("odd") : QStringLiteral("none or even"))
        .arg(twoStopBits ? QStringLiteral("2 stop bits") : QStringLiteral("1 stop bit"));
}

QString lineMismatch(const LineSettings &gateway, const PtyLine &line)
{
    QStringList differ;
    if (line.baud != gateway.baud)
        differ << QStringLiteral("speed");
    // A gateway at even and a line at none both pass this test, since the line can only tell odd
    // from not odd.
    if (line.odd != (gateway.parity == LineSettings::Odd))
        differ << QStringLiteral("parity");
    if (line.twoStopBits != (gateway.stopBits == 2))
        differ << QStringLiteral("stop bits");
    if (differ.isEmpty())
        return {};
    // This keeps the verb in agreement: "speed differs" and "parity differs", but "stop bits
    // differ" and "speed and parity differ".
    return QStringLiteral("line at %1, gateway at %2: %3 differ%4")
        .arg(line.describe(), gateway.describe(), differ.join(QStringLiteral(" and ")),
             differ.size() == 1 && differ[0] != QLatin1String("stop bits") ? QStringLiteral("s") : QString());
}

} // namespace kr::sim
