// One link's conversation with the fault options, and the command line.
#include "linksession.h"
#include "simoptions.h"
#include "simtesthelpers.h"

#include <QElapsedTimer>
#include <QtTest>

using kr::sim::Faults;
using kr::sim::Gateway;
using kr::sim::LinkSession;
using kr::sim::SimLog;

namespace {

// A session whose transport records what it writes and when.
struct Harness {
    explicit Harness(Faults f, int gapMs = 20)
        : log([this](const QString &l) { lines.append(l); }), session(QStringLiteral("test"), gateway, f, log, gapMs)
    {
        clock.start();
        session.writer = [this](const QByteArray &b) {
            blocks.append(b);
            times.append(clock.elapsed());
        };
        session.closer = [this] { ++closes; };
    }
    bool waitForBlocks(int n, int ms = 2000)
    {
        return QTest::qWaitFor([&] { return blocks.size() >= n; }, ms);
    }
    Gateway gateway{8};
    QStringList lines;
    SimLog log;
    LinkSession session;
    QElapsedTimer clock;
    QList<QByteArray> blocks;
    QList<qint64> times;
    int closes = 0;
};

} // namespace

class TestSimSession : public QObject {
    Q_OBJECT
private slots:
    void answersAndLogsEachRequest();
    void unfinishedRequestIsAnsweredAfterThePause();
    void silentNeverAnswers();
    void splitSendsTwoBlocksWithAPause();
    void garbageAnswersWithRandomBytes();
    void dropAfterClosesAfterTheNthReply();
    void options_data();
    void options();
};

void TestSimSession::answersAndLogsEachRequest()
{
    Harness h(Faults{});
    h.session.receive("QQQ#QV#");
    QVERIFY(h.waitForBlocks(1));
    QCOMPARE(h.blocks, QList<QByteArray>{"QQQ#CHN:08#"});
    QCOMPARE(h.lines.size(), 2);
    QVERIFY(h.lines[0].contains(QLatin1String("test rx [51 51 51 23 51 56 23] \"QQQ#QV#\"")));
    QVERIFY(h.lines[1].contains(QLatin1String("test tx [")));
    QVERIFY(h.lines[1].contains(QLatin1String("\"QQQ#CHN:08#\"")));
    // Non-printable bytes appear as dots in the text part.
    h.session.receive(simtest::command0Request(0));
    QVERIFY(h.waitForBlocks(2));
    QVERIFY(h.lines[2].contains(QLatin1String("[00 66 55 01 FF")));
    QVERIFY(h.lines[2].contains(QLatin1String("\".fU.")));
}

void TestSimSession::unfinishedRequestIsAnsweredAfterThePause()
{
    Harness h(Faults{});
    h.session.receive("QQS#ADR:05");
    QVERIFY(h.blocks.isEmpty());   // it might still be coming
    QVERIFY(h.waitForBlocks(1));
    QCOMPARE(h.blocks, QList<QByteArray>{"QQE#ERR BAD FORMAT#"});
    QCOMPARE(h.session.requestCount(), 1);
}

void TestSimSession::silentNeverAnswers()
{
    Faults f;
    f.silent = true;
    Harness h(f);
    h.session.receive("QQQ#QV#");
    h.session.receive(simtest::command0Request(0));
    h.session.receive("QQS#MD:2#");
    QTest::qWait(100);
    QVERIFY(h.blocks.isEmpty());
    QCOMPARE(h.session.requestCount(), 3);
    // The requests still act on the gateway.
    QCOMPARE(h.gateway.state().commMode, 2);
}

void TestSimSession::splitSendsTwoBlocksWithAPause()
{
    Faults f;
    f.splitMs = 120;
    Harness h(f);
    Gateway plain(8);
    const QByteArray whole = simtest::reply(plain, "QQQ#QX1#");
    h.session.receive("QQQ#QX1#");
    h.session.receive("QQQ#QV#");   // queued behind the first reply, in order
    QVERIFY(h.waitForBlocks(4));
    QCOMPARE(h.blocks[0] + h.blocks[1], whole);
    QVERIFY(!h.blocks[0].isEmpty() && !h.blocks[1].isEmpty());
    QCOMPARE(h.blocks[2] + h.blocks[3], QByteArray("QQQ#CHN:08#"));
    QVERIFY2(h.times[1] - h.times[0] >= 115, qPrintable(QString::number(h.times[1] - h.times[0])));
    QVERIFY(h.times[3] - h.times[2] >= 115);
}

void TestSimSession::garbageAnswersWithRandomBytes()
{
    Faults f;
    f.garbage = true;
    Harness h(f);
    Gateway plain(8);
    const QByteArray real = simtest::reply(plain, "QQQ#QX1#");
    h.session.receive("QQQ#QX1#");
    QVERIFY(h.waitForBlocks(1));
    QCOMPARE(h.blocks[0].size(), real.size());
    QVERIFY(h.blocks[0] != real);
}

void TestSimSession::dropAfterClosesAfterTheNthReply()
{
    Faults f;
    f.dropAfter = 2;
    Harness h(f);
    h.session.receive("QQQ#QV#");
    QCOMPARE(h.closes, 0);
    h.session.receive("QQQ#QX1#QQQ#QX2#");
    QVERIFY(h.waitForBlocks(2));
    QTest::qWait(50);
    QCOMPARE(h.blocks.size(), 2);   // the third request is not answered
    QCOMPARE(h.closes, 1);
    QVERIFY(h.blocks[1].contains("MD:"));
}

void TestSimSession::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("check");   // "field=value" or part of the error

    QTest::newRow("defaults") << QStringList{} << true << "listen=127.0.0.1:7000 channels=8";
    QTest::newRow("channels 32") << QStringList{"--channels", "32"} << true << "channels=32";
    QTest::newRow("channels 12") << QStringList{"--channels", "12"} << false << "8, 16 or 32";
    QTest::newRow("free port") << QStringList{"--listen", "127.0.0.1:0"} << true << "listen=127.0.0.1:0";
    QTest::newRow("localhost") << QStringList{"--listen", "localhost:7100"} << true << "listen=127.0.0.1:7100";
    QTest::newRow("other loopback") << QStringList{"--listen", "127.0.0.2:7000"} << true << "listen=127.0.0.2:7000";
    QTest::newRow("any address refused") << QStringList{"--listen", "0.0.0.0:7000"} << false << "not a loopback";
    QTest::newRow("lan address refused") << QStringList{"--listen", "192.168.0.88:7000"} << false << "not a loopback";
    QTest::newRow("allowed remote") << QStringList{"--listen", "0.0.0.0:7000", "--allow-remote"} << true
                                    << "listen=0.0.0.0:7000";
    QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1"} << false << "address:port";
    QTest::newRow("bad port") << QStringList{"--listen", "127.0.0.1:70000"} << false << "address:port";
    QTest::newRow("faults") << QStringList{"--silent", "--garbage", "--split-ms", "200", "--drop-after", "3"} << true
                            << "faults=1,1,200,3";
    QTest::newRow("split 0") << QStringList{"--split-ms", "0"} << false << "--split-ms";
    QTest::newRow("nothing to serve") << QStringList{"--no-serial", "--no-tcp"} << false << "nothing to serve";
    QTest::newRow("link without serial") << QStringList{"--no-serial", "--link", "/tmp/x"} << false << "--link";
    QTest::newRow("unknown option") << QStringList{"--fast"} << false << "fast";
}

void TestSimSession::options()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ok);
    QFETCH(QString, check);
    kr::sim::SimOptions o;
    QString text;
    const kr::sim::ParseResult r = kr::sim::parseOptions(QStringList{"kr400m-sim"} + args, &o, &text);
    QCOMPARE(r == kr::sim::ParseResult::Run, ok);
    if (!ok) {
        QVERIFY2(text.contains(check), qPrintable(text));
        return;
    }
    const QString got = QStringLiteral("listen=%1:%2 channels=%3 faults=%4,%5,%6,%7")
                            .arg(o.address.toString())
                            .arg(o.port)
                            .arg(o.channels)
                            .arg(int(o.faults.silent))
                            .arg(int(o.faults.garbage))
                            .arg(o.faults.splitMs)
                            .arg(o.faults.dropAfter);
    for (const QString &part : check.split(QLatin1Char(' ')))
        QVERIFY2(got.contains(part), qPrintable(got));
}

QTEST_GUILESS_MAIN(TestSimSession)
#include "test_sim_session.moc"
