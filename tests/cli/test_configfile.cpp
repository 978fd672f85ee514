// Reading a backup file: a whole, valid document gives the configuration it
// was written from, the instruments on its channels included; a file written
// before they were recorded still reads; every kind of fault gives one
// message naming its place.
#include "configfile.h"
#include "channelinstrument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

using kr::GatewayConfig;

namespace {

// Builds the configuration the tests write out and expect back, with values chosen to land inside
// every range the reader checks. Channel 3, for instance, gets type code 3 % 23 = 3 and HART entry
// {3, 1, 3, 4 + 3 = 7, "021", 1}: ch * 7 = 21 padded to three digits. The leader length 4 + ch % 6
// stays in 4..9, the type code ch % 23 in 0..22, and the instrument type ch % 7 in 0..6.
GatewayConfig sample(int channels)
{
    GatewayConfig c;
    c.channels = channels;
    c.system = {3, QStringLiteral("017"), 4, 2, 1};
    for (int ch = 1; ch <= channels; ++ch) {
        c.types.append({ch, ch % 23});
        c.hart.append({ch, ch % 2, ch % 7, 4 + ch % 6, QStringLiteral("%1").arg(ch * 7, 3, 10, QLatin1Char('0')), ch % 2});
    }
    // Every kind of record: none answered (channel 5), HART 5 without a long
    // tag, HART 7 with one in ISO Latin-1, a tag that was not read (channel 8).
    QList<kr::ChannelInstrument> instruments;
    for (int ch = 1; ch <= channels; ++ch) {
        kr::ChannelInstrument i;
        i.channel = ch;
        i.present = ch != 5;
        if (i.present) {
            // Even at 32 channels these fit their fields: manufacturer 0x40 and device type 224
            // stay within a byte, and the device id 0x123400 + 32 * 0x1111 = 0x145620 still has
            // six hexadecimal digits.
            i.manufacturerId = std::uint8_t(0x20 + ch);
            i.deviceType = std::uint8_t(ch * 7);
            i.deviceId = 0x123400u + quint32(ch) * 0x1111u;
            // Odd channels are HART 5 and even ones HART 7, so only even channels carry a long
            // tag. Channel 8 is HART 7 with a long tag but no tag.
            i.hartRevision = ch % 2 ? 5 : 7;
            if (ch != 8)
                i.tag = QStringLiteral("TT-%1").arg(100 + ch);
            if (i.hartRevision == 7)
                i.longTag = QStringLiteral("Zürich line %1").arg(ch);
        }
        instruments.append(i);
    }
    c.instruments = instruments;
    return c;
}

// Fixed texts for the last two arguments make every call with the same count give the same
// document; reading back compares only the configuration.
QJsonObject sampleJson(int channels)
{
    return kr::cli::configJson(sample(channels), QStringLiteral("2026-12-12T10:00:00+00:00"), QStringLiteral("tcp 127.0.0.1:7000"));
}

// Sets (or, with an undefined value, removes) the value at a path such as
// "hart[7].leader_length" or "system.rs485.baud".
QJsonValue withValue(const QJsonValue &at, QStringList path, const QJsonValue &value)
{
    // The end of the path: the value replaces whatever was there, which also creates keys that
    // were absent.
    if (path.isEmpty())
        return value;
    const QString step = path.takeFirst();
    // Matches one step of the form name[index], e.g. "hart[7]" gives key "hart" and index 7; a
    // plain "leader_length" does not match and is used as the key itself.
    static const QRegularExpression indexed(QStringLiteral("^(\\w+)\\[(\\d+)\\]$"));
    const auto m = indexed.match(step);
    // A value that is not an object becomes an empty one, so missing objects along the path are
    // created.
    QJsonObject o = at.toObject();
    const QString key = m.hasMatch() ? m.captured(1) : step;
    if (m.hasMatch()) {
        QJsonArray a = o.value(key).toArray();
        const int i = m.captured(2).toInt();
        // The rest of the path applies inside element i; for "hart[7].leader_length" that is
        // ["leader_length"] on the eighth HART entry.
        a[i] = withValue(a[i], path, value);
        o[key] = a;
    } else if (path.isEmpty() && value.isUndefined()) {
        o.remove(key);
    } else {
        o[key] = withValue(o.value(key), path, value);
    }
    return o;
}

// Compares field by field and position by position. Entries listed in another order count as
// different, so the reader must return them in the order the tests expect.
bool same(const GatewayConfig &a, const GatewayConfig &b)
{
    if (a.channels != b.channels || a.system.mode != b.system.mode || a.system.modbusAddress != b.system.modbusAddress
        || a.system.baud != b.system.baud || a.system.parity != b.system.parity || a.system.stopBits != b.system.stopBits
        || a.types.size() != b.types.size() || a.hart.size() != b.hart.size())
        return false;
    // Walks the types and the HART entries with one index, pairing the i-th of each.
    for (int i = 0; i < a.types.size(); ++i) {
        const auto &x = a.hart[i], &y = b.hart[i];
        if (a.types[i].channel != b.types[i].channel || a.types[i].code != b.types[i].code || x.channel != y.channel
            || x.hartMode != y.hartMode || x.instrumentType != y.instrumentType || x.leaderLength != y.leaderLength
            || x.commCount != y.commCount || x.flowUnitSwitch != y.flowUnitSwitch)
            return false;
    }
    // An absent instrument list and an empty one differ; a file without the key must read back as
    // absent.
    if (a.instruments.has_value() != b.instruments.has_value())
        return false;
    // Both lists are absent, and everything else has already matched.
    if (!a.instruments)
        return true;
    if (a.instruments->size() != b.instruments->size())
        return false;
    for (qsizetype i = 0; i < a.instruments->size(); ++i) {
        const kr::ChannelInstrument &x = (*a.instruments)[i], &y = (*b.instruments)[i];
        if (x.channel != y.channel || x.present != y.present)
            return false;
        // For a channel where nothing answered, only channel and presence are compared; the other
        // fields are not.
        if (x.present
            && (x.manufacturerId != y.manufacturerId || x.deviceType != y.deviceType || x.deviceId != y.deviceId
                || x.hartRevision != y.hartRevision || x.tag != y.tag || x.longTag != y.longTag))
            return false;
    }
    return true;
}

} // namespace

// Each private slot runs as one test, and a slot named ..._data supplies the rows that its
// namesake fetches with QFETCH.
class TestConfigFile : public QObject {
    Q_OBJECT
private slots:
    void documentReadsBackAsWritten_data();
    void documentReadsBackAsWritten();
    void entriesInAnyOrder();
    void fileWithoutInstrumentsReads();
    void faultNamesItsPlace_data();
    void faultNamesItsPlace();
    void notADocument_data();
    void notADocument();
};

void TestConfigFile::documentReadsBackAsWritten_data()
{
    // One row for each channel count the reader accepts, 8, 16 and 32, as the channel-count fault
    // message spells out.
    QTest::addColumn<int>("channels");
    QTest::newRow("8") << 8;
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
}

void TestConfigFile::documentReadsBackAsWritten()
{
    QFETCH(int, channels);
    const kr::cli::ConfigReading r = kr::cli::readConfig(QJsonDocument(sampleJson(channels)).toJson());
    // On failure, prints the reader's message.
    QVERIFY2(r.config, qPrintable(r.error));
    // A successful reading carries no message at all, not just a configuration.
    QVERIFY(r.error.isEmpty());
    QVERIFY(same(*r.config, sample(channels)));
}

void TestConfigFile::entriesInAnyOrder()
{
    QJsonObject doc = sampleJson(8);
    QJsonArray hart = doc.value(QLatin1String("hart")).toArray();
    QJsonArray reversed;
    for (qsizetype i = hart.size() - 1; i >= 0; --i)
        reversed.append(hart[i]);
    doc[QStringLiteral("hart")] = reversed;
    // Compact form, so neither entry order nor whitespace layout matters to the reader.
    const kr::cli::ConfigReading r = kr::cli::readConfig(QJsonDocument(doc).toJson(QJsonDocument::Compact));
    QVERIFY2(r.config, qPrintable(r.error));
    // Comparing against the unreversed sample only passes if the reader returns the HART entries
    // in channel order.
    QVERIFY(same(*r.config, sample(8)));
}

void TestConfigFile::fileWithoutInstrumentsReads()
{
    // A backup written before the instruments were recorded.
    QJsonObject doc = sampleJson(16);
    doc.remove(QStringLiteral("instruments"));
    const kr::cli::ConfigReading r = kr::cli::readConfig(QJsonDocument(doc).toJson());
    QVERIFY2(r.config, qPrintable(r.error));
    // The key is missing, so the instruments must come back absent rather than as an empty list.
    QVERIFY(!r.config->instruments);
    GatewayConfig expected = sample(16);
    // Makes the expected configuration absent too, so that same() sees both sides alike.
    expected.instruments.reset();
    QVERIFY(same(*r.config, expected));
    // Written out again, it still has none.
    QVERIFY(!kr::cli::configJson(*r.config, QString(), QString()).contains(QStringLiteral("instruments")));
}

// Each row changes or removes one value in an otherwise valid 8-channel document, and the reader
// must reject it with exactly the given message, prefixed by the path it names.
void TestConfigFile::faultNamesItsPlace_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value"); // undefined: the value is removed
    QTest::addColumn<QString>("message");
    // An undefined value tells withValue to remove the key instead of setting it.
    const QJsonValue gone(QJsonValue::Undefined);
    QTest::newRow("format missing") << "format" << gone << "format: missing";
    QTest::newRow("other format") << "format" << QJsonValue("other") << "format: \"other\" is not \"kr400m-config\"";
    QTest::newRow("version 2") << "version" << QJsonValue(2) << "version: 2 is not a version this program reads (1)";
    QTest::newRow("channel count") << "channels" << QJsonValue(12) << "channels: 12 is not 8, 16 or 32";
    QTest::newRow("system missing") << "system" << gone << "system: missing";
    QTest::newRow("mode index missing") << "system.mode.index" << gone << "system.mode.index: missing";
    QTest::newRow("mode out of range") << "system.mode.index" << QJsonValue(4) << "system.mode.index: 4 is not in 0..3";
    QTest::newRow("address out of range") << "system.modbus_address" << QJsonValue("300")
                                          << "system.modbus_address: \"300\" is not in 001..247";
    // The address is taken only as a three-digit text; the number 17 is refused even though 17 is
    // in range.
    QTest::newRow("address as a number") << "system.modbus_address" << QJsonValue(17)
                                         << "system.modbus_address: 17 is not three decimal digits";
    QTest::newRow("baud") << "system.rs485.baud" << QJsonValue(14400)
                          << "system.rs485.baud: 14400 is not one of 1200, 2400, 4800, 9600, 19200, 38400";
    QTest::newRow("parity") << "system.rs485.parity" << QJsonValue("mark")
                            << "system.rs485.parity: \"mark\" is not one of none, odd, even";
    QTest::newRow("stop bits") << "system.rs485.stop_bits" << QJsonValue(3) << "system.rs485.stop_bits: 3 is not in 1..2";
    QTest::newRow("types not an array") << "types" << QJsonValue("x") << "types: \"x\" is not an array";
    QTest::newRow("type code") << "types[2].code" << QJsonValue(23) << "types[2].code: 23 is not in 0..22";
    // In the 8-channel sample types[7] is channel 8; setting it to 1 makes channel 1 appear twice.
    QTest::newRow("channel twice") << "types[7].channel" << QJsonValue(1) << "types[7].channel: channel 1 appears twice";
    // Nine is beyond the document's 8 channels.
    QTest::newRow("channel beyond the count") << "types[7].channel" << QJsonValue(9) << "types[7].channel: 9 is not in 1..8";
    QTest::newRow("leader length") << "hart[7].leader_length" << QJsonValue(12) << "hart[7].leader_length: 12 is not in 4..9";
    QTest::newRow("hart mode") << "hart[0].hart_mode" << QJsonValue("primary")
                               << "hart[0].hart_mode: \"primary\" is not one of master, backup";
    QTest::newRow("comm count short") << "hart[1].comm_count" << QJsonValue("12")
                                      << "hart[1].comm_count: \"12\" is not three decimal digits";
    // 0.5 is not a whole number, and the message reports it as outside 0..1.
    QTest::newRow("flow switch fraction") << "hart[3].flow_unit_switch" << QJsonValue(0.5)
                                          << "hart[3].flow_unit_switch: 0.5 is not in 0..1";
    QTest::newRow("instrument type") << "hart[4].instrument_type.code" << QJsonValue(7)
                                     << "hart[4].instrument_type.code: 7 is not in 0..6";
    QTest::newRow("hart entry missing a value") << "hart[5].comm_count" << gone << "hart[5].comm_count: missing";
    QTest::newRow("instruments not an array") << "instruments" << QJsonValue(1) << "instruments: 1 is not an array";
    QTest::newRow("instrument channel twice") << "instruments[3].channel" << QJsonValue(1)
                                                  << "instruments[3].channel: channel 1 appears twice";
    QTest::newRow("present not a truth value") << "instruments[0].present" << QJsonValue("yes")
                                               << "instruments[0].present: \"yes\" is not true or false";
    QTest::newRow("manufacturer beyond a byte") << "instruments[1].manufacturer_id" << QJsonValue(256)
                                                << "instruments[1].manufacturer_id: 256 is not in 0..255";
    QTest::newRow("device id not hexadecimal") << "instruments[2].device_id" << QJsonValue("12G733")
                                               << "instruments[2].device_id: \"12G733\" is not six hexadecimal digits";
    // The device id must be text; a plain number is refused whatever its digits.
    QTest::newRow("device id as a number") << "instruments[2].device_id" << QJsonValue(126733)
                                           << "instruments[2].device_id: 126733 is not six hexadecimal digits";
    QTest::newRow("hart revision missing") << "instruments[3].hart_revision" << gone
                                           << "instruments[3].hart_revision: missing";
    // The position in the message counts from 1.
    QTest::newRow("tag with a small letter") << "instruments[0].tag" << QJsonValue("ft-1")
                                             << "instruments[0].tag: the tag cannot carry the character \"f\" (U+0066) at position 1";
    QTest::newRow("tag too long") << "instruments[0].tag" << QJsonValue("ABCDEFGHI")
                                  << "instruments[0].tag: the tag has 9 characters, it takes at most 8";
    QTest::newRow("tag a number") << "instruments[0].tag" << QJsonValue(5) << "instruments[0].tag: 5 is neither a text nor null";
    // The long-tag message quotes the whole text, so the expected message is built from the same
    // 33 characters.
    QTest::newRow("long tag too long") << "instruments[1].long_tag" << QJsonValue(QString(33, QLatin1Char('x')))
                                       << QStringLiteral("instruments[1].long_tag: \"%1\" has 33 characters, a long tag at most 32")
                                              .arg(QString(33, QLatin1Char('x')));
    QTest::newRow("long tag beyond Latin-1") << "instruments[1].long_tag" << QJsonValue(QStringLiteral("€ line"))
                                             << "instruments[1].long_tag: \"€ line\" holds a character beyond ISO Latin-1";
}

void TestConfigFile::faultNamesItsPlace()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    // Splitting on dots gives the steps withValue walks; an index such as [7] stays inside its
    // step.
    const QJsonValue doc = withValue(sampleJson(8), path.split(QLatin1Char('.')), value);
    const kr::cli::ConfigReading r = kr::cli::readConfig(QJsonDocument(doc.toObject()).toJson());
    // A fault yields no configuration, and the message is compared in full.
    QVERIFY(!r.config);
    QCOMPARE(r.error, message);
}

void TestConfigFile::notADocument_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("beginning");
    QTest::newRow("empty") << QByteArray() << "not a JSON document: ";
    // The first 200 bytes of a valid document, ending mid-way, so it cannot parse.
    QTest::newRow("cut short") << QJsonDocument(sampleJson(8)).toJson().left(200) << "not a JSON document: ";
    // Valid JSON whose top level is an array: it gets its own message rather than a parse error.
    QTest::newRow("array") << QByteArray("[1,2]") << "not a kr400m-config document: the top level is not an object";
    // Only the start of each message is fixed; the rest may vary with the parse error and is not
    // compared.
    QTest::newRow("binary") << QByteArray("\x00\xff\x13", 3) << "not a JSON document: ";
}

void TestConfigFile::notADocument()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, beginning);
    const kr::cli::ConfigReading r = kr::cli::readConfig(bytes);
    QVERIFY(!r.config);
    QVERIFY2(r.error.startsWith(beginning), qPrintable(r.error));
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "test_configfile.moc"
