/*
 * Sends one request over the link and waits in a local event loop until the first of four things
 * happens: the completion test accepts the bytes gathered so far, the line stays quiet for the
 * gap, the overall timeout runs out, or the link closes. Bytes already queued before the request
 * are drained and counted first, so they never join the new reply. Each request sent and each
 * chunk received goes to the trace callback when one is set.
 */
#include "exchanger.h"

#include "linkport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace kr::cli {

void Exchanger::dropStaleBytes()
{
    // A late answer to an earlier request must not be taken for the next
    // one's: whatever is already queued is traced and let go.
    auto c = QObject::connect(&link_, &LinkPort::bytesArrived, [this](const QByteArray &bytes) {
        if (trace_)
            trace_(false, bytes);
        dropped_ += bytes.size();
    });
    // Posted events are delivered and then processed, so any bytesArrived already pending reaches
    // the draining handler before it is disconnected.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QObject::disconnect(c);
}

Reply Exchanger::exchange(const QByteArray &request, const Completion &complete, int gapMs)
{
    dropStaleBytes();

    Reply reply;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QTimer gap;
    gap.setSingleShot(true);
    QElapsedTimer clock;
    bool finished = false;

    // Only the first outcome counts: a timeout or close that fires after completion finds finished
    // set and changes nothing.
    auto finish = [&](Reply::Outcome outcome) {
        if (finished)
            return;
        finished = true;
        reply.outcome = outcome;
        reply.elapsedMs = clock.elapsed();
        timeout.stop();
        gap.stop();
        loop.quit();
    };
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] { finish(Reply::TimedOut); });
    // The gap timer restarts on every chunk that does not complete the reply, so Quiet means gapMs
    // passed with no new bytes; with gapMs 0 only completion, timeout or close ends the wait.
    QObject::connect(&gap, &QTimer::timeout, &loop, [&] { finish(Reply::Quiet); });
    auto onBytes = QObject::connect(&link_, &LinkPort::bytesArrived, &loop, [&](const QByteArray &bytes) {
        if (trace_)
            trace_(false, bytes);
        reply.bytes += bytes;
        if (complete && complete(reply.bytes))
            finish(Reply::Complete);
        else if (gapMs > 0)
            gap.start(gapMs);
    });
    auto onClosed = QObject::connect(&link_, &LinkPort::closed, &loop, [&](const QString &reason) {
        reply.closedReason = reason;
        finish(Reply::Closed);
    });

    clock.start();
    timeout.start(timeoutMs_);
    if (trace_)
        trace_(true, request);
    link_.write(request);
    if (!finished) // the write may already have found the link gone
        loop.exec();
    // The link outlives this call while the handlers capture locals by reference, so both
    // connections must be cut before returning.
    QObject::disconnect(onBytes);
    QObject::disconnect(onClosed);
    return reply;
}

} // namespace kr::cli
