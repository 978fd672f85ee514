// kr400m-cli against a simulator that misbehaves, over both links: one that
// never answers (--silent), one that answers in two blocks (--split-ms), one
// that answers random bytes (--garbage), and refusals and instruments that
// stay silent on a healthy one. A reply that does not come or does not
// decode ends the run with exit status 1 and one message on standard error
// that names the request and shows, in hexadecimal, what came back;
// standard output stays empty even with --json.
#include "clirunner.h"
#include "instruments.h"

#include <QJsonArray>

using namespace clisim;
using e2e::SimProcess;

class TestCliFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void silentGateway_data();
    void silentGateway();
    void silentInstruments_data();
    void silentInstruments();
    void refusal_data();
    void refusal();
    void garbage_data();
    void garbage();
    void splitTextReplies_data();
    void splitTextReplies();
    void splitHartReplies_data();
    void splitHartReplies();
    void textReplyEndsAtPause_data();
    void textReplyEndsAtPause();

private:
    SimProcess *sim(const QStringList &args);
    e2e::SimPool pool;
};

namespace {

// The reading commands with what each sends first, and how its failure names it.
struct Reading {
    const char *row;
    QStringList args;
    const char *note;  // the simulator's note for the request that fails
    const char *named; // how the message names that request
    bool hart;         // a HART request (else a text query)
    bool bothLinks;    // waits for the timeout on both links (else one, to save time)
};
const Reading readings[] = {
    {"channels", {"channels"}, "query", "QQQ#QV#", false, true},
    {"system", {"system"}, "query", "QQQ#QX1#", false, false},
    {"types", {"types"}, "query", "QQQ#QV#", false, false},
    {"hart-params", {"hart-params", "3"}, "query", "QQQ#QH03#", false, false},
    {"identify", {"identify", "2"}, "channel 2: HART command 0", "HART command 0 on channel 2", true, true},
    {"read", {"read", "4"}, "channel 4: HART command 0", "HART command 0 on channel 4", true, false},
    {"scan", {"scan"}, "query", "QQQ#QV#", false, false},
    {"hart", {"hart", "5", "02", "80", "00", "00"}, "channel 5: HART command 0", "the HART frame on channel 5", true, true},
};

} // namespace

void TestCliFaults::initTestCase()
{
#if !defined(KR_CLI_EXECUTABLE) || !defined(KR_SIM_EXECUTABLE)
    QSKIP("kr400m-cli or kr400m-sim is not built");
#endif
}

void TestCliFaults::cleanupTestCase()
{
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

SimProcess *TestCliFaults::sim(const QStringList &args)
{
    SimProcess *s = pool.get(args);
    return s->isReady() ? s : nullptr;
}

void TestCliFaults::silentGateway_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("message");
    int alternate = 0; // the commands on one link take turns
    for (const Reading &r : readings) {
        const Link only = (r.bothLinks || alternate++ % 2) ? Link::Tcp : Link::Serial;
        for (Link link : {Link::Serial, Link::Tcp})
            if (r.bothLinks || link == only)
                QTest::addRow("%s, %s", linkName(link), r.row)
                    << link << r.args << QString::fromLatin1(r.note)
                    << QStringLiteral("kr400m-cli: no answer to %1 within 500 ms\n").arg(QLatin1String(r.named));
    }
}

void TestCliFaults::silentGateway()
{
    QFETCH(Link, link);
    QFETCH(QStringList, args);
    QFETCH(QString, note);
    QFETCH(QString, message);
    SimProcess *s = sim({QStringLiteral("--silent")});
    QVERIFY(s);
    const int from = s->mark();
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"--timeout", "500", "--json"} + args);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.errText(), message);
    QCOMPARE(r.out, QByteArray());
    // The request went out, once, and the gateway heard it.
    QVERIFY2(findRequest(*s, link, note, from) >= 0, qPrintable(s->logText()));
    QCOMPARE(requestsSince(*s, link, from).size(), 1);
}

void TestCliFaults::silentInstruments_data()
{
    QTest::addColumn<Link>("link");
    for (Link link : {Link::Serial, Link::Tcp})
        QTest::addRow("%s", linkName(link)) << link;
}

void TestCliFaults::silentInstruments()
{
    QFETCH(Link, link);
    SimProcess *s = sim({QStringLiteral("--channels"), QStringLiteral("8")});
    QVERIFY(s);

    // Instruments answer only frames with at least 2 preambles: with one,
    // none answers. The scan still has a row for every channel, and says
    // by its result that not every channel answered.
    if (link == Link::Serial)
        return; // one link is enough for the 8 timeouts this takes
    const int from = s->mark();
    const CliRun scan = runCli(linkArgs(*s, link) + QStringList{"--timeout", "300", "--preambles", "1", "--json", "scan"});
    QVERIFY2(scan.exitCode == 1, qPrintable(scan.describe()));
    QCOMPARE(scan.errText(), QStringLiteral("kr400m-cli: 0 of 8 channels answered\n"));
    QJsonArray rows;
    for (int c = 1; c <= 8; ++c)
        rows.append(QJsonObject{{"channel", c},
                                {"error", "no answer"},
                                {"result", "no_answer"},
                                {"tag", QJsonValue::Null},
                                {"loop_current_ma", QJsonValue::Null},
                                {"status", QJsonValue::Null}});
    QCOMPARE(scan.json(), (QJsonObject{{"channels", 8}, {"answered", 0}, {"rows", rows}}));
    QCOMPARE(requestsSince(*s, link, from).size(), 1 + 8);
    QVERIFY(findRequest(*s, link, QStringLiteral("channel 8: fewer than 2 preambles"), from) >= 0);
}

void TestCliFaults::refusal_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QStringList>("args");
    for (Link link : {Link::Serial, Link::Tcp}) {
        // The gateway refuses the query for a channel it lacks; an instrument
        // there never answers. Either way the engineer is told why.
        QTest::addRow("%s, hart-params", linkName(link)) << link << QStringList{"hart-params", "9"};
        QTest::addRow("%s, identify", linkName(link)) << link << QStringList{"identify", "9"};
        QTest::addRow("%s, read", linkName(link)) << link << QStringList{"read", "12"};
        QTest::addRow("%s, hart", linkName(link)) << link << QStringList{"hart", "9", "02", "80", "00", "00"};
        QTest::addRow("%s, set flow", linkName(link)) << link << QStringList{"set", "flow", "9", "1"};
        QTest::addRow("%s, set hart", linkName(link)) << link << QStringList{"set", "hart", "9", "--leader", "5"};
    }
}

void TestCliFaults::refusal()
{
    QFETCH(Link, link);
    QFETCH(QStringList, args);
    SimProcess *s = sim({QStringLiteral("--channels"), QStringLiteral("8")});
    QVERIFY(s);
    const int from = s->mark();
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"--timeout", "500"} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errText().endsWith(QStringLiteral("channel %1: the gateway has 8 channels\n").arg(args[args[0] == "set" ? 2 : 1])),
             qPrintable(r.describe()));
    for (const QByteArray &request : requestsSince(*s, link, from))
        QVERIFY2(!request.startsWith("QQS#"), request.constData()); // no setting goes out
}

void TestCliFaults::garbage_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("hart");
    for (Link link : {Link::Serial, Link::Tcp})
        for (const Reading &r : readings)
            QTest::addRow("%s, %s", linkName(link), r.row)
                << link << r.args << QString::fromLatin1(r.note) << QString::fromLatin1(r.named) << r.hart;
}

void TestCliFaults::garbage()
{
    QFETCH(Link, link);
    QFETCH(QStringList, args);
    QFETCH(QString, note);
    QFETCH(QString, named);
    QFETCH(bool, hart);
    SimProcess *s = sim({QStringLiteral("--garbage")});
    QVERIFY(s);
    const int from = s->mark();
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"--timeout", "500", "--json"} + args);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QByteArray());
    const int rx = findRequest(*s, link, note, from);
    QVERIFY2(rx >= 0, qPrintable(s->logText()));
    const QByteArray noise = s->reply(rx);
    QVERIFY(!noise.isEmpty());
    // The message names the request and shows every byte that came back.
    const QString expected = hart ? QStringLiteral("kr400m-cli: no complete HART reply to %1 within 500 ms: %2 (\"")
                                        .arg(named, spacedHex(noise))
                                  : QStringLiteral("kr400m-cli: the answer to %1 does not decode: %2 (\"")
                                        .arg(named, spacedHex(noise));
    QVERIFY2(r.errText().startsWith(expected), qPrintable(r.errText() + QStringLiteral("\nexpected: ") + expected));
    QVERIFY(r.errText().endsWith(QLatin1String("\")\n")));
    QCOMPARE(requestsSince(*s, link, from).size(), 1);
}

void TestCliFaults::splitTextReplies_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("key");   // a key of the JSON the command prints
    for (Link link : {Link::Serial, Link::Tcp}) {
        QTest::addRow("%s, channels", linkName(link)) << link << QStringList{"channels"} << "channels";
        QTest::addRow("%s, system", linkName(link)) << link << QStringList{"system"} << "modbus_address";
        QTest::addRow("%s, types", linkName(link)) << link << QStringList{"types"} << "types";
        QTest::addRow("%s, hart-params", linkName(link)) << link << QStringList{"hart-params", "7"} << "comm_count";
    }
}

void TestCliFaults::splitTextReplies()
{
    // Every reply in two blocks 30 ms apart, less than the 100 ms pause that
    // ends a text reply: the reply is taken when its fields are in.
    QFETCH(Link, link);
    QFETCH(QStringList, args);
    QFETCH(QString, key);
    SimProcess *s = sim({QStringLiteral("--split-ms"), QStringLiteral("30")});
    QVERIFY(s);
    const int from = s->mark();
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"--json"} + args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QVERIFY2(r.json().contains(key), qPrintable(r.outText()));
    // Compared with the same command on a whole reply.
    SimProcess *whole = sim({QStringLiteral("--channels"), QStringLiteral("8")});
    QVERIFY(whole);
    const CliRun w = runCli(linkArgs(*whole, link) + QStringList{"--json"} + args);
    QCOMPARE(r.json(), w.json());
    const int rx = findRequest(*s, link, QStringLiteral("query"), from);
    QCOMPARE(s->replyBlocks(rx, 2).size(), 2);
}

void TestCliFaults::splitHartReplies_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QStringList>("args");
    for (Link link : {Link::Serial, Link::Tcp}) {
        QTest::addRow("%s, identify", linkName(link)) << link << QStringList{"identify", "3"};
        QTest::addRow("%s, read", linkName(link)) << link << QStringList{"read", "2"};
        QTest::addRow("%s, hart", linkName(link)) << link << QStringList{"hart", "1", "02", "80", "00", "00"};
    }
}

void TestCliFaults::splitHartReplies()
{
    // Two blocks 400 ms apart: a HART reply waits for its byte count and
    // checksum, whatever the pause, within the timeout.
    QFETCH(Link, link);
    QFETCH(QStringList, args);
    SimProcess *s = sim({QStringLiteral("--split-ms"), QStringLiteral("400")});
    QVERIFY(s);
    const int from = s->mark();
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"--timeout", "3000", "--json"} + args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const int rx = findRequest(*s, link, QStringLiteral("channel "), from);
    QVERIFY(rx >= 0);
    const QList<QByteArray> blocks = s->replyBlocks(rx, 2);
    QCOMPARE(blocks.size(), 2);
    const LoggedFrame f = parseLoggedFrame(blocks[0] + blocks[1]);
    QVERIFY(f.ok);
    const QJsonObject json = r.json();
    if (args[0] == QLatin1String("hart")) {
        QCOMPARE(json["reply"].toObject()["data"].toString(), spacedHex(f.payload));
        QCOMPARE(json["reply"].toObject()["checksum_ok"].toBool(), true);
    } else {
        const QJsonObject identity = args[0] == QLatin1String("read") ? json["identity"].toObject() : json;
        QCOMPARE(identity["manufacturer_id"].toInt(-1), int(std::uint8_t(f.payload[1])));
        QCOMPARE(identity["device_id"].toString(), spacedHex(f.payload.mid(9, 3)).remove(QLatin1Char(' ')));
    }
    if (args[0] == QLatin1String("read"))
        QCOMPARE(json["variables"].toArray().size(), 4);
}

void TestCliFaults::textReplyEndsAtPause_data()
{
    QTest::addColumn<Link>("link");
    for (Link link : {Link::Serial, Link::Tcp})
        QTest::addRow("%s", linkName(link)) << link;
}

void TestCliFaults::textReplyEndsAtPause()
{
    // A text reply whose form is known is waited for until its fields are
    // in, however long the pause inside it, up to the timeout: only an
    // acknowledgement ends at a pause.
    QFETCH(Link, link);
    SimProcess *s = sim({QStringLiteral("--split-ms"), QStringLiteral("400")});
    QVERIFY(s);
    const CliRun r = runCli(linkArgs(*s, link) + QStringList{"--timeout", "3000", "--json", "channels"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json(), (QJsonObject{{"channels", 8}}));

    // Not within the timeout: what came is shown, and it does not decode.
    const CliRun late = runCli(linkArgs(*s, link) + QStringList{"--timeout", "300", "--json", "channels"});
    QCOMPARE(late.exitCode, 1);
    QCOMPARE(late.errText(), QStringLiteral("kr400m-cli: the answer to QQQ#QV# does not decode: %1 (\"QQQ#C\")\n")
                                 .arg(spacedHex("QQQ#C")));
    QCOMPARE(late.out, QByteArray());
}

QTEST_GUILESS_MAIN(TestCliFaults)
#include "test_cli_faults.moc"
