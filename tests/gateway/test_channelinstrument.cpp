// The wiring check's comparison: a backup's instruments beside a gateway's,
// channel by channel. Each kind of difference is found and worded as the
// operator reads it; the same instrument under the same texts, a text that
// was not read, and channels only one list holds are no difference.
#include "channelinstrument.h"

#include <QtTest>

using kr::ChannelInstrument;
using Kind = kr::InstrumentDifference::Kind;

namespace {

// Builds a present instrument on the given channel with HART revision 5 and, unless overridden,
// manufacturer 0x45 and type 0x4F. A tag of std::nullopt means the tag was not read, while an
// empty QString is a blank tag that was read; the description rows below word these two cases
// differently.
ChannelInstrument at(int channel, quint32 deviceId, std::optional<QString> tag, std::optional<QString> longTag = {},
                     std::uint8_t manufacturer = 0x45, std::uint8_t type = 0x4F)
{
    ChannelInstrument i;
    i.channel = channel;
    i.present = true;
    i.manufacturerId = manufacturer;
    i.deviceType = type;
    i.deviceId = deviceId;
    i.hartRevision = 5;
    i.tag = std::move(tag);
    i.longTag = std::move(longTag);
    return i;
}

// Only the channel is set and present keeps its default, so describe() words it as "no instrument"
// and the comparison treats it as an empty channel.
ChannelInstrument none(int channel)
{
    ChannelInstrument i;
    i.channel = channel;
    return i;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry ChannelInstrument and Kind values in the data table.
Q_DECLARE_METATYPE(ChannelInstrument)
Q_DECLARE_METATYPE(Kind)

class TestChannelInstrument : public QObject {
    Q_OBJECT
private slots:
    void oneChannel_data();
    void oneChannel();
    void channelsMatchedByNumber();
    void description_data();
    void description();
};

void TestChannelInstrument::oneChannel_data()
{
    QTest::addColumn<ChannelInstrument>("backup");
    QTest::addColumn<ChannelInstrument>("gateway");
    QTest::addColumn<bool>("differs");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message");

    const ChannelInstrument ft101 = at(3, 0x126733, QStringLiteral("FT-101"));
    // Rows that expect no difference still give Kind::Other, but oneChannel returns before it
    // checks the kind or the message.
    QTest::newRow("the same") << ft101 << ft101 << false << Kind::Other << QString();
    QTest::newRow("another instrument")
        << ft101 << at(3, 0x12AB77, QStringLiteral("PT-204"), {}, 0x26, 0x06) << true << Kind::Other
        << "channel 3: backup has FT-101 (id 126733), gateway has PT-204 (id 12AB77)";
    QTest::newRow("another device id, same tag")
        << ft101 << at(3, 0x126734, QStringLiteral("FT-101")) << true << Kind::Other
        << "channel 3: backup has FT-101 (id 126733), gateway has FT-101 (id 126734)";
    // Manufacturer and device type count as well: with the same id and tag the two sides read
    // alike in the message, yet the row must differ.
    QTest::newRow("another device type, same id")
        << ft101 << at(3, 0x126733, QStringLiteral("FT-101"), {}, 0x45, 0x50) << true << Kind::Other
        << "channel 3: backup has FT-101 (id 126733), gateway has FT-101 (id 126733)";
    QTest::newRow("missing") << ft101 << none(3) << true << Kind::Missing
                             << "channel 3: backup has FT-101 (id 126733), gateway has no instrument that answers";
    // An empty tag that was read is worded "an untagged instrument"; ids print as six upper-case
    // hex digits.
    QTest::newRow("added") << none(3) << at(3, 0xABCDEF, QString()) << true << Kind::Added
                           << "channel 3: backup has no instrument, gateway has an untagged instrument (id ABCDEF)";
    QTest::newRow("none on either side") << none(3) << none(3) << false << Kind::Other << QString();
    // Same manufacturer, type and id with another tag is a re-tag; the message adds which text
    // changed, giving the new value before the old one.
    QTest::newRow("re-tagged") << ft101 << at(3, 0x126733, QStringLiteral("FT-111")) << true << Kind::Retagged
                               << "channel 3: backup has FT-101 (id 126733), gateway has FT-111 (id 126733): the same "
                                  "instrument, re-tagged (tag \"FT-111\", was \"FT-101\")";
    QTest::newRow("long tag changed")
        << at(3, 0x126733, QStringLiteral("FT-101"), QStringLiteral("feed flow"))
        << at(3, 0x126733, QStringLiteral("FT-101"), QStringLiteral("Zürich feed")) << true << Kind::Retagged
        << "channel 3: backup has FT-101 (id 126733), gateway has FT-101 (id 126733): the same instrument, re-tagged "
           "(long tag \"Zürich feed\", was \"feed flow\")";
    // A side whose tag is nullopt cannot disagree about the tag, so the same identity counts as no
    // difference.
    QTest::newRow("tag not read in the backup")
        << at(3, 0x126733, std::nullopt) << ft101 << false << Kind::Other << QString();
    QTest::newRow("long tag not read on the gateway")
        << at(3, 0x126733, QStringLiteral("FT-101"), QStringLiteral("feed flow")) << ft101 << false << Kind::Other
        << QString();
    // Different ids with neither tag read are still another instrument, and each side is worded
    // "an instrument".
    QTest::newRow("an instrument whose tag was not read")
        << at(3, 0x126733, std::nullopt) << at(3, 0x000001, std::nullopt) << true << Kind::Other
        << "channel 3: backup has an instrument (id 126733), gateway has an instrument (id 000001)";
}

void TestChannelInstrument::oneChannel()
{
    QFETCH(ChannelInstrument, backup);
    QFETCH(ChannelInstrument, gateway);
    QFETCH(bool, differs);
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    // Each row is compared as a pair of one-element lists, so any difference found must belong to
    // channel 3.
    const QList<kr::InstrumentDifference> d = kr::compareInstruments({backup}, {gateway});
    QCOMPARE(d.size(), differs ? 1 : 0);
    if (!differs)
        return;
    QCOMPARE(d[0].channel, 3);
    QCOMPARE(d[0].kind, kind);
    QCOMPARE(d[0].message, message);
}

// Pairs channels by number rather than by position. Channel 1 matches, channel 4 exists only on
// the gateway and channel 9 only in the backup, so neither of those yields an entry. That leaves
// channel 2, whose ids 2 and 3 differ, as the single difference.
void TestChannelInstrument::channelsMatchedByNumber()
{
    // The gateway's list in another order and with a channel the backup does
    // not hold; the backup's channel 9 has no counterpart.
    const QList<ChannelInstrument> backup{at(1, 1, QStringLiteral("A")), at(2, 2, QStringLiteral("B")),
                                          at(9, 9, QStringLiteral("I"))};
    const QList<ChannelInstrument> gateway{at(4, 4, QStringLiteral("D")), at(2, 3, QStringLiteral("C")),
                                           at(1, 1, QStringLiteral("A"))};
    const QList<kr::InstrumentDifference> d = kr::compareInstruments(backup, gateway);
    QCOMPARE(d.size(), 1);
    QCOMPARE(d[0].channel, 2);
    QCOMPARE(d[0].message, QStringLiteral("channel 2: backup has B (id 000002), gateway has C (id 000003)"));
    // The key of Kind::Other is "other_instrument".
    QCOMPARE(kr::instrumentDifferenceKey(d[0].kind), QStringLiteral("other_instrument"));
}

void TestChannelInstrument::description_data()
{
    QTest::addColumn<ChannelInstrument>("instrument");
    QTest::addColumn<QString>("text");
    QTest::newRow("tagged") << at(1, 0x0A0B0C, QStringLiteral("PT-101")) << "PT-101 (id 0A0B0C)";
    QTest::newRow("blank tag") << at(1, 0xFFFFFF, QString()) << "an untagged instrument (id FFFFFF)";
    // Id 0 still prints in full as 000000, and a tag that was not read gives "an instrument"
    // rather than "an untagged instrument".
    QTest::newRow("tag not read") << at(1, 0, std::nullopt) << "an instrument (id 000000)";
    QTest::newRow("none") << none(1) << "no instrument";
}

void TestChannelInstrument::description()
{
    QFETCH(ChannelInstrument, instrument);
    QFETCH(QString, text);
    QCOMPARE(instrument.describe(), text);
}

// Uses no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestChannelInstrument)
#include "test_channelinstrument.moc"
