/*
 * Words a channel's instrument record and compares a backup's records with the gateway's.
 * compareInstruments pairs records by channel number and hands each pair to compareOne. compareOne
 * classifies the pair in a fixed order: both absent, gone, added, another identity, then
 * re-tagged. describe and deviceIdText supply every name and identifier in the messages, so all
 * differences read alike.
 */
#include "channelinstrument.h"

#include <algorithm>

namespace kr {

QString ChannelInstrument::deviceIdText() const
{
    // Only the low 24 bits are shown, zero-padded to six digits: 0x12AB77 gives "12AB77", and 0x5
    // gives "000005".
    return QStringLiteral("%1").arg(deviceId & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString ChannelInstrument::describe() const
{
    if (!present)
        return QStringLiteral("no instrument");
    QString name;
    // An absent tag (never read) and an empty tag (read but blank) are worded differently.
    if (!tag)
        name = QStringLiteral("an instrument");
    else if (tag->isEmpty())
        name = QStringLiteral("an untagged instrument");
    else
        name = *tag;
    return QStringLiteral("%1 (id %2)").arg(name, deviceIdText());
}

QString instrumentDifferenceKey(InstrumentDifference::Kind kind)
{
    switch (kind) {
    case InstrumentDifference::Kind::Other: return QStringLiteral("other_instrument");
    case InstrumentDifference::Kind::Missing: return QStringLiteral("missing");
    case InstrumentDifference::Kind::Added: return QStringLiteral("added");
    case InstrumentDifference::Kind::Retagged: return QStringLiteral("retagged");
    }
    // Reached only for a value outside the listed enumerators; the caller then gets an empty key.
    return {};
}

namespace {

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Both read and different.
bool differs(const std::optional<QString> &a, const std::optional<QString> &b)
{
    // A tag absent on either side is never compared, so an unread tag cannot show up as a change.
    return a && b && *a != *b;
}

std::optional<InstrumentDifference> compareOne(const ChannelInstrument &was, const ChannelInstrument &now)
{
    using Kind = InstrumentDifference::Kind;
    // The head names the backup's channel and record; the caller has already matched the channel
    // numbers, so either side's channel would do.
    const QString head = QStringLiteral("channel %1: backup has %2, gateway has ").arg(was.channel).arg(was.describe());
    if (!was.present && !now.present)
        return std::nullopt;
    if (!now.present)
        return InstrumentDifference{was.channel, Kind::Missing, head + QStringLiteral("no instrument that answers")};
    if (!was.present)
        return InstrumentDifference{was.channel, Kind::Added, head + now.describe()};
    // Both records are known to be present here, so this tests only manufacturer, device type and
    // device ID.
    if (!was.sameInstrument(now))
        return InstrumentDifference{was.channel, Kind::Other, head + now.describe()};
    // Only tag and long tag count as a change; a different HART revision on the same instrument
    // produces no difference.
    QStringList changes;
    if (differs(was.tag, now.tag))
        changes << QStringLiteral("tag %1, was %2").arg(quoted(*now.tag), quoted(*was.tag));
    if (differs(was.longTag, now.longTag))
        changes << QStringLiteral("long tag %1, was %2").arg(quoted(*now.longTag), quoted(*was.longTag));
    if (changes.isEmpty())
        return std::nullopt;
    return InstrumentDifference{was.channel, Kind::Retagged,
                                head + QStringLiteral("%1: the same instrument, re-tagged (%2)")
                                           .arg(now.describe(), changes.join(QStringLiteral("; ")))};
}

} // namespace

QList<InstrumentDifference> compareInstruments(const QList<ChannelInstrument> &backup,
                                               const QList<ChannelInstrument> &gateway)
{
    QList<InstrumentDifference> out;
    // Every backup record is paired with every gateway record of the same channel. A channel
    // present in only one list yields nothing, and duplicate channel entries yield one comparison
    // per matching pair.
    for (const ChannelInstrument &was : backup)
        for (const ChannelInstrument &now : gateway)
            if (now.channel == was.channel)
                if (const auto d = compareOne(was, now))
                    out.append(*d);
    // std::sort is not stable, so several differences for one channel may come out in any order
    // among themselves.
    std::sort(out.begin(), out.end(),
              [](const InstrumentDifference &a, const InstrumentDifference &b) { return a.channel < b.channel; });
    return out;
}

} // namespace kr
