#pragma once
// What the exporter does with an HTTP request, decided from the parts the
// HTTP library has already taken apart (method, path, query arguments, the
// scrape-timeout header), before anything is probed:
//
//   GET /probe?target=NAME  probe NAME, which the configuration must name (404
//                           when it does not, or when target is missing or
//                           empty; never an address taken from the request)
//   GET /metrics            the exporter's own metrics
//   GET /                   a short page saying what is here
//   anything else           404; a method other than GET or HEAD: 405
//
// A malformed query is 400: an argument other than target, a key without a
// value ("?target"), an empty key, target given twice, or a value that is not
// UTF-8 text.
//
// The probe's time budget comes from the X-Prometheus-Scrape-Timeout-Seconds
// header (a positive number of seconds; anything else is 400), or the default
// when the header is absent, less the offset, so that the answer is on its
// way before Prometheus gives up; never less than half the timeout, and
// never more than MaxScrapeTimeoutS.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace kr::exporter {

constexpr double MaxScrapeTimeoutS = 300;

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    // In the order given; no value when the key stood without "=".
    QList<QPair<QByteArray, std::optional<QByteArray>>> arguments;
    std::optional<QByteArray> scrapeTimeout; // the header's value, when present
};

struct Timing {
    double defaultTimeoutS = 10;  // without the header
    double offsetS = 0.25;        // kept back from the scrape timeout
};

struct Route {
    enum Kind { Index, Metrics, Probe, NotFound, BadRequest, MethodNotAllowed };
    Kind kind = NotFound;
    QString target;                     // Probe: a name the configuration has
    std::chrono::milliseconds budget{0}; // Probe: time for the probe
    QString message;                    // NotFound, BadRequest: why, for the body
};

Route route(const HttpRequest &request, const QStringList &gatewayNames, const Timing &timing);

// The probe's budget from the header's value (or the default without one);
// none when the value is not a positive number of seconds.
std::optional<std::chrono::milliseconds> probeBudget(const std::optional<QByteArray> &header, const Timing &timing);

} // namespace kr::exporter
