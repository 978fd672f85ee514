#include "exchanger.h"

#include "interruption.h"
#include "linkport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace kr {

void Exchanger::dropStaleBytes()
{
    // A late answer to an earlier request must not be taken for the next
    // one's: whatever is already queued is traced and let go.
    auto c = QObject::connect(&link_, &LinkPort::bytesArrived, [this](const QByteArray &bytes) {
        if (trace_)
            trace_(false, bytes);
        dropped_ += bytes.size();
    });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(c);
}

ExchangeResult Exchanger::exchange(const QByteArray &request, const Completion &complete, int gapMs,
                                   const Completion &pauseMayEnd)
{
    dropStaleBytes();

    ExchangeResult reply;
    if (Interruption::pending()) {
        reply.outcome = ExchangeResult::Interrupted; // nothing more is sent
        return reply;
    }
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QTimer gap;
    gap.setSingleShot(true);
    QElapsedTimer clock;
    bool finished = false;

    auto finish = [&](ExchangeResult::Outcome outcome) {
        if (finished)
            return;
        finished = true;
        reply.outcome = outcome;
        reply.elapsedMs = clock.elapsed();
        timeout.stop();
        gap.stop();
        loop.quit();
    };
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] { finish(ExchangeResult::TimedOut); });
    QObject::connect(&gap, &QTimer::timeout, &loop, [&] { finish(ExchangeResult::Quiet); });
    auto onBytes = QObject::connect(&link_, &LinkPort::bytesArrived, &loop, [&](const QByteArray &bytes) {
        if (trace_)
            trace_(false, bytes);
        reply.bytes += bytes;
        if (complete && complete(reply.bytes))
            finish(ExchangeResult::Complete);
        else if (gapMs > 0 && (!pauseMayEnd || pauseMayEnd(reply.bytes)))
            gap.start(gapMs);
        else
            gap.stop(); // the reply is not over: only the timeout ends it now
    });
    QMetaObject::Connection onInterrupted;
    if (Interruption *i = Interruption::current())
        onInterrupted = QObject::connect(i, &Interruption::interrupted, &loop, [&] { finish(ExchangeResult::Interrupted); });
    auto onClosed = QObject::connect(&link_, &LinkPort::closed, &loop, [&](const QString &reason) {
        reply.closedReason = reason;
        finish(ExchangeResult::Closed);
    });

    clock.start();
    timeout.start(timeoutMs_);
    // Traced only once the link took it: a request that never went out is
    // not in the record.
    reply.written = link_.write(request);
    if (reply.written && trace_)
        trace_(true, request);
    if (!finished) // the write may already have found the link gone
        loop.exec();
    QObject::disconnect(onBytes);
    QObject::disconnect(onClosed);
    QObject::disconnect(onInterrupted);
    return reply;
}

} // namespace kr
