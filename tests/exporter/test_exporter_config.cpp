// The exporter's configuration reader: documents it takes, with every value
// as the document gives it or as its default; documents it refuses, each
// with a message that names the place ("line 3, column 11:
// gateways[0].baud: ..."); what it writes reads back as the same; and the
// sample configuration installed with the documentation reads.
#include "exporterconfig.h"

#include <QFile>
#include <QtTest>

using namespace kr::exporter;

// Registers GatewayEntry with Qt's meta-type system so that QTest::addColumn<GatewayEntry> and
// QFETCH can carry whole entries as row data; without it the data-driven rows below do not build.
Q_DECLARE_METATYPE(GatewayEntry)

namespace {

// Builds the entry the reader is expected to produce for a TCP gateway, with no serial link. An
// empty channel list stands for a document without a channels key, as in the "tcp, defaults" row.
GatewayEntry tcp(const QString &name, const QString &address, int port, QList<int> channels = {}, int timeoutMs = DefaultTimeoutMs)
{
    GatewayEntry g;
    g.name = name;
    g.tcp = TcpLink{address, port};
    g.channels = std::move(channels);
    g.timeoutMs = timeoutMs;
    return g;
}

// The serial counterpart of tcp(). In the defaults row, the values 9600, 0 and 1 pair with the
// baud rate, parity none and one stop bit that the reader fills in when the document gives none.
GatewayEntry serial(const QString &name, const SerialLink &link, QList<int> channels = {}, int timeoutMs = DefaultTimeoutMs)
{
    GatewayEntry g;
    g.name = name;
    g.serial = link;
    g.channels = std::move(channels);
    g.timeoutMs = timeoutMs;
    return g;
}

// Renders an entry on one line for failure messages, since QVERIFY2 on == alone would not say
// which field differs. A missing link prints as "-" with port, baud and stop bits 0 and parity -1,
// so a TCP entry and a serial one never render alike.
QString describe(const GatewayEntry &g)
{
    QStringList channels;
    for (int c : g.channels)
        channels << QString::number(c);
    return QStringLiteral("%1 tcp=%2:%3 serial=%4,%5,%6,%7 channels=%8 timeout=%9")
        .arg(g.name, g.tcp ? g.tcp->address : QStringLiteral("-"))
        .arg(g.tcp ? g.tcp->port : 0)
        .arg(g.serial ? g.serial->path : QStringLiteral("-"))
        .arg(g.serial ? g.serial->baud : 0)
        .arg(g.serial ? g.serial->parity : -1)
        .arg(g.serial ? g.serial->stopBits : 0)
        .arg(channels.join(QLatin1Char(',')))
        .arg(g.timeoutMs);
}

} // namespace

// Qt Test calls each *_data slot once to build its rows, then runs the matching slot once per row.
class TestExporterConfig : public QObject {
    Q_OBJECT
private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void writtenReadsBack();
    void sampleConfiguration();
};

// Each document names exactly one gateway, which accepted() relies on. Worked cases: "timeout:
// 2.5" is seconds and becomes 2500 ms, "3s" becomes 3000, and a TCP address without a port gets
// 7000. Channels come back expanded and sorted, so [9, "2-3", 32] gives {2, 3, 9, 32}.
void TestExporterConfig::accepted_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<GatewayEntry>("expected");
    QTest::newRow("tcp, defaults") << QByteArray("gateways:\n  - name: a\n    tcp: 127.0.0.1\n")
                                   << tcp("a", "127.0.0.1", 7000);
    QTest::newRow("tcp with port, range, ms") << QByteArray("gateways:\n  - {name: plant-a.north, tcp: '127.0.0.1:7001', channels: 1-16, timeout: 1500ms}\n")
                                              << tcp("plant-a.north", "127.0.0.1", 7001, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 1500);
    QTest::newRow("list of channels and ranges") << QByteArray("gateways:\n- name: x\n  tcp: 127.0.0.1\n  channels: [9, \"2-3\", 32]\n")
                                                 << tcp("x", "127.0.0.1", 7000, {2, 3, 9, 32});
    QTest::newRow("channels as text") << QByteArray("gateways:\n- name: x\n  tcp: 127.0.0.1\n  channels: \"1-2, 7\"\n")
                                      << tcp("x", "127.0.0.1", 7000, {1, 2, 7});
    QTest::newRow("one channel, seconds") << QByteArray("gateways:\n- name: x\n  tcp: 127.0.0.1\n  channels: 7\n  timeout: 2.5\n")
                                          << tcp("x", "127.0.0.1", 7000, {7}, 2500);
    QTest::newRow("serial with line settings") << QByteArray("gateways:\n- name: s_1\n  serial: /dev/ttyUSB0\n  baud: 19200\n  parity: even\n  stop_bits: 2\n  timeout: 3s\n")
                                               << serial("s_1", {"/dev/ttyUSB0", 19200, 2, 2}, {}, 3000);
    QTest::newRow("serial, defaults") << QByteArray("gateways:\n- name: s\n  serial: /dev/serial/by-id/usb-FTDI_x-if00-port0\n")
                                      << serial("s", {"/dev/serial/by-id/usb-FTDI_x-if00-port0", 9600, 0, 1});
}

void TestExporterConfig::accepted()
{
    QFETCH(QByteArray, document);
    QFETCH(GatewayEntry, expected);
    const ConfigReading r = readExporterConfig(document);
    // On refusal the reader's message is printed, so a failing row shows why it was refused.
    QVERIFY2(r.config, qPrintable(r.error));
    // A successful reading must carry no message at all, not even a warning.
    QVERIFY(r.error.isEmpty());
    QCOMPARE(r.config->gateways.size(), 1);
    const GatewayEntry &got = r.config->gateways.first();
    QVERIFY2(got == expected, qPrintable(describe(got) + QStringLiteral("\nexpected\n") + describe(expected)));
}

// Positions are 1-based line and column of the offending node. For example, in "    channels:
// [1-4, 3]" the 3 stands at column 21, which is the position the "channel twice" row expects.
void TestExporterConfig::refused_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message"); // the whole message, or its beginning ending in "..."
    const QByteArray head = "gateways:\n  - name: a\n";
    // An empty document has no node to point at, so its message names "the document" instead of a
    // line and column.
    QTest::newRow("empty") << QByteArray() << "the document: a mapping with the key \"gateways\" expected";
    QTest::newRow("not YAML") << QByteArray("gateways: [\n") << "line 2, column 1: not a YAML document: ...";
    QTest::newRow("no list") << QByteArray("gateways: []\n") << "line 1, column 11: gateways: a list of at least one gateway expected";
    QTest::newRow("misspelt top key") << QByteArray("gateway:\n  - name: a\n") << "line 1, column 1: gateway: unknown key (known here: gateways)";
    QTest::newRow("misspelt key") << head + "    tcp: 127.0.0.1\n    chanels: 1-4\n"
                                  << "line 4, column 5: gateways[0].chanels: unknown key (known here: ...";
    QTest::newRow("key twice") << head + "    tcp: 127.0.0.1\n    tcp: 127.0.0.2\n" << "line 4, column 5: gateways[0].tcp: given twice";
    QTest::newRow("no name") << QByteArray("gateways:\n  - tcp: 127.0.0.1\n") << "line 2, column 5: gateways[0]: no name";
    QTest::newRow("name with a blank") << QByteArray("gateways:\n  - name: a b\n    tcp: 127.0.0.1\n")
                                       << "line 2, column 11: gateways[0].name: \"a b\" has characters other than letters, digits and _ . : -";
    QTest::newRow("empty name") << QByteArray("gateways:\n  - name: ''\n    tcp: 127.0.0.1\n") << "line 2, column 11: gateways[0].name: empty";
    QTest::newRow("name twice") << QByteArray("gateways:\n  - {name: a, tcp: 127.0.0.1}\n  - {name: a, tcp: 127.0.0.2}\n")
                                << "line 3, column 5: gateways[1].name: \"a\" names another gateway too";
    QTest::newRow("no link") << head << "line 2, column 5: gateways[0]: no link: give tcp: ADDRESS[:PORT] or serial: PORT";
    QTest::newRow("two links") << head + "    tcp: 127.0.0.1\n    serial: /dev/ttyUSB0\n" << "line 2, column 5: gateways[0]: both tcp and serial: a gateway has one link";
    QTest::newRow("host name") << head + "    tcp: gateway.local\n" << "line 3, column 10: gateways[0].tcp: \"gateway.local\" is not an IPv4 address...";
    QTest::newRow("address out of range") << head + "    tcp: 127.0.0.300\n" << "line 3, column 10: gateways[0].tcp: \"127.0.0.300\" is not an IPv4 address...";
    QTest::newRow("port out of range") << head + "    tcp: 127.0.0.1:70000\n" << "line 3, column 10: gateways[0].tcp: port 70000 is outside 1..65535";
    QTest::newRow("channel 33") << head + "    tcp: 127.0.0.1\n    channels: 30-33\n"
                                << "line 4, column 15: gateways[0].channels: \"30-33\" is not within channels 1..32, low to high";
    QTest::newRow("channel twice") << head + "    tcp: 127.0.0.1\n    channels: [1-4, 3]\n"
                                   << "line 4, column 21: gateways[0].channels[1]: channel 3 is named twice";
    QTest::newRow("range backwards") << head + "    tcp: 127.0.0.1\n    channels: 5-2\n"
                                     << "line 4, column 15: gateways[0].channels: \"5-2\" is not within channels 1..32, low to high";
    QTest::newRow("channel not a number") << head + "    tcp: 127.0.0.1\n    channels: [one]\n"
                                          << "line 4, column 16: gateways[0].channels[0]: \"one\" is not a channel or a range of channels (5, 1-16)";
    QTest::newRow("empty channel list") << head + "    tcp: 127.0.0.1\n    channels: []\n"
                                        << "line 4, column 15: gateways[0].channels: an empty list: leave the key out to read every channel";
    QTest::newRow("line setting on TCP") << head + "    tcp: 127.0.0.1\n    baud: 9600\n"
                                         << "line 4, column 11: gateways[0].baud: a serial line setting on a TCP gateway";
    QTest::newRow("baud not a number") << head + "    serial: /dev/ttyUSB0\n    baud: fast\n" << "line 4, column 11: gateways[0].baud: not a whole number: \"fast\"";
    QTest::newRow("parity") << head + "    serial: /dev/ttyUSB0\n    parity: mark\n" << "line 4, column 13: gateways[0].parity: \"mark\" is not none, odd or even";
    QTest::newRow("stop bits") << head + "    serial: /dev/ttyUSB0\n    stop_bits: 3\n" << "line 4, column 16: gateways[0].stop_bits: 3 is outside 1..2";
    QTest::newRow("timeout words") << head + "    tcp: 127.0.0.1\n    timeout: soon\n"
                                   << "line 4, column 14: gateways[0].timeout: \"soon\" is not a duration (1500ms, 2s, or a number of seconds)";
    QTest::newRow("timeout too short") << head + "    tcp: 127.0.0.1\n    timeout: 10ms\n" << "line 4, column 14: gateways[0].timeout: 10ms is outside 50ms..60s";
    QTest::newRow("a list where a name goes") << QByteArray("gateways:\n  - name: [a]\n    tcp: 127.0.0.1\n")
                                              << "line 2, column 11: gateways[0].name: a name expected, not a list";
    QTest::newRow("a gateway that is text") << QByteArray("gateways:\n  - a\n") << "line 2, column 5: gateways[0]: a gateway (name, and tcp or serial) expected";
}

void TestExporterConfig::refused()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    const ConfigReading r = readExporterConfig(document);
    QVERIFY2(!r.config, "accepted");
    // A trailing "..." marks an expected prefix: chopped(3) drops the dots and only the beginning
    // is compared, so lists of known keys or address hints may change without breaking the row.
    if (message.endsWith(QLatin1String("...")))
        QVERIFY2(r.error.startsWith(message.chopped(3)), qPrintable(r.error));
    else
        QCOMPARE(r.error, message);
}

// Checks that writing a configuration and reading it back gives the same entries in the same
// order. The name "b:2" and the path with a blank and a double quote make the writer quote its
// values; a missing port or the default timeout must also come back unchanged.
void TestExporterConfig::writtenReadsBack()
{
    ExporterConfig c;
    c.gateways = {tcp("a", "127.0.0.1", 7001, {1, 5, 32}, 750), serial("b:2", {"/dev/tty USB\"0", 38400, 1, 2}),
                  tcp("c", "10.0.0.1", 7000)};
    const ConfigReading r = readExporterConfig(writeExporterConfig(c));
    // The written document is printed with the error, so a refusal shows exactly what the writer
    // produced.
    QVERIFY2(r.config, qPrintable(r.error + QLatin1Char('\n') + QString::fromUtf8(writeExporterConfig(c))));
    QCOMPARE(r.config->gateways.size(), c.gateways.size());
    for (int i = 0; i < c.gateways.size(); ++i)
        QVERIFY2(r.config->gateways[i] == c.gateways[i], qPrintable(describe(r.config->gateways[i])));
}

// KR_SOURCE_DIR must be defined by the build. The shipped sample has to read as three gateways, of
// which "pump-station" uses a serial link.
void TestExporterConfig::sampleConfiguration()
{
    QFile f(QStringLiteral(KR_SOURCE_DIR "/packaging/kr400m-exporter.yml"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const ConfigReading r = readExporterConfig(f.readAll());
    QVERIFY2(r.config, qPrintable(r.error));
    QCOMPARE(r.config->gateways.size(), 3);
    // find() is called twice: once to check the gateway exists and once to test its serial link,
    // so a missing entry fails the check instead of being dereferenced.
    QVERIFY(r.config->find(QStringLiteral("pump-station")) && r.config->find(QStringLiteral("pump-station"))->serial);
}

// Builds main() around a QCoreApplication, without a GUI, and runs every private slot of the class
// in order.
QTEST_GUILESS_MAIN(TestExporterConfig)
#include "test_exporter_config.moc"
