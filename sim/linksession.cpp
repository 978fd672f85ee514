/*
 * Each session feeds arriving bytes through a RequestCutter, hands every complete request to the
 * Gateway, and queues the reply as blocks that pump() sends through the writer callback. Two
 * single-shot timers share the work: idle_ flushes a partial request after the gap, and pause_
 * holds back the second half of a split reply. Once the request count reaches a fault limit, the
 * closing_ or stalled_ flag stops further handling. Closing waits for the queue to empty before
 * calling closer.
 */
#include "linksession.h"

#include <QRandomGenerator>

namespace kr::sim {

LinkSession::LinkSession(QString name, Gateway &gateway, Faults faults, SimLog &log, int gapMs, QObject *parent)
    : QObject(parent), name_(std::move(name)), gateway_(gateway), faults_(faults), log_(log)
{
    idle_.setSingleShot(true);
    idle_.setInterval(gapMs);
    // When gapMs pass with no new bytes, whatever the cutter still holds is handed over as
    // requests.
    connect(&idle_, &QTimer::timeout, this, [this] {
        for (const Request &r : cutter_.flush())
            handle(r);
    });
    pause_.setSingleShot(true);
    pause_.setTimerType(Qt::PreciseTimer);   // the pause of --split-ms is promised, not approximate
    connect(&pause_, &QTimer::timeout, this, &LinkSession::pump);
}

void LinkSession::receive(const QByteArray &bytes)
{
    if (closing_)
        return;
    cutter_.append(bytes);
    while (std::optional<Request> r = cutter_.next())
        handle(*r);
    // Each arrival restarts the timer, so the gap counts from the last byte received.
    if (cutter_.isEmpty())
        idle_.stop();
    else
        idle_.start();   // what is left waits for the rest or for the pause
}

void LinkSession::handle(const Request &r)
{
    if (closing_)
        return;
    if (r.kind != Request::Blank) {
        if (stalled_) {
            log_.bytes(name_, "rx", r.bytes, QStringLiteral("stalled: not acted on, no answer"));
            return;
        }
        if (lineCheck) {
            const QString why = lineCheck();
            if (!why.isEmpty()) {
                log_.bytes(name_, "rx", r.bytes, why + QStringLiteral(": not understood, no answer"));
                return;
            }
        }
    }
    const Answer a = gateway_.handle(r);
    QString note = a.note;
    if (r.kind != Request::Blank)
        ++requests_;
    // With silent on, the gateway still handles the request, so writes take effect and the count
    // rises; only the reply is dropped.
    const bool answering = a.reply && !faults_.silent;
    if (a.reply && faults_.silent)
        note += QStringLiteral("; silent: no answer");
    log_.bytes(name_, "rx", r.bytes, note);
    if (answering)
        queueReply(*a.reply);
    // Dropping needs a closer; where closer is empty, the drop limit is passed over and the stall
    // limit may act instead.
    if (faults_.dropAfter > 0 && requests_ >= faults_.dropAfter && closer) {
        closing_ = true;
        idle_.stop();
        // pump() closes only once the queue is empty, so the request that reached the limit is
        // still answered first.
        pump();
    } else if (faults_.stallAfter > 0 && requests_ >= faults_.stallAfter && !stalled_) {
        stalled_ = true;
        log_.event(name_, QStringLiteral("stalling after %1 requests: later ones are taken in but never answered").arg(requests_));
    }
}

void LinkSession::queueReply(QByteArray reply)
{
    if (faults_.garbage)
        for (char &c : reply)
            c = char(QRandomGenerator::global()->bounded(256));
    // For example, a 9-byte reply goes out as 4 bytes at once and 5 bytes after splitMs.
    if (faults_.splitMs > 0 && reply.size() >= 2) {
        const qsizetype half = reply.size() / 2;
        out_.append({reply.left(half), 0});
        out_.append({reply.mid(half), faults_.splitMs});
    } else {
        out_.append({reply, 0});
    }
    pump();
}

void LinkSession::pump()
{
    while (!out_.isEmpty() && !pause_.isActive()) {
        Block &b = out_.front();
        if (b.pauseBeforeMs > 0) {
            pause_.start(b.pauseBeforeMs);
            // Zeroing the pause means that when pause_ fires and calls pump() again, this block is
            // sent instead of pausing a second time.
            b.pauseBeforeMs = 0;
            return;
        }
        const QByteArray bytes = b.bytes;
        out_.removeFirst();
        log_.bytes(name_, "tx", bytes, faults_.garbage ? QStringLiteral("garbage") : QString());
        if (writer)
            writer(bytes);
    }
    if (out_.isEmpty() && closing_ && closer) {
        log_.event(name_, QStringLiteral("closing the %1 after %2 requests").arg(linkKind).arg(requests_));
        // closer is moved out and cleared before the call, so a pump() reached again from inside
        // close() cannot close twice.
        auto close = std::move(closer);
        closer = nullptr;
        close();
    }
}

} // namespace kr::sim
