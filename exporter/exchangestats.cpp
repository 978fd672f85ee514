/*
 * Feeds one gateway's Prometheus registry from the exchange observer callback: exchanged() finds
 * or makes the channel's counters and histogram under the mutex, bumps the outcome's counter and,
 * for answers and communication errors, records the time; collect() hands the registry's current
 * families to a probe.
 */
#include "exchangestats.h"

namespace kr::exporter {

namespace {

// From a fast loopback simulator (milliseconds) to a real HART loop at 1200
// baud behind a busy RS485 line (around a second).
const prometheus::Histogram::BucketBoundaries &responseBuckets()
{
    // Upper bounds in seconds; the histogram adds the +Inf bucket itself.
    static const prometheus::Histogram::BucketBoundaries b{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};
    return b;
}

} // namespace

ExchangeStats::ExchangeStats(const QString &gateway)
    : gateway_(gateway.toStdString()),
      exchanges_(prometheus::BuildCounter()
                     .Name("kr400m_hart_exchanges_total")
                     .Help("HART exchanges with the channel's instrument since the exporter started, by how they ended")
                     .Register(registry_)),
      responseTimes_(prometheus::BuildHistogram()
                         .Name("kr400m_hart_response_seconds")
                         .Help("Time from a HART request sent to its whole reply received")
                         .Register(registry_))
{
}

ExchangeStats::Channel &ExchangeStats::channel(int number)
{
    auto it = channels_.find(number);
    if (it != channels_.end())
        return it->second;
    Channel c;
    const std::string ch = std::to_string(number);
    // Each outcome's counter is made now, labelled by gateway, channel and result, so all of them
    // show 0 before they first happen.
    for (int i = 0; i < ExchangeOutcomeCount; ++i)
        c.outcomes[size_t(i)] = &exchanges_.Add(
            {{"gateway", gateway_}, {"channel", ch}, {"result", exchangeOutcomeName(ExchangeOutcome(i))}});
    c.responseTime = &responseTimes_.Add({{"gateway", gateway_}, {"channel", ch}}, responseBuckets());
    return channels_.emplace(number, c).first->second;
}

void ExchangeStats::exchanged(int number, ExchangeOutcome outcome, double seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Channel &c = channel(number);
    c.outcomes[size_t(outcome)]->Increment();
    // No answer and checksum errors are only counted, not timed.
    if (outcome == ExchangeOutcome::Answer || outcome == ExchangeOutcome::CommunicationError)
        c.responseTime->Observe(seconds);
}

std::vector<prometheus::MetricFamily> ExchangeStats::collect() const
{
    return registry_.Collect();
}

} // namespace kr::exporter
