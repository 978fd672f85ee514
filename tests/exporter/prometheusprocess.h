#pragma once
// A real Prometheus server (Debian's /usr/bin/prometheus) for the exporter's
// tests: started on 127.0.0.1 at a free port with a private data folder in a
// temporary directory and the scrape configuration the test gives, and asked
// through its HTTP query API; the answers are JSON, read with QJsonDocument.
#include "exporterprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace exporter {

struct Series {
    QMap<QString, QString> labels;
    double value = 0;
};

class PrometheusProcess {
public:
    explicit PrometheusProcess(const QByteArray &scrapeConfig)
    {
        QFile f(dir_.filePath(QStringLiteral("prometheus.yml")));
        if (f.open(QIODevice::WriteOnly))
            f.write(scrapeConfig);
        f.close();
        port_ = freePort();
#ifdef KR_PROMETHEUS_EXECUTABLE
        process_.setProgram(QStringLiteral(KR_PROMETHEUS_EXECUTABLE));
#endif
        process_.setArguments({QStringLiteral("--config.file=") + f.fileName(),
                               QStringLiteral("--storage.tsdb.path=") + dir_.filePath(QStringLiteral("data")),
                               QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port_),
                               QStringLiteral("--log.level=warn")});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        // Ready once its readiness page says so.
        (void)QTest::qWaitFor([this] {
            if (process_.state() == QProcess::NotRunning)
                return true;
            ready_ = httpGet(QStringLiteral("http://127.0.0.1:%1/-/ready").arg(port_), {}, 1000).status == 200;
            if (!ready_)
                QTest::qWait(100);
            return ready_;
        }, 30000);
    }
    ~PrometheusProcess()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(2000);
    }

    bool isReady() const { return ready_; }
    QString output() { return QString::fromUtf8(process_.readAll()); }

    // The instant query's vector; none when the query failed.
    std::optional<QList<Series>> query(const QString &expression)
    {
        QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(port_));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("query"), expression);
        url.setQuery(q);
        const HttpResult r = httpGet(url.toString(QUrl::FullyEncoded), {}, 5000);
        const QJsonObject root = QJsonDocument::fromJson(r.body).object();
        if (r.status != 200 || root.value(QStringLiteral("status")).toString() != QLatin1String("success"))
            return std::nullopt;
        QList<Series> out;
        for (const QJsonValue &item : root.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray()) {
            const QJsonObject o = item.toObject();
            Series s;
            const QJsonObject labels = o.value(QStringLiteral("metric")).toObject();
            for (auto it = labels.begin(); it != labels.end(); ++it)
                s.labels.insert(it.key(), it.value().toString());
            // [time, "value"]
            s.value = o.value(QStringLiteral("value")).toArray().at(1).toString().toDouble();
            out.append(s);
        }
        return out;
    }

    // The value of an expression that selects one series, or none.
    std::optional<double> single(const QString &expression)
    {
        const auto r = query(expression);
        if (!r || r->size() != 1)
            return std::nullopt;
        return r->first().value;
    }

    // Waits until the expression selects exactly one series with this value.
    bool waitFor(const QString &expression, double value, int ms = 30000)
    {
        return QTest::qWaitFor([&] {
            if (single(expression) == value)
                return true;
            QTest::qWait(200);
            return false;
        }, ms);
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    bool ready_ = false;
};

} // namespace exporter
