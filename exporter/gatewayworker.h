#pragma once
// The thread that talks to one gateway. Probes of the gateway are queued and
// made one after another, since a gateway serves one master at a time;
// probes of different gateways run on their own workers, in parallel. The
// caller (an HTTP connection's thread) waits for its probe until its
// deadline and a little more, then answers without it: a probe still under
// way then ends at that deadline by itself. A probe whose deadline has
// passed before its turn came is not made. While no probe is queued the
// thread sleeps on a condition variable: no timer, no polling.
//
// The thread logs on standard error when the gateway stops answering (with
// the reason) and when it answers again, not on every probe.
#include "exchangestats.h"
#include "exporterconfig.h"
#include "gatewayreading.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

namespace kr::exporter {

class GatewayWorker : public QThread {
public:
    // How much longer than the probe's deadline the caller waits for it.
    static constexpr std::chrono::milliseconds Grace{50};

    explicit GatewayWorker(GatewayEntry entry);
    ~GatewayWorker() override; // stops and joins

    const GatewayEntry &entry() const { return entry_; }
    ExchangeStats &stats() { return stats_; }

    // Queues a probe and waits for it; none when it did not end in time.
    // Any thread but this worker's.
    std::optional<GatewayReading> probe(Clock::time_point deadline);

    // Lets the probe under way end and the thread finish.
    void stop();

protected:
    void run() override;

private:
    struct Request {
        Clock::time_point deadline;
        std::promise<GatewayReading> result;
    };
    void logChange(const GatewayReading &r);

    GatewayEntry entry_;
    ExchangeStats stats_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Request>> queue_;
    bool stopping_ = false;
    std::optional<bool> wasUp_; // this thread only
};

} // namespace kr::exporter
