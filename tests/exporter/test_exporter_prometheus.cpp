// kr400m-exporter scraped by a real Prometheus server, the multi-target way
// and at plant scale, as the README shows it: two exporters, one per network
// segment, each configured with its own gateway (a real 8-channel and a real
// 16-channel simulator), and one scrape job whose targets are gateway names
// carrying their exporter as a label; relabelling turns each name into
// ?target= and instance, and the label into the address scraped. Through Prometheus's query API:
// each gateway is up with its channel count; every instrument's identity,
// tag and unit codes are the simulator model's, every value lies within the
// model's swing, and its loop current and eight status bits are there; the exporter's own metrics are scraped too. Killing one
// simulator turns its kr400m_up to 0 while the other stays 1; starting it
// again on the same port brings it back to 1. Every wait is bounded.
#include "prometheusprocess.h"
#include "simoracle.h"
#include "simprocess.h"

#include <memory>

using exporter::ExporterProcess;
using exporter::PrometheusProcess;
using e2e::SimProcess;

class TestExporterPrometheus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bothGatewaysUp();
    void identitiesAndValues_data();
    void identitiesAndValues();
    void ownMetricsScraped();
    void killedGatewayGoesDownAndComesBack();

private:
    std::unique_ptr<SimProcess> eight, sixteen;
    quint16 sixteenPort = 0;
    std::unique_ptr<ExporterProcess> exporter, otherSegment;
    std::unique_ptr<PrometheusProcess> prometheus;
};

void TestExporterPrometheus::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(KR_PROMETHEUS_EXECUTABLE)),
             "Prometheus is not installed: bash scripts/setup.sh installs Debian's prometheus package");
    eight = std::make_unique<SimProcess>(QStringList{QStringLiteral("--no-serial")});
    sixteen = std::make_unique<SimProcess>(QStringList{QStringLiteral("--no-serial"), QStringLiteral("--channels"), QStringLiteral("16")});
    QVERIFY2(eight->port() && sixteen->port(), "the simulators did not start");
    sixteenPort = sixteen->port();
    exporter = std::make_unique<ExporterProcess>(QStringLiteral("gateways:\n"
                                                                "  - name: eight\n    tcp: 127.0.0.1:%1\n")
                                                     .arg(eight->port())
                                                     .toUtf8());
    otherSegment = std::make_unique<ExporterProcess>(QStringLiteral("gateways:\n"
                                                                    "  - name: sixteen\n    tcp: 127.0.0.1:%1\n    timeout: 500ms\n")
                                                         .arg(sixteenPort)
                                                         .toUtf8());
    QVERIFY2(exporter->isReady(), qPrintable(exporter->errors()));
    QVERIFY2(otherSegment->isReady(), qPrintable(otherSegment->errors()));
    const QString at = QStringLiteral("127.0.0.1:%1").arg(exporter->port());
    const QString otherAt = QStringLiteral("127.0.0.1:%1").arg(otherSegment->port());
    prometheus = std::make_unique<PrometheusProcess>(QStringLiteral(
        "global:\n"
        "  scrape_interval: 1s\n"
        "  scrape_timeout: 1s\n"
        "scrape_configs:\n"
        "  - job_name: kr400m\n"
        "    metrics_path: /probe\n"
        "    static_configs:\n"
        "      - targets: [eight]\n"
        "        labels: {exporter: '%1'}\n"
        "      - targets: [sixteen]\n"
        "        labels: {exporter: '%2'}\n"
        "    relabel_configs:\n"
        "      - source_labels: [__address__]\n"
        "        target_label: __param_target\n"
        "      - source_labels: [__param_target]\n"
        "        target_label: instance\n"
        "      - source_labels: [exporter]\n"
        "        target_label: __address__\n"
        "  - job_name: kr400m-exporter\n"
        "    static_configs:\n"
        "      - targets: ['%1', '%2']\n").arg(at, otherAt).toUtf8());
    QVERIFY2(prometheus->isReady(), qPrintable(prometheus->output()));
}

void TestExporterPrometheus::bothGatewaysUp()
{
    QVERIFY2(prometheus->waitFor(QStringLiteral("kr400m_up{gateway=\"eight\"}"), 1), qPrintable(exporter->errors()));
    QVERIFY(prometheus->waitFor(QStringLiteral("kr400m_up{gateway=\"sixteen\"}"), 1));
    QCOMPARE(prometheus->single(QStringLiteral("kr400m_channels{gateway=\"eight\",instance=\"eight\"}")), 8.0);
    QCOMPARE(prometheus->single(QStringLiteral("kr400m_channels{gateway=\"sixteen\",instance=\"sixteen\"}")), 16.0);
    // Prometheus's own view of the scrape: it succeeded, within its timeout.
    QCOMPARE(prometheus->single(QStringLiteral("up{job=\"kr400m\",instance=\"sixteen\"}")), 1.0);
    // Each gateway was scraped through the exporter of its segment, which knows only its own.
    QCOMPARE(exporter->get(QStringLiteral("/probe?target=sixteen")).status, 404);
    QCOMPARE(otherSegment->get(QStringLiteral("/probe?target=eight")).status, 404);
}

void TestExporterPrometheus::identitiesAndValues_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<int>("channels");
    QTest::newRow("eight") << QStringLiteral("eight") << 8;
    QTest::newRow("sixteen") << QStringLiteral("sixteen") << 16;
}

void TestExporterPrometheus::identitiesAndValues()
{
    QFETCH(QString, gateway);
    QFETCH(int, channels);
    QVERIFY(prometheus->waitFor(QStringLiteral("kr400m_up{gateway=\"%1\"}").arg(gateway), 1));
    const auto info = prometheus->query(QStringLiteral("kr400m_instrument_info{gateway=\"%1\"}").arg(gateway));
    QVERIFY(info);
    QCOMPARE(info->size(), channels);
    for (const exporter::Series &s : *info) {
        const int ch = s.labels.value(QStringLiteral("channel")).toInt();
        const kr::sim::HartInstrument h = kr::sim::HartInstrument::forChannel(ch);
        QVERIFY2(ch >= 1 && ch <= channels, qPrintable(s.labels.value(QStringLiteral("channel"))));
        QCOMPARE(s.labels.value(QStringLiteral("manufacturer_id")), QString::number(h.manufacturerId));
        QCOMPARE(s.labels.value(QStringLiteral("device_type")), QString::number(h.deviceType));
        QCOMPARE(s.labels.value(QStringLiteral("device_id")), QString::number(h.deviceId));
        QCOMPARE(s.labels.value(QStringLiteral("preambles")), QString::number(h.preambleCount));
        QCOMPARE(s.labels.value(QStringLiteral("tag")), exporter::tagOf(ch));
        QCOMPARE(s.labels.value(QStringLiteral("instance")), gateway);
        QCOMPARE(s.value, 1.0);
    }
    const auto variables = prometheus->query(QStringLiteral("kr400m_variable{gateway=\"%1\"}").arg(gateway));
    QVERIFY(variables);
    QCOMPARE(variables->size(), channels * 4);
    for (const exporter::Series &s : *variables) {
        const int ch = s.labels.value(QStringLiteral("channel")).toInt();
        const int v = QStringList{"PV", "SV", "TV", "QV"}.indexOf(s.labels.value(QStringLiteral("variable")));
        QVERIFY2(ch >= 1 && ch <= channels && v >= 0, qPrintable(s.labels.value(QStringLiteral("variable"))));
        QCOMPARE(s.labels.value(QStringLiteral("unit_code")).toInt(), int(kr::sim::HartInstrument::forChannel(ch).variables[size_t(v)].unit));
        QVERIFY(!s.labels.value(QStringLiteral("unit")).isEmpty());
        const exporter::Swing swing = exporter::swingOf(ch, v);
        QVERIFY2(swing.contains(s.value), qPrintable(QStringLiteral("channel %1 %2 = %3, outside %4..%5")
                                                         .arg(ch).arg(QLatin1String(exporter::variableName(v)))
                                                         .arg(s.value).arg(swing.low).arg(swing.high)));
    }
    // Every instrument's eight status bits, all clear, and its loop current.
    QCOMPARE(prometheus->single(QStringLiteral("count(kr400m_device_status{gateway=\"%1\"} == 0)").arg(gateway)), double(channels * 8));
    QCOMPARE(prometheus->single(QStringLiteral("count(kr400m_loop_current_milliamperes{gateway=\"%1\"} >= 3.8 <= 20.5)").arg(gateway)), double(channels));
    // Every channel answered, and its exchanges were all answers.
    QCOMPARE(prometheus->single(QStringLiteral("sum(kr400m_instrument_up{gateway=\"%1\"})").arg(gateway)), double(channels));
    QCOMPARE(prometheus->single(QStringLiteral("sum(kr400m_hart_exchanges_total{gateway=\"%1\",result!=\"answer\"})").arg(gateway)), 0.0);
}

void TestExporterPrometheus::ownMetricsScraped()
{
    QVERIFY(prometheus->waitFor(QStringLiteral("count(up{job=\"kr400m-exporter\"} == 1)"), 2));
    // The first scrape of /metrics may come before the first probe.
    QVERIFY(QTest::qWaitFor([&] {
        const auto probes = prometheus->single(QStringLiteral("kr400m_exporter_probes_total{gateway=\"eight\"}"));
        return probes && *probes >= 1;
    }, 30000));
    const auto rss = prometheus->single(QStringLiteral("count(process_resident_memory_bytes{job=\"kr400m-exporter\"} > 0)"));
    QCOMPARE(rss, 2.0);
}

void TestExporterPrometheus::killedGatewayGoesDownAndComesBack()
{
    QVERIFY(prometheus->waitFor(QStringLiteral("kr400m_up{gateway=\"sixteen\"}"), 1));
    QCOMPARE(sixteen->stop(), 0);
    QVERIFY2(prometheus->waitFor(QStringLiteral("kr400m_up{gateway=\"sixteen\"}"), 0), qPrintable(otherSegment->errors()));
    QCOMPARE(prometheus->single(QStringLiteral("kr400m_up{gateway=\"eight\"}")), 1.0);
    // The scrape itself still succeeds: the exporter answered, saying the gateway is down.
    QCOMPARE(prometheus->single(QStringLiteral("up{job=\"kr400m\",instance=\"sixteen\"}")), 1.0);
    QCOMPARE(prometheus->single(QStringLiteral("kr400m_instrument_up{gateway=\"sixteen\"}")), std::nullopt);

    sixteen = std::make_unique<SimProcess>(QStringList{QStringLiteral("--no-serial"), QStringLiteral("--channels"), QStringLiteral("16"),
                                                       QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(sixteenPort)});
    QCOMPARE(sixteen->port(), sixteenPort);
    QVERIFY2(prometheus->waitFor(QStringLiteral("kr400m_up{gateway=\"sixteen\"}"), 1), qPrintable(otherSegment->errors()));
    QCOMPARE(prometheus->single(QStringLiteral("kr400m_up{gateway=\"eight\"}")), 1.0);
    QCOMPARE(prometheus->single(QStringLiteral("count(kr400m_instrument_up{gateway=\"sixteen\"} == 1)")), 16.0);
}

QTEST_GUILESS_MAIN(TestExporterPrometheus)
#include "test_exporter_prometheus.moc"
