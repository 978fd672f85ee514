// kr400m-cli's command-line errors and links that cannot be opened. A wrong
// command line ends with exit status 2 and one message that says what is
// wrong, before anything reaches the gateway: the simulator the command line
// names logs no connection and no request. A port that is not there or a
// connection that is refused ends with exit status 3 and the system's
// reason. Standard output stays empty.
#include "clirunner.h"

#include <QTcpServer>
#include <QTemporaryDir>

using namespace clisim;
using e2e::SimProcess;

namespace {

// Stand-ins in a row's arguments, replaced by the simulator's link options.
const QString LinkOptions = QStringLiteral("LINK");     // the link of the row
// A row that holds both this token and TcpOptions gets the options of both links on one command
// line, which is how the "two links" row is built from the same simulator.
const QString SerialOptions = QStringLiteral("SERIAL"); // the pseudo-terminal
const QString TcpOptions = QStringLiteral("TCP");       // the TCP listener

} // namespace

// Each pair of slots is data driven: the _data slot adds named rows, and Qt Test then runs the
// matching slot once per row with that row's values fetched by column name.
class TestCliUsage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void usageErrors_data();
    void usageErrors();
    void linkNotOpened_data();
    void linkNotOpened();

private:
    // Simulators shared by all rows and slots, handed out by get() and stopped together in
    // cleanupTestCase.
    e2e::SimPool pool;
};

// QSKIP in initTestCase skips every test in the class, so without either executable path defined
// at build time no row runs.
void TestCliUsage::initTestCase()
{
#if !defined(KR_CLI_EXECUTABLE) || !defined(KR_SIM_EXECUTABLE)
    QSKIP("kr400m-cli or kr400m-sim is not built");
#endif
}

void TestCliUsage::cleanupTestCase()
{
    // stopAll returns one message per simulator that did not stop as expected; an empty list
    // passes, otherwise the messages are joined one per line into the failure text.
    const QStringList failed = pool.stopAll();
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

void TestCliUsage::usageErrors_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message"); // what standard error says, after "kr400m-cli: "

    // name becomes the row name; args are the command line after --json, with the link tokens
    // still in it; message must follow "kr400m-cli: " at the very start of standard error.
    struct Case {
        const char *name;
        QStringList args;
        const char *message;
    };
    // The range rows ask for channels 0 and 33 against a simulator that has 8 channels, so the
    // expected "1..32" shows the range is checked before the gateway is asked anything.
    const Case cases[] = {
        {"unknown command", {"LINK", "frobnicate"}, "unknown command 'frobnicate'"},
        {"unknown option", {"LINK", "--frob", "channels"}, "unknown option '--frob'"},
        {"flag with a value", {"LINK", "--json=1", "channels"}, "--json takes no value"},
        {"option without its value", {"LINK", "channels", "--timeout"}, "--timeout needs a value"},
        {"no command", {"LINK"}, "no command given"},
        {"two links", {"SERIAL", "TCP", "channels"}, "give either --serial or --tcp, not both"},
        {"no link", {"channels"}, "give the link: --serial PATH or --tcp ADDRESS[:PORT]"},
        {"identify channel 0", {"LINK", "identify", "0"}, "channel: 0 is not in 1..32"},
        {"read channel 33", {"LINK", "read", "33"}, "channel: 33 is not in 1..32"},
        {"hart-params channel -1", {"LINK", "hart-params", "-1"}, "channel: -1 is not in 1..32"},
        {"hart channel 33", {"LINK", "hart", "33", "02", "80", "00", "00"}, "channel: 33 is not in 1..32"},
        {"channel not a number", {"LINK", "identify", "x"}, "channel: 'x' is not a number"},
        {"channel not a whole number", {"LINK", "read", "1.5"}, "channel: '1.5' is not a number"},
        {"timeout not a number", {"LINK", "--timeout", "abc", "channels"}, "--timeout: 'abc' is not a number"},
        {"timeout 0", {"LINK", "--timeout", "0", "channels"}, "--timeout: 0 is not in 1..3600000"},
        {"bad --parity", {"SERIAL", "--parity", "mark", "channels"}, "--parity: 'mark' is not one of none, odd, even"},
        {"bad --baud", {"SERIAL", "--baud", "9k6", "channels"}, "--baud: '9k6' is not a number"},
        {"--baud with --tcp", {"TCP", "--baud", "9600", "channels"}, "--baud and --parity belong to --serial"},
        {"--tcp host name", {"--tcp", "localhost", "channels"}, "--tcp: 'localhost' is not an IPv4 address"},
        {"--tcp out of range", {"--tcp", "300.1.1.1", "channels"}, "--tcp: '300.1.1.1' is not an IPv4 address"},
        {"--tcp empty port", {"--tcp", "127.0.0.1:", "channels"}, "the TCP port: '' is not a number"},
        {"--tcp port 0", {"--tcp", "127.0.0.1:0", "channels"}, "the TCP port: 0 is not in 1..65535"},
        {"--tcp port 65536", {"--tcp", "127.0.0.1:65536", "channels"}, "the TCP port: 65536 is not in 1..65535"},
        {"--preambles -1", {"LINK", "--preambles", "-1", "identify", "1"}, "--preambles: -1 is not in 0..495"},
        {"--preambles 496", {"LINK", "--preambles", "496", "identify", "1"}, "--preambles: 496 is not in 0..495"},
        // Command 3 with its long address leaves room for 491 preambles.
        {"--preambles too many for read", {"LINK", "--preambles", "492", "read", "1"},
         "--preambles: 492 is not in 0..491 for this request"},
        {"--preambles too many for scan", {"LINK", "--preambles", "492", "scan"},
         "--preambles: 492 is not in 0..491 for this request"},
        // 15 typed bytes, a checksum and the pass-through header leave room for 484.
        {"--preambles too many for the typed frame",
         {"LINK", "--preambles", "485", "hart", "1", "02 80 00 0B 00 00 00 00 00 00 00 00 00 00 00"},
         "--preambles: 485 is not in 0..484 for this request"},
        {"channels with an argument", {"LINK", "channels", "1"}, "usage: kr400m-cli [LINK] channels"},
        {"system with an argument", {"LINK", "system", "1"}, "usage: kr400m-cli [LINK] system"},
        {"types with an argument", {"LINK", "types", "8"}, "usage: kr400m-cli [LINK] types"},
        {"scan with an argument", {"LINK", "scan", "x"}, "usage: kr400m-cli [LINK] scan"},
        {"identify without a channel", {"LINK", "identify"}, "usage: kr400m-cli [LINK] identify CH"},
        {"read with two channels", {"LINK", "read", "1", "2"}, "usage: kr400m-cli [LINK] read CH"},
        {"hart-params without a channel", {"LINK", "hart-params"}, "usage: kr400m-cli [LINK] hart-params CH"},
        {"hart without a frame", {"LINK", "hart", "1"}, "usage: kr400m-cli [LINK] hart CH HEX..."},
        {"typed frame with a short byte", {"LINK", "hart", "1", "02", "80", "0"}, "hart: '02 80 0' is not a HART frame"},
        {"typed frame with bytes run together", {"LINK", "hart", "1", "0280", "00", "00"}, "hart: '0280 00 00' is not a HART frame"},
        {"typed frame not hexadecimal", {"LINK", "hart", "1", "02", "8G", "00", "00"}, "hart: '02 8G 00 00' is not a HART frame"},
        {"typed frame of 3 bytes", {"LINK", "hart", "1", "02 80 00"}, "hart: '02 80 00' is not a HART frame"},
        {"typed frame with commas", {"LINK", "hart", "1", "02,80,00,00"}, "hart: '02,80,00,00' is not a HART frame"},
        {"typed frame of 16 bytes", {"LINK", "hart", "1", "02 80 00 0C 00 00 00 00 00 00 00 00 00 00 00 00"},
         "hart: '02 80 00 0C 00 00 00 00 00 00 00 00 00 00 00 00' is not a HART frame"},
        {"option of another command", {"LINK", "--mode", "master", "channels"}, "--mode belongs to 'set hart', not to 'channels'"},
    };
    // Each case becomes one row per link when it holds the LINK token, and one row otherwise, e.g.
    // "unknown command" gives "unknown command, serial" and "unknown command, tcp", while "two
    // links" gives only "two links" with Link::Serial in its link column.
    for (const Case &c : cases) {
        const bool perLink = c.args.contains(LinkOptions);
        for (Link link : {Link::Serial, Link::Tcp}) {
            if (!perLink && link == Link::Tcp)
                continue;
            QTest::addRow("%s%s", c.name, perLink ? (link == Link::Serial ? ", serial" : ", tcp") : "")
                << link << c.args << QString::fromLatin1(c.message);
        }
    }
}

void TestCliUsage::usageErrors()
{
    QFETCH(Link, link);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Every row asks the pool for a simulator with these same arguments.
    SimProcess *s = pool.get({QStringLiteral("--channels"), QStringLiteral("8")});
    QVERIFY(s->isReady());

    // Builds the real command line: each token expands in place into linkArgs for this simulator,
    // and every other argument is copied unchanged.
    QStringList line;
    for (const QString &a : args) {
        if (a == LinkOptions)
            line += linkArgs(*s, link);
        else if (a == SerialOptions)
            line += linkArgs(*s, Link::Serial);
        else if (a == TcpOptions)
            line += linkArgs(*s, Link::Tcp);
        else
            line << a;
    }
    // Marks the simulator's log, so that anythingSince looks only at entries logged after this
    // point, not at those left by earlier rows on the same pooled simulator.
    const int from = s->mark();
    // --json goes first on every line, so the usage error has to appear as plain text on standard
    // error and standard output has to stay empty even when JSON output is requested.
    const CliRun r = runCli(QStringList{"--json"} + line);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errText().startsWith(QStringLiteral("kr400m-cli: ") + message), qPrintable(r.errText()));
    // Exactly one line: the text ends with a line end and holds no other.
    QVERIFY2(r.errText().endsWith(QLatin1Char('\n')) && r.errText().count(QLatin1Char('\n')) == 1, qPrintable(r.errText()));
    QCOMPARE(r.out, QByteArray());
    // Nothing reached the gateway: the simulator ends a request that is
    // cut short after 20 ms without a byte, and logs a connection at once.
    QTest::qWait(60);
    // Receives a description of what was logged, to show in the failure message.
    QString what;
    QVERIFY2(!anythingSince(*s, from, &what), qPrintable(what));
}

void TestCliUsage::linkNotOpened_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("first");  // how standard error begins
    QTest::addColumn<QString>("reason"); // the system's reason, somewhere in it

    // static, so the directory and the file made in it last until the program ends, after this
    // function has returned and while linkNotOpened runs its rows.
    static QTemporaryDir dir;
    // Never created, so opening it fails with ENOENT, whose text the row expects.
    const QString missing = dir.path() + QStringLiteral("/ttyMISSING");
    QTest::newRow("missing serial port") << QStringList{"--serial", missing, "channels"}
                                         << QStringLiteral("kr400m-cli: %1: ").arg(missing)
                                         << QStringLiteral("%1: No such file or directory").arg(missing);
    QFile plain(dir.path() + QStringLiteral("/plain-file"));
    // Opening write-only creates an empty regular file; it exists but is not a terminal, so the
    // serial setup fails with ENOTTY ("Inappropriate ioctl for device").
    plain.open(QIODevice::WriteOnly);
    QTest::newRow("a plain file as serial port") << QStringList{"--serial", plain.fileName(), "identify", "1"}
                                                 << QStringLiteral("kr400m-cli: %1: ").arg(plain.fileName())
                                                 << QStringLiteral("%1: Inappropriate ioctl for device").arg(plain.fileName());

    // A port nobody listens on: one that was free a moment ago.
    quint16 port = 0;
    {
        // Listens on a free loopback port chosen by the system and closes it at the end of the
        // block. If listen fails, port stays 0, and the row then expects exit 3 from a command
        // line that usageErrors shows ends with exit 2.
        QTcpServer server;
        if (server.listen(QHostAddress(QHostAddress::LocalHost)))
            port = server.serverPort();
    }
    QTest::newRow("refused connection") << QStringList{"--tcp", QStringLiteral("127.0.0.1:%1").arg(port), "scan"}
                                        << QStringLiteral("kr400m-cli: cannot connect to 127.0.0.1:%1: ").arg(port)
                                        << QStringLiteral("Connection refused");
}

void TestCliUsage::linkNotOpened()
{
    QFETCH(QStringList, args);
    QFETCH(QString, first);
    QFETCH(QString, reason);
    // The same --json prefix as in usageErrors; no simulator is needed because nothing can be
    // reached.
    const CliRun r = runCli(QStringList{"--json"} + args);
    QCOMPARE(r.exitCode, 3);
    // The start is checked exactly, including the path or address, while the system's reason only
    // has to appear somewhere after it.
    QVERIFY2(r.errText().startsWith(first) && r.errText().contains(reason), qPrintable(r.errText()));
    QVERIFY(r.errText().endsWith(QLatin1Char('\n')));
    QCOMPARE(r.out, QByteArray());
}

// Supplies main() with a QCoreApplication and no GUI; the .moc include adds the meta-object code
// the Q_OBJECT class in this .cpp needs for its slots.
QTEST_GUILESS_MAIN(TestCliUsage)
#include "test_cli_usage.moc"
