// kr400m-cli find-gateway against the real simulator on its pseudo-terminal,
// started at other RS485 settings than the port's defaults. The simulator
// answers only a port opened at its own settings (telling speeds, stop bits
// and odd parity apart, but not even parity from none: Linux clears the
// parity flag of a pseudo-terminal), so the settings that answer, the one
// the gateway reports, and the options printed to use are all checked
// against it; the options printed must then work. A gateway that answers
// nothing and a wrong command line are refused as such.
#include "clirunner.h"

#include <QJsonArray>

using namespace clisim;
using e2e::SimProcess;

namespace {

// Turns each JSON object into "baud parity stop_bits" text, so {baud 19200, parity "even",
// stop_bits 1} becomes "19200 even 1". Order is kept, so a comparison with a list also checks the
// order the CLI listed them in; a missing key shows as 0 or an empty word.
QStringList settingsOf(const QJsonArray &array)
{
    QStringList out;
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        out << QStringLiteral("%1 %2 %3").arg(o["baud"].toInt()).arg(o["parity"].toString()).arg(o["stop_bits"].toInt());
    }
    return out;
}

} // namespace

// Each test starts its own simulator as a local SimProcess, so no simulator state carries from one
// test to the next.
class TestCliFindGateway : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void findsTheSettings_data();
    void findsTheSettings();
    void textOutput();
    void noGatewayAnswers();
    void refusedCommandLine_data();
    void refusedCommandLine();
};

// Skips every test of the class when either executable was not built, since each test runs both.
void TestCliFindGateway::initTestCase()
{
#if !defined(KR_CLI_EXECUTABLE) || !defined(KR_SIM_EXECUTABLE)
    QSKIP("kr400m-cli or kr400m-sim is not built");
#endif
}

// rs485 is given in the simulator's comma form "baud,parity,stop"; answered is compared in order,
// with none listed before even at the same speed.
void TestCliFindGateway::findsTheSettings_data()
{
    // Passed as the value of the simulator's --rs485 option.
    QTest::addColumn<QString>("rs485");         // the simulator's settings at start
    QTest::addColumn<QStringList>("answered");
    QTest::addColumn<QString>("use");
    // True exactly in the rows whose answered list holds both none and even at one speed.
    QTest::addColumn<bool>("parityNote");       // even and none both answered
    QTest::newRow("19200 baud, even parity") << "19200,even,1" << QStringList{"19200 none 1", "19200 even 1"}
                                             << "--baud 19200 --parity even --stop-bits 1" << true;
    // Odd parity is told apart on a pseudo-terminal, so only the true setting answers and no note
    // is expected.
    QTest::newRow("1200 baud, odd parity") << "1200,odd,1" << QStringList{"1200 odd 1"}
                                           << "--baud 1200 --parity odd --stop-bits 1" << false;
    QTest::newRow("38400 baud, no parity, 2 stop bits") << "38400,none,2" << QStringList{"38400 none 2", "38400 even 2"}
                                                        << "--baud 38400 --parity none --stop-bits 2" << true;
}

void TestCliFindGateway::findsTheSettings()
{
    QFETCH(QString, rs485);
    QFETCH(QStringList, answered);
    QFETCH(QString, use);
    QFETCH(bool, parityNote);
    SimProcess s({QStringLiteral("--rs485"), rs485});
    QVERIFY(s.isReady());
    const int from = s.mark();
    const CliRun r = runCli({"--serial", s.serialPath(), "--json", "find-gateway", "--wait", "100"}, 30000);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonObject json = r.json();
    // The try count is checked here and again against the 36 channel-count requests the simulator
    // logged below.
    QCOMPARE(json["tries"].toInt(), 36);
    QCOMPARE(json["wait_ms"].toInt(), 100);
    QCOMPARE(settingsOf(json["answered"].toArray()), answered);
    // No setting is expected to come back undecodable, even those the simulator ignores.
    QCOMPARE(json["garbled"].toArray(), QJsonArray());
    const QStringList parts = rs485.split(QLatin1Char(','));
    // gateway_reports is one object, wrapped in an array to reuse settingsOf: "19200,even,1"
    // becomes "19200 even 1". In the even-parity row the report says even although none answered
    // too, which is why the note exists.
    QCOMPARE(settingsOf(QJsonArray{json["gateway_reports"]}), QStringList{parts.join(QLatin1Char(' '))});
    const QString arguments = QStringLiteral("--serial %1 %2").arg(s.serialPath(), use);
    QCOMPARE(json["use"].toObject()["arguments"].toString(), arguments);
    QCOMPARE(json["notes"].toArray().size(), parityNote ? 1 : 0);
    if (parityNote)
        QVERIFY(json["notes"].toArray()[0].toString().contains(
            QStringLiteral("on a pseudo-terminal even parity cannot be told from none")));

    // Every setting was tried once, one channel-count query each, and the
    // gateway asked its own settings once at the end.
    QTest::qWait(100);
    // Compared whole, so any retry, reordering or extra query fails the test: 36 queries, then
    // exactly one settings query last.
    QList<QByteArray> expected(36, QByteArray("QQQ#QV#"));
    expected << QByteArray("QQQ#QX1#");
    QCOMPARE(requestsSince(s, Link::Serial, from), expected);

    // The options printed reach the gateway.
    const CliRun channels = runCli(arguments.split(QLatin1Char(' ')) + QStringList{"channels"});
    QVERIFY2(channels.exitCode == 0, qPrintable(channels.describe()));
    QCOMPARE(channels.outText(), QStringLiteral("8 channels\n"));
}

void TestCliFindGateway::textOutput()
{
    SimProcess s({QStringLiteral("--rs485"), QStringLiteral("19200,even,1")});
    QVERIFY(s.isReady());
    const CliRun r = runCli({"--serial", s.serialPath(), "find-gateway", "--wait", "100"}, 30000);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    // SkipEmptyParts drops the empty piece after the final newline, leaving the six printed lines.
    const QStringList lines = r.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    QVERIFY2(lines[0].startsWith(QStringLiteral("tried 36 line settings on %1, waiting at most 100 ms for each: ")
                                     .arg(s.serialPath())),
             qPrintable(lines[0]));
    // The answered lines come in the same order as the JSON array, none before even.
    QCOMPARE(lines[1], QStringLiteral("answered:        19200 baud, parity none, 1 stop bit"));
    QCOMPARE(lines[2], QStringLiteral("answered:        19200 baud, parity even, 1 stop bit"));
    QCOMPARE(lines[3], QStringLiteral("the gateway reports its RS485 settings as 19200 baud, parity even, 1 stop bit"));
    QVERIFY2(lines[4].startsWith(QLatin1String("note: at 19200 baud, even parity and none both answered: on a "
                                               "pseudo-terminal even parity cannot be told from none")),
             qPrintable(lines[4]));
    QCOMPARE(lines[5], QStringLiteral("use: --serial %1 --baud 19200 --parity even --stop-bits 1").arg(s.serialPath()));
}

// The silent simulator hears every try but never answers, so all 36 settings are waited out.
void TestCliFindGateway::noGatewayAnswers()
{
    SimProcess s({QStringLiteral("--silent")});
    QVERIFY(s.isReady());
    const CliRun r = runCli({"--serial", s.serialPath(), "--json", "find-gateway", "--wait", "50"}, 30000);
    // Exit status 1 with a message, yet standard output still carries the JSON, with empty
    // answered and null use and gateway_reports.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.errText(),
             QStringLiteral("kr400m-cli: no gateway answered on %1 at any of the 36 line settings\n").arg(s.serialPath()));
    const QJsonObject json = r.json();
    QCOMPARE(json["answered"].toArray(), QJsonArray());
    QVERIFY(json["use"].isNull());
    QVERIFY(json["gateway_reports"].isNull());
}

// Exit status 2 marks a refused command line, checked before any port is opened; 3 marks a port
// that cannot be opened.
void TestCliFindGateway::refusedCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("over TCP") << QStringList{"--tcp", "127.0.0.1:1", "find-gateway"} << 2
                              << "kr400m-cli: find-gateway searches the line settings of a serial port: give --serial PATH\n";
    QTest::newRow("a baud rate given") << QStringList{"--serial", "/nonexistent/port", "--baud", "9600", "find-gateway"} << 2
                                       << "kr400m-cli: find-gateway tries every baud rate, parity and stop-bit count "
                                          "itself: leave out --baud, --parity and --stop-bits\n";
    // The wait must lie in 10..10000 ms; 5 falls below it.
    QTest::newRow("a wait too short") << QStringList{"--serial", "/nonexistent/port", "find-gateway", "--wait", "5"} << 2
                                      << "kr400m-cli: --wait: 5 is not in 10..10000\n";
    QTest::newRow("--wait elsewhere") << QStringList{"--serial", "/nonexistent/port", "--wait", "50", "channels"} << 2
                                      << "kr400m-cli: --wait belongs to 'find-gateway', not to 'channels'\n";
    // An empty message means only the path prefix is checked, since the rest of the error text
    // comes from the system.
    QTest::newRow("a port that is not there") << QStringList{"--serial", "/nonexistent/port", "find-gateway"} << 3 << "";
}

// Every refused case must leave standard output empty, whatever the exit status.
void TestCliFindGateway::refusedCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const CliRun r = runCli(args);
    QCOMPARE(r.exitCode, exitCode);
    if (!message.isEmpty())
        QCOMPARE(r.errText(), message);
    else
        QVERIFY2(r.errText().startsWith(QLatin1String("kr400m-cli: /nonexistent/port: ")), qPrintable(r.describe()));
    QCOMPARE(r.out, QByteArray());
}

// The class is declared in this source file with Q_OBJECT, so its moc output is included here.
QTEST_GUILESS_MAIN(TestCliFindGateway)
#include "test_cli_findgateway.moc"
