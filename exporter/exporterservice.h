#pragma once
// The exporter put together: one worker per configured gateway, the running
// and own metrics, and the answer to each HTTP request as httprouting decides
// it. /probe?target=NAME waits for NAME's worker within the scrape's budget;
// when the worker does not finish in time the answer still comes, with
// kr400m_up 0, at the budget's end. handle() is called on the HTTP
// connections' threads, several at once.
#include "exporterconfig.h"
#include "gatewayworker.h"
#include "httprouting.h"
#include "httpserver.h"
#include "ownmetrics.h"

#include <map>
#include <memory>

namespace kr::exporter {

class ExporterService {
public:
    ExporterService(const ExporterConfig &config, Timing timing);
    ~ExporterService(); // stops the workers

    HttpReply handle(const HttpRequest &request);

    // Lets every probe under way end and the workers finish.
    void stop();

private:
    HttpReply probe(const Route &route);

    ExporterConfig config_;
    QStringList names_;
    Timing timing_;
    OwnMetrics own_;
    std::map<QString, std::unique_ptr<GatewayWorker>> workers_;
};

} // namespace kr::exporter
