#pragma once
// One request and its reply at a time over a LinkPort. A reply is taken as
// soon as it is complete (the caller says when: a HART frame by its byte
// count and checksum, a text reply when its fields are in), or, where the
// caller allows it, when the link has been quiet for a gap after the last
// byte at a point where the reply may end; otherwise it ends at the timeout.
// Nothing waits for more.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <functional>

namespace kr {

class LinkPort;

struct ExchangeResult {
    enum Outcome {
        Complete, // the completion test accepted the bytes
        Quiet,    // bytes came, then the link was quiet for the gap
        TimedOut, // the timeout ran out first (bytes may have come)
        Closed,   // the link went away
        Interrupted, // a signal asked the program to end (see interruption.h)
    };
    Outcome outcome = TimedOut;
    QByteArray bytes;
    QString closedReason;
    qint64 elapsedMs = 0;
    bool written = false; // the link took the request (false: nothing went out)
};

class Exchanger {
public:
    using Completion = std::function<bool(const QByteArray &received)>;
    using Trace = std::function<void(bool sent, const QByteArray &bytes)>;

    Exchanger(LinkPort &link, int timeoutMs) : link_(link), timeoutMs_(timeoutMs) {}

    void setTrace(Trace trace) { trace_ = std::move(trace); }
    int timeoutMs() const { return timeoutMs_; }
    // For the exchanges from now on: a search of line settings waits briefly
    // for each, then as long as usual once it has found them.
    void setTimeoutMs(int timeoutMs) { timeoutMs_ = timeoutMs; }
    LinkPort &link() { return link_; }

    // Sends request and collects its reply. gapMs > 0 lets a quiet link end
    // the reply, but only at a point that pauseMayEnd accepts (any point when
    // none is given): a reply sent slowly, in pieces, is not cut inside. 0
    // waits for completion or the timeout.
    ExchangeResult exchange(const QByteArray &request, const Completion &complete, int gapMs,
                            const Completion &pauseMayEnd = {});

    // Bytes that arrived outside an exchange, dropped before the next one.
    qint64 droppedBytes() const { return dropped_; }

private:
    void dropStaleBytes();

    LinkPort &link_;
    int timeoutMs_;
    Trace trace_;
    qint64 dropped_ = 0;
};

} // namespace kr
