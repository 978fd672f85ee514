// The wiring checked, end to end with the built program and simulators:
// backup records each channel's instrument (identity, tag, long tag) as the
// simulator documents them; restore compares the file's instruments with
// the gateway's before it writes anything and names every swapped, missing,
// added or re-tagged one per channel; it goes on without --same-instruments
// and refuses before any setting with it; a file from before instruments
// were recorded still restores.
//
// The second gateway's channels carry other instruments than the backup
// records: the simulator's instruments are fixed per channel, so the file
// has two channels' records swapped and one channel emptied, and the
// gateway has one instrument re-tagged (HART command 18 sent on the
// simulator's side connection, not by the program under test).
#include "clirunner.h"
#include "hartlog.h"
#include "instruments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace clisim;
using e2e::SimProcess;

namespace {

// Returns an empty array when the file cannot be opened, so a missing backup later parses as an
// empty JSON object and the test fails on its contents rather than crashing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the open succeeds and every byte is written; a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Settings the gateway was sent since `from`, on any link.
QList<QByteArray> settingsSince(SimProcess &sim, int from)
{
    // Entries before index `from` are skipped; only received ("rx") entries that begin with "QQS#"
    // count as settings, whichever link carried them.
    QList<QByteArray> out;
    for (int i = from; i < sim.entries().size(); ++i) {
        const e2e::LogEntry &e = sim.entries()[i];
        if (e.direction == QLatin1String("rx") && e.bytes.startsWith("QQS#"))
            out << e.bytes;
    }
    return out;
}

// Channel 4's instrument (level, HART 7) re-tagged LT-999 through the side
// connection: command 18 to its long address with its own descriptor and date.
bool retagChannel4(SimProcess &sim)
{
    // The date goes in as three single bytes: day, month, then year minus 1900, so a year of 2021
    // would be sent as 121.
    const QDate d = documentedDate(4);
    QByteArray data = packed("LT-999", 8) + packed(documentedDescriptor(4).toLatin1(), 16);
    data.append(char(d.day())).append(char(d.month())).append(char(d.year() - 1900));
    // The frame is the fixed header bytes, then command number 18, then the data's byte count,
    // then the data itself.
    const QByteArray frame = QByteArray::fromHex("82B70C127844") + char(18) + char(data.size()) + data;
    // Success needs a parsed reply with response code 0 whose payload echoes exactly the data that
    // was sent.
    const LoggedFrame reply = parseLoggedFrame(sim.ask(hartRequest(4, 5, frame)));
    return reply.ok && reply.responseCode == 0 && reply.payload == data;
}

// Listed in channel order (3, 4, 5, 7); the tests compare whole lists, so order matters as much as
// the text.
const QStringList expectedDifferences{
    "channel 3: backup has FT-207 (id 12AB77), gateway has FT-103 (id 126733)",
    "channel 4: backup has LT-104 (id 127844), gateway has LT-999 (id 127844): the same instrument, re-tagged (tag "
    "\"LT-999\", was \"LT-104\")",
    "channel 5: backup has no instrument, gateway has PT-205 (id 128955)",
    "channel 7: backup has FT-103 (id 126733), gateway has FT-207 (id 12AB77)",
};
// One kind for each entry of expectedDifferences, at the same index.
const QStringList expectedKinds{"other_instrument", "retagged", "added", "other_instrument"};

} // namespace

class TestCliWiring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupRecordsInstruments_data();
    void backupRecordsInstruments();
    void restoreAcrossOtherInstruments_data();
    void restoreAcrossOtherInstruments();
    void restoreTextNamesEachChannel();
    void fileWithoutInstruments();

private:
    // A backup of a fresh 8-channel gateway, edited as the head says.
    QString swappedBackup(QTemporaryDir &dir);
};

// Skips every test in this class when either executable's path was not defined at build time.
void TestCliWiring::initTestCase()
{
#if !defined(KR_CLI_EXECUTABLE) || !defined(KR_SIM_EXECUTABLE)
    QSKIP("kr400m-cli or kr400m-sim is not built");
#endif
}

void TestCliWiring::backupRecordsInstruments_data()
{
    // Each row runs the test once over the serial link and once over TCP.
    QTest::addColumn<Link>("link");
    for (Link link : {Link::Serial, Link::Tcp})
        QTest::addRow("%s", linkName(link)) << link;
}

void TestCliWiring::backupRecordsInstruments()
{
    QFETCH(Link, link);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gw.json"));
    // Sixteen channels, so the backup must hold exactly 16 instrument records, in channel order 1
    // to 16.
    SimProcess s({QStringLiteral("--channels"), QStringLiteral("16")});
    QVERIFY(s.isReady());
    // The mark is taken before the backup so replyOf finds this run's replies and nothing older.
    const int from = s.mark();
    const CliRun r = runCli(linkArgs(s, link) + QStringList{"backup", file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonArray instruments = QJsonDocument::fromJson(readFile(file)).object()["instruments"].toArray();
    QCOMPARE(instruments.size(), 16);
    for (int c = 1; c <= 16; ++c) {
        const QJsonObject i = instruments[c - 1].toObject();
        QCOMPARE(i["channel"].toInt(), c);
        QCOMPARE(i["present"].toBool(), true);
        QCOMPARE(i["manufacturer_id"].toInt(), int(profileOf(c).manufacturerId));
        QCOMPARE(i["device_type"].toInt(), int(profileOf(c).deviceType));
        // The expected identity is bytes 9 to 11 of the channel's command 0 reply payload, as
        // upper-case hex, so three bytes give six hex characters.
        QCOMPARE(i["device_id"].toString(), QString::fromLatin1(replyOf(s, link, c, 0, from).payload.mid(9, 3).toHex()).toUpper());
        QCOMPARE(i["hart_revision"].toInt(), documentedRevision(c));
        QCOMPARE(i["tag"].toString(), documentedTag(c));
        // Only records with HART revision 7 or later carry a long tag; earlier ones must have a
        // JSON null there.
        if (documentedRevision(c) >= 7)
            QCOMPARE(i["long_tag"].toString(), documentedLongTag(c));
        else
            QVERIFY(i["long_tag"].isNull());
    }
}

QString TestCliWiring::swappedBackup(QTemporaryDir &dir)
{
    const QString file = dir.filePath(QStringLiteral("gw.json"));
    // Returns an empty string on any failure, which callers test with isEmpty.
    SimProcess a(QStringList{});
    if (!a.isReady() || runCli(linkArgs(a, Link::Tcp) + QStringList{"backup", file}).exitCode != 0)
        return {};
    QJsonObject doc = QJsonDocument::fromJson(readFile(file)).object();
    QJsonArray instruments = doc["instruments"].toArray();
    // Each record is given the other's channel number and put in the other's slot, so the array
    // stays in channel order while channels 3 and 7 trade instruments; slot 4 then becomes an
    // absent record for channel 5.
    QJsonObject third = instruments[2].toObject(), seventh = instruments[6].toObject();
    third["channel"] = 7;
    seventh["channel"] = 3;
    instruments[2] = seventh;
    instruments[6] = third;
    instruments[4] = QJsonObject{{"channel", 5}, {"present", false}};
    doc["instruments"] = instruments;
    return writeFile(file, QJsonDocument(doc).toJson()) ? file : QString();
}

void TestCliWiring::restoreAcrossOtherInstruments_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("sameInstruments");
    for (Link link : {Link::Serial, Link::Tcp}) {
        QTest::addRow("%s, reported and restored", linkName(link)) << link << false;
        QTest::addRow("%s, --same-instruments refuses", linkName(link)) << link << true;
    }
}

void TestCliWiring::restoreAcrossOtherInstruments()
{
    QFETCH(Link, link);
    QFETCH(bool, sameInstruments);
    QTemporaryDir dir;
    const QString file = swappedBackup(dir);
    QVERIFY(!file.isEmpty());
    // A separate simulator from the one backed up, so its fixed per-channel instruments differ
    // from the edited file.
    SimProcess b(QStringList{});
    QVERIFY(b.isReady());
    QVERIFY(retagChannel4(b));
    // This setting is made before the mark, so the query afterwards shows whether the restore
    // overwrote it: C1:200 remains on refusal, and C1:001 appears after a restore.
    QVERIFY(b.ask("QQS#ADR:200#").startsWith("QQS#OK"));

    // Taken after the retag and the setting above, so neither is counted by settingsSince or
    // hartRequestsSince.
    const int from = quietMark(b);
    QStringList args = linkArgs(b, link) + QStringList{"--json", "restore", file};
    if (sameInstruments)
        args << QStringLiteral("--same-instruments");
    const CliRun r = runCli(args);
    const QJsonObject json = r.json();
    QStringList messages, kinds;
    QList<int> channels;
    for (const QJsonValue &v : json["instrument_differences"].toArray()) {
        messages << v.toObject()["message"].toString();
        kinds << v.toObject()["kind"].toString();
        channels << v.toObject()["channel"].toInt();
    }
    QCOMPARE(messages, expectedDifferences);
    QCOMPARE(kinds, expectedKinds);
    QCOMPARE(channels, (QList<int>{3, 4, 5, 7}));
    QCOMPARE(json["instruments_checked"].toBool(), true);
    // Every channel's instrument was read before the first setting.
    const QList<LoggedRequest> hart = hartRequestsSince(b, link, from);
    // Every one of the 8 channels gets only reads: commands 0 and 13, plus 20 for revision 7 or
    // later.
    for (int c = 1; c <= 8; ++c)
        QCOMPARE(commandsTo(b, link, c, from), documentedRevision(c) >= 7 ? (QList<int>{0, 13, 20}) : (QList<int>{0, 13}));
    // Gives the simulator 100 ms to log any late traffic before the log is checked for settings.
    QTest::qWait(100);
    if (sameInstruments) {
        QCOMPARE(r.exitCode, 1);
        // The default of true means a missing "completed" key fails the comparison instead of
        // passing.
        QCOMPARE(json["completed"].toBool(true), false);
        QCOMPARE(r.errText(), QStringLiteral("kr400m-cli: 4 channel(s) differ from the instruments %1 records, and "
                                             "--same-instruments was given: nothing was written\n")
                                  .arg(file));
        QCOMPARE(settingsSince(b, from), QList<QByteArray>());
        QVERIFY(b.ask("QQQ#QX1#").contains("C1:200"));
    } else {
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(json["matched"].toBool(), true);
        QVERIFY(!settingsSince(b, from).isEmpty());
        // waitRequest returns the log index of the named setting; hart is known to be non-empty
        // here because every channel's commands were checked above.
        QVERIFY(hart.last().index < b.waitRequest(logKind(link), "QQS#HA01:1015003#", from)); // the check came first
        QVERIFY(b.ask("QQQ#QX1#").contains("C1:001"));
        QVERIFY2(r.errText().contains(QStringLiteral("4 channel(s) differ from the instruments %1 records; the "
                                                     "gateway's settings were restored all the same").arg(file)),
                 qPrintable(r.describe()));
    }
    // The instruments themselves are never written.
    for (const LoggedRequest &x : hart)
        QVERIFY2(x.command != 17 && x.command != 18 && x.command != 22, qPrintable(spacedHex(x.bytes)));
}

void TestCliWiring::restoreTextNamesEachChannel()
{
    QTemporaryDir dir;
    const QString file = swappedBackup(dir);
    QVERIFY(!file.isEmpty());
    SimProcess b(QStringList{});
    QVERIFY(b.isReady());
    QVERIFY(retagChannel4(b));
    // All three runs use the same gateway; because restore never writes instruments, the same four
    // difference lines must lead the output each time, and only the --same-instruments run exits
    // with 1.
    for (const QStringList &more : {QStringList{"--dry-run"}, QStringList{"--same-instruments"}, QStringList{}}) {
        const CliRun r = runCli(linkArgs(b, Link::Tcp) + QStringList{"restore", file} + more);
        QCOMPARE(r.exitCode, more.contains(QStringLiteral("--same-instruments")) ? 1 : 0);
        const QStringList lines = r.outText().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() > 4, qPrintable(r.describe()));
        for (int k = 0; k < 4; ++k)
            QCOMPARE(lines[k], QStringLiteral("instrument: ") + expectedDifferences[k]);
    }
}

void TestCliWiring::fileWithoutInstruments()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.json"));
    SimProcess s(QStringList{});
    QVERIFY(s.isReady());
    // A current backup with its "instruments" key removed stands for a file made before
    // instruments were recorded.
    QCOMPARE(runCli(linkArgs(s, Link::Tcp) + QStringList{"backup", file}).exitCode, 0);
    QJsonObject doc = QJsonDocument::fromJson(readFile(file)).object();
    doc.remove(QStringLiteral("instruments"));
    QVERIFY(writeFile(file, QJsonDocument(doc).toJson()));

    const int from = quietMark(s);
    const CliRun refused = runCli(linkArgs(s, Link::Tcp) + QStringList{"restore", file, "--same-instruments"});
    // This refusal exits with 2, unlike the exit code 1 used when instruments differ.
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.errText(), QStringLiteral("kr400m-cli: %1 records no instruments (a backup made before they were "
                                               "recorded): --same-instruments cannot compare them with the gateway's\n")
                                    .arg(file));
    QTest::qWait(100);
    QString what;
    // anythingSince reports, through `what`, any traffic that reached the simulator after the
    // mark.
    QVERIFY2(!anythingSince(s, from, &what), qPrintable(what));

    const CliRun r = runCli(linkArgs(s, Link::Tcp) + QStringList{"--json", "restore", file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    // The default of true makes a missing "instruments_checked" key fail rather than pass.
    QCOMPARE(r.json()["instruments_checked"].toBool(true), false);
    QCOMPARE(r.json()["matched"].toBool(), true);
    QCOMPARE(hartRequestsSince(s, Link::Tcp, from).size(), 0); // nothing to compare, so no instrument is asked
}

QTEST_GUILESS_MAIN(TestCliWiring)
#include "test_cli_wiring.moc"
