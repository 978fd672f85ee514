// kr400m-exporter as a process, asked directly over HTTP, with real
// simulators behind it: one healthy 8-channel gateway, configured twice (over
// TCP and over its pseudo-terminal), one that never answers (--silent), and
// one whose instruments report status bits. A probe reads every channel's
// identity, tag, variables with their units, loop current and percent of
// range as the simulator's own model has them, over either link, and every
// device status bit by name as the simulator was told to set it; a target the configuration does not
// name (even the healthy gateway's own address) is 404 and reaches no
// gateway; malformed queries are 400; an overlong request, garbage and
// clients that stall mid-request leave it serving; a silent gateway's probe
// ends within the scrape timeout Prometheus sends, with kr400m_up 0, and
// does not hold up a probe of another gateway.
#include "exporterprocess.h"
#include "simoracle.h"
#include "simprocess.h"

#include <QTcpSocket>

#include <memory>

using exporter::ExporterProcess;
using exporter::sample;
using e2e::SimProcess;

namespace {

// The unit label for the unit codes the simulator's instruments use: the
// symbols of HART's unit table.
QString unitLabel(int code)
{
    static const QMap<int, QString> labels{
        {1, QStringLiteral("inH2O (68 \u00B0F)")}, {7, QStringLiteral("bar")},    {12, QStringLiteral("kPa")},
        {19, QStringLiteral("m\u00B3/h")},          {21, QStringLiteral("m/s")},    {32, QStringLiteral("\u00B0C")},
        {37, QStringLiteral("\u03A9")},             {43, QStringLiteral("m\u00B3")}, {45, QStringLiteral("m")},
        {57, QStringLiteral("%")},                  {77, QStringLiteral("t/min")},  {92, QStringLiteral("kg/m\u00B3")},
    };
    return labels.value(code, QStringLiteral("?"));
}

// The device status bits by name, most significant first.
const QStringList statusBitNames = {"device_malfunction", "configuration_changed", "cold_start", "more_status_available",
                                    "loop_current_fixed", "loop_current_saturated", "non_primary_variable_out_of_limits",
                                    "primary_variable_out_of_limits"};

// Whether anything reached the simulator at or after `from`: a connection or a request.
bool reached(SimProcess &sim, int from, QString *what)
{
    const QList<e2e::LogEntry> &all = sim.entries();
    for (int i = from; i < all.size(); ++i)
        if (all[i].direction == QLatin1String("rx") || all[i].text.startsWith(QLatin1String("connected"))) {
            *what = all[i].link + QLatin1Char(' ') + all[i].text;
            return true;
        }
    return false;
}

// What the exporter answers on a raw connection to bytes sent as they are:
// the status line, or empty when it closed without one.
QByteArray rawExchange(quint16 port, const QByteArray &bytes)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(3000))
        return "(no connection)";
    s.write(bytes);
    s.flush();
    QByteArray got;
    (void)QTest::qWaitFor([&] {
        s.waitForReadyRead(50);
        got += s.readAll();
        return got.contains("\r\n") || s.state() != QAbstractSocket::ConnectedState;
    }, 5000);
    return got.left(got.indexOf("\r\n"));
}

} // namespace

class TestExporterHttp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void probeReadsEveryChannel_data();
    void probeReadsEveryChannel();
    void exchangesAreCounted();
    void onlyQueriesAndReadCommands();
    void statusBitsByName_data();
    void statusBitsByName();
    void unknownTarget_data();
    void unknownTarget();
    void malformedQuery_data();
    void malformedQuery();
    void otherPages_data();
    void otherPages();
    void badRequestsLeaveItServing_data();
    void badRequestsLeaveItServing();
    void stalledClientsLeaveItServing();
    void silentGatewayWithinScrapeTimeout_data();
    void silentGatewayWithinScrapeTimeout();
    void silentGatewayProbesQueueWithinTheirTimeouts();
    void gatewaysAreProbedInParallel();

private:
    std::unique_ptr<SimProcess> healthy, silent, flagged;
    std::unique_ptr<ExporterProcess> exporter;
};

void TestExporterHttp::initTestCase()
{
    healthy = std::make_unique<SimProcess>(QStringList{});
    silent = std::make_unique<SimProcess>(QStringList{QStringLiteral("--no-serial"), QStringLiteral("--silent")});
    flagged = std::make_unique<SimProcess>(QStringList{QStringLiteral("--no-serial"), QStringLiteral("--malfunction"),
                                                       QStringLiteral("2,5"), QStringLiteral("--config-changed"),
                                                       QStringLiteral("3,5"), QStringLiteral("--more-status"),
                                                       QStringLiteral("4,5")});
    QVERIFY2(healthy->port() && silent->port() && flagged->port(), "the simulators did not start");
    const QByteArray config = QStringLiteral("gateways:\n"
                                             "  - name: a\n    tcp: 127.0.0.1:%1\n"
                                             "  - name: silent\n    tcp: 127.0.0.1:%2\n    timeout: 5s\n"
                                             "  - name: a-serial\n    serial: %3\n    baud: 9600\n"
                                             "  - name: flagged\n    tcp: 127.0.0.1:%4\n    channels: 1-5\n")
                                  .arg(healthy->port())
                                  .arg(silent->port())
                                  .arg(healthy->serialPath())
                                  .arg(flagged->port())
                                  .toUtf8();
    exporter = std::make_unique<ExporterProcess>(config);
    QVERIFY2(exporter->isReady(), qPrintable(exporter->errors()));
}

void TestExporterHttp::cleanupTestCase()
{
    if (exporter) {
        QCOMPARE(exporter->stop(), 0);
        // It said once, not at every probe, that the silent gateway does not answer.
        QCOMPARE(exporter->errors().count(QStringLiteral("silent does not answer")), 1);
    }
}

void TestExporterHttp::probeReadsEveryChannel_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::newRow("tcp") << QStringLiteral("a");
    QTest::newRow("serial") << QStringLiteral("a-serial");
}

void TestExporterHttp::probeReadsEveryChannel()
{
    QFETCH(QString, gateway);
    const exporter::HttpResult r = exporter->get(QStringLiteral("/probe?target=") + gateway);
    QCOMPARE(r.status, 200);
    QCOMPARE(sample(r.body, QStringLiteral(R"(kr400m_up{gateway="%1"})").arg(gateway).toUtf8()), 1.0);
    QCOMPARE(sample(r.body, QStringLiteral(R"(kr400m_channels{gateway="%1"})").arg(gateway).toUtf8()), 8.0);
    for (int ch = 1; ch <= 8; ++ch) {
        const kr::sim::HartInstrument h = kr::sim::HartInstrument::forChannel(ch);
        const QByteArray info = QStringLiteral(R"(kr400m_instrument_info{channel="%1",device_id="%2",device_type="%3",gateway="%6",manufacturer_id="%4",preambles="%5",tag="%7"})")
                                    .arg(ch)
                                    .arg(h.deviceId)
                                    .arg(h.deviceType)
                                    .arg(h.manufacturerId)
                                    .arg(h.preambleCount)
                                    .arg(gateway, exporter::tagOf(ch))
                                    .toUtf8();
        QVERIFY2(sample(r.body, info) == 1.0, info + "\nnot in\n" + r.body);
        QCOMPARE(sample(r.body, QStringLiteral(R"(kr400m_instrument_up{channel="%1",gateway="%2"})").arg(ch).arg(gateway).toUtf8()), 1.0);
        QCOMPARE(sample(r.body, QStringLiteral(R"(kr400m_device_status_byte{channel="%1",gateway="%2"})").arg(ch).arg(gateway).toUtf8()), 0.0);
        for (const QString &bit : statusBitNames)
            QCOMPARE(sample(r.body, QStringLiteral(R"(kr400m_device_status{bit="%1",channel="%2",gateway="%3"})").arg(bit).arg(ch).arg(gateway).toUtf8()), 0.0);
        const std::optional<double> mA = sample(r.body, QStringLiteral(R"(kr400m_loop_current_milliamperes{channel="%1",gateway="%2"})").arg(ch).arg(gateway).toUtf8());
        const std::optional<double> percent = sample(r.body, QStringLiteral(R"(kr400m_percent_of_range{channel="%1",gateway="%2"})").arg(ch).arg(gateway).toUtf8());
        QVERIFY2(mA && percent, r.body);
        const exporter::Swing mASwing = exporter::loopCurrentSwing(ch), percentSwing = exporter::percentSwing(ch);
        QVERIFY2(mASwing.contains(*mA) && percentSwing.contains(*percent),
                 qPrintable(QStringLiteral("channel %1: %2 mA (%3..%4), %5 % (%6..%7)").arg(ch).arg(*mA).arg(mASwing.low)
                                .arg(mASwing.high).arg(*percent).arg(percentSwing.low).arg(percentSwing.high)));
        // Both come from one PV: the current is the percent of range on 4..20 mA.
        QVERIFY2(std::abs(*mA - std::clamp(4 + 0.16 * *percent, 3.8, 20.5)) < 0.05, qPrintable(QStringLiteral("%1 mA, %2 %").arg(*mA).arg(*percent)));
        for (int v = 0; v < 4; ++v) {
            const int code = h.variables[size_t(v)].unit;
            const QByteArray series = QStringLiteral(R"(kr400m_variable{channel="%1",gateway="%5",unit="%2",unit_code="%3",variable="%4"})")
                                          .arg(ch)
                                          .arg(unitLabel(code))
                                          .arg(code)
                                          .arg(QLatin1String(exporter::variableName(v)))
                                          .arg(gateway)
                                          .toUtf8();
            const std::optional<double> value = sample(r.body, series);
            QVERIFY2(value, series + "\nnot in\n" + r.body);
            const exporter::Swing swing = exporter::swingOf(ch, v);
            QVERIFY2(swing.contains(*value), qPrintable(QStringLiteral("%1 = %2, outside %3..%4")
                                                             .arg(QString::fromUtf8(series)).arg(*value).arg(swing.low).arg(swing.high)));
        }
    }
}

void TestExporterHttp::exchangesAreCounted()
{
    const QByteArray answers = R"(kr400m_hart_exchanges_total{channel="3",gateway="a",result="answer"})";
    const exporter::HttpResult first = exporter->get(QStringLiteral("/probe?target=a"));
    const exporter::HttpResult second = exporter->get(QStringLiteral("/probe?target=a"));
    QCOMPARE(second.status, 200);
    const std::optional<double> before = sample(first.body, answers), after = sample(second.body, answers);
    QVERIFY2(before && after, first.body);
    // Identity, variables, loop current and tag: four exchanges per channel and probe.
    QCOMPARE(*after - *before, 4.0);
    for (const char *result : {"no_answer", "checksum_error", "communication_error"})
        QCOMPARE(sample(second.body, QStringLiteral(R"(kr400m_hart_exchanges_total{channel="3",gateway="a",result="%1"})")
                                         .arg(QLatin1String(result)).toUtf8()), 0.0);
    QCOMPARE(sample(second.body, R"(kr400m_hart_response_seconds_count{channel="3",gateway="a"})"), *after);
}

void TestExporterHttp::onlyQueriesAndReadCommands()
{
    const int mark = healthy->mark();
    QCOMPARE(exporter->get(QStringLiteral("/probe?target=a")).status, 200);
    QCOMPARE(exporter->get(QStringLiteral("/probe?target=a-serial")).status, 200);
    // Everything the gateway received: the channel count query and HART
    // commands 0, 3, 2 and 13, never a setting.
    static const QRegularExpression allowed(QStringLiteral("^(query|channel [0-9]+: HART command (0|3|2|13)\\b)"));
    const auto requests = [&] {
        QList<e2e::LogEntry> out;
        const QList<e2e::LogEntry> &all = healthy->entries();
        for (int i = mark; i < all.size(); ++i)
            if (all[i].direction == QLatin1String("rx"))
                out.append(all[i]);
        return out;
    };
    // The log may trail the answer by a moment.
    (void)QTest::qWaitFor([&] { return requests().size() >= 2 * (1 + 4 * 8); }, 3000);
    for (const e2e::LogEntry &e : requests())
        QVERIFY2(allowed.match(e.text).hasMatch(), qPrintable(e.link + QLatin1Char(' ') + e.text));
    QCOMPARE(requests().size(), 2 * (1 + 4 * 8));
}

void TestExporterHttp::statusBitsByName_data()
{
    // The flagged simulator: malfunction on 2 and 5, configuration changed
    // on 3 and 5, more status available on 4 and 5; channel 1 has none.
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("set");
    QTest::newRow("none") << 1 << QStringList{};
    QTest::newRow("malfunction") << 2 << QStringList{"device_malfunction"};
    QTest::newRow("configuration changed") << 3 << QStringList{"configuration_changed"};
    QTest::newRow("more status") << 4 << QStringList{"more_status_available"};
    QTest::newRow("three at once") << 5 << QStringList{"device_malfunction", "configuration_changed", "more_status_available"};
}

void TestExporterHttp::statusBitsByName()
{
    QFETCH(int, channel);
    QFETCH(QStringList, set);
    const exporter::HttpResult r = exporter->get(QStringLiteral("/probe?target=flagged"));
    QCOMPARE(r.status, 200);
    int byte = 0;
    for (int i = 0; i < statusBitNames.size(); ++i) {
        const QString &bit = statusBitNames[i];
        const QByteArray series = QStringLiteral(R"(kr400m_device_status{bit="%1",channel="%2",gateway="flagged"})").arg(bit).arg(channel).toUtf8();
        QCOMPARE(sample(r.body, series), set.contains(bit) ? 1.0 : 0.0);
        byte |= set.contains(bit) ? 0x80 >> i : 0;
    }
    QCOMPARE(sample(r.body, QStringLiteral(R"(kr400m_device_status_byte{channel="%1",gateway="flagged"})").arg(channel).toUtf8()), double(byte));
    // Exactly eight bits per channel, and only for the five channels configured.
    QCOMPARE(r.body.count("kr400m_device_status{"), 5 * 8);
}

void TestExporterHttp::unknownTarget_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("a name not configured") << QStringLiteral("target=b");
    QTest::newRow("the gateway's own address") << QStringLiteral("target=127.0.0.1:%1").arg(healthy->port());
    QTest::newRow("an address and a path") << QStringLiteral("target=tcp://127.0.0.1:%1/").arg(healthy->port());
    QTest::newRow("a name in another case") << QStringLiteral("target=A");
    QTest::newRow("no target") << QString();
    QTest::newRow("an empty target") << QStringLiteral("target=");
}

void TestExporterHttp::unknownTarget()
{
    QFETCH(QString, query);
    const int mark = healthy->mark();
    const exporter::HttpResult r = exporter->get(QStringLiteral("/probe?") + query);
    QCOMPARE(r.status, 404);
    QVERIFY(!r.body.contains("kr400m_up"));
    QTest::qWait(200); // a connection, had one been made, would be logged by now
    QString what;
    QVERIFY2(!reached(*healthy, mark, &what), qPrintable(what));
}

void TestExporterHttp::malformedQuery_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("target without a value") << QStringLiteral("target");
    QTest::newRow("target twice") << QStringLiteral("target=a&target=a");
    QTest::newRow("another argument") << QStringLiteral("target=a&module=http_2xx");
    QTest::newRow("an argument without a name") << QStringLiteral("=a");
    QTest::newRow("not UTF-8") << QStringLiteral("target=%FF%FE");
    QTest::newRow("a NUL byte") << QStringLiteral("target=a%00b");
}

void TestExporterHttp::malformedQuery()
{
    QFETCH(QString, query);
    const int mark = healthy->mark();
    const exporter::HttpResult r = exporter->get(QStringLiteral("/probe?") + query);
    QCOMPARE(r.status, 400);
    QTest::qWait(200);
    QString what;
    QVERIFY2(!reached(*healthy, mark, &what), qPrintable(what));
}

void TestExporterHttp::otherPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contains");
    QTest::newRow("own metrics") << QStringLiteral("/metrics") << QByteArray("GET") << 200
                                 << QByteArray("kr400m_exporter_probes_total{gateway=\"a\"}");
    QTest::newRow("process metrics") << QStringLiteral("/metrics") << QByteArray("GET") << 200
                                     << QByteArray("process_resident_memory_bytes ");
    QTest::newRow("index") << QStringLiteral("/") << QByteArray("GET") << 200 << QByteArray("/probe?target=");
    QTest::newRow("no such page") << QStringLiteral("/probes?target=a") << QByteArray("GET") << 404 << QByteArray();
    QTest::newRow("POST") << QStringLiteral("/probe?target=a") << QByteArray("POST") << 405 << QByteArray();
    QTest::newRow("DELETE") << QStringLiteral("/metrics") << QByteArray("DELETE") << 405 << QByteArray();
}

void TestExporterHttp::otherPages()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(QByteArray, contains);
    (void)exporter->get(QStringLiteral("/probe?target=a")); // so that the own metrics have a probe to count
    const exporter::HttpResult r = exporter::httpGet(exporter->url(path), {}, 10000, method);
    QCOMPARE(r.status, status);
    QVERIFY2(r.body.contains(contains), r.body);
}

void TestExporterHttp::badRequestsLeaveItServing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The answer's first line begins with one of these; an empty one: the
    // connection may be closed without an answer.
    QTest::addColumn<QByteArrayList>("statusLines");
    QTest::newRow("overlong request line") << "GET /probe?target=" + QByteArray(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"
                                           << QByteArrayList{"HTTP/1.1 414"};
    QTest::newRow("overlong header") << "GET /probe?target=a HTTP/1.1\r\nHost: x\r\nX-Long: " + QByteArray(100000, 'b') + "\r\n\r\n"
                                     << QByteArrayList{"HTTP/1.1 431"};
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\x02\xff\xfe garbage\r\n\r\n", 17)
                                    << QByteArrayList{"HTTP/1.1 400", ""};
    QTest::newRow("no HTTP version") << QByteArray("GET /probe?target=a\r\n\r\n") << QByteArrayList{"HTTP/1.1 400"};
    QTest::newRow("HTTP/2 preface") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") << QByteArrayList{"HTTP/1.1 505", ""};
}

void TestExporterHttp::badRequestsLeaveItServing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, statusLines);
    const QByteArray got = rawExchange(exporter->port(), bytes);
    const bool expected = std::any_of(statusLines.begin(), statusLines.end(), [&](const QByteArray &line) {
        return line.isEmpty() ? got.isEmpty() : got.startsWith(line);
    });
    QVERIFY2(expected, got);
    const exporter::HttpResult r = exporter->get(QStringLiteral("/probe?target=a"));
    QCOMPARE(r.status, 200);
    QCOMPARE(sample(r.body, R"(kr400m_up{gateway="a"})"), 1.0);
    QVERIFY(exporter->isRunning());
}

void TestExporterHttp::stalledClientsLeaveItServing()
{
    // Ten clients that send part of a request and then nothing.
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 10; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, exporter->port());
        QVERIFY(s->waitForConnected(3000));
        s->write(i % 2 ? "GET /probe?tar" : "GET /probe?target=a HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Par");
        s->flush();
        stalled.push_back(std::move(s));
    }
    QTest::qWait(100);
    const exporter::HttpResult r = exporter->get(QStringLiteral("/probe?target=a"), {}, 5000);
    QCOMPARE(r.status, 200);
    QCOMPARE(sample(r.body, R"(kr400m_up{gateway="a"})"), 1.0);
    // A stalled client that finishes its request late is still answered.
    stalled[0]->write("ial: 1\r\n\r\n");
    stalled[0]->flush();
    QByteArray got;
    QVERIFY(QTest::qWaitFor([&] { stalled[0]->waitForReadyRead(50); got += stalled[0]->readAll(); return got.contains("kr400m_up"); }, 5000));
    QVERIFY2(got.startsWith("HTTP/1.1 200"), got.left(100));
}

void TestExporterHttp::silentGatewayWithinScrapeTimeout_data()
{
    QTest::addColumn<QByteArray>("timeout");
    QTest::newRow("1 s") << QByteArray("1");
    QTest::newRow("2.5 s") << QByteArray("2.5");
    QTest::newRow("0.5 s") << QByteArray("0.5");
}

void TestExporterHttp::silentGatewayWithinScrapeTimeout()
{
    QFETCH(QByteArray, timeout);
    const double seconds = timeout.toDouble();
    const exporter::HttpResult r =
        exporter->get(QStringLiteral("/probe?target=silent"), {{"X-Prometheus-Scrape-Timeout-Seconds", timeout}});
    QCOMPARE(r.status, 200);
    QCOMPARE(sample(r.body, R"(kr400m_up{gateway="silent"})"), 0.0);
    QVERIFY2(r.elapsedMs < seconds * 1000, qPrintable(QStringLiteral("answered after %1 ms").arg(r.elapsedMs)));
    // It waited for the gateway as long as the timeout allowed, not less than half of it.
    const std::optional<double> duration = sample(r.body, R"(kr400m_probe_duration_seconds{gateway="silent"})");
    QVERIFY(duration);
    // (The last 20 ms are not used: no exchange could finish in them.)
    QVERIFY2(*duration >= seconds / 2 - 0.03 && *duration < seconds, qPrintable(QString::number(*duration)));
}

void TestExporterHttp::silentGatewayProbesQueueWithinTheirTimeouts()
{
    // Three scrapes of the same silent gateway at once: they are made one
    // after another, and each answers within its own timeout.
    const QString url = exporter->url(QStringLiteral("/probe?target=silent"));
    const QList<exporter::HttpResult> all = exporter::httpGetAll({url, url, url}, {{"X-Prometheus-Scrape-Timeout-Seconds", "1"}});
    for (const exporter::HttpResult &r : all) {
        QCOMPARE(r.status, 200);
        QCOMPARE(sample(r.body, R"(kr400m_up{gateway="silent"})"), 0.0);
        QVERIFY2(r.elapsedMs < 1000, qPrintable(QStringLiteral("answered after %1 ms").arg(r.elapsedMs)));
    }
}

void TestExporterHttp::gatewaysAreProbedInParallel()
{
    // The healthy gateway's probe does not wait behind the silent one's.
    const QList<exporter::HttpResult> both = exporter::httpGetAll(
        {exporter->url(QStringLiteral("/probe?target=silent")), exporter->url(QStringLiteral("/probe?target=a"))},
        {{"X-Prometheus-Scrape-Timeout-Seconds", "2"}});
    QCOMPARE(sample(both[0].body, R"(kr400m_up{gateway="silent"})"), 0.0);
    QCOMPARE(sample(both[1].body, R"(kr400m_up{gateway="a"})"), 1.0);
    QVERIFY2(both[1].elapsedMs < both[0].elapsedMs,
             qPrintable(QStringLiteral("a: %1 ms, silent: %2 ms").arg(both[1].elapsedMs).arg(both[0].elapsedMs)));
}

QTEST_GUILESS_MAIN(TestExporterHttp)
#include "test_exporter_http.moc"
