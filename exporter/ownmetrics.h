#pragma once
// The exporter's own metrics, served on /metrics: probes made per gateway,
// failed probes per gateway and kind, HTTP requests by page and status, and
// the usual process metrics (CPU time, resident memory, start time, open
// files), read from the kernel when collected. Safe to count from any
// connection's thread.
#include "gatewayreading.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/registry.h>

#include <QString>
#include <string>

namespace kr::exporter {

class OwnMetrics {
public:
    OwnMetrics();

    void probed(const QString &gateway, const GatewayReading &reading);
    void requested(const char *page, int status);

    std::string text() const;

private:
    prometheus::Registry registry_;
    prometheus::Family<prometheus::Counter> &probes_;
    prometheus::Family<prometheus::Counter> &probeErrors_;
    prometheus::Family<prometheus::Counter> &requests_;
    double startTime_;
};

} // namespace kr::exporter
