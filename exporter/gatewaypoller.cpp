/*
 * Carries out one probe of a gateway over a fresh TCP or serial link. poll opens the link, asks
 * the channel count in one bounded call, reads each wanted channel through readChannel, then
 * closes the link. Each gateway call goes through call, which builds an Exchanger and
 * GatewayClient sized to the time left, feeds the exchanger's byte trace into the meter, and turns
 * a SessionFailure into a FailureKind and message. The meter judges each exchange and hands it,
 * tagged with the current channel, to the observer. linkLost is set by the link's closed signal
 * and makes every later channel skip its calls.
 */
#include "gatewaypoller.h"

// The session core: this file is the one place of the exporter that names it.
#include "exchanger.h"
#include "gatewayclient.h"
#include "hartexchangemeter.h"
#include "linkport.h"
#include "sessionfailure.h"

#include "hartcommands.h"
#include "hartengineeringunits.h"
#include "hartdynamicvariables.h"
#include "hartprocessreplies.h"
#include "hartstatus.h"
#include "harttextcommands.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace kr::exporter {

namespace {

// Below this much time left, no exchange is started: it could not finish.
constexpr int MinExchangeMs = 20;

// Seconds from a to b as a fraction, e.g. 1.25 for 1250 ms; negative when b comes before a.
double secondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Maps the session's outcome onto the exporter's one for one; the return after the switch is
// reached only for a value outside the enum.
ExchangeOutcome outcomeOf(kr::HartExchangeOutcome outcome)
{
    switch (outcome) {
    case kr::HartExchangeOutcome::Answer: return ExchangeOutcome::Answer;
    case kr::HartExchangeOutcome::NoAnswer: return ExchangeOutcome::NoAnswer;
    case kr::HartExchangeOutcome::ChecksumError: return ExchangeOutcome::ChecksumError;
    case kr::HartExchangeOutcome::CommunicationError: return ExchangeOutcome::CommunicationError;
    }
    return ExchangeOutcome::NoAnswer;
}

// Names of the dynamic variables by their position in the command 3 reply.
const char *const variableNames[kr::Command3MaxVariables] = {"PV", "SV", "TV", "QV"};

} // namespace

// State of one poller kept out of the header: the gateway's settings, the observer, the meter, and
// whether the link closed during the current poll.
struct GatewayPoller::Impl {
    GatewayEntry entry;
    ExchangeObserver *observer = nullptr;
    // Every HART exchange of a channel, judged and timed, to the observer.
    kr::HartExchangeMeter meter{[this](const kr::HartExchangeRecord &r) {
        // The observer may be null; exchanges are then measured but reported to no one.
        if (observer)
            observer->exchanged(r.channel, outcomeOf(r.outcome), r.seconds);
    }};
    // Set from the link's closed signal and cleared at the start of each poll.
    bool linkLost = false;

    // The answer timeout for the next call, or 0 when the deadline leaves no
    // room for one.
    int timeoutMs(Clock::time_point deadline) const
    {
        // Time left in whole milliseconds, negative once the deadline has passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < MinExchangeMs)
            return 0;
        // Example: with a configured 500 ms, 1200 ms left gives 500, 300 left gives 300, and 15
        // left gives 0 above.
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
        // Only a missing answer reaches here: it counts as Deadline when fewer than MinExchangeMs
        // remain, e.g. 10 ms left gives Deadline, 200 ms left gives NoAnswer.
        return Clock::now() + std::chrono::milliseconds(MinExchangeMs) >= deadline ? FailureKind::Deadline
                                                                                  : FailureKind::NoAnswer;
    }

    std::unique_ptr<kr::LinkPort> makeLink(int connectMs) const
    {
        // TCP when the entry has TCP settings, otherwise the serial ones, so one of the two must
        // be set; connectMs bounds only the TCP connect.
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
        // A new exchanger for each call, so each call's answer timeout shrinks with the time left.
        kr::Exchanger exchanger(link, ms);
        exchanger.setTrace([this](bool sent, const QByteArray &bytes) { meter.traced(sent, bytes); });
        kr::GatewayClient client(exchanger, kr::HartSettings{});
        try {
            body(client);
            // finish runs on both the success and the failure path, so the meter closes each call
            // the same way.
            meter.finish();
            return true;
        } catch (const kr::SessionFailure &f) {
            meter.finish();
            *kind = kindOfFailure(f, deadline);
            *message = f.message();
            return false;
        }
    }

    // Command 0 whole, then the dynamic variables (command 3): the channel
    // answered when both came. Then the loop current (command 2) and the tag
    // (command 13), each left out when it does not come.
    void readChannel(kr::LinkPort &link, Clock::time_point deadline, ChannelReading &c)
    {
        const int ch = c.channel;
        // Exchanges made while reading are reported under this channel; it goes back to 0 at the
        // end, so exchanges outside a channel carry 0.
        meter.setChannel(ch);
        kr::HartInstrumentIdentity id;
        kr::HartDynamicVariables variables;
        // Identity and dynamic variables share one call, so a failure in either leaves answered
        // false with that failure's kind and message.
        c.answered = call(link, deadline, &c.failure, &c.message, [&](kr::GatewayClient &g) {
            id = g.instrument(ch);
            const auto decoded = kr::decodeCommand3Variables(g.universalCommand(ch, id, kr::HartCommand::ReadDynamicVariables));
            variables = kr::GatewayClient::valueOf(decoded, kr::HartCommand::ReadDynamicVariables, ch);
            c.deviceStatus = decoded.deviceStatus;
        });
        // One StatusBit per entry of the bit table, set when the status byte has that entry's mask
        // bit.
        if (c.deviceStatus)
            for (const kr::HartBitName &b : kr::deviceStatusBitTable())
                c.statusBits.append({QString::fromLatin1(b.key), (*c.deviceStatus & b.mask) != 0});
        if (c.answered) {
            c.manufacturerId = id.manufacturerId;
            c.deviceType = id.deviceType;
            c.preambles = id.requestPreambles;
            c.deviceId = id.deviceIdNumber();
            // One VariableReading per variable the reply carried, named by its position.
            for (int i = 0; i < variables.variables.size(); ++i) {
                const kr::HartVariableValue &v = variables.variables[i];
                c.variables.append({QString::fromLatin1(variableNames[i]), v.value, v.unitCode, kr::hartUnitSymbol(v.unitCode)});
            }
            // Commands 2 and 13 are optional: their failures are dropped, and their fields stay
            // empty.
            FailureKind ignoredKind;
            QString ignored;
            // Skipped once the link has closed, so a lost link costs no further timeouts.
            if (!linkLost)
                call(link, deadline, &ignoredKind, &ignored, [&](kr::GatewayClient &g) {
                    const auto decoded = kr::decodeCommand2Reply(g.universalCommand(ch, id, kr::HartCommand::ReadLoopCurrentAndPercent));
                    const kr::HartLoopCurrent loop = kr::GatewayClient::valueOf(decoded, kr::HartCommand::ReadLoopCurrentAndPercent, ch);
                    c.loopCurrentMa = loop.milliamperes;
                    c.percentOfRange = loop.percentOfRange;
                });
            if (!linkLost)
                call(link, deadline, &ignoredKind, &ignored, [&](kr::GatewayClient &g) {
                    const auto decoded = kr::decodeCommand13Reply(g.universalCommand(ch, id, kr::HartCommand::ReadTagDescriptorDate));
                    c.tag = kr::GatewayClient::valueOf(decoded, kr::HartCommand::ReadTagDescriptorDate, ch).tag;
                });
        }
        meter.setChannel(0);
    }
};

GatewayPoller::GatewayPoller(GatewayEntry entry, ExchangeObserver *observer) : d(std::make_unique<Impl>())
{
    d->entry = std::move(entry);
    // Kept as a bare pointer, so the observer must outlive the poller.
    d->observer = observer;
}

GatewayPoller::~GatewayPoller() = default;

GatewayReading GatewayPoller::poll(Clock::time_point deadline)
{
    const Clock::time_point start = Clock::now();
    GatewayReading r;
    // Each poll starts with the link taken as present and no channel set.
    d->linkLost = false;
    d->meter.setChannel(0);

    // The same bound serves as the connect timeout; 0 means the deadline is too close to try.
    const int connectMs = d->timeoutMs(deadline);
    std::unique_ptr<kr::LinkPort> link;
    if (connectMs == 0) {
        r.failure = FailureKind::Deadline;
        r.message = QStringLiteral("the scrape's time ran out before the link was opened");
    } else {
        link = d->makeLink(connectMs);
        // Connected without a context object, so the connection lasts as long as the link, which
        // is destroyed at the end of this poll.
        QObject::connect(link.get(), &kr::LinkPort::closed, [this] { d->linkLost = true; });
        try {
            link->open();
        } catch (const kr::SessionFailure &f) {
            r.failure = FailureKind::LinkFailed;
            r.message = f.message();
            // Without a link none of the calls below are made, and the reading stays down.
            link.reset();
        }
    }

    if (link) {
        // up means the channel count came back; on failure its kind and message become the
        // reading's.
        r.up = d->call(*link, deadline, &r.failure, &r.message, [&](kr::GatewayClient &g) { r.channelCount = g.channelCount(); });
        QList<int> channels = d->entry.channels;
        // With no channels configured, every channel from 1 to the reported count is read.
        if (channels.isEmpty())
            for (int c = 1; c <= r.channelCount; ++c)
                channels.append(c);
        for (int channel : channels) {
            // Nothing is read when the gateway is down, and configured channels above the reported
            // count are left out of the reading.
            if (!r.up || channel > r.channelCount)
                continue;
            ChannelReading c;
            c.channel = channel;
            // After the link closed, the remaining channels are reported as LinkLost without any
            // exchange.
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
    // The duration covers the whole poll, connect and cleanup included.
    r.seconds = secondsBetween(start, Clock::now());
    return r;
}

} // namespace kr::exporter
