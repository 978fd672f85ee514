#include "gatewaypoller.h"

// The session core: this file is the one place of the exporter that names it.
#include "exchanger.h"
#include "gatewayclient.h"
#include "linkport.h"
#include "sessionfailure.h"

#include "hartreplies.h"
#include "hartreplyframe.h"
#include "hartunits.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace kr::exporter {

namespace {

// Below this much time left, no exchange is started: it could not finish.
constexpr int MinExchangeMs = 20;

double secondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// How an exchange's received bytes end, by the HART reply-frame reader.
ExchangeOutcome outcomeOf(const QByteArray &bytes, std::optional<std::uint8_t> *status)
{
    if (const auto frame = findCompleteReplyFrame(bytes)) {
        const std::uint8_t code = frame->responseCode().value_or(0);
        if (!communicationErrorBits(code).isEmpty())
            return ExchangeOutcome::CommunicationError;
        *status = frame->deviceStatus();
        return ExchangeOutcome::Answer;
    }
    for (int i = 0; i < bytes.size(); ++i)
        if (const auto frame = replyFrameAt(bytes, i); frame && !frame->checksumOk)
            return ExchangeOutcome::ChecksumError;
    return ExchangeOutcome::NoAnswer;
}

QString unitText(const kr::Variable &v)
{
    const int item = v.unitItem.value_or(HartUnitOtherItem);
    if (item >= 0 && item < HartUnitOtherItem)
        return hartUnitNames().at(item);
    return QStringLiteral("code %1").arg(v.unitCode.value_or(0));
}

} // namespace

struct GatewayPoller::Impl {
    GatewayEntry entry;
    ExchangeObserver *observer = nullptr;

    // The exchange under way, as the exchanger's trace shows it.
    struct Exchange {
        bool open = false;
        int channel = 0;            // 0: a gateway query, not counted
        Clock::time_point sent;
        std::optional<Clock::time_point> whole; // when the bytes first held a whole frame
        QByteArray bytes;
    } exchange;
    int channel = 0;                // whose exchanges the next requests are
    bool linkLost = false;
    bool gotBytes = false;          // the last exchange received anything
    std::optional<std::uint8_t> lastStatus;

    void trace(bool sent, const QByteArray &bytes)
    {
        const Clock::time_point now = Clock::now();
        if (sent) {
            finishExchange();
            exchange = Exchange{true, channel, now, std::nullopt, {}};
            return;
        }
        if (!exchange.open)
            return;
        exchange.bytes += bytes;
        if (!exchange.whole && findCompleteReplyFrame(exchange.bytes))
            exchange.whole = now;
    }

    void finishExchange()
    {
        if (!exchange.open)
            return;
        exchange.open = false;
        gotBytes = !exchange.bytes.isEmpty();
        if (exchange.channel <= 0)
            return;
        const ExchangeOutcome outcome = outcomeOf(exchange.bytes, &lastStatus);
        const Clock::time_point end = exchange.whole.value_or(Clock::now());
        if (observer)
            observer->exchanged(exchange.channel, outcome, secondsBetween(exchange.sent, end));
    }

    // The answer timeout for the next call, or 0 when the deadline leaves no
    // room for one.
    int timeoutMs(Clock::time_point deadline) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < MinExchangeMs)
            return 0;
        return int(std::min<qint64>(entry.timeoutMs, left));
    }

    // The kind of a failed call, as the probe reports it: the session's,
    // with a missing answer put down to the deadline when that ran out.
    FailureKind kindOfFailure(const kr::SessionFailure &f, Clock::time_point deadline) const
    {
        switch (f.kind()) {
        case kr::FailureKind::LinkLost:
        case kr::FailureKind::Interrupted:
            return FailureKind::LinkLost;
        case kr::FailureKind::LinkFailed:
            return FailureKind::LinkFailed;
        case kr::FailureKind::Refused:
        case kr::FailureKind::Undecodable:
        case kr::FailureKind::Usage:
            return FailureKind::Undecodable;
        case kr::FailureKind::NoAnswer:
            break;
        }
        return Clock::now() + std::chrono::milliseconds(MinExchangeMs) >= deadline ? FailureKind::Deadline
                                                                                  : FailureKind::NoAnswer;
    }

    std::unique_ptr<kr::LinkPort> makeLink(int connectMs) const
    {
        if (entry.tcp)
            return std::make_unique<kr::TcpLinkPort>(entry.tcp->address, entry.tcp->port, connectMs);
        return std::make_unique<kr::SerialLinkPort>(
            kr::SerialLinkSettings{entry.serial->path, entry.serial->baud, entry.serial->parity, entry.serial->stopBits});
    }

    // Runs one gateway call with an exchanger bounded by the deadline;
    // false with the failure's kind and message when it came to nothing.
    template<typename Call>
    bool call(kr::LinkPort &link, Clock::time_point deadline, FailureKind *kind, QString *message, Call &&body)
    {
        const int ms = timeoutMs(deadline);
        if (ms == 0) {
            *kind = FailureKind::Deadline;
            *message = QStringLiteral("the scrape's time ran out");
            return false;
        }
        kr::Exchanger exchanger(link, ms);
        exchanger.setTrace([this](bool sent, const QByteArray &bytes) { trace(sent, bytes); });
        kr::GatewayClient client(exchanger, kr::HartSettings{});
        try {
            body(client);
            finishExchange();
            return true;
        } catch (const kr::SessionFailure &f) {
            finishExchange();
            *kind = kindOfFailure(f, deadline);
            *message = f.message();
            return false;
        }
    }

    void readChannel(kr::LinkPort &link, Clock::time_point deadline, ChannelReading &c)
    {
        channel = c.channel;
        lastStatus.reset();
        kr::Reading reading;
        c.answered = call(link, deadline, &c.failure, &c.message, [&](kr::GatewayClient &g) { reading = g.read(c.channel); });
        channel = 0;
        if (!c.answered)
            return;
        c.manufacturerId = reading.identity.manufacturerId;
        c.deviceType = reading.identity.deviceType;
        c.preambles = reading.identity.preambleCount;
        c.deviceId = deviceIdNumber(reading.identity.deviceId);
        for (const kr::Variable &v : reading.variables)
            c.variables.append({v.name, v.value.value_or(0.0f), v.unitCode.value_or(0), unitText(v)});
        c.deviceStatus = lastStatus;
    }
};

GatewayPoller::GatewayPoller(GatewayEntry entry, ExchangeObserver *observer) : d(std::make_unique<Impl>())
{
    d->entry = std::move(entry);
    d->observer = observer;
}

GatewayPoller::~GatewayPoller() = default;

GatewayReading GatewayPoller::poll(Clock::time_point deadline)
{
    const Clock::time_point start = Clock::now();
    GatewayReading r;
    d->linkLost = false;
    d->gotBytes = false;
    d->channel = 0;

    const int connectMs = d->timeoutMs(deadline);
    std::unique_ptr<kr::LinkPort> link;
    if (connectMs == 0) {
        r.failure = FailureKind::Deadline;
        r.message = QStringLiteral("the scrape's time ran out before the link was opened");
    } else {
        link = d->makeLink(connectMs);
        QObject::connect(link.get(), &kr::LinkPort::closed, [this] { d->linkLost = true; });
        try {
            link->open();
        } catch (const kr::SessionFailure &f) {
            r.failure = FailureKind::LinkFailed;
            r.message = f.message();
            link.reset();
        }
    }

    if (link) {
        r.up = d->call(*link, deadline, &r.failure, &r.message, [&](kr::GatewayClient &g) { r.channelCount = g.channelCount(); });
        QList<int> channels = d->entry.channels;
        if (channels.isEmpty())
            for (int c = 1; c <= r.channelCount; ++c)
                channels.append(c);
        for (int channel : channels) {
            if (!r.up || channel > r.channelCount)
                continue;
            ChannelReading c;
            c.channel = channel;
            if (d->linkLost) {
                c.failure = FailureKind::LinkLost;
                c.message = QStringLiteral("the link was lost");
            } else {
                d->readChannel(*link, deadline, c);
            }
            r.channels.append(c);
        }
        link->close();
        link.reset();
    }
    // Links hand some of their parts to deleteLater; this thread runs no
    // event loop between probes, so they are let go here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    r.seconds = secondsBetween(start, Clock::now());
    return r;
}

} // namespace kr::exporter
