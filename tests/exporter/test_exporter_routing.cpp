// What the exporter makes of a request before it probes anything: the page,
// the target (only a name the configuration has), the status for a missing,
// unknown or malformed one, and the probe's time budget from Prometheus's
// scrape-timeout header (less the offset, never less than half of it, the
// default without the header, 400 for a value that is not a positive number).
#include "httprouting.h"

#include <QtTest>

using namespace kr::exporter;

using Arguments = QList<QPair<QByteArray, std::optional<QByteArray>>>;
// Q_DECLARE_METATYPE lets QTest::addColumn and QFETCH carry these types. Each argument is a name
// paired with an optional value, and std::nullopt stands for a name given with no value at all.
Q_DECLARE_METATYPE(Arguments)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TestExporterRouting : public QObject {
    Q_OBJECT
private slots:
    void route_data();
    void route();
};

void TestExporterRouting::route_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Arguments>("arguments");
    QTest::addColumn<std::optional<QByteArray>>("timeout");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("budgetMs");
    // The `none` helper means the scrape-timeout header is absent. `t` wraps the header's raw
    // text, and `target` builds the single `target=` argument most rows use.
    const std::optional<QByteArray> none;
    const auto t = [](const char *v) { return std::optional<QByteArray>(QByteArray(v)); };
    const auto target = [](const QByteArray &v) { return Arguments{{"target", v}}; };

    // With the default Timing and no header, the rows expect 9750 ms. That equals the header value
    // 10 below: 10000 ms less a 250 ms offset.
    QTest::newRow("probe, default timeout") << QByteArray("GET") << QByteArray("/probe") << target("boiler") << none << int(Route::Probe) << "boiler" << 9750;
    QTest::newRow("probe, HEAD") << QByteArray("HEAD") << QByteArray("/probe") << target("boiler") << none << int(Route::Probe) << "boiler" << 9750;
    QTest::newRow("scrape timeout 10") << QByteArray("GET") << QByteArray("/probe") << target("boiler") << t("10") << int(Route::Probe) << "boiler" << 9750;
    // The padding around 1.5 must be tolerated: 1500 − 250 = 1250 ms.
    QTest::newRow("scrape timeout 1.5") << QByteArray("GET") << QByteArray("/probe") << target("tank:2") << t(" 1.5 ") << int(Route::Probe) << "tank:2" << 1250;
    // Here 200 − 250 would be negative, so the floor of half the timeout applies: 200 / 2 = 100
    // ms.
    QTest::newRow("scrape timeout 0.2: half") << QByteArray("GET") << QByteArray("/probe") << target("boiler") << t("0.2") << int(Route::Probe) << "boiler" << 100;
    // 100000 s is capped before the offset comes off. The expected 299750 ms is 300000 − 250.
    QTest::newRow("scrape timeout beyond the limit") << QByteArray("GET") << QByteArray("/probe") << target("boiler") << t("100000") << int(Route::Probe) << "boiler" << 299750;
    // A value of zero, a negative, NaN or a non-number is refused as a bad request rather than
    // clamped.
    QTest::newRow("scrape timeout 0") << QByteArray("GET") << QByteArray("/probe") << target("boiler") << t("0") << int(Route::BadRequest) << "" << 0;
    QTest::newRow("scrape timeout negative") << QByteArray("GET") << QByteArray("/probe") << target("boiler") << t("-1") << int(Route::BadRequest) << "" << 0;
    QTest::newRow("scrape timeout nan") << QByteArray("GET") << QByteArray("/probe") << target("boiler") << t("nan") << int(Route::BadRequest) << "" << 0;
    QTest::newRow("scrape timeout words") << QByteArray("GET") << QByteArray("/probe") << target("boiler") << t("ten") << int(Route::BadRequest) << "" << 0;
    // Only names in the configuration's list are accepted. An address is not one of them, and
    // matching is case-sensitive.
    QTest::newRow("unknown target") << QByteArray("GET") << QByteArray("/probe") << target("127.0.0.1:7000") << none << int(Route::NotFound) << "" << 0;
    QTest::newRow("target in another case") << QByteArray("GET") << QByteArray("/probe") << target("Boiler") << none << int(Route::NotFound) << "" << 0;
    // An empty or absent target is NotFound. A target with no value, or one given twice, is
    // BadRequest instead.
    QTest::newRow("empty target") << QByteArray("GET") << QByteArray("/probe") << target("") << none << int(Route::NotFound) << "" << 0;
    QTest::newRow("no target") << QByteArray("GET") << QByteArray("/probe") << Arguments{} << none << int(Route::NotFound) << "" << 0;
    QTest::newRow("target without value") << QByteArray("GET") << QByteArray("/probe") << Arguments{{"target", std::nullopt}} << none << int(Route::BadRequest) << "" << 0;
    QTest::newRow("target twice") << QByteArray("GET") << QByteArray("/probe") << Arguments{{"target", QByteArray("boiler")}, {"target", QByteArray("boiler")}} << none << int(Route::BadRequest) << "" << 0;
    // Any argument besides target makes the request malformed, even alongside a valid target.
    QTest::newRow("another argument") << QByteArray("GET") << QByteArray("/probe") << Arguments{{"target", QByteArray("boiler")}, {"debug", QByteArray("true")}} << none << int(Route::BadRequest) << "" << 0;
    QTest::newRow("argument without a name") << QByteArray("GET") << QByteArray("/probe") << Arguments{{"", QByteArray("boiler")}} << none << int(Route::BadRequest) << "" << 0;
    // Target bytes must be valid UTF-8 with no NUL. The NUL row passes an explicit length so the
    // trailing zero byte stays in the value.
    QTest::newRow("not UTF-8") << QByteArray("GET") << QByteArray("/probe") << target("boil\xff") << none << int(Route::BadRequest) << "" << 0;
    QTest::newRow("NUL") << QByteArray("GET") << QByteArray("/probe") << target(QByteArray("boiler\0", 7)) << none << int(Route::BadRequest) << "" << 0;
    QTest::newRow("metrics") << QByteArray("GET") << QByteArray("/metrics") << Arguments{} << none << int(Route::Metrics) << "" << 0;
    QTest::newRow("index") << QByteArray("GET") << QByteArray("/") << Arguments{} << none << int(Route::Index) << "" << 0;
    // Paths are matched exactly, so a trailing slash is a different page.
    QTest::newRow("other page") << QByteArray("GET") << QByteArray("/probe/") << target("boiler") << none << int(Route::NotFound) << "" << 0;
    // GET and HEAD are both accepted for a probe, but POST is refused by method.
    QTest::newRow("POST") << QByteArray("POST") << QByteArray("/probe") << target("boiler") << none << int(Route::MethodNotAllowed) << "" << 0;
}

void TestExporterRouting::route()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(Arguments, arguments);
    QFETCH(std::optional<QByteArray>, timeout);
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(int, budgetMs);
    // Routing runs against just two configured gateway names and the default Timing. Every
    // expected budget above depends on those defaults.
    const Route r = kr::exporter::route({method, path, arguments, timeout}, {QStringLiteral("boiler"), QStringLiteral("tank:2")}, Timing{});
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.target, target);
    // Rows that are not probes expect an empty target and a zero budget.
    QCOMPARE(int(r.budget.count()), budgetMs);
    // Each refusal must explain itself, because the message is what goes back with a 404 or 400.
    if (kind == Route::NotFound || kind == Route::BadRequest)
        QVERIFY(!r.message.isEmpty());
}

QTEST_GUILESS_MAIN(TestExporterRouting)
#include "test_exporter_routing.moc"
