#include "gatewayworker.h"

#include "gatewaypoller.h"

#include <cstdio>
#include <malloc.h>

namespace kr::exporter {

GatewayWorker::GatewayWorker(GatewayEntry entry) : entry_(std::move(entry)), stats_(entry_.name)
{
    setObjectName(QStringLiteral("gateway %1").arg(entry_.name));
}

GatewayWorker::~GatewayWorker()
{
    stop();
    wait();
}

void GatewayWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

std::optional<GatewayReading> GatewayWorker::probe(Clock::time_point deadline)
{
    auto request = std::make_shared<Request>();
    request->deadline = deadline;
    std::future<GatewayReading> result = request->result.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return std::nullopt;
        queue_.push_back(request);
    }
    wake_.notify_one();
    if (result.wait_until(deadline + Grace) != std::future_status::ready)
        return std::nullopt;
    try {
        return result.get();
    } catch (const std::future_error &) {
        return std::nullopt; // the worker stopped before its turn came
    }
}

void GatewayWorker::run()
{
    // Made here so that the link objects belong to this thread.
    GatewayPoller poller(entry_, &stats_);
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                break;
            request = queue_.front();
            queue_.pop_front();
        }
        GatewayReading reading;
        if (Clock::now() >= request->deadline) {
            reading.failure = FailureKind::Deadline;
            reading.message = QStringLiteral("the scrape's time ran out while an earlier probe of this gateway was under way");
        } else {
            reading = poller.poll(request->deadline);
        }
        // What the probe freed goes back to the system, so that an exporter
        // between scrapes holds only what it keeps.
        malloc_trim(0);
        logChange(reading);
        request->result.set_value(std::move(reading));
    }
    // Whoever still waits is answered at its deadline; the promises end here.
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

void GatewayWorker::logChange(const GatewayReading &r)
{
    if (wasUp_ == r.up)
        return;
    const QByteArray name = entry_.name.toUtf8();
    if (r.up)
        std::fprintf(stderr, "kr400m-exporter: %s answers (%d channels)\n", name.constData(), r.channelCount);
    else
        std::fprintf(stderr, "kr400m-exporter: %s does not answer (%s): %s\n", name.constData(), failureKindName(r.failure),
                     r.message.toUtf8().constData());
    wasUp_ = r.up;
}

} // namespace kr::exporter
