#include "requestcutter.h"
#include "gatewaytext.h"
#include "hartframe.h"

#include <algorithm>

namespace kr::sim {

namespace {

bool isBlank(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

// The pass-through header: channel, 0x66, 0x55, 0x01.
Scan scanHeader(const QByteArray &b, qsizetype at)
{
    static const char tail[3] = {0x66, 0x55, 0x01};
    const qsizetype have = b.size() - at - 1;
    if (have <= 0)
        return Scan::NeedMore;
    for (qsizetype i = 0; i < 3 && i < have; ++i)
        if (b[at + 1 + i] != tail[i])
            return Scan::NotThis;
    return have >= 3 ? Scan::Complete : Scan::NeedMore;
}

struct Found {
    Scan scan = Scan::NotThis;
    Request::Kind kind = Request::Noise;
    qsizetype end = 0;
    int channel = -1;
    qsizetype frameAt = 0;
};

// What begins at `at`.
Found scanAt(const QByteArray &b, qsizetype at)
{
    Found f;
    const Scan header = scanHeader(b, at);
    if (header != Scan::NotThis) {
        f.kind = Request::Hart;
        f.channel = quint8(b[at]);
        f.frameAt = at + 4;
        f.scan = header == Scan::NeedMore ? Scan::NeedMore : scanHartFrame(b, at + 4, &f.end, false);
        return f;
    }
    if (quint8(b[at]) == 0xFF) {
        f.kind = Request::Hart;
        f.channel = -1;
        f.frameAt = at;
        f.scan = scanHartFrame(b, at, &f.end, true);
        return f;
    }
    f.kind = Request::Text;
    f.scan = scanTextCommand(b, at, &f.end);
    return f;
}

} // namespace

void RequestCutter::removeFront(qsizetype n)
{
    pending_.remove(0, n);
    recheckFrom_ = 0;
}

std::optional<Request> RequestCutter::take(bool idle)
{
    if (pending_.isEmpty())
        return std::nullopt;
    Request r;
    // Channels 10, 11 and 14 have the header bytes TAB, LF and CR: a blank
    // in front of 66 55 01 is a channel, not a blank.
    const auto blankHere = [this](qsizetype at) {
        return isBlank(pending_[at]) && scanHeader(pending_, at) == Scan::NotThis;
    };
    if (isBlank(pending_[0])) {
        if (scanHeader(pending_, 0) == Scan::NeedMore && !idle && pending_.size() < MaxPending)
            return std::nullopt;
        qsizetype n = 0;
        while (n < pending_.size() && (blankHere(n) || (n == 0 && scanHeader(pending_, 0) == Scan::NeedMore)))
            ++n;
        if (n > 0) {
            r.kind = Request::Blank;
            r.bytes = pending_.left(n);
            removeFront(n);
            return r;
        }
    }
    const Found f = scanAt(pending_, 0);
    if (f.scan == Scan::Complete || (f.scan == Scan::NeedMore && (idle || pending_.size() >= MaxPending))) {
        const qsizetype end = f.scan == Scan::Complete ? f.end : pending_.size();
        r.kind = f.kind;
        r.complete = f.scan == Scan::Complete;
        r.channel = f.channel;
        r.frameAt = f.frameAt;
        r.bytes = pending_.left(end);
        removeFront(end);
        return r;
    }
    if (f.scan == Scan::NeedMore)
        return std::nullopt;
    // Noise: up to the next place where a whole request begins; without
    // one, everything up to the pause is noise. A place found to begin no
    // request stays so as bytes arrive, so a later look starts at the first
    // place that could still become one.
    qsizetype n = std::max<qsizetype>(1, recheckFrom_);
    qsizetype undecided = -1;
    while (n < pending_.size() && !isBlank(pending_[n])) {
        const Scan scan = scanAt(pending_, n).scan;
        if (scan == Scan::Complete)
            break;
        if (scan == Scan::NeedMore && undecided < 0)
            undecided = n;
        // Inside a run of 0xFF every place but the run's last byte (which
        // could be a header's channel) reads the same frame as this one:
        // skip them, or a long run costs time with the square of its length.
        qsizetype last = n;
        while (last + 1 < pending_.size() && quint8(pending_[last]) == 0xFF && quint8(pending_[last + 1]) == 0xFF)
            ++last;
        n = std::max(n + 1, last);
    }
    if (n == pending_.size() && !idle && pending_.size() < MaxPending) {
        recheckFrom_ = undecided < 0 ? n : undecided;
        return std::nullopt;
    }
    r.kind = Request::Noise;
    r.bytes = pending_.left(n);
    removeFront(n);
    return r;
}

std::optional<Request> RequestCutter::next()
{
    return take(false);
}

QList<Request> RequestCutter::flush()
{
    QList<Request> all;
    while (std::optional<Request> r = take(true))
        all.append(*r);
    return all;
}

} // namespace kr::sim
