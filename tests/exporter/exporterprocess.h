#pragma once
// The built kr400m-exporter as a separate process for the exporter's tests:
// started with a configuration written to a temporary folder and --listen
// 127.0.0.1:0, its port read back from the line it prints once it serves.
// HTTP requests go through Qt's own HTTP client (QNetworkAccessManager),
// every wait bounded. One line of the text exposition is looked up by its
// series exactly as the exporter writes it (labels sorted by name), e.g.
// kr400m_up{gateway="a"}; nothing else of the format is read here.
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace exporter {

struct HttpResult {
    int status = 0;      // 0: no HTTP answer (refused, timed out)
    QByteArray body;
    qint64 elapsedMs = 0;
    QString error;
};

// One GET (or another method) through QNetworkAccessManager, waited for at
// most waitMs while the event loop runs.
inline HttpResult httpGet(const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers = {},
                          int waitMs = 10000, const QByteArray &method = "GET")
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(waitMs);
    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = manager.sendCustomRequest(request, method);
    HttpResult r;
    const bool done = QTest::qWaitFor([&] { return reply->isFinished(); }, waitMs + 1000);
    r.elapsedMs = clock.elapsed();
    if (!done) {
        r.error = QStringLiteral("no answer within %1 ms").arg(waitMs);
        reply->abort();
    } else {
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError && r.status == 0)
            r.error = reply->errorString();
    }
    delete reply;
    return r;
}

// Several GETs at once on one client (which opens up to six connections to
// a host in parallel); each result as it finished, in the order given.
inline QList<HttpResult> httpGetAll(const QStringList &urls, const QList<QPair<QByteArray, QByteArray>> &headers = {},
                                    int waitMs = 10000)
{
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    clock.start();
    QList<QNetworkReply *> replies;
    QList<HttpResult> results(urls.size());
    for (int i = 0; i < urls.size(); ++i) {
        QNetworkRequest request{QUrl(urls[i])};
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        request.setTransferTimeout(waitMs);
        QNetworkReply *reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [&results, &clock, i] { results[i].elapsedMs = clock.elapsed(); });
        replies.append(reply);
    }
    (void)QTest::qWaitFor([&] { return std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); }); },
                          waitMs + 1000);
    for (int i = 0; i < replies.size(); ++i) {
        if (replies[i]->isFinished()) {
            results[i].status = replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            results[i].body = replies[i]->readAll();
        } else {
            results[i].error = QStringLiteral("no answer within %1 ms").arg(waitMs);
            replies[i]->abort();
        }
        delete replies[i];
    }
    return results;
}

// The value of the sample whose series is exactly `series`, or none.
inline std::optional<double> sample(const QByteArray &body, const QByteArray &series)
{
    for (const QByteArray &line : body.split('\n'))
        if (line.startsWith(series + ' ')) {
            bool ok = false;
            const double v = line.mid(series.size() + 1).toDouble(&ok);
            if (ok)
                return v;
        }
    return std::nullopt;
}

// A loopback port nobody listens on at the moment of asking.
inline quint16 freePort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

class ExporterProcess {
public:
    // Writes config to a temporary file and starts the exporter on it.
    explicit ExporterProcess(const QByteArray &config, const QStringList &extra = {})
    {
        QFile f(dir_.filePath(QStringLiteral("exporter.yml")));
        if (f.open(QIODevice::WriteOnly))
            f.write(config);
        f.close();
#ifdef KR_EXPORTER_EXECUTABLE
        process_.setProgram(QStringLiteral(KR_EXPORTER_EXECUTABLE));
#endif
        process_.setArguments(QStringList{QStringLiteral("--config"), f.fileName(), QStringLiteral("--listen"),
                                          QStringLiteral("127.0.0.1:0")} + extra);
        process_.start();
        (void)QTest::qWaitFor([this] {
            out_ += process_.readAllStandardOutput();
            const int at = out_.indexOf("listening on 127.0.0.1:");
            if (at >= 0 && out_.indexOf('\n', at) > at)
                port_ = quint16(out_.mid(at + 23, out_.indexOf(' ', at + 23) - at - 23).toUInt());
            return port_ != 0 || process_.state() == QProcess::NotRunning;
        }, 10000);
    }
    ~ExporterProcess() { stop(); }

    bool isReady() const { return port_ != 0; }
    quint16 port() const { return port_; }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString url(const QString &pathAndQuery) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery);
    }
    HttpResult get(const QString &pathAndQuery, const QList<QPair<QByteArray, QByteArray>> &headers = {}, int waitMs = 10000)
    {
        return httpGet(url(pathAndQuery), headers, waitMs);
    }
    QString errors()
    {
        err_ += process_.readAllStandardError();
        return QString::fromUtf8(err_);
    }
    // SIGTERM; the exit code, or -1 for a crash or a hang.
    int stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(2000);
            return -1;
        }
        errors();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray out_, err_;
    quint16 port_ = 0;
};

} // namespace exporter
