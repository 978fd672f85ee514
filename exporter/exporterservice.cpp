/*
 * Builds one GatewayWorker per configured gateway at construction and answers each HTTP request by
 * the Route that route() derives from the request, the gateway names and the timing. A probe
 * answer waits on the named worker up to the route's budget. Every answer, whatever its kind, is
 * counted in the own metrics by page and status.
 */
#include "exporterservice.h"

#include "probemetrics.h"

namespace kr::exporter {

namespace {

// The content type of the Prometheus text exposition format, used for both the probe and the own
// metrics.
const QByteArray Exposition = "text/plain; version=0.0.4; charset=utf-8";

HttpReply textReply(int status, const QString &text)
{
    HttpReply r;
    r.status = status;
    r.body = text.toUtf8() + '\n';
    return r;
}

} // namespace

ExporterService::ExporterService(const ExporterConfig &config, Timing timing) : config_(config), timing_(timing)
{
    for (const GatewayEntry &g : config_.gateways) {
        names_.append(g.name);
        auto worker = std::make_unique<GatewayWorker>(g);
        worker->start();
        // names_ keeps configuration order for routing, and workers_ finds a worker by that same
        // name when a probe arrives.
        workers_.emplace(g.name, std::move(worker));
    }
}

ExporterService::~ExporterService()
{
    stop();
}

void ExporterService::stop()
{
    // All workers are told to stop before any is waited on, so they wind down together rather than
    // one after another.
    for (auto &[name, worker] : workers_)
        worker->stop();
    for (auto &[name, worker] : workers_)
        worker->wait();
}

HttpReply ExporterService::handle(const HttpRequest &request)
{
    const Route route = kr::exporter::route(request, names_, timing_);
    HttpReply reply;
    const char *page = "other";
    switch (route.kind) {
    case Route::Probe:
        page = "probe";
        reply = probe(route);
        break;
    case Route::Metrics:
        page = "metrics";
        reply.contentType = Exposition;
        reply.body = QByteArray::fromStdString(own_.text());
        break;
    case Route::Index:
        page = "index";
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><head><title>kr400m-exporter</title></head><body>\n"
                     "<h1>kr400m-exporter</h1>\n"
                     "<p>Metrics of KR400-M gateways and their HART instruments.</p>\n"
                     "<ul><li><a href=\"/probe?target=\">/probe?target=NAME</a>: one gateway named in the configuration</li>\n"
                     "<li><a href=\"/metrics\">/metrics</a>: the exporter's own metrics</li></ul>\n"
                     "</body></html>\n";
        break;
    case Route::NotFound:
        // A 404 on /probe is counted under the probe page, so a scrape naming an unknown target
        // shows in the probe counts.
        page = request.path == "/probe" ? "probe" : "other";
        reply = textReply(404, route.message);
        break;
    case Route::BadRequest:
        page = "probe";
        reply = textReply(400, route.message);
        break;
    case Route::MethodNotAllowed:
        reply = textReply(405, route.message);
        reply.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET, HEAD")));
        break;
    }
    own_.requested(page, reply.status);
    return reply;
}

HttpReply ExporterService::probe(const Route &route)
{
    const Clock::time_point start = Clock::now();
    GatewayWorker &worker = *workers_.at(route.target);
    std::optional<GatewayReading> reading = worker.probe(start + route.budget);
    // worker.probe gives no reading once the deadline passes. The answer is then made here as a
    // Deadline failure carrying the time actually spent, so the scrape still gets a body.
    if (!reading) {
        reading.emplace();
        reading->failure = FailureKind::Deadline;
        reading->message = QStringLiteral("no answer within the scrape's time");
        reading->seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    own_.probed(route.target, *reading);
    HttpReply reply;
    reply.contentType = Exposition;
    reply.body = QByteArray::fromStdString(probeText(route.target, *reading, worker.stats().collect()));
    return reply;
}

} // namespace kr::exporter
