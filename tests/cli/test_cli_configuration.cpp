// kr400m-cli's settings, backup and restore against the real simulator:
// every setting read back, a gateway that acknowledges without taking,
// values refused before anything is sent, bad backup files, a channel-count
// mismatch, a dry run, and a clone from one gateway to another.
#include "clirunner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using clisim::runCli;

namespace {

// Builds the link options for a simulator's TCP port on the loopback address; each test puts them
// in front of the kr400m-cli arguments so the run talks to that one simulator process.
QStringList tcpTo(quint16 port)
{
    return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(port)};
}

// Builds the link options for the serial path that a simulator process reports. The cloning test
// uses them for the restore, and the read-back test uses them for its serial rows.
QStringList serialTo(const QString &path)
{
    return {QStringLiteral("--serial"), path};
}

// Requests that reached the simulator since `from`, on any link.
QList<QByteArray> requestsSince(e2e::SimProcess &sim, int from)
{
    // Keeps only entries with direction "rx", which are what the simulator received, so its
    // replies never count. Callers compare the result with an empty list, so one request of any
    // kind fails the check.
    QList<QByteArray> out;
    const QList<e2e::LogEntry> &all = sim.entries();
    for (int i = from; i < all.size(); ++i)
        if (all[i].direction == QLatin1String("rx"))
            out << all[i].bytes;
    return out;
}

// The log position once the simulator has logged everything so far: its
// log lines come a moment after the requests.
int quietMark(e2e::SimProcess &sim)
{
    // Reads the mark, waits 100 ms and reads it again. It returns only after a wait in which no
    // entry was added. Callers take it before a run so start-up traffic falls before the mark, and
    // again after a run so that late log lines are in place before requestsSince looks.
    int mark = sim.mark();
    for (;;) {
        QTest::qWait(100);
        const int now = sim.mark();
        if (now == mark)
            return mark;
        mark = now;
    }
}

bool anySetting(const QList<QByteArray> &requests)
{
    // Only requests that begin with "QQS#" or "KRTECH#" count as settings. Queries such as
    // "QQQ#QX1#" or "QQQ#QV#" do not, so a test can let the program read the gateway and still
    // check that nothing was written.
    for (const QByteArray &r : requests)
        if (r.startsWith("QQS#") || r.startsWith("KRTECH#"))
            return true;
    return false;
}

// A backup document without the lines that name when and from where.
QJsonObject contentOf(const QByteArray &document)
{
    // Two backups always differ in "time" and "link", so these two keys are dropped before
    // QCOMPARE. A file that does not parse gives an empty object, and two empty objects compare
    // equal; the !a.isEmpty() check in the restore test guards against that.
    QJsonObject o = QJsonDocument::fromJson(document).object();
    o.remove(QStringLiteral("time"));
    o.remove(QStringLiteral("link"));
    return o;
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened gives an empty array, and contentOf then turns that into an
    // empty object.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failing QVERIFY records the failure and returns from this helper only. The calling test
    // goes on and then fails on its own later checks.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Each slot starts its own SimProcess (two in the backup-file and cloning tests) and uses them
// only for that slot. The slots with a _data twin run once for each row of their table.
class TestCliConfiguration : public QObject {
    Q_OBJECT
private slots:
    void settingIsReadBack_data();
    void settingIsReadBack();
    void settingNotTakenIsAFailure();
    void valueOutOfRangeSendsNothing_data();
    void valueOutOfRangeSendsNothing();
    void backupResetRestoreGivesTheSameValues();
    void restoreReadBackCatchesASettingNotTaken();
    void badFileSendsNoSetting_data();
    void badFileSendsNoSetting();
    void fileWithChannelsTheGatewayLacks();
    void dryRunSendsNothing();
    void cloneToAnotherGateway();
};

void TestCliConfiguration::settingIsReadBack_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QByteArray>("query");    // asked afterwards on the simulator's side connection
    QTest::addColumn<QByteArray>("expected"); // what its reply must contain
    // Every setting is added twice, once for each link, and the row name carries a "tcp: " or
    // "serial: " prefix. The lambda captures serial and link by reference, so each row gets the
    // values of the current pass.
    for (bool serial : {false, true}) {
        const char *link = serial ? "serial: " : "tcp: ";
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow((QByteArray(link) + name).constData()) << serial; };
        row("address") << QStringList{"set", "address", "42"} << QByteArray("QQQ#QX1#") << QByteArray("C1:042");
        row("rs485") << QStringList{"set", "rs485", "19200", "even", "2"} << QByteArray("QQQ#QX1#") << QByteArray("BA:421");
        row("mode") << QStringList{"set", "mode", "2"} << QByteArray("QQQ#QX1#") << QByteArray("MD:2");
        // Channel 20 exists only because settingIsReadBack starts the simulator with 32 channels.
        row("type of channel 20") << QStringList{"set", "type", "20", "5"} << QByteArray("QQQ#QX3#")
                                  << QByteArray("BE2:01,01,01,05,01,");
        row("hart") << QStringList{"set", "hart", "3", "--leader", "8", "--count", "60", "--mode", "backup"}
                    << QByteArray("QQQ#QH03#") << QByteArray("HART:0018060");
        row("hart type only") << QStringList{"set", "hart", "4", "--type", "6"} << QByteArray("QQQ#QH04#")
                              << QByteArray("HART:1065003");
        row("flow") << QStringList{"set", "flow", "3", "1"} << QByteArray("QQQ#QH03#") << QByteArray("FMW:1");
        row("factory id") << QStringList{"factory-id", "1234", "12"} << QByteArray("QQQ#QX1#")
                          << QByteArray("PCBSN:00001234,012");
    }
}

// A row passes only when the run exits 0 and the JSON says "taken" with a non-empty
// acknowledgement. The value is then asked for again through sim.ask on the side connection, so
// the check does not rest on the program's own read-back.
void TestCliConfiguration::settingIsReadBack()
{
    QFETCH(bool, serial);
    QFETCH(QStringList, command);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, expected);
    // kr400m-cli opens the port again after an RS485 setting with the new
    // speed and parity but always 1 stop bit: the simulator answers whatever
    // the line settings.
    e2e::SimProcess sim({QStringLiteral("--channels"), QStringLiteral("32")});
    QVERIFY(sim.isReady());
    const QStringList link = serial ? serialTo(sim.serialPath()) : tcpTo(sim.port());
    const clisim::CliRun r = runCli(link + QStringList{QStringLiteral("--json")} + command);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QJsonObject out = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(out.value(QLatin1String("taken")).toBool(), true);
    QVERIFY(!out.value(QLatin1String("acknowledgement")).toString().isEmpty());
    const QByteArray now = sim.ask(query);
    QVERIFY2(now.contains(expected), now.constData());
}

void TestCliConfiguration::settingNotTakenIsAFailure()
{
    // "--ignore-setting ADR" makes the simulator acknowledge the address setting but keep its old
    // value. The program's read-back must then turn that into exit 1, with a message that names
    // the address still reported, 001.
    e2e::SimProcess sim({QStringLiteral("--ignore-setting"), QStringLiteral("ADR")});
    QVERIFY(sim.isReady());
    const clisim::CliRun r = runCli(tcpTo(sim.port()) + QStringList{"set", "address", "42"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("was acknowledged") && r.err.contains("reports modbus address 001"), r.err.constData());
}

void TestCliConfiguration::valueOutOfRangeSendsNothing_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("range"); // what the message names
    // 0 and 248 are the values just outside 1..247, so each end of the range is tested.
    QTest::newRow("address 0") << QStringList{"set", "address", "0"} << "1..247";
    QTest::newRow("address 248") << QStringList{"set", "address", "248"} << "1..247";
    QTest::newRow("baud") << QStringList{"set", "rs485", "14400", "none", "1"} << "1200, 2400, 4800, 9600, 19200, 38400";
    QTest::newRow("parity") << QStringList{"set", "rs485", "9600", "mark", "1"} << "none, odd, even";
    QTest::newRow("stop bits") << QStringList{"set", "rs485", "9600", "none", "3"} << "1..2";
    QTest::newRow("mode") << QStringList{"set", "mode", "4"} << "0..3";
    QTest::newRow("type code") << QStringList{"set", "type", "3", "23"} << "0..22";
    QTest::newRow("type channel") << QStringList{"set", "type", "33", "1"} << "1..32";
    QTest::newRow("leader") << QStringList{"set", "hart", "3", "--leader", "10"} << "4..9";
    QTest::newRow("count") << QStringList{"set", "hart", "3", "--count", "1000"} << "0..999";
    QTest::newRow("hart type") << QStringList{"set", "hart", "3", "--type", "7"} << "0..6";
    QTest::newRow("hart mode") << QStringList{"set", "hart", "3", "--mode", "primary"} << "master or backup";
    QTest::newRow("hart with nothing to set") << QStringList{"set", "hart", "3"} << "--mode, --type, --leader, --count";
    QTest::newRow("flow") << QStringList{"set", "flow", "3", "2"} << "0..1";
    QTest::newRow("serial number") << QStringList{"factory-id", "-1", "1"} << "0..99999999";
    QTest::newRow("inspector") << QStringList{"factory-id", "1", "1000"} << "0..999";
    // Without --yes a reset is refused with exit 2, and the message must name the option.
    QTest::newRow("reset without a terminal") << QStringList{"reset"} << "--yes";
}

// Refused values must exit 2 before the link is used. The mark is taken once start-up traffic has
// settled, and the second quietMark lets any late log lines arrive before the check that nothing
// at all was received.
void TestCliConfiguration::valueOutOfRangeSendsNothing()
{
    QFETCH(QStringList, command);
    QFETCH(QString, range);
    e2e::SimProcess sim({});
    QVERIFY(sim.isReady());
    const int mark = quietMark(sim);
    const clisim::CliRun r = runCli(tcpTo(sim.port()) + command);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(range), r.err.constData());
    quietMark(sim);
    QCOMPARE(requestsSince(sim, mark), QList<QByteArray>());
}

void TestCliConfiguration::backupResetRestoreGivesTheSameValues()
{
    QTemporaryDir dir;
    e2e::SimProcess sim({QStringLiteral("--channels"), QStringLiteral("16")});
    QVERIFY(sim.isReady());
    // The values are set directly with sim.ask, so the backup holds values that differ from the
    // ones reset gives.
    for (const char *s : {"QQS#ADR:099#", "QQS#BA:511#", "QQS#MD:1#", "QQS#HA07:0049123#", "QQS#FMW02:1#",
                          "QQS#BE1:22,01,02,03,04,05,06,07,08,09,10,11,12,13,14,15#"})
        QVERIFY(sim.ask(s).startsWith("QQS#OK"));
    const QString first = dir.filePath(QStringLiteral("first.json")), second = dir.filePath(QStringLiteral("second.json"));
    const QStringList link = tcpTo(sim.port());
    QCOMPARE(runCli(link + QStringList{"backup", first}).exitCode, 0);
    const clisim::CliRun reset = runCli(link + QStringList{"reset", "--yes"});
    QVERIFY2(reset.exitCode == 0, reset.err.constData());
    // After the reset the address reads 001 instead of 099, which shows the restore has something
    // to put back.
    QVERIFY(sim.ask("QQQ#QX1#").contains("C1:001"));
    const clisim::CliRun restore = runCli(link + QStringList{"restore", first});
    QVERIFY2(restore.exitCode == 0, restore.err.constData() + QByteArray("\n") + restore.out);
    QVERIFY(restore.out.contains("every value read back matches"));
    QCOMPARE(runCli(link + QStringList{"backup", second}).exitCode, 0);
    const QJsonObject a = contentOf(readFile(first)), b = contentOf(readFile(second));
    QVERIFY(!a.isEmpty());
    QCOMPARE(a, b);
    // Without this check, two backups that both held reset values would also compare equal. 099
    // shows the set values came through.
    QCOMPARE(a.value(QLatin1String("system")).toObject().value(QLatin1String("modbus_address")).toString(), QStringLiteral("099"));
}

void TestCliConfiguration::restoreReadBackCatchesASettingNotTaken()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gw.json"));
    e2e::SimProcess source({});
    QVERIFY(source.isReady());
    // The source gets a HART setting for channel 5. The target acknowledges HA settings without
    // taking them, so the restore's read-back must find differences there.
    QVERIFY(source.ask("QQS#HA05:1049123#").startsWith("QQS#OK"));
    QCOMPARE(runCli(tcpTo(source.port()) + QStringList{"backup", file}).exitCode, 0);

    e2e::SimProcess target({QStringLiteral("--ignore-setting"), QStringLiteral("HA")});
    QVERIFY(target.isReady());
    const clisim::CliRun r = runCli(tcpTo(target.port()) + QStringList{"--json", "restore", file});
    QCOMPARE(r.exitCode, 1);
    const QJsonObject out = QJsonDocument::fromJson(r.out).object();
    // toBool(true) makes a missing "matched" key fail the comparison instead of passing it.
    QCOMPARE(out.value(QLatin1String("matched")).toBool(true), false);
    QStringList places;
    for (const QJsonValue &d : out.value(QLatin1String("differences")).toArray())
        places << d.toObject().value(QLatin1String("place")).toString();
    // The list must hold exactly these three places for channel 5, in this order; any other field
    // that differs would change the list.
    QCOMPARE(places, (QStringList{"hart[channel 5].leader_length", "hart[channel 5].comm_count",
                                  "hart[channel 5].instrument_type.code"}));
}

void TestCliConfiguration::badFileSendsNoSetting_data()
{
    QTest::addColumn<QByteArray>("edit"); // "from=>to" in the document text; empty: the document is replaced
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QString>("message");
    // An empty edit means the whole document is replaced: here with JSON that is cut off after its
    // first member.
    QTest::newRow("malformed JSON") << QByteArray() << QByteArray("{\"format\": \"kr400m-config\",") << "not a JSON document";
    QTest::newRow("unknown format") << QByteArray("\"kr400m-config\"=>\"other-config\"") << QByteArray()
                                    << "format: \"other-config\" is not \"kr400m-config\"";
    QTest::newRow("unknown version") << QByteArray("\"version\": 1=>\"version\": 7") << QByteArray()
                                     << "version: 7 is not a version this program reads (1)";
    QTest::newRow("missing value") << QByteArray("\"modbus_address\"=>\"modbus_addr\"") << QByteArray()
                                   << "system.modbus_address: missing";
    QTest::newRow("value out of range") << QByteArray("\"leader_length\": 5=>\"leader_length\": 12") << QByteArray()
                                        << "hart[0].leader_length: 12 is not in 4..9";
}

void TestCliConfiguration::badFileSendsNoSetting()
{
    QFETCH(QByteArray, edit);
    QFETCH(QByteArray, replacement);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gw.json"));
    e2e::SimProcess sim({});
    QVERIFY(sim.isReady());
    QCOMPARE(runCli(tcpTo(sim.port()) + QStringList{"backup", file}).exitCode, 0);
    QByteArray document = readFile(file);
    if (edit.isEmpty()) {
        document = replacement;
    } else {
        // Only the first part of the split is used, so from ends at its first '='. to starts after
        // from plus the two characters "=>". Example: "\"version\": 1=>\"version\": 7" gives from
        // = "\"version\": 1" and to = "\"version\": 7". The from text must therefore contain no
        // '='.
        const QList<QByteArray> parts = edit.split('=');
        const QByteArray from = parts.first(), to = edit.mid(from.size() + 2);
        // Checks that the backup really contains the text. Otherwise the file would be left valid,
        // and the test would fail on the exit code with no hint of why.
        QVERIFY2(document.contains(from), from.constData());
        const qsizetype at = document.indexOf(from);
        document.replace(at, from.size(), to); // the first occurrence only
    }
    writeFile(file, document);
    const int mark = quietMark(sim);
    const clisim::CliRun r = runCli(tcpTo(sim.port()) + QStringList{"restore", file});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    // A fixed 50 ms wait is used here instead of quietMark before the requests are checked.
    QTest::qWait(50);
    // The file is checked before the link is opened: nothing at all is sent.
    QCOMPARE(requestsSince(sim, mark), QList<QByteArray>());
}

void TestCliConfiguration::fileWithChannelsTheGatewayLacks()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gw32.json"));
    // A 32-channel backup is restored onto a 16-channel gateway. Only setting requests are checked
    // afterwards, since the program may read the gateway before it refuses.
    e2e::SimProcess big({QStringLiteral("--channels"), QStringLiteral("32")});
    QVERIFY(big.isReady());
    QCOMPARE(runCli(tcpTo(big.port()) + QStringList{"backup", file}).exitCode, 0);

    e2e::SimProcess small({QStringLiteral("--channels"), QStringLiteral("16")});
    QVERIFY(small.isReady());
    int mark = quietMark(small);
    clisim::CliRun r = runCli(tcpTo(small.port()) + QStringList{"restore", file});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("holds 32 channels but the gateway has 16") && r.err.contains("--channels"), r.err.constData());
    quietMark(small);
    QVERIFY(!anySetting(requestsSince(small, mark)));

    // Naming the channels to write makes it go through.
    mark = quietMark(small);
    // The same file with --channels 1-16 is accepted. The setting for channel 16 must arrive over
    // tcp, and the one for channel 17 must never be among the requests.
    r = runCli(tcpTo(small.port()) + QStringList{"restore", file, "--channels", "1-16"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(small.waitRequest(QStringLiteral("tcp"), "QQS#HA16:1015003#", mark) >= 0);
    QVERIFY(!requestsSince(small, mark).contains("QQS#HA17:1015003#"));
}

void TestCliConfiguration::dryRunSendsNothing()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gw.json"));
    e2e::SimProcess sim({});
    QVERIFY(sim.isReady());
    QCOMPARE(runCli(tcpTo(sim.port()) + QStringList{"backup", file}).exitCode, 0);
    const int mark = quietMark(sim);
    const clisim::CliRun r = runCli(tcpTo(sim.port()) + QStringList{"restore", file, "--dry-run"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // In a dry run the plan is printed on standard output, and these default-state commands must
    // appear in it.
    for (const char *command : {"QQS#HA01:1015003#", "QQS#FMW08:0#", "QQS#ADR:001#", "QQS#BA:300#", "QQS#MD:0#"})
        QVERIFY2(r.out.contains(command), command);
    QVERIFY2(r.out.contains("checked against the gateway"), r.out.constData());
    // The gateway is read, to check the plan as the real run would; nothing is written.
    quietMark(sim);
    const QList<QByteArray> asked = requestsSince(sim, mark);
    // Reading the gateway is allowed: "QQQ#QV#" must have been asked, while no setting request may
    // appear.
    QVERIFY(asked.contains("QQQ#QV#"));
    QVERIFY(!anySetting(asked));

    // Without a link the plan is shown, and said to be unchecked.
    const clisim::CliRun offline = runCli(QStringList{"restore", file, "--dry-run"});
    QVERIFY2(offline.exitCode == 0, offline.err.constData());
    QVERIFY2(offline.out.contains("QQS#HA01:1015003#") && offline.out.contains("not checked against a gateway"),
             offline.out.constData());
}

// The README's clone: a backup of one gateway restored onto another in a
// different state ends with identical backups.
void TestCliConfiguration::cloneToAnotherGateway()
{
    QTemporaryDir dir;
    e2e::SimProcess a({QStringLiteral("--channels"), QStringLiteral("32")});
    // The restore sets 2 stop bits, which kr400m-cli cannot reopen the port
    // with: b answers whatever the line settings.
    e2e::SimProcess b({QStringLiteral("--channels"), QStringLiteral("32")});
    QVERIFY(a.isReady() && b.isReady());
    // Gateway a gets non-default values, and b gets address 200, so the restore has to change both
    // a default and a non-default value.
    for (const char *s : {"QQS#ADR:042#", "QQS#BA:421#", "QQS#MD:3#", "QQS#HA05:1049123#", "QQS#FMW30:1#",
                          "QQS#BE2:22,22,01,02,03,04,05,06,07,08,09,10,11,12,13,14#"})
        QVERIFY(a.ask(s).startsWith("QQS#OK"));
    QVERIFY(b.ask("QQS#ADR:200#").startsWith("QQS#OK"));
    const QString fromA = dir.filePath(QStringLiteral("a.json")), fromB = dir.filePath(QStringLiteral("b.json"));
    QCOMPARE(runCli(tcpTo(a.port()) + QStringList{"backup", fromA}).exitCode, 0);
    // The restore goes to b over serial while both backups use tcp, so the settings written
    // through one link are read back through the other.
    const clisim::CliRun restore = runCli(serialTo(b.serialPath()) + QStringList{"restore", fromA});
    QVERIFY2(restore.exitCode == 0, restore.err.constData() + QByteArray("\n") + restore.out);
    QCOMPARE(runCli(tcpTo(b.port()) + QStringList{"backup", fromB}).exitCode, 0);
    QCOMPARE(contentOf(readFile(fromB)), contentOf(readFile(fromA)));
}

// QTEST_GUILESS_MAIN builds main so that it runs every private slot of TestCliConfiguration,
// without a GUI application.
QTEST_GUILESS_MAIN(TestCliConfiguration)
#include "test_cli_configuration.moc"
