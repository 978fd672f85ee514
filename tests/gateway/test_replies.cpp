// Reading the gateway's replies: the tags, the channel-count rule and the
// three value decoders, as ordered parameter updates.
#include "gatewaylists.h"
#include "gatewayreplies.h"

#include <QMap>
#include <QtTest>

namespace {

// "mode=2 modbus_address='017' ..." followed by "!<field>" when a field was
// rejected; a channel type is named with its channel ("channel_type17=1").
QString describe(const kr::DecodeResult &r)
{
    // Each update becomes one space-separated item in order, so the expected strings also check
    // the order in which a decoder reports fields.
    QStringList parts;
    for (const auto &u : r.updates) {
        QString name = kr::parameterName(u.parameter);
        // Channel-type updates carry their channel number; without it, sixteen updates would read
        // the same.
        if (u.parameter == kr::GatewayParameter::ChannelType)
            name += QString::number(u.channel);
        // Index updates print the list index, -1 included. Text updates print the raw field in
        // quotes, so blanks stay visible.
        if (u.kind == kr::FieldUpdate::Index)
            parts << QStringLiteral("%1=%2").arg(name).arg(u.index);
        else
            parts << QStringLiteral("%1='%2'").arg(name, u.text);
    }
    // The rejected field comes last because a decoder stops at it.
    if (r.rejectedField)
        parts << QStringLiteral("!%1").arg(*r.rejectedField);
    return parts.join(QLatin1Char(' '));
}

// Sixteen channel-type fields, each followed by a comma.
QByteArray fields(const QList<QByteArray> &types)
{
    // Fields end up three characters apart, two for the value and one for the separator.
    QByteArray out;
    for (const auto &t : types)
        out += t + ',';
    return out;
}

// Channel numbers count up from firstChannel, so group 2's updates start at 17.
QString biaoUpdates(int firstChannel, const QList<int> &indexes)
{
    QStringList parts;
    for (int k = 0; k < indexes.size(); ++k)
        parts << QStringLiteral("channel_type%1=%2").arg(firstChannel + k).arg(indexes[k]);
    return parts.join(QLatin1Char(' '));
}

// The rule's columns, in order; rows below spell Show/Hide/Keep per column.
const QStringList ruleColumns = {"GroupBox5", "GroupBox7", "GroupBox9", "GroupBox11", "Label10", "Label16",
                                 "Label53",   "Label72",   "Button12",  "Button4",    "Button5"};

// Gives one letter per change, in the order returned, to compare with the rows written against
// ruleColumns.
QString describe(const QList<kr::VisibilityChange> &changes)
{
    QString out;
    for (const auto &c : changes)
        out += c.visibility == kr::Visibility::Show ? 'S' : c.visibility == kr::Visibility::Hide ? 'H' : 'K';
    return out;
}

} // namespace

class TestReplies : public QObject {
    Q_OBJECT
private slots:
    void findTag_data();
    void findTag();
    void channelCount_data();
    void channelCount();
    void channelCountSequence_data();
    void channelCountSequence();
    void systemParameters_data();
    void systemParameters();
    void channelTypes_data();
    void channelTypes();
    void hartParameters_data();
    void hartParameters();
    void listsHoldWhatTheDecodersSelect();
};

void TestReplies::findTag_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<int>("position"); // -1: absent
    // FindTag returns the offset where the first match begins.
    QTest::newRow("at start") << QByteArray("MD:2") << QByteArray("MD:") << 0;
    QTest::newRow("first occurrence") << QByteArray("xxBA:300,BA:121") << QByteArray("BA:") << 2;
    QTest::newRow("absent") << QByteArray("QQQ#QX1#MD2") << QByteArray("MD:") << -1;
    // A tag cut short at the end of the reply does not match; the whole tag must be present.
    QTest::newRow("cut at the end") << QByteArray("C1:017#MD") << QByteArray("MD:") << -1;
    // A tag with nothing after it still matches.
    QTest::newRow("at the very end") << QByteArray("C1:017#MD:") << QByteArray("MD:") << 7;
    QTest::newRow("case matters") << QByteArray("md:2") << QByteArray("MD:") << -1;
    QTest::newRow("empty reply") << QByteArray() << QByteArray("QQ") << -1;
}

void TestReplies::findTag()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, tag);
    QFETCH(int, position);
    const auto p = kr::FindTag(reply, tag);
    // An empty optional means no match and is turned into -1 for the comparison.
    QCOMPARE(p ? int(*p) : -1, position);
}

void TestReplies::channelCount_data()
{
    QTest::addColumn<QByteArray>("characters9and10");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("count"); // 0: no channel count
    //                                              G5 G7 G9 G11 L10 L16 L53 L72 B12 B4 B5
    QTest::newRow("08") << QByteArray("08") << "SHHHSHHHHHK" << 8;
    QTest::newRow("16") << QByteArray("16") << "SSHHKKHHHHK" << 16;
    QTest::newRow("32") << QByteArray("32") << "SSSSKKSSSSK" << 32;
    // Any other two characters, a blank or a short reply give no count. Their row hides every
    // control except Label10, which is kept.
    QTest::newRow("other count") << QByteArray("24") << "HHHHKHHHHHH" << 0;
    QTest::newRow("8 with blank") << QByteArray(" 8") << "HHHHKHHHHHH" << 0;
    QTest::newRow("one character") << QByteArray("0") << "HHHHKHHHHHH" << 0;
    QTest::newRow("short reply") << QByteArray() << "HHHHKHHHHHH" << 0;
}

void TestReplies::channelCount()
{
    QFETCH(QByteArray, characters9and10);
    QFETCH(QString, row);
    QFETCH(int, count);
    // value_or(0) turns a missing count into the column's 0.
    QCOMPARE(kr::DecodeChannelCount(characters9and10).value_or(0), count);
    const auto changes = kr::ApplyChannelCount(characters9and10);
    QStringList columns;
    for (const auto &c : changes)
        columns << c.control;
    // ApplyChannelCount returns one change per rule column in the same order, whether or not it
    // recognised the count.
    QCOMPARE(columns, ruleColumns);
    QCOMPARE(describe(changes), row);
}

void TestReplies::channelCountSequence_data()
{
    QTest::addColumn<QList<QByteArray>>("counts");
    QTest::addColumn<QString>("visible"); // per rule column after all counts, from all visible
    // Keep leaves a control as the previous count set it. After "08" hides Label16, "16" keeps it,
    // so it stays hidden. Label10, shown by "08", stays shown.
    QTest::newRow("08 then 16: heading 9-16 stays hidden") << QList<QByteArray>{"08", "16"} << "11001000001";
    QTest::newRow("16 then 32") << QList<QByteArray>{"16", "32"} << "11111111111";
    // "xx" hides Button5, and every recognised count keeps it, so no later count brings it back.
    QTest::newRow("unrecognised hides Query(1-16) for good")
        << QList<QByteArray>{"xx", "08", "16", "32"} << "11111011110";
    QTest::newRow("32 then 08") << QList<QByteArray>{"32", "08"} << "10001000001";
}

void TestReplies::channelCountSequence()
{
    QFETCH(QList<QByteArray>, counts);
    QFETCH(QString, visible);
    // Every control starts visible, as the expected strings assume.
    QMap<QString, bool> shown;
    for (const auto &c : ruleColumns)
        shown[c] = true;
    for (const auto &count : counts)
        for (const auto &c : kr::ApplyChannelCount(count))
            if (c.visibility != kr::Visibility::Keep)
                shown[c.control] = c.visibility == kr::Visibility::Show;
    QString got;
    for (const auto &c : ruleColumns)
        got += shown[c] ? '1' : '0';
    QCOMPARE(got, visible);
}

void TestReplies::systemParameters_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("updates");
    // MD: gives one mode digit, C1: a three-character address kept as text, and BA: three digits
    // read as baud, parity and stop-bit indexes.
    QTest::newRow("all tags") << QByteArray("QQQ#MD:2#C1:017#BA:310#")
                              << "mode=2 modbus_address='017' baud=3 parity=1 stop_bits=0";
    // Tags are found wherever they stand, but updates always come out as mode, address, then baud,
    // parity and stop bits.
    QTest::newRow("tags in any order") << QByteArray("BA:521C1:247MD:3")
                                       << "mode=3 modbus_address='247' baud=5 parity=2 stop_bits=1";
    QTest::newRow("only C1") << QByteArray("QQQ#C1:017#") << "modbus_address='017'";
    QTest::newRow("address text untrimmed") << QByteArray("C1: 7x#") << "modbus_address=' 7x'";
    // Only the first BA: is read, because FindTag returns the first match.
    QTest::newRow("first BA decides") << QByteArray("BA:300#BA:121#") << "baud=3 parity=0 stop_bits=0";
    QTest::newRow("no tags") << QByteArray("QQQ#QX1#") << "";
    // A digit beyond its list gives index -1 rather than a rejection: 9 for mode, and 6, 3 and 2
    // for the BA: fields.
    QTest::newRow("indexes naming no entry") << QByteArray("MD:9BA:632")
                                             << "mode=-1 baud=-1 parity=-1 stop_bits=-1";
    // A character that is not a digit is rejected and named. Here "-" stops reading before the
    // "1".
    QTest::newRow("a sign alone is rejected") << QByteArray("MD:-1") << "!-";
    // A rejection ends decoding, so nothing after the mode is reported although C1: and BA: are
    // present.
    QTest::newRow("rejected mode stops everything") << QByteArray("MD:AC1:017BA:310") << "!A";
    // Fields decoded before a rejection are still reported: mode, address and baud come out, then
    // the comma found where parity should be.
    QTest::newRow("rejected parity keeps baud") << QByteArray("MD:1C1:017BA:3,0")
                                                << "mode=1 modbus_address='017' baud=3 !,";
    QTest::newRow("rejected blank") << QByteArray("BA:3 0") << "baud=3 ! ";
    // A reply cut inside a field reports the digits that arrived and drops the rest without a
    // rejection.
    QTest::newRow("cut inside BA") << QByteArray("MD:1BA:31") << "mode=1 baud=3 parity=1";
    QTest::newRow("cut inside C1") << QByteArray("BA:310C1:01") << "baud=3 parity=1 stop_bits=0";
    // A tag with nothing after it gives no update.
    QTest::newRow("cut right after MD") << QByteArray("C1:017MD:") << "modbus_address='017'";
}

void TestReplies::systemParameters()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, updates);
    QCOMPARE(describe(kr::DecodeSystemParameters(reply)), updates);
}

void TestReplies::channelTypes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("updates");

    // Field texts for sixteen channels, next to the indexes they should decode to.
    const QList<QByteArray> sixteen = {"01", "00", "22", "03", "04", "05", "06", "07",
                                       "08", "09", "10", "11", "12", "13", "14", "15"};
    const QList<int> sixteenIndexes = {1, 0, 22, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

    QTest::newRow("group 1") << "QQQ#BE1:" + fields(sixteen) << 1 << biaoUpdates(1, sixteenIndexes);
    // Group 2 reads the BE2: tag and numbers its channels from 17.
    QTest::newRow("group 2") << "BE2:" + fields(sixteen) << 2 << biaoUpdates(17, sixteenIndexes);
    // Each group looks only for its own tag, so a BE2: reply read as group 1 gives nothing.
    QTest::newRow("group 2 tag not read for group 1") << "BE2:" + fields(sixteen) << 1 << "";
    QByteArray anySeparators = "BE1:";
    for (const auto &t : sixteen)
        anySeparators += t + '#';
    // The character between fields is not checked, because fields are taken at fixed steps of
    // three.
    QTest::newRow("any separators") << anySeparators << 1 << biaoUpdates(1, sixteenIndexes);

    // 47 characters: the last separator is optional.
    QTest::newRow("no last separator") << "BE1:" + fields(sixteen).chopped(1) << 1 << biaoUpdates(1, sixteenIndexes);
    // 46 characters: the last field is not all there and is skipped.
    QTest::newRow("cut inside the last field") << "BE1:" + fields(sixteen).chopped(2) << 1
                                               << biaoUpdates(1, sixteenIndexes.mid(0, 15));
    // The trailing "0" is a partial field and is skipped without a rejection.
    QTest::newRow("cut after three fields") << QByteArray("BE1:01,00,22,0") << 1 << biaoUpdates(1, {1, 0, 22});

    QList<QByteArray> third = sixteen;
    third[2] = "A1";
    // A field that does not parse is rejected whole and named with both characters, and the
    // channels before it still come out.
    QTest::newRow("A1 rejected") << "BE1:" + fields(third) << 1 << biaoUpdates(1, {1, 0}) + " !A1";
    third[2] = "x1";
    // "x1" and "$1" are read as the hexadecimal value 1 rather than rejected.
    QTest::newRow("x1 is hexadecimal") << "BE1:" + fields(third) << 1
                                       << biaoUpdates(1, QList<int>{1, 0, 1} + sixteenIndexes.mid(3));
    third[2] = "$1";
    QTest::newRow("$1 is hexadecimal") << "BE1:" + fields(third) << 1
                                       << biaoUpdates(1, QList<int>{1, 0, 1} + sixteenIndexes.mid(3));
    third[2] = "25";
    // 25 parses but names no list entry, so it gives -1 and the remaining channels still decode.
    QTest::newRow("25 names no entry") << "BE1:" + fields(third) << 1
                                       << biaoUpdates(1, QList<int>{1, 0, -1} + sixteenIndexes.mid(3));
    third[2] = " 5";
    // A leading blank is skipped, so " 5" reads as 5.
    QTest::newRow("leading blank") << "BE1:" + fields(third) << 1
                                   << biaoUpdates(1, QList<int>{1, 0, 5} + sixteenIndexes.mid(3));
    third[2] = "5 ";
    // With group 2 the BE2: tag is absent, so no field is read and nothing is rejected.
    QTest::newRow("trailing blank rejected") << "BE1:" + fields(third) << 2 << "";
    // Read as group 1, the same field is rejected: a blank after the digit is not accepted.
    QTest::newRow("trailing blank rejected, group 1") << "BE1:" + fields(third) << 1
                                                      << biaoUpdates(1, {1, 0}) + " !5 ";
}

void TestReplies::channelTypes()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, group);
    QFETCH(QString, updates);
    QCOMPARE(describe(kr::DecodeChannelTypes(reply, group)), updates);
}

void TestReplies::hartParameters_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("updates");
    // The reply must contain "QQ". FMW: gives the flow-unit switch digit, and HART: gives seven
    // characters: the mode digit, a two-digit instrument type, the leader digit and a
    // three-character count kept as text.
    QTest::newRow("full reply") << QByteArray("QQQ#QH03#FMW:1#HART:1028060#")
                                << "flow_unit_switch=1 hart_mode=1 instrument_type=2 leader_length=4 comm_count='060'";
    // "QQ" may stand anywhere, even after the tags.
    QTest::newRow("QQ anywhere, tags in any order") << QByteArray("HART:0069999FMW:0xxQQ")
                                                   << "flow_unit_switch=0 hart_mode=0 instrument_type=6 leader_length=5 comm_count='999'";
    // Without "QQ", no tag is read at all.
    QTest::newRow("without QQ nothing") << QByteArray("Q#FMW:1#HART:1028060#") << "";
    QTest::newRow("only FMW") << QByteArray("QQ#FMW:1#") << "flow_unit_switch=1";
    // The leader digit decodes to an index: 4 gives 0, 8 gives 4 and 9 gives 5, while 3 and 0 give
    // -1 without a rejection.
    QTest::newRow("leader 3") << QByteArray("QQHART:1023060") << "hart_mode=1 instrument_type=2 leader_length=-1 comm_count='060'";
    QTest::newRow("leader 0") << QByteArray("QQHART:1020060") << "hart_mode=1 instrument_type=2 leader_length=-1 comm_count='060'";
    // Type 07 names no entry and gives -1, and the count text keeps its blank.
    QTest::newRow("leader 4 and type 7") << QByteArray("QQHART:0074 12")
                                        << "hart_mode=0 instrument_type=-1 leader_length=0 comm_count=' 12'";
    // A rejected two-digit type is named with both characters.
    QTest::newRow("rejected type") << QByteArray("QQFMW:1HART:1A28060") << "flow_unit_switch=1 hart_mode=1 !A2";
    QTest::newRow("rejected leader") << QByteArray("QQHART:102L060") << "hart_mode=1 instrument_type=2 !L";
    // A rejected switch ends decoding before HART: is read.
    QTest::newRow("rejected switch stops before HART") << QByteArray("QQFMW:#HART:1028060") << "!#";
    // A count cut short gives no count, and the fields before it stand.
    QTest::newRow("cut inside the count") << QByteArray("QQHART:102806")
                                          << "hart_mode=1 instrument_type=2 leader_length=4";
    QTest::newRow("cut inside the type") << QByteArray("QQFMW:1HART:10") << "flow_unit_switch=1 hart_mode=1";
}

void TestReplies::hartParameters()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, updates);
    QCOMPARE(describe(kr::DecodeHartParameters(reply)), updates);
}

// Every index a decoder gives must name an entry of the list that shows it.
void TestReplies::listsHoldWhatTheDecodersSelect()
{
    namespace L = kr::lists;
    // Each list's length must equal the size the decoders check indexes against, so every decoded
    // index names an entry.
    QCOMPARE(L::communicationModes().size(), kr::ListSize::CommunicationMode);
    QCOMPARE(L::baudRates().size(), kr::ListSize::Baud);
    QCOMPARE(L::parities().size(), kr::ListSize::Parity);
    QCOMPARE(L::stopBits().size(), kr::ListSize::StopBits);
    QCOMPARE(L::instrumentTypes().size(), kr::ListSize::ChannelType);
    QCOMPARE(L::flowUnitSwitches().size(), kr::ListSize::FlowUnitSwitch);
    QCOMPARE(L::hartModes().size(), kr::ListSize::HartMode);
    QCOMPARE(L::hartInstrumentTypes().size(), kr::ListSize::HartInstrumentType);
    QCOMPARE(L::leaderLengths().size(), kr::ListSize::LeaderLength);
    // The first leader length is "4", matching leader digit 4 decoding to index 0.
    QCOMPARE(L::leaderLengths().first(), QStringLiteral("4"));
    QCOMPARE(L::channelNumbers().size(), 32);
}

QTEST_GUILESS_MAIN(TestReplies)
#include "test_replies.moc"
