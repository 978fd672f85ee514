// kr400m-cli's instrument commands end to end, the built program against
// the built kr400m-sim over its pseudo-terminal and over loopback TCP: info
// (HART 5 and HART 7 instruments, status bits, a reading cut short), scan's
// tag, loop current and status columns and a lost link, find by tag, long
// tag and glob, and set-tag (written, read back, journaled; refused for a
// character packed ASCII lacks, a text too long, a long tag to HART 5, and
// a write-protected instrument). Expected values come from the simulator's
// documented instruments and from the very replies it logged, taken apart
// here (hartlog.h), never from the program's own decoders.
#include "clirunner.h"
#include "hartlog.h"
#include "instruments.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace clisim;
using e2e::SimProcess;

namespace {

// Builds the simulator's argument list for a gateway of `channels` channels, with any extra
// options after it. For example, gatewayOf(32) gives {"--channels", "32"}. Callers that want 8
// channels pass an empty list instead.
QStringList gatewayOf(int channels, const QStringList &more = {})
{
    return QStringList{QStringLiteral("--channels"), QString::number(channels)} + more;
}

// The units of the PV ranges, as HART's unit table writes them.
QString unitSymbol(int code)
{
    // Only the five units the documented ranges use are listed. Any other code yields an empty
    // string, so a range in an unlisted unit would be compared against "".
    switch (code) {
    case 7: return QStringLiteral("bar");
    case 12: return QStringLiteral("kPa");
    case 19: return QStringLiteral("m³/h");
    case 32: return QStringLiteral("°C");
    case 37: return QStringLiteral("Ω");
    }
    return QString();
}

// The documented damping repeats every four channels. Channel 1 gives 0.5 s, 2 gives 2 s, 3 gives
// 1 s and 4 gives 0.25 s, and channel 5 wraps to 0.5 s because (5 - 1) % 4 = 0. Channels count
// from 1.
double dampingOf(int channel)
{
    static const double damping[4] = {0.5, 2, 1, 0.25};
    return damping[(channel - 1) % 4];
}

// The HART commands that `info` must send, in the order it sends them. From revision 6 on,
// commands 7, 8 and 20 are added: 13 commands against 10. Those three are exactly the ones a HART
// 5 instrument reports under not_available.
QList<int> commandsFor(int revision)
{
    if (revision >= 6)
        return {0, 1, 2, 3, 7, 8, 12, 13, 14, 15, 16, 20, 48};
    return {0, 1, 2, 3, 12, 13, 14, 15, 16, 48};
}

// Collects each object's "channel" in array order. An object without the key gives 0, which fails
// any comparison with a real channel.
QList<int> jsonChannels(const QJsonArray &array)
{
    QList<int> out;
    for (const QJsonValue &v : array)
        out << v.toObject().value(QLatin1String("channel")).toInt();
    return out;
}

// Upper-case hex with no separators. Bytes 12 AB 77 become "12AB77", the form that device_id and
// additional_status take in the JSON.
QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

} // namespace

// Each slot runs the built kr400m-cli against a kr400m-sim and checks the output against the
// simulator's documented instruments and the frames it logged. The `_data` slots make rows that
// are usually repeated for the serial and the TCP link. Cases that only read share pooled
// simulators; cases that write start a SimProcess of their own.
class TestCliInstruments : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void info_data();
    void info();
    void infoText_data();
    void infoText();
    void statusBitsEverywhere_data();
    void statusBitsEverywhere();
    void infoCutShort();
    void scanEndsWhenTheLinkIsLost_data();
    void scanEndsWhenTheLinkIsLost();
    void find_data();
    void find();
    void findText();
    void setTag_data();
    void setTag();
    void setTagRefused_data();
    void setTagRefused();
    void setTagText();

private:
    // Returns the pooled simulator for these arguments, or null if it did not come up ready. Every
    // caller QVERIFYs the result before using it.
    SimProcess *sim(const QStringList &args);
    // Simulators shared between test functions. cleanupTestCase stops them all at once.
    e2e::SimPool pool;
};

void TestCliInstruments::initTestCase()
{
#if !defined(KR_CLI_EXECUTABLE) || !defined(KR_SIM_EXECUTABLE)
    // Without both executables the whole class is skipped rather than failed.
    QSKIP("kr400m-cli or kr400m-sim is not built");
#endif
}

void TestCliInstruments::cleanupTestCase()
{
    // stopAll reports each simulator that did not stop as it should. They are joined one per line
    // into the failure message.
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

SimProcess *TestCliInstruments::sim(const QStringList &args)
{
    SimProcess *s = pool.get(args);
    return s->isReady() ? s : nullptr;
}

// ---- info ----

void TestCliInstruments::info_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("gateway");
    QTest::addColumn<int>("channel");
    // Every instrument case runs over both links. Channels 2 and 3 use the 8-channel gateway;
    // channels 14 and 29 need the 32-channel one.
    for (Link link : {Link::Serial, Link::Tcp}) {
        QTest::addRow("%s, channel 2, HART 7 temperature", linkName(link)) << link << 8 << 2;
        QTest::addRow("%s, channel 3, HART 5 flow", linkName(link)) << link << 8 << 3;
        QTest::addRow("%s, channel 14, HART 5, header byte CR", linkName(link)) << link << 32 << 14;
        QTest::addRow("%s, channel 29, HART 7 pressure", linkName(link)) << link << 32 << 29;
    }
}

void TestCliInstruments::info()
{
    QFETCH(Link, link);
    QFETCH(int, gateway);
    QFETCH(int, channel);
    // The 8-channel case passes no arguments, so it gets the same pooled simulator that other
    // `sim({})` callers use.
    SimProcess *s = sim(gateway == 8 ? QStringList{} : gatewayOf(gateway));
    QVERIFY(s);
    const int revision = documentedRevision(channel);

    // mark() notes where the simulator's log stands, so commandsTo and replyOf only look at what
    // this run of the program sent and received.
    const int from = s->mark();
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"--json", "info", QString::number(channel)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonObject json = r.json();
    // The keys must be present even when their values are null, so a HART 5 reading still carries
    // long_tag and loop_current_mode.
    for (const char *key : {"channel", "hart_revision", "identity", "tag", "descriptor", "date", "message", "long_tag",
                            "range", "damping_s", "write_protected", "loop_current_ma", "percent_of_range", "variables",
                            "status", "additional_status", "errors", "not_available", "complete"})
        QVERIFY2(json.contains(QLatin1String(key)), key);

    // Every command the revision has, in order, and none it lacks.
    QCOMPARE(commandsTo(*s, link, channel, from), commandsFor(revision));
    QCOMPARE(json["channel"].toInt(), channel);
    QCOMPARE(json["hart_revision"].toInt(), revision);
    QCOMPARE(json["complete"].toBool(), true);
    QCOMPARE(json["errors"].toArray(), QJsonArray());

    const QJsonObject identity = json["identity"].toObject();
    // The device ID is checked against command 0's logged reply, data bytes 9 to 11, rather than
    // against any decoder of the program.
    const LoggedFrame zero = replyOf(*s, link, channel, 0, from);
    QVERIFY(zero.ok);
    QCOMPARE(identity["manufacturer_id"].toInt(), int(profileOf(channel).manufacturerId));
    QCOMPARE(identity["device_type"].toInt(), int(profileOf(channel).deviceType));
    QCOMPARE(identity["device_id"].toString(), hexOf(zero.payload.mid(9, 3)));
    QCOMPARE(identity["universal_revision"].toInt(), revision);
    // The counter is null below revision 6 and set from 6 on, the same split as in commandsFor.
    QCOMPARE(identity["configuration_change_counter"].isNull(), revision < 6);

    // The texts as documented.
    QCOMPARE(json["tag"].toString(), documentedTag(channel));
    QCOMPARE(json["descriptor"].toString(), documentedDescriptor(channel));
    QCOMPARE(json["message"].toString(), documentedMessage(channel));
    QCOMPARE(json["date"].toString(), documentedDate(channel).toString(Qt::ISODate));
    if (revision >= 7) {
        QCOMPARE(json["long_tag"].toString(), documentedLongTag(channel));
        QCOMPARE(json["not_available"].toArray(), QJsonArray());
    } else {
        QVERIFY(json["long_tag"].isNull());
        QStringList said;
        QList<int> commands;
        for (const QJsonValue &v : json["not_available"].toArray()) {
            commands << v.toObject()["command"].toInt();
            said << v.toObject()["message"].toString();
        }
        QCOMPARE(commands, (QList<int>{7, 8, 20}));
        QCOMPARE(said[2], QStringLiteral("command 20 (read long tag) is not available before HART 6: the instrument speaks HART 5"));
        QVERIFY(json["loop_current_mode"].isNull());
    }

    // Range, damping and protection as documented; the unit by HART's table.
    const Range range = documentedRange(channel);
    const QJsonObject rangeJson = json["range"].toObject();
    QCOMPARE(rangeJson["unit_code"].toInt(), range.unitCode);
    QCOMPARE(rangeJson["unit"].toString(), unitSymbol(range.unitCode));
    QCOMPARE(rangeJson["lower"].toDouble(), range.lower);
    QCOMPARE(rangeJson["upper"].toDouble(), range.upper);
    QCOMPARE(json["damping_s"].toDouble(), dampingOf(channel));
    // toBool(true) makes a missing or non-boolean value read as true, so it fails the comparison
    // with false.
    QCOMPARE(json["write_protected"].toBool(true), false);

    // Loop current and percent as command 2's reply carried them; the
    // variables as command 3's.
    const LoggedFrame two = replyOf(*s, link, channel, 2, from);
    // Command 2's data is 8 bytes: the loop current as a float at offset 0 and the percent of
    // range at offset 4.
    QVERIFY(two.ok && two.payload.size() == 8);
    // The comparison is made in float, so the JSON double must carry the reply's single exactly.
    QCOMPARE(float(json["loop_current_ma"].toDouble()), floatAt(two.payload, 0));
    QCOMPARE(float(json["percent_of_range"].toDouble()), floatAt(two.payload, 4));
    const LoggedFrame three = replyOf(*s, link, channel, 3, from);
    const QJsonArray variables = json["variables"].toArray();
    QCOMPARE(variables.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject v = variables[i].toObject();
        QCOMPARE(v["unit_code"].toInt(), profileOf(channel).unitCodes[i]);
        // Command 3's data starts with 4 bytes, then holds 5 bytes per variable: a unit code, then
        // a float. Variable i's value therefore starts at 4 + 5i + 1; for the SV (i = 1) that is
        // offset 10.
        QCOMPARE(float(v["value"].toDouble()), floatAt(three.payload, 4 + 5 * i + 1));
        // The classification is null only for instruments below revision 6.
        QCOMPARE(v["classification"].isNull(), revision < 6);
    }
    // Channels 2, 6, 10 and so on, where (channel - 1) % 4 == 1.
    if ((channel - 1) % 4 == 1) // the temperature transmitter's SV is a resistance in ohms
        QCOMPARE(variables[1].toObject()["unit"].toString(), QStringLiteral("Ω"));

    // The status bits and the additional status of the last reply, command 48's.
    const LoggedFrame last = replyOf(*s, link, channel, 48, from);
    QVERIFY(last.ok);
    QCOMPARE(json["status"].toObject(), statusBits(last.deviceStatus));
    QCOMPARE(json["additional_status"].toString(), hexOf(last.payload));
}

void TestCliInstruments::infoText_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("channel");
    // Channel 6 is a HART 5 instrument over serial; channel 2 is a HART 7 one over TCP.
    QTest::newRow("serial, HART 5") << Link::Serial << 6;
    QTest::newRow("tcp, HART 7") << Link::Tcp << 2;
}

void TestCliInstruments::infoText()
{
    QFETCH(Link, link);
    QFETCH(int, channel);
    SimProcess *s = sim({});
    QVERIFY(s);
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"info", QString::number(channel)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    // In text form, a successful info writes nothing to standard error.
    QCOMPARE(r.err, QByteArray());
    const QStringList lines = r.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Finds the first line that starts with two spaces, the label and a colon, and returns what
    // follows, trimmed. label.size() + 3 skips those three extra characters. A missing line yields
    // a text naming the label, so a failed comparison shows which line was absent.
    const auto line = [&](const QString &label) {
        for (const QString &l : lines)
            if (l.startsWith(QStringLiteral("  %1:").arg(label)))
                return l.mid(label.size() + 3).trimmed();
        return QStringLiteral("(no line '%1')").arg(label);
    };
    const int revision = documentedRevision(channel);
    // The first line is the heading: channel, tag and HART revision.
    QCOMPARE(lines.first(), QStringLiteral("channel %1: %2, HART %3").arg(channel).arg(documentedTag(channel)).arg(revision));
    QCOMPARE(line(QStringLiteral("tag")), documentedTag(channel));
    QCOMPARE(line(QStringLiteral("descriptor")), documentedDescriptor(channel));
    QCOMPARE(line(QStringLiteral("status")), QStringLiteral("ok"));
    // Both chosen channels satisfy (channel - 1) % 4 == 1, so both expect the same range line: 0
    // to 150 in unit code 32.
    QCOMPARE(line(QStringLiteral("range")), QStringLiteral("0 to 150 °C (32)"));
    QCOMPARE(line(QStringLiteral("write protection")), QStringLiteral("not write-protected"));
    // The SV line starts with a value with no spaces in it, then the Ω symbol and the code in
    // parentheses.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\S+ Ω \\(37\\)")).match(line(QStringLiteral("SV"))).hasMatch(),
             qPrintable(r.outText()));
    if (revision >= 7) {
        QCOMPARE(line(QStringLiteral("long tag")), documentedLongTag(channel));
        // Only HART 7 adds ", resistance" to the SV line, and only HART 5 gets a "not sent" line.
        QVERIFY2(line(QStringLiteral("SV")).endsWith(QLatin1String(", resistance")), qPrintable(r.outText()));
        QVERIFY(!r.out.contains("not sent"));
    } else {
        QCOMPARE(line(QStringLiteral("long tag")), QStringLiteral("not available before HART 6"));
        QVERIFY2(lines.contains(QStringLiteral("not sent: command 20 (read long tag) is not available before HART 6: "
                                               "the instrument speaks HART 5")),
                 qPrintable(r.outText()));
    }
}

// ---- status bits in info and scan ----

void TestCliInstruments::statusBitsEverywhere_data()
{
    QTest::addColumn<Link>("link");
    for (Link link : {Link::Serial, Link::Tcp})
        QTest::addRow("%s", linkName(link)) << link;
}

void TestCliInstruments::statusBitsEverywhere()
{
    QFETCH(Link, link);
    // The checks below tie channel 2 to status bits 0x80 and 0x10, and channels 3 and 5 to bit
    // 0x40.
    SimProcess *s = sim({"--malfunction", "2", "--more-status", "2", "--config-changed", "3,5"});
    QVERIFY(s);

    const CliRun info = runCli(linkArgs(*s, link) + QStringList{"--json", "info", "2"});
    QVERIFY2(info.exitCode == 0, qPrintable(info.describe()));
    // 0x80 | 0x10 = 0x90, the same byte that the scan rows expect for channel 2.
    QCOMPARE(info.json()["status"].toObject(), statusBits(0x80 | 0x10));
    // More status available: command 48's first byte says why.
    QVERIFY2(info.json()["additional_status"].toString().startsWith(QLatin1String("01")), qPrintable(info.describe()));

    const CliRun infoText = runCli(linkArgs(*s, link) + QStringList{"info", "3"});
    // In text form, channel 3's status line is padded after its label and names the bit in words.
    QVERIFY2(infoText.outText().contains(QStringLiteral("\n  status:                configuration changed\n")),
             qPrintable(infoText.describe()));

    const CliRun scan = runCli(linkArgs(*s, link) + QStringList{"--json", "scan"});
    QVERIFY2(scan.exitCode == 0, qPrintable(scan.describe()));
    const QJsonArray rows = scan.json()["rows"].toArray();
    // The default gateway has 8 channels, so scan gives one row for each.
    QCOMPARE(rows.size(), 8);
    for (int c = 1; c <= 8; ++c) {
        // Expected device status per channel: 0x90 for 2, 0x40 for 3 and 5, and 0x00 for the rest.
        const std::uint8_t expected = c == 2 ? 0x90 : (c == 3 || c == 5) ? 0x40 : 0x00;
        QCOMPARE(rows[c - 1].toObject()["status"].toObject(), statusBits(expected));
    }

    const CliRun scanText = runCli(linkArgs(*s, link) + QStringList{"scan"});
    QVERIFY2(scanText.exitCode == 0, qPrintable(scanText.describe()));
    const QStringList lines = scanText.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Ten lines: a header, one row per channel, then the summary. So lines[c] is channel c.
    QCOMPARE(lines.size(), 10);
    QVERIFY2(lines[2].endsWith(QLatin1String("  device malfunction, more status available")), qPrintable(lines[2]));
    QVERIFY2(lines[3].endsWith(QLatin1String("  configuration changed")), qPrintable(lines[3]));
    QVERIFY2(lines[1].endsWith(QLatin1String("  ok")), qPrintable(lines[1]));
    QCOMPARE(lines[9], QStringLiteral("8 of 8 channels answered"));
}

// A gateway that stops answering in the middle: what came is printed, what
// did not is named, and the exit status says the reading is incomplete.
void TestCliInstruments::infoCutShort()
{
    // Each TCP connection counts its requests anew: commands 0, 1, 2, 3, 7,
    // 8 and 12 are answered, 13 on are not.
    SimProcess *s = sim({"--stall-after", "7"});
    QVERIFY(s);
    // A 200 ms timeout keeps the wait on each unanswered command short. Every error message quotes
    // that figure.
    const CliRun r = runCli(linkArgs(*s, Link::Tcp) + QStringList{"--timeout", "200", "--json", "info", "2"});
    // Exit status 1 marks a reading that came back incomplete, not a failed run.
    QCOMPARE(r.exitCode, 1);
    const QJsonObject json = r.json();
    QCOMPARE(json["complete"].toBool(true), false);
    // Command 12 is the seventh request, so it was answered and the message arrived.
    QCOMPARE(json["message"].toString(), documentedMessage(2));
    QCOMPARE(json["loop_current_mode"].toString(), QStringLiteral("enabled"));
    // Every field read from command 13 on must be null. Status is the one key expected to be
    // present.
    for (const char *key : {"tag", "descriptor", "date", "long_tag", "range", "damping_s", "write_protected",
                            "additional_status", "status"})
        QVERIFY2(key == QByteArray("status") ? !json[key].isNull() : json[key].isNull(), key);
    QList<int> failed;
    for (const QJsonValue &e : json["errors"].toArray()) {
        const QJsonObject o = e.toObject();
        failed << o["command"].toInt();
        QCOMPARE(o["message"].toString(),
                 QStringLiteral("no answer to HART command %1 on channel 2 within 200 ms").arg(o["command"].toInt()));
    }
    // The six failures are commandsFor(7) after command 12, in their sending order.
    QCOMPARE(failed, (QList<int>{13, 14, 15, 16, 20, 48}));
    // Standard error holds a single line with the count and the first failure only.
    QCOMPARE(r.errText(), QStringLiteral("kr400m-cli: channel 2: 6 of the instrument's replies could not be read, the "
                                         "first: no answer to HART command 13 on channel 2 within 200 ms\n"));
}

// ---- scan and a lost link ----

void TestCliInstruments::scanEndsWhenTheLinkIsLost_data()
{
    QTest::addColumn<Link>("link");
    for (Link link : {Link::Serial, Link::Tcp})
        QTest::addRow("%s", linkName(link)) << link;
}

void TestCliInstruments::scanEndsWhenTheLinkIsLost()
{
    QFETCH(Link, link);
    // The count and three requests per channel: the link goes after
    // channel 3's command 0.
    SimProcess s({"--drop-after", "8"});
    // A simulator of its own, not a pooled one. The dropped link stays with this instance, which
    // ends with the test.
    QVERIFY(s.isReady());
    // One count request plus three requests per channel: channels 1 and 2 take 1 + 3 + 3 = 7
    // requests, so the eighth is channel 3's command 0.
    const CliRun r = runCli(linkArgs(s, link) + QStringList{"scan"});
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Every channel still gets a row after the link is lost: header, 8 rows and summary.
    QCOMPARE(lines.size(), 10);
    QVERIFY2(lines[1].contains(documentedTag(1)) && lines[2].contains(documentedTag(2)), qPrintable(r.describe()));
    // Channels 3 to 8 each get a "not read" row. The leading space right-aligns the single-digit
    // channel number.
    for (int c = 3; c <= 8; ++c)
        QCOMPARE(lines[c], QStringLiteral(" %1  not read: link lost").arg(c));
    // Channel 3 counts as unanswered even though its command 0 was answered, because its command
    // 13 was not.
    QCOMPARE(lines[9], QStringLiteral("2 of 8 channels answered"));
    // The gateway's close is seen either before the request goes out or after.
    const QString err = r.errText();
    // Depending on when the program sees the gateway close, the same command is reported as
    // unanswered or as not sent; both wordings are accepted.
    QVERIFY2(err.startsWith(QLatin1String("kr400m-cli: HART command 13 on channel 3 got no answer"))
                 || err.startsWith(QLatin1String("kr400m-cli: HART command 13 on channel 3 was not sent")),
             qPrintable(r.describe()));
    // Exactly one line goes to standard error for the lost link.
    QCOMPARE(r.errText().count(QLatin1Char('\n')), 1);
}

// ---- find ----

void TestCliInstruments::find_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QList<int>>("channels");
    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *l = linkName(link);
        // The rows cover the matching rules. A whole tag matches; case is ignored ("lt-416" finds
        // channel 16); * and ? work as globs; long tags are searched too; "PT-10" does not match a
        // longer tag, since only whole matches count.
        QTest::addRow("%s, a tag", l) << link << "FT-103" << QList<int>{3};
        QTest::addRow("%s, a tag in small letters", l) << link << "lt-416" << QList<int>{16};
        QTest::addRow("%s, a glob over tags", l) << link << "FT-*" << QList<int>{3, 7, 11, 15};
        QTest::addRow("%s, single characters", l) << link << "?T-2??" << QList<int>{5, 6, 7, 8};
        QTest::addRow("%s, a long tag", l) << link << "*REACTOR 1*" << QList<int>{2};
        QTest::addRow("%s, long tags of HART 7 only", l) << link << "*inlet pressure*" << QList<int>{5, 13};
        QTest::addRow("%s, a whole match only", l) << link << "PT-10" << QList<int>{};
        QTest::addRow("%s, none", l) << link << "XT-*" << QList<int>{};
    }
}

void TestCliInstruments::find()
{
    QFETCH(Link, link);
    QFETCH(QString, pattern);
    QFETCH(QList<int>, channels);
    // find searches all 16 channels of this gateway.
    SimProcess *s = sim(gatewayOf(16));
    QVERIFY(s);
    const int from = s->mark();
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"--json", "find", pattern});
    // Exit status 1 when no channel matches, 0 otherwise.
    QCOMPARE(r.exitCode, channels.isEmpty() ? 1 : 0);
    const QJsonObject json = r.json();
    QCOMPARE(json["pattern"].toString(), pattern);
    QCOMPARE(json["channels"].toInt(), 16);
    // Every channel answered, so none is listed as not answered.
    QCOMPARE(json["not_answered"].toArray(), QJsonArray());
    const QJsonArray matches = json["matches"].toArray();
    QCOMPARE(jsonChannels(matches), channels);
    for (const QJsonValue &v : matches) {
        const QJsonObject m = v.toObject();
        const int c = m["channel"].toInt();
        QCOMPARE(m["tag"].toString(), documentedTag(c));
        QCOMPARE(m["hart_revision"].toInt(), documentedRevision(c));
        if (documentedRevision(c) >= 7)
            QCOMPARE(m["long_tag"].toString(), documentedLongTag(c));
        else
            QVERIFY(m["long_tag"].isNull());
        // Each match's device ID is taken from the command 0 reply logged for that channel since
        // the mark.
        QCOMPARE(m["device_id"].toString(), hexOf(replyOf(*s, link, c, 0, from).payload.mid(9, 3)));
    }
    // Every channel's identity and tag, and its long tag from HART 6 on.
    for (int c = 1; c <= 16; ++c)
        QCOMPARE(commandsTo(*s, link, c, from), documentedRevision(c) >= 7 ? (QList<int>{0, 13, 20}) : (QList<int>{0, 13}));
    // On no match, standard error quotes the pattern in a single line.
    if (channels.isEmpty())
        QCOMPARE(r.errText(), QStringLiteral("kr400m-cli: no channel's tag or long tag matches \"%1\"\n").arg(pattern));
}

void TestCliInstruments::findText()
{
    SimProcess *s = sim(gatewayOf(16));
    QVERIFY(s);
    // Here [ is taken as a literal character, so "[37]" matches no tag.
    const CliRun r = runCli(linkArgs(*s, Link::Tcp) + QStringList{"find", "*-?0[37]"});
    QVERIFY2(r.exitCode == 1, qPrintable(r.describe())); // [ is no wildcard: nothing matches
    // ? matches one character and case is ignored, so channels 3 and 7 match. The long tag is
    // printed only for the HART 7 instrument, and the summary counts matches against the channels
    // searched.
    const CliRun t = runCli(linkArgs(*s, Link::Tcp) + QStringList{"find", "ft-?0?"});
    QVERIFY2(t.exitCode == 0, qPrintable(t.describe()));
    QCOMPARE(t.outText(), QStringLiteral("channel 3: FT-103 (id 126733), HART 5\n"
                                         "channel 7: FT-207 (id 12AB77), HART 7, long tag \"FT-207 feed flow, line 2\"\n"
                                         "2 of 16 channels match \"ft-?0?\"\n"));
}

// ---- set-tag ----

void TestCliInstruments::setTag_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<int>>("writes");       // the write commands, in order
    QTest::addColumn<QJsonObject>("readBack");    // the texts the instrument reports afterwards
    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *l = linkName(link);
        // Command 18 writes tag, descriptor and date together. Changing only the tag therefore
        // writes the current descriptor and date back unchanged.
        QTest::addRow("%s, the tag of a HART 5 instrument: descriptor and date kept", l)
            << link << 3 << QStringList{"--tag", "FT-999"} << QList<int>{18}
            << QJsonObject{{"tag", "FT-999"}, {"descriptor", documentedDescriptor(3)},
                           {"date", documentedDate(3).toString(Qt::ISODate)}};
        // Only the date changes, but it still goes through command 18 with the current tag and
        // descriptor.
        QTest::addRow("%s, the date alone", l)
            << link << 1 << QStringList{"--date", "2031-12-31"} << QList<int>{18}
            << QJsonObject{{"tag", documentedTag(1)}, {"descriptor", documentedDescriptor(1)}, {"date", "2031-12-31"}};
        // Every text on a HART 7 instrument takes three writes in this order: 18, then 17 for the
        // message, then 22 for the long tag.
        QTest::addRow("%s, every text of a HART 7 instrument", l)
            << link << 2
            << QStringList{"--tag", "TT 7", "--descriptor", "NEW/DESC #1", "--date", "1900-01-01", "--message",
                           "CALIBRATED 2026-12-13", "--long-tag", "Zürich reactor 1"}
            << QList<int>{18, 17, 22}
            << QJsonObject{{"tag", "TT 7"}, {"descriptor", "NEW/DESC #1"}, {"date", "1900-01-01"},
                           {"message", "CALIBRATED 2026-12-13"}, {"long_tag", "Zürich reactor 1"}};
        // An empty tag is allowed, and 32 characters is the message's limit; 33 is refused in
        // setTagRefused.
        QTest::addRow("%s, an empty tag and a message of 32 characters", l)
            << link << 5 << QStringList{"--tag", "", "--message", QString(32, QLatin1Char('M'))} << QList<int>{18, 17}
            << QJsonObject{{"tag", ""}, {"descriptor", documentedDescriptor(5)},
                           {"date", documentedDate(5).toString(Qt::ISODate)}, {"message", QString(32, QLatin1Char('M'))}};
    }
}

void TestCliInstruments::setTag()
{
    QFETCH(Link, link);
    QFETCH(int, channel);
    QFETCH(QStringList, options);
    QFETCH(QList<int>, writes);
    QFETCH(QJsonObject, readBack);
    // The written texts stay in that simulator, so no pooled instance used by other tests is
    // changed.
    SimProcess s(QStringList{}); // its own: the writes last as long as it runs
    QVERIFY(s.isReady());
    const int from = s.mark();
    const CliRun r = runCli(linkArgs(s, link) + QStringList{"--json", "set-tag", QString::number(channel)} + options);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonObject json = r.json();
    // Both the written texts and the texts read back must equal the row's expectation.
    QCOMPARE(json["taken"].toBool(), true);
    QCOMPARE(json["read_back"].toObject(), readBack);
    QCOMPARE(json["written"].toObject(), readBack);
    // After a write, the status reports the configuration as changed.
    QCOMPARE(json["status"].toObject()["configuration_changed"].toBool(), true);

    // Command 0, the write protection (15), the current texts when command
    // 18 keeps some (13), the writes, then the read-back of each.
    QList<int> expected{0, 15};
    // For writes {18, 17, 22} the full sequence is 0, 15, 13, 18, 17, 22, 13, 12, 20.
    if (writes.contains(18))
        expected << 13;
    expected << writes;
    for (int w : writes)
        expected << (w == 18 ? 13 : w == 17 ? 12 : 20);
    QCOMPARE(commandsTo(s, link, channel, from), expected);

    // The data of each write, packed here from its definition; the
    // instrument echoed it, and its read-back reply carries it.
    const QJsonArray journal = json["journal"].toArray();
    QCOMPARE(journal.size(), writes.size());
    for (int k = 0; k < writes.size(); ++k) {
        const int w = writes[k];
        // The logged request of write command w since the mark, with its data, raw bytes and log
        // index.
        const LoggedRequest request = requestOf(s, link, channel, w, from);
        QByteArray data;
        if (w == 18) {
            const QDate d = QDate::fromString(readBack["date"].toString(), Qt::ISODate);
            // Tag and descriptor are packed with their character limits, 8 and 16. Then come day,
            // month and year - 1900, one byte each. For example, 2031-12-31 gives 31, 12, 131, and
            // the 1900 to 2155 range refused elsewhere is what fits in that byte.
            data = packed(readBack["tag"].toString().toLatin1(), 8) + packed(readBack["descriptor"].toString().toLatin1(), 16);
            data.append(char(d.day())).append(char(d.month())).append(char(d.year() - 1900));
        } else if (w == 17) {
            // The message is packed to its limit of 32 characters.
            data = packed(readBack["message"].toString().toLatin1(), 32);
        } else {
            // The long tag is not packed. It is sent as Latin-1 bytes padded with zero bytes to
            // 32; "Zürich reactor 1", 16 characters, gets 16 zero bytes.
            data = readBack["long_tag"].toString().toLatin1().leftJustified(32, '\0');
        }
        QCOMPARE(hexOf(request.data), hexOf(data));
        // The instrument's reply to the write echoes the same data.
        QCOMPARE(replyOf(s, link, channel, w, from).payload, data);
        // Each write is paired with its read command: 18 with 13, 17 with 12, and 22 with 20.
        const int read = w == 18 ? 13 : w == 17 ? 12 : 20;
        // All requests of the read command logged after this write; the first of them is this
        // write's read-back.
        const QList<LoggedRequest> reads = [&] {
            QList<LoggedRequest> out;
            for (const LoggedRequest &x : hartRequestsSince(s, link, request.index))
                if (x.command == read)
                    out << x;
            return out;
        }();
        QVERIFY(!reads.isEmpty());
        // That read-back's reply carries exactly the bytes that were written.
        QCOMPARE(parseLoggedFrame(s.reply(reads.first().index)).payload, data);
        // The journal planned the write by its exact frame, and the read-back took it.
        const QJsonObject entry = journal[k].toObject();
        // The journal entry names the exact request frame, in spaced hex, that was sent for this
        // write.
        QCOMPARE(entry["command"].toString(), spacedHex(request.bytes));
        QCOMPARE(entry["state"].toString(), QStringLiteral("taken"));
    }
}

void TestCliInstruments::setTagRefused_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QList<int>>("sent");  // HART commands the instrument got
    QTest::addColumn<QString>("message");  // on standard error
    for (Link link : {Link::Serial, Link::Tcp}) {
        const char *l = linkName(link);
        // Texts that fail the program's own checks exit with 2 and send nothing. Positions count
        // from 1: the "t" in "Ft-1" is at position 2.
        QTest::addRow("%s, a small letter in the tag", l)
            << link << 3 << QStringList{"--tag", "Ft-1"} << 2 << QList<int>{}
            << "kr400m-cli: set-tag: the tag cannot carry the character \"t\" (U+0074) at position 2; nothing was sent\n";
        QTest::addRow("%s, a tag too long", l)
            << link << 3 << QStringList{"--tag", "FT-1234567"} << 2 << QList<int>{}
            << "kr400m-cli: set-tag: the tag has 10 characters, it takes at most 8; nothing was sent\n";
        QTest::addRow("%s, a descriptor character packed ASCII lacks", l)
            << link << 2 << QStringList{"--descriptor", "FLOW~1"} << 2 << QList<int>{}
            << "kr400m-cli: set-tag: the descriptor cannot carry the character \"~\" (U+007E) at position 5; nothing was "
               "sent\n";
        QTest::addRow("%s, a message too long", l)
            << link << 2 << QStringList{"--message", QString(33, QLatin1Char('A'))} << 2 << QList<int>{}
            << "kr400m-cli: set-tag: the message has 33 characters, it takes at most 32; nothing was sent\n";
        QTest::addRow("%s, a long tag beyond Latin-1", l)
            << link << 2 << QStringList{"--long-tag", "line 1 €"} << 2 << QList<int>{}
            << "kr400m-cli: set-tag: the long tag cannot carry the character \"€\" (U+20AC) at position 8; nothing was "
               "sent\n";
        // An impossible date is rejected while the options are parsed, with a --date prefix rather
        // than a set-tag one.
        QTest::addRow("%s, no calendar day", l)
            << link << 2 << QStringList{"--date", "2026-02-29"} << 2 << QList<int>{}
            << "kr400m-cli: --date: '2026-02-29' is not a calendar day written YYYY-MM-DD\n";
        QTest::addRow("%s, a date before 1900", l)
            << link << 2 << QStringList{"--date", "1899-12-31"} << 2 << QList<int>{}
            << "kr400m-cli: set-tag: the date must be a calendar day from 1900-01-01 to 2155-12-31; nothing was sent\n";
        // Here only command 0 goes out: its reply shows HART 5, and command 22 is then refused
        // before anything is written.
        QTest::addRow("%s, a long tag to HART 5", l)
            << link << 3 << QStringList{"--tag", "FT-1", "--long-tag", "feed"} << 2 << QList<int>{0}
            << "kr400m-cli: channel 3: command 22 (write long tag) is not available before HART 6: the instrument "
               "speaks HART 5; nothing was written\n";
        // Write protection is found by command 15, so commands 0 and 15 are sent, and the exit
        // status is 1 rather than 2.
        QTest::addRow("%s, write-protected", l)
            << link << 4 << QStringList{"--tag", "LT-1", "--message", "X"} << 1 << QList<int>{0, 15}
            << "kr400m-cli: channel 4: the instrument reports write protection (command 15: write-protected); nothing "
               "was written\n";
    }
}

void TestCliInstruments::setTagRefused()
{
    QFETCH(Link, link);
    QFETCH(int, channel);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QList<int>, sent);
    QFETCH(QString, message);
    // A pooled simulator with channel 4 write-protected. Each case checks afterwards that the
    // instrument's texts are unchanged.
    SimProcess *s = sim({"--write-protect", "4"});
    QVERIFY(s);
    const int from = quietMark(*s);
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"set-tag", QString::number(channel)} + options);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.errText(), message);
    // A refused set-tag writes nothing to standard output.
    QCOMPARE(r.out, QByteArray());
    QTest::qWait(100); // the simulator logs what it got a moment later
    QCOMPARE(commandsTo(*s, link, channel, from), sent);
    // When no command should reach the instrument, nothing at all may appear in the log since the
    // mark. `what` describes whatever did appear.
    if (sent.isEmpty()) {
        QString what;
        QVERIFY2(!anythingSince(*s, from, &what), qPrintable(what)); // the link was not even opened
    }
    // The instrument still has its own texts.
    const CliRun info = runCli(linkArgs(*s, link) + QStringList{"--json", "info", QString::number(channel)});
    QCOMPARE(info.json()["tag"].toString(), documentedTag(channel));
    QCOMPARE(info.json()["message"].toString(), documentedMessage(channel));
    // Only channel 4 reports write protection.
    QCOMPARE(info.json()["write_protected"].toBool(), channel == 4);
}

void TestCliInstruments::setTagText()
{
    // A simulator of its own, because this test writes the tag and the long tag.
    SimProcess s(QStringList{});
    QVERIFY(s.isReady());
    const int from = s.mark();
    const CliRun r = runCli(linkArgs(s, Link::Serial) + QStringList{"set-tag", "7", "--tag", "FT-77", "--long-tag", "feed 7"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    // The frames of the two writes, which the journal lines must show in spaced hex.
    const LoggedRequest eighteen = requestOf(s, Link::Serial, 7, 18, from);
    const LoggedRequest twentyTwo = requestOf(s, Link::Serial, 7, 22, from);
    // Only the tag and the long tag were given, so the descriptor and the date are read back as
    // "kept". The journal has one line per write, in the order 18 then 22.
    QCOMPARE(r.outText(),
             QStringLiteral("tag:         FT-77 (read back \"FT-77\": taken)\n"
                            "descriptor:  FEED 2 FLOW (read back \"FEED 2 FLOW\": kept)\n"
                            "date:        %1 (read back \"%1\": kept)\n"
                            "long tag:    feed 7 (read back \"feed 7\": taken)\n"
                            "status:      configuration changed\n"
                            "journal:\n"
                            "  %2  tag, descriptor and date, channel 7: read back and taken\n"
                            "  %3  long tag, channel 7: read back and taken\n")
                 .arg(documentedDate(7).toString(Qt::ISODate), spacedHex(eighteen.bytes), spacedHex(twentyTwo.bytes)));
}

// Runs the tests without a GUI. The moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestCliInstruments)
#include "test_cli_instruments.moc"
