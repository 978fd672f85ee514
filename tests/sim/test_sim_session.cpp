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
    // The initializer list follows declaration order, so gateway is already built when session is
    // handed it. The log callback appends each line to lines, and gapMs is how long the session
    // waits before it treats an unfinished request as complete.
    explicit Harness(Faults f, int gapMs = 20)
        : log([this](const QString &l) { lines.append(l); }), session(QStringLiteral("test"), gateway, f, log, gapMs)
    {
        // The clock starts before the writer is installed, so every entry in times counts
        // milliseconds from the moment the harness was built.
        clock.start();
        // Each write is stored together with its elapsed time, which lets the tests measure the
        // gap between blocks, for example the split pause.
        session.writer = [this](const QByteArray &b) {
            blocks.append(b);
            times.append(clock.elapsed());
        };
        // This counts how often the session closes the link; the dropAfter test expects exactly
        // one close.
        session.closer = [this] { ++closes; };
    }
    // This runs the event loop until at least n blocks exist, or returns false after ms. Because
    // the test is >=, extra blocks do not fail the wait, so callers that care about an exact count
    // check it afterwards.
    bool waitForBlocks(int n, int ms = 2000)
    {
        return QTest::qWaitFor([&] { return blocks.size() >= n; }, ms);
    }
    // With eight channels, the QV request is answered with "QQQ#CHN:08#", as the first test shows.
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

// QTest runs each private slot as its own test. The rows from options_data feed options one at a
// time.
class TestSimSession : public QObject {
    Q_OBJECT
private slots:
    void answersAndLogsEachRequest();
    void unfinishedRequestIsAnsweredAfterThePause();
    void silentNeverAnswers();
    void splitSendsTwoBlocksWithAPause();
    void garbageAnswersWithRandomBytes();
    void dropAfterClosesAfterTheNthReply();
    void stallAfterTakesRequestsButNeverAnswers();
    void lineCheckTurnsRequestsAway();
    void options_data();
    void options();
};

// Each request gives one rx line and one tx line. Each line shows the bytes in hex and then the
// quoted text.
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

// A request without its closing '#' is not answered at once. After the gap it is answered with a
// format error and still counts as one request.
void TestSimSession::unfinishedRequestIsAnsweredAfterThePause()
{
    Harness h(Faults{});
    h.session.receive("QQS#ADR:05");
    // This is checked straight after receive, before the event loop has had a chance to run the
    // pause.
    QVERIFY(h.blocks.isEmpty());   // it might still be coming
    QVERIFY(h.waitForBlocks(1));
    QCOMPARE(h.blocks, QList<QByteArray>{"QQE#ERR BAD FORMAT#"});
    QCOMPARE(h.session.requestCount(), 1);
}

// With silent set, nothing is ever written, but every request is still counted and still changes
// the gateway.
void TestSimSession::silentNeverAnswers()
{
    Faults f;
    f.silent = true;
    Harness h(f);
    h.session.receive("QQQ#QV#");
    h.session.receive(simtest::command0Request(0));
    h.session.receive("QQS#MD:2#");
    // A fixed wait is used because no block should ever arrive to wait for.
    QTest::qWait(100);
    QVERIFY(h.blocks.isEmpty());
    QCOMPARE(h.session.requestCount(), 3);
    // The requests still act on the gateway.
    QCOMPARE(h.gateway.state().commMode, 2);
}

// Each reply is written as two non-empty blocks, 120 ms apart. The second request waits behind the
// first reply, so four blocks arrive in order.
void TestSimSession::splitSendsTwoBlocksWithAPause()
{
    Faults f;
    f.splitMs = 120;
    Harness h(f);
    Gateway plain(8);
    // A fresh gateway with the same channel count produces the reply the split halves must join
    // back into.
    const QByteArray whole = simtest::reply(plain, "QQQ#QX1#");
    h.session.receive("QQQ#QX1#");
    h.session.receive("QQQ#QV#");   // queued behind the first reply, in order
    QVERIFY(h.waitForBlocks(4));
    QCOMPARE(h.blocks[0] + h.blocks[1], whole);
    QVERIFY(!h.blocks[0].isEmpty() && !h.blocks[1].isEmpty());
    QCOMPARE(h.blocks[2] + h.blocks[3], QByteArray("QQQ#CHN:08#"));
    // The bound is 115 rather than 120 to leave a little slack for timer jitter.
    QVERIFY2(h.times[1] - h.times[0] >= 115, qPrintable(QString::number(h.times[1] - h.times[0])));
    QVERIFY(h.times[3] - h.times[2] >= 115);
}

// With garbage set, the answer keeps the real reply's length but not its content.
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

// With dropAfter 2, the link closes right after the second reply. The third request, which arrives
// in the same chunk as the second, goes unanswered.
void TestSimSession::dropAfterClosesAfterTheNthReply()
{
    Faults f;
    f.dropAfter = 2;
    Harness h(f);
    h.session.receive("QQQ#QV#");
    QCOMPARE(h.closes, 0);
    h.session.receive("QQQ#QX1#QQQ#QX2#");
    QVERIFY(h.waitForBlocks(2));
    // This short wait gives any further answer or a second close the chance to show up before the
    // counts are checked.
    QTest::qWait(50);
    QCOMPARE(h.blocks.size(), 2);   // the third request is not answered
    QCOMPARE(h.closes, 1);
    // The second reply answers QX1, and that answer carries an MD: field.
    QVERIFY(h.blocks[1].contains("MD:"));
}

// With stallAfter 2, the first two requests are answered. After that, the session logs its stall
// and only logs further requests. They are not answered and not applied, so commMode stays at the
// 1 set by MD:1, and the link stays open.
void TestSimSession::stallAfterTakesRequestsButNeverAnswers()
{
    Faults f;
    f.stallAfter = 2;
    Harness h(f);
    h.session.receive("QQQ#QV#QQS#MD:1#");
    QVERIFY(h.waitForBlocks(2));
    QVERIFY(h.session.isStalled());
    QVERIFY(h.lines.last().contains(QLatin1String("stalling after 2 requests")));
    // The trailing CRLF does not appear in the logged text, which the exact-match filter below
    // relies on.
    h.session.receive("QQS#MD:3#\r\n");
    h.session.receive(simtest::command0Request(0));
    QTest::qWait(100);
    QCOMPARE(h.blocks, (QList<QByteArray>{"QQQ#CHN:08#", "QQS#OK MD:1#"}));
    // Taken in and logged, but not acted on; the link stays open.
    QCOMPARE(h.gateway.state().commMode, 1);
    QCOMPARE(h.closes, 0);
    QVERIFY(h.lines.filter(QLatin1String("\"QQS#MD:3#\"  (stalled: not acted on, no answer)")).size() == 1);
    QVERIFY(h.lines.filter(QLatin1String("[00 66 55 01 FF")).last().contains(QLatin1String("stalled")));
}

// When lineCheck returns a non-empty text, each request is logged with that text and rejected. It
// is not counted, not applied and not answered. Once the text is empty, requests pass through
// normally.
void TestSimSession::lineCheckTurnsRequestsAway()
{
    Harness h(Faults{});
    QString line = QStringLiteral("line at 19200 baud, parity none or even, 1 stop bit, gateway at ...: speed differs");
    // The lambda captures line by reference, so clearing it later changes what the check reports.
    h.session.lineCheck = [&line] { return line; };
    h.session.receive("QQS#MD:2#");
    h.session.receive(" \r\n");   // blanks are not requests: nothing to check
    QTest::qWait(60);
    QVERIFY(h.blocks.isEmpty());
    QCOMPARE(h.gateway.state().commMode, 0);
    QCOMPARE(h.session.requestCount(), 0);
    QVERIFY(h.lines[0].contains(line + QStringLiteral(": not understood, no answer")));
    // Every line after the first is a blanks line, because the blank input produces no request to
    // check.
    QCOMPARE(h.lines.filter(QLatin1String("(blanks, ignored)")).size(), h.lines.size() - 1);
    line.clear();   // the port set right
    h.session.receive("QQS#MD:2#");
    QVERIFY(h.waitForBlocks(1));
    QCOMPARE(h.blocks[0], QByteArray("QQS#OK MD:2#"));
    QCOMPARE(h.session.requestCount(), 1);
}

// Each row gives the arguments, whether parsing should return Run, and a check string. For rows
// that succeed, check holds space-separated field=value pieces matched against the summary built
// in options. For rows that fail, it holds a fragment of the error text.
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
    // "flags=;;;" means all four channel lists are empty by default.
    QTest::newRow("line defaults") << QStringList{} << true << "stall=0 rs485=9600,0,1 any-line=0 flags=;;;";
    QTest::newRow("stall, rs485, any line")
        << QStringList{"--stall-after", "5", "--rs485", "19200,EVEN,2", "--any-line"} << true
        << "stall=5 rs485=19200,2,2 any-line=1";
    // The expected flags show that a list like 16,2 comes out sorted as 2,16, that 3-5 expands to
    // 3,4,5, and that repeated --more-status values merge without duplicates into 1,2.
    QTest::newRow("status channels") << QStringList{"--channels", "16", "--malfunction", "16,2", "--config-changed", "3-5",
                                                    "--more-status", "1", "--more-status", "1-2", "--write-protect", "9"}
                                     << true << "flags=2,16;3,4,5;1,2;9";
    QTest::newRow("stall 0") << QStringList{"--stall-after", "0"} << false << "--stall-after";
    QTest::newRow("rs485 speed") << QStringList{"--rs485", "14400,none,1"} << false << "--rs485 wants";
    QTest::newRow("rs485 parity") << QStringList{"--rs485", "9600,mark,1"} << false << "not 9600,mark,1";
    QTest::newRow("rs485 stop bits") << QStringList{"--rs485", "9600,none,3"} << false << "1 or 2 stop bits";
    QTest::newRow("rs485 two fields") << QStringList{"--rs485", "9600,none"} << false << "--rs485";
    // Without --channels the count is 8, so channel 9 is out of range.
    QTest::newRow("channel beyond the count") << QStringList{"--malfunction", "9"} << false
                                              << "--malfunction wants channels from 1 to 8";
    QTest::newRow("channel 0") << QStringList{"--write-protect", "0"} << false << "--write-protect wants";
    QTest::newRow("backward range") << QStringList{"--more-status", "5-3"} << false << "not 5-3";
    QTest::newRow("not a channel") << QStringList{"--config-changed", "x"} << false << "--config-changed wants";
}

// The program name is put in front of the arguments as they would appear on a real command line.
// Failing rows only check the error text. Successful rows build one summary string from the parsed
// options.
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
    // This joins a channel list with commas; an empty list gives an empty string.
    const auto list = [](const QList<int> &l) {
        QStringList t;
        for (int c : l)
            t << QString::number(c);
        return t.join(QLatin1Char(','));
    };
    const QString got = QStringLiteral("listen=%1:%2 channels=%3 faults=%4,%5,%6,%7")
                            .arg(o.address.toString())
                            .arg(o.port)
                            .arg(o.channels)
                            .arg(int(o.faults.silent))
                            .arg(int(o.faults.garbage))
                            .arg(o.faults.splitMs)
                            .arg(o.faults.dropAfter)
                        + QStringLiteral(" stall=%1 rs485=%2,%3,%4 any-line=%5")
                              .arg(o.faults.stallAfter)
                              .arg(o.rs485.baud)
                              .arg(int(o.rs485.parity))
                              .arg(o.rs485.stopBits)
                              .arg(int(o.anyLine))
                        + QStringLiteral(" flags=%1;%2;%3;%4")
                              .arg(list(o.instruments.malfunction), list(o.instruments.configurationChanged),
                                   list(o.instruments.moreStatus), list(o.instruments.writeProtected));
    // The check is split on spaces so each field is tested on its own, which lets a row name only
    // the fields it cares about.
    for (const QString &part : check.split(QLatin1Char(' ')))
        QVERIFY2(got.contains(part), qPrintable(got));
}

// This creates a core application without a GUI, which the timers and qWait calls in these tests
// need in order to run.
QTEST_GUILESS_MAIN(TestSimSession)
#include "test_sim_session.moc"
