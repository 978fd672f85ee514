#pragma once
// The running counts of one gateway's HART exchanges, per channel, over the
// exporter's life: how many ended in an answer, no answer, a checksum error
// or a communication error (kr400m_hart_exchanges_total{result}), and how
// long answers took (kr400m_hart_response_seconds, a histogram). A probe
// answers with their current values, so Prometheus sees counters that only
// grow and can take rates of them. A channel's four counts appear together
// (at 0) with its first exchange. Safe to update from the gateway's worker
// while a probe on another thread collects.
#include "gatewaypoller.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>
#include <prometheus/metric_family.h>
#include <prometheus/registry.h>

#include <QString>
#include <array>
#include <map>
#include <mutex>
#include <vector>

namespace kr::exporter {

class ExchangeStats : public ExchangeObserver {
public:
    explicit ExchangeStats(const QString &gateway);

    void exchanged(int channel, ExchangeOutcome outcome, double seconds) override;
    std::vector<prometheus::MetricFamily> collect() const;

private:
    struct Channel {
        std::array<prometheus::Counter *, ExchangeOutcomeCount> outcomes{};
        prometheus::Histogram *responseTime = nullptr;
    };
    Channel &channel(int number);

    std::string gateway_;
    prometheus::Registry registry_;
    prometheus::Family<prometheus::Counter> &exchanges_;
    prometheus::Family<prometheus::Histogram> &responseTimes_;
    std::mutex mutex_;
    std::map<int, Channel> channels_;
};

} // namespace kr::exporter
