// kr400m-cli diff against the real simulator:
// - two backups of the same gateway (made at different times, over different
//   links) are the same: exit 0, nothing on standard output;
// - one field of each kind changed in a copy of a backup (a channel count,
//   system settings, a channel's type, each HART parameter, the flow-unit
//   switch) is listed by its place with both values, exit 1, and the same
//   in the --json document; entries in another order are not a difference;
// - a missing file, a file that is not a backup, or one with a value out of
//   range is trouble: exit 2 with the place named, nothing on standard output;
// - a file against the live simulator after a setting was changed there, over
//   both links: the setting's place, exit 1; and the same after a backup of
//   the new state, exit 0;
// - a link with two files is refused, a link that cannot be opened is exit 3.
#include "clirunner.h"

#include <QJsonArray>
#include <QTemporaryDir>

using namespace clisim;
using e2e::SimProcess;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QJsonObject documentOf(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// The entry of a channel in one of the per-channel arrays.
QJsonObject &entryOf(QJsonArray &array, int channel, QJsonObject &scratch)
{
    for (const QJsonValue &v : array)
        if (v.toObject().value(QStringLiteral("channel")).toInt() == channel)
            scratch = v.toObject();
    return scratch;
}

void setEntry(QJsonArray &array, int channel, const QJsonObject &entry)
{
    for (qsizetype i = 0; i < array.size(); ++i)
        if (array[i].toObject().value(QStringLiteral("channel")).toInt() == channel)
            array[i] = entry;
}

using Change = std::function<void(QJsonObject &)>;

// A change to one member of channel's entry in "hart" or "types".
Change channelMember(const char *section, int channel, const char *key, const QJsonValue &value)
{
    return [=](QJsonObject &doc) {
        QJsonArray array = doc.value(QLatin1String(section)).toArray();
        QJsonObject scratch;
        QJsonObject entry = entryOf(array, channel, scratch);
        entry.insert(QLatin1String(key), value);
        setEntry(array, channel, entry);
        doc.insert(QLatin1String(section), array);
    };
}

// A change to system.<path>.
Change systemMember(const QString &inner, const char *key, const QJsonValue &value)
{
    return [=](QJsonObject &doc) {
        QJsonObject system = doc.value(QStringLiteral("system")).toObject();
        if (inner.isEmpty()) {
            system.insert(QLatin1String(key), value);
        } else {
            QJsonObject o = system.value(inner).toObject();
            o.insert(QLatin1String(key), value);
            system.insert(inner, o);
        }
        doc.insert(QStringLiteral("system"), system);
    };
}

} // namespace

Q_DECLARE_METATYPE(Change)

class TestCliDiff : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameGatewaySame();
    void oneFieldOfEachKind_data();
    void oneFieldOfEachKind();
    void trouble_data();
    void trouble();
    void fileAgainstGatewayAfterASetting_data();
    void fileAgainstGatewayAfterASetting();
    void linkOptions();

private:
    // A backup of the shared simulator, made over link into a file of dir.
    QString backup(Link link, const QString &name);

    e2e::SimPool pool;
    QTemporaryDir dir;
};

void TestCliDiff::initTestCase()
{
#if !defined(KR_CLI_EXECUTABLE) || !defined(KR_SIM_EXECUTABLE)
    QSKIP("kr400m-cli or kr400m-sim is not built");
#endif
    QVERIFY(dir.isValid());
}

void TestCliDiff::cleanupTestCase()
{
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

QString TestCliDiff::backup(Link link, const QString &name)
{
    SimProcess *s = pool.get({});
    const QString path = dir.filePath(name);
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"backup", path});
    return r.exitCode == 0 ? path : QString();
}

void TestCliDiff::sameGatewaySame()
{
    const QString a = backup(Link::Tcp, QStringLiteral("same-a.json"));
    QTest::qWait(1100); // another time stamp
    const QString b = backup(Link::Serial, QStringLiteral("same-b.json"));
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    QVERIFY(documentOf(a).value(QStringLiteral("time")) != documentOf(b).value(QStringLiteral("time")));
    QVERIFY(documentOf(a).value(QStringLiteral("link")) != documentOf(b).value(QStringLiteral("link")));
    const CliRun r = runCli({"diff", a, b});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QVERIFY2(r.out.isEmpty() && r.err.isEmpty(), qPrintable(r.describe()));
    const CliRun j = runCli({"diff", a, b, "--json"});
    QCOMPARE(j.exitCode, 0);
    QCOMPARE(j.json()["same"].toBool(false), true);
    QCOMPARE(j.json()["differences"].toArray().size(), 0);

    // The same entries in another order, and the same document indented otherwise.
    QJsonObject reordered = documentOf(a);
    QJsonArray hart = reordered["hart"].toArray(), reversed;
    for (qsizetype i = hart.size() - 1; i >= 0; --i)
        reversed.append(hart[i]);
    reordered["hart"] = reversed;
    const QString c = dir.filePath(QStringLiteral("same-c.json"));
    QVERIFY(writeFile(c, QJsonDocument(reordered).toJson(QJsonDocument::Compact)));
    const CliRun o = runCli({"diff", a, c});
    QVERIFY2(o.exitCode == 0 && o.out.isEmpty(), qPrintable(o.describe()));
}

void TestCliDiff::oneFieldOfEachKind_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("line");      // how the difference is listed; %1 is A's value where it varies
    QTest::addColumn<QString>("place");

    QTest::newRow("modbus address") << systemMember(QString(), "modbus_address", "017")
                                    << "system.modbus_address: \"001\" -> \"017\"" << "system.modbus_address";
    QTest::newRow("baud") << systemMember(QStringLiteral("rs485"), "baud", 19200) << "system.rs485.baud: 9600 -> 19200"
                          << "system.rs485.baud";
    QTest::newRow("parity") << systemMember(QStringLiteral("rs485"), "parity", "even")
                            << "system.rs485.parity: \"none\" -> \"even\"" << "system.rs485.parity";
    QTest::newRow("stop bits") << systemMember(QStringLiteral("rs485"), "stop_bits", 2) << "system.rs485.stop_bits: 1 -> 2"
                               << "system.rs485.stop_bits";
    QTest::newRow("mode") << systemMember(QString(), "mode", QJsonObject{{"index", 2}, {"name", "x"}})
                          << "system.mode: 0 (0_MODBUS_TCP(RTU)) -> 2 (2 RS485 Transparent Transmission)" << "system.mode";
    QTest::newRow("channel type") << channelMember("types", 3, "code", 2)
                                  << "types[3]: 1 (1 Universal HART Inst.) -> 2 (2 Siemens Temp. Tx)" << "types[3]";
    QTest::newRow("leader length") << channelMember("hart", 7, "leader_length", 8) << "hart[7].leader_length: %1 -> 8"
                                   << "hart[7].leader_length";
    QTest::newRow("hart mode") << channelMember("hart", 2, "hart_mode", "backup") << "hart[2].hart_mode: \"master\" -> \"backup\""
                               << "hart[2].hart_mode";
    QTest::newRow("HART instrument type") << channelMember("hart", 5, "instrument_type", QJsonObject{{"code", 2}})
                                          << "hart[5].instrument_type: 1 (1)Universal Instrument) -> 2 (2)KROHNE IFC070 Flow Meter)"
                                          << "hart[5].instrument_type";
    QTest::newRow("comm count") << channelMember("hart", 4, "comm_count", "009") << "hart[4].comm_count: \"003\" -> \"009\""
                                << "hart[4].comm_count";
    QTest::newRow("flow-unit switch") << channelMember("hart", 8, "flow_unit_switch", 1) << "hart[8].flow_unit_switch: 0 -> 1"
                                      << "hart[8].flow_unit_switch";
}

void TestCliDiff::oneFieldOfEachKind()
{
    QFETCH(Change, change);
    QFETCH(QString, line);
    QFETCH(QString, place);
    const QString a = backup(Link::Tcp, QStringLiteral("kind-a.json"));
    QVERIFY(!a.isEmpty());
    QJsonObject doc = documentOf(a);
    const QJsonObject before = doc;
    change(doc);
    QVERIFY(doc != before);
    const QString b = dir.filePath(QStringLiteral("kind-b.json"));
    QVERIFY(writeFile(b, QJsonDocument(doc).toJson()));
    if (line.contains(QLatin1String("%1"))) // the value A has
        line = line.arg(before["hart"].toArray()[6].toObject()["leader_length"].toInt());

    const CliRun r = runCli({"diff", a, b});
    QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.outText(), line + QLatin1Char('\n'));
    QVERIFY2(r.err.isEmpty(), qPrintable(r.describe()));

    // The other way round, the values swap.
    const CliRun back = runCli({"diff", b, a});
    QCOMPARE(back.exitCode, 1);
    const QString prefix = place + QStringLiteral(": ");
    const QStringList values = line.mid(prefix.size()).split(QStringLiteral(" -> "));
    QCOMPARE(back.outText(), prefix + values[1] + QStringLiteral(" -> ") + values[0] + QLatin1Char('\n'));

    const CliRun j = runCli({"diff", a, b, "--json"});
    QCOMPARE(j.exitCode, 1);
    const QJsonObject o = j.json();
    QCOMPARE(o["same"].toBool(true), false);
    QCOMPARE(o["a"].toString(), a);
    QCOMPARE(o["b"].toString(), b);
    const QJsonArray differences = o["differences"].toArray();
    QCOMPARE(differences.size(), 1);
    QCOMPARE(differences[0]["place"].toString(), place);
    QVERIFY(differences[0]["a"] != differences[0]["b"]);
}

void TestCliDiff::trouble_data()
{
    QTest::addColumn<QByteArray>("document"); // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << "No such file or directory";
    QTest::newRow("not JSON") << QByteArray("not a backup\n") << "not a JSON document";
    QTest::newRow("another format") << QByteArray(R"({"format": "other", "version": 1})") << "format: \"other\" is not \"kr400m-config\"";
    QTest::newRow("leader length out of range") << QByteArray("LEADER") << "leader_length: 12 is not in 4..9";
}

void TestCliDiff::trouble()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    const QString good = backup(Link::Tcp, QStringLiteral("trouble-good.json"));
    QVERIFY(!good.isEmpty());
    const QString bad = dir.filePath(QStringLiteral("trouble-bad.json"));
    QFile::remove(bad);
    if (document == "LEADER")
        document = readFile(good).replace("\"leader_length\": 5", "\"leader_length\": 12");
    if (!document.isEmpty())
        QVERIFY(writeFile(bad, document));
    for (const QStringList &args : {QStringList{"diff", good, bad}, QStringList{"diff", bad, good}, QStringList{"diff", bad, good, "--json"}}) {
        const CliRun r = runCli(args);
        QVERIFY2(r.exitCode == 2, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(bad) && r.errText().contains(message), qPrintable(r.describe()));
        QVERIFY2(r.out.isEmpty(), qPrintable(r.describe()));
    }
}

void TestCliDiff::fileAgainstGatewayAfterASetting_data()
{
    QTest::addColumn<Link>("link");
    QTest::newRow("tcp") << Link::Tcp;
    QTest::newRow("serial") << Link::Serial;
}

void TestCliDiff::fileAgainstGatewayAfterASetting()
{
    QFETCH(Link, link);
    SimProcess *s = pool.get({QStringLiteral("--channels"), QStringLiteral("16")});
    QVERIFY(s->isReady());
    const QString before = dir.filePath(QStringLiteral("live-before.json"));
    QCOMPARE(runCli(linkArgs(*s, link) + QStringList{"backup", before}).exitCode, 0);
    const CliRun same = runCli(linkArgs(*s, link) + QStringList{"diff", before});
    QVERIFY2(same.exitCode == 0 && same.out.isEmpty(), qPrintable(same.describe()));

    const int leader = documentOf(before)["hart"].toArray()[11].toObject()["leader_length"].toInt();
    const int wanted = leader == 8 ? 6 : 8;
    const CliRun set = runCli(linkArgs(*s, link) + QStringList{"set", "hart", "12", "--leader", QString::number(wanted)});
    QVERIFY2(set.exitCode == 0, qPrintable(set.describe()));
    const CliRun changed = runCli(linkArgs(*s, link) + QStringList{"diff", before});
    QVERIFY2(changed.exitCode == 1, qPrintable(changed.describe()));
    QCOMPARE(changed.outText(), QStringLiteral("hart[12].leader_length: %1 -> %2\n").arg(leader).arg(wanted));
    const CliRun json = runCli(linkArgs(*s, link) + QStringList{"diff", before, "--json"});
    QCOMPARE(json.exitCode, 1);
    QCOMPARE(json.json()["b"].toString(), link == Link::Tcp ? QStringLiteral("tcp 127.0.0.1:%1").arg(s->port())
                                                            : QStringLiteral("serial %1 9600 none 1").arg(s->serialPath()));

    // A backup of the new state is the same as the gateway; the setting put back, the first is again.
    const QString after = dir.filePath(QStringLiteral("live-after.json"));
    QCOMPARE(runCli(linkArgs(*s, link) + QStringList{"backup", after}).exitCode, 0);
    QCOMPARE(runCli(linkArgs(*s, link) + QStringList{"diff", after}).exitCode, 0);
    QCOMPARE(runCli(linkArgs(*s, link) + QStringList{"set", "hart", "12", "--leader", QString::number(leader)}).exitCode, 0);
    const CliRun restored = runCli(linkArgs(*s, link) + QStringList{"diff", before});
    QVERIFY2(restored.exitCode == 0 && restored.out.isEmpty(), qPrintable(restored.describe()));
}

void TestCliDiff::linkOptions()
{
    const QString a = backup(Link::Tcp, QStringLiteral("link-a.json"));
    QVERIFY(!a.isEmpty());
    SimProcess *s = pool.get({});
    const CliRun two = runCli(linkArgs(*s, Link::Tcp) + QStringList{"diff", a, a});
    QCOMPARE(two.exitCode, 2);
    QVERIFY2(two.errText().contains(QStringLiteral("two files are compared without a gateway")), qPrintable(two.describe()));
    const CliRun none = runCli({"diff", a});
    QCOMPARE(none.exitCode, 2);
    QVERIFY2(none.errText().contains(QStringLiteral("give the link")), qPrintable(none.describe()));
    // Port 1 on this machine refuses: the link cannot be opened.
    const CliRun refused = runCli({"--tcp", "127.0.0.1:1", "diff", a});
    QCOMPARE(refused.exitCode, 3);
    QVERIFY(refused.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliDiff)
#include "test_cli_diff.moc"
