/*
 * Decides a request's route in a fixed order: method, then path, then the probe's query arguments,
 * the target's name, and last the time budget. Each rejection returns at once with its kind and a
 * message for the body.
 */
#include "httprouting.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace kr::exporter {

std::optional<std::chrono::milliseconds> probeBudget(const std::optional<QByteArray> &header, const Timing &timing)
{
    double timeout = timing.defaultTimeoutS;
    if (header) {
        bool ok = false;
        timeout = header->trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(timeout) || timeout <= 0)
            return std::nullopt;
    }
    timeout = std::min(timeout, MaxScrapeTimeoutS);
    // Example with offset 0.25: header 10 gives 9.75 s; header 0.3 gives 0.15 s, half the timeout;
    // header 1000 is cut to 300 and gives 299.75 s.
    const double seconds = std::max(timeout - timing.offsetS, timeout / 2);
    // Truncated to whole milliseconds.
    return std::chrono::milliseconds(qint64(seconds * 1000));
}

Route route(const HttpRequest &request, const QStringList &gatewayNames, const Timing &timing)
{
    Route r;
    // Sets BadRequest and the message and returns a copy of r, for use as return bad(...).
    const auto bad = [&r](const QString &why) {
        r.kind = Route::BadRequest;
        r.message = why;
        return r;
    };
    // The method is checked before the path, so a POST to an unknown path is 405, not 404.
    if (request.method != "GET" && request.method != "HEAD") {
        r.kind = Route::MethodNotAllowed;
        r.message = QStringLiteral("only GET and HEAD are served");
        return r;
    }
    if (request.path == "/") {
        r.kind = Route::Index;
        return r;
    }
    if (request.path == "/metrics") {
        r.kind = Route::Metrics;
        return r;
    }
    // Every other path keeps the default NotFound.
    if (request.path != "/probe") {
        r.message = QStringLiteral("no such page");
        return r;
    }

    std::optional<QByteArray> target;
    // Arguments are checked in order; the first bad one decides the message.
    for (const auto &[key, value] : request.arguments) {
        if (key.isEmpty())
            return bad(QStringLiteral("an argument without a name"));
        // The unknown key is cut to 40 bytes before it goes into the message.
        if (key != "target")
            return bad(QStringLiteral("unknown argument \"%1\" (only target is taken)").arg(QString::fromUtf8(key.left(40))));
        if (!value)
            return bad(QStringLiteral("target without a value"));
        if (target)
            return bad(QStringLiteral("target given more than once"));
        target = *value;
    }
    QString name;
    if (target) {
        // Stateless decoding of the whole value at once; a NUL byte decodes without error, hence
        // the separate check.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        name = utf8.decode(*target);
        if (utf8.hasError() || target->contains('\0'))
            return bad(QStringLiteral("target is not UTF-8 text"));
    }
    // An empty target, like a missing one, is NotFound rather than BadRequest.
    if (name.isEmpty()) {
        r.message = QStringLiteral("no target: ask for /probe?target=NAME with a name from the configuration");
        return r;
    }
    if (!gatewayNames.contains(name)) {
        r.message = QStringLiteral("unknown target: the configuration names no such gateway");
        return r;
    }
    // The header is looked at only for a known target, so a bad header with an unknown target
    // still gives 404.
    const auto budget = probeBudget(request.scrapeTimeout, timing);
    if (!budget)
        return bad(QStringLiteral("X-Prometheus-Scrape-Timeout-Seconds is not a positive number of seconds"));
    r.kind = Route::Probe;
    r.target = name;
    r.budget = *budget;
    return r;
}

} // namespace kr::exporter
