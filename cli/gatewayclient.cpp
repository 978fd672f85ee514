/*
 * Turns the gateway's text queries and HART pass-through into calls that return decoded values.
 * Each call builds a request with the gateway command builders, runs it through the Exchanger and
 * decodes the bytes with the shared decoders. Text queries go through textExchange, which ends on
 * the query's own completion test or a quiet gap. HART requests go through hartExchange, which
 * waits for one complete reply frame. A missing, cut short or mismatched reply becomes
 * Failure(ExitNoAnswer), with the request and the bytes in its message; read calls identify first
 * because command 3 is built from the identity that command 0 returns.
 */
#include "gatewayclient.h"

#include "exchanger.h"
#include "failure.h"
#include "gatewaycommands.h"
#include "gatewayreplies.h"
#include "hartreplies.h"
#include "hartrequests.h"
#include "replycompletion.h"

#include <QLocale>

namespace kr::cli {

namespace {

// True only for a non-empty request whose every byte is printable ASCII, 0x20 to 0x7E.
bool printable(const QByteArray &bytes)
{
    for (char c : bytes)
        if (uchar(c) < 0x20 || uchar(c) > 0x7E)
            return false;
    return !bytes.isEmpty();
}

// The message follows what came back: a closed link gives its reason, no bytes at all means the
// timeout ran out, and anything else is shown as bytes that do not decode.
[[noreturn]] void noAnswer(const QByteArray &request, const Reply &reply, int timeoutMs)
{
    if (reply.outcome == Reply::Closed)
        throw Failure(ExitNoAnswer, QStringLiteral("%1 got no answer: %2").arg(describeRequest(request), reply.closedReason));
    if (reply.bytes.isEmpty())
        throw Failure(ExitNoAnswer,
                      QStringLiteral("no answer to %1 within %2 ms").arg(describeRequest(request)).arg(timeoutMs));
    throw Failure(ExitNoAnswer, QStringLiteral("the answer to %1 does not decode: %2")
                                    .arg(describeRequest(request), describeBytes(reply.bytes)));
}

// The value of an index update, or a failure when the field was cut short,
// rejected, or names no entry.
struct Decoded {
    const DecodeResult &result;
    const QByteArray &request;
    const Reply &reply;
    int timeoutMs;

    // The first update for the parameter and channel is returned. An index update with a negative
    // index stops the search, and that, like no match at all, ends in noAnswer, which never
    // returns.
    const FieldUpdate &find(GatewayParameter p, int channel = 0) const
    {
        for (const FieldUpdate &u : result.updates)
            if (u.parameter == p && u.channel == channel) {
                if (u.kind == FieldUpdate::Index && u.index < 0)
                    break;
                return u;
            }
        noAnswer(request, reply, timeoutMs);
    }
    int index(GatewayParameter p, int channel = 0) const { return find(p, channel).index; }
    QString text(GatewayParameter p) const { return find(p).text; }
};

// Example: a frame with preamble 3 and end 20 is passed as the 17 bytes from offset 3, the same
// size given for both size fields.
kr::ReceivedBytes frameBytes(const QByteArray &bytes, const HartReplyFrame &f)
{
    // The decoders see the frame from its preamble on, nothing in front of it.
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData()) + f.preamble;
    const int size = f.end - f.preamble;
    return {data, size, size};
}

// Indexed by a variable update's variable number, 0 to 3.
const char *const variableNames[4] = {"PV", "SV", "TV", "QV"};

} // namespace

QString printableText(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes)
        text += (uchar(c) >= 0x20 && uchar(c) <= 0x7E) ? QChar::fromLatin1(c) : QLatin1Char('.');
    return text;
}

QString describeBytes(const QByteArray &bytes)
{
    // Example: the bytes 0x51 0x0D give "51 0D ("Q.")".
    return QStringLiteral("%1 (\"%2\")").arg(QString::fromLatin1(bytes.toHex(' ').toUpper()), printableText(bytes));
}

QString describeRequest(const QByteArray &request)
{
    if (printable(request))
        return QString::fromLatin1(request);
    return QString::fromLatin1(request.toHex(' ').toUpper());
}

QByteArray GatewayClient::textExchange(const QByteArray &request, int query)
{
    const auto q = GatewayQuery(query);
    // The gap ends a reply that the completion test never accepts once the line falls quiet,
    // instead of waiting for the whole timeout.
    const Reply reply = exchanger_.exchange(
        request, [q](const QByteArray &bytes) { return gatewayReplyComplete(q, bytes); }, ReplyGapMs);
    // A quiet or timed-out reply that carries bytes is returned as it stands; the decoder then
    // decides whether it is usable.
    if (reply.outcome == Reply::Closed || reply.bytes.isEmpty())
        noAnswer(request, reply, exchanger_.timeoutMs());
    return reply.bytes;
}

int GatewayClient::channelCount()
{
    const QByteArray request = communicationQuery();
    const QByteArray bytes = textExchange(request, int(GatewayQuery::ChannelCount));
    // The count is decoded from the two characters at offsets 8 and 9 of the reply.
    const auto count = DecodeChannelCount(bytes.mid(8, 2));
    if (!count)
        noAnswer(request, Reply{Reply::Complete, bytes, {}, 0}, exchanger_.timeoutMs());
    return *count;
}

SystemParameters GatewayClient::systemParameters()
{
    const QByteArray request = systemParametersQuery();
    // The bytes are wrapped in a Reply only so that Decoded can pass them to noAnswer when a field
    // is missing.
    const Reply reply{Reply::Complete, textExchange(request, int(GatewayQuery::SystemParameters)), {}, 0};
    const DecodeResult r = DecodeSystemParameters(reply.bytes);
    const Decoded d{r, request, reply, exchanger_.timeoutMs()};
    using P = GatewayParameter;
    SystemParameters s;
    s.mode = d.index(P::CommunicationMode);
    s.modbusAddress = d.text(P::ModbusAddress);
    s.baud = d.index(P::Baud);
    s.parity = d.index(P::Parity);
    s.stopBits = d.index(P::StopBits);
    return s;
}

QList<ChannelType> GatewayClient::groupTypes(int group)
{
    const QByteArray request = channelTypesQuery(group);
    const auto query = group == 1 ? GatewayQuery::ChannelTypes1 : GatewayQuery::ChannelTypes2;
    const Reply reply{Reply::Complete, textExchange(request, int(query)), {}, 0};
    const DecodeResult r = DecodeChannelTypes(reply.bytes, group);
    const Decoded d{r, request, reply, exchanger_.timeoutMs()};
    QList<ChannelType> out;
    // With sixteen channels to a group, group 1 starts at channel 1 and group 2 at channel 17.
    const int first = (group - 1) * ChannelsPerGroup + 1;
    for (int channel = first; channel < first + ChannelsPerGroup; ++channel)
        out.append({channel, d.index(GatewayParameter::ChannelType, channel)});
    return out;
}

QList<ChannelType> GatewayClient::channelTypes(int count)
{
    QList<ChannelType> out;
    // Group 2 is asked for only when count goes past the first group, and channels above count are
    // dropped. Example: count 8 asks group 1 and keeps channels 1-8.
    for (int group = 1; group <= 2 && (group - 1) * ChannelsPerGroup < count; ++group)
        for (const ChannelType &t : groupTypes(group))
            if (t.channel <= count)
                out.append(t);
    return out;
}

QByteArray GatewayClient::systemParametersReply()
{
    return textExchange(systemParametersQuery(), int(GatewayQuery::SystemParameters));
}

HartParameters GatewayClient::hartParameters(int channel)
{
    // The request numbers channels from 0 while callers number them from 1.
    const QByteArray request = hartParametersQuery(channel - 1);
    const Reply reply{Reply::Complete, textExchange(request, int(GatewayQuery::HartParameters)), {}, 0};
    const DecodeResult r = DecodeHartParameters(reply.bytes);
    const Decoded d{r, request, reply, exchanger_.timeoutMs()};
    using P = GatewayParameter;
    HartParameters h;
    h.channel = channel;
    h.flowUnitSwitch = d.index(P::FlowUnitSwitch);
    h.hartMode = d.index(P::HartMode);
    h.instrumentType = d.index(P::HartInstrumentType);
    // The gateway sends the leader length as an index; adding 4 gives the 4..9 the header states.
    h.leaderLength = d.index(P::LeaderLength) + 4;
    h.commCount = d.text(P::CommCount);
    return h;
}

QByteArray GatewayClient::sendSetting(const QByteArray &command)
{
    return textExchange(command, int(GatewayQuery::Acknowledge));
}

GatewayClient::HartAnswer GatewayClient::hartExchange(const QByteArray &request, const QString &what)
{
    // A gap of 0 means only a complete frame, the timeout or a closed link ends the wait; a
    // partial frame is then reported with its bytes.
    const Reply reply = exchanger_.exchange(
        request, [](const QByteArray &bytes) { return findCompleteReplyFrame(bytes).has_value(); }, 0);
    const auto frame = findCompleteReplyFrame(reply.bytes);
    if (!frame) {
        if (reply.outcome == Reply::Closed)
            throw Failure(ExitNoAnswer, QStringLiteral("%1 got no answer: %2").arg(what, reply.closedReason));
        if (reply.bytes.isEmpty())
            throw Failure(ExitNoAnswer,
                          QStringLiteral("no answer to %1 within %2 ms").arg(what).arg(exchanger_.timeoutMs()));
        throw Failure(ExitNoAnswer, QStringLiteral("no complete HART reply to %1 within %2 ms: %3")
                                        .arg(what)
                                        .arg(exchanger_.timeoutMs())
                                        .arg(describeBytes(reply.bytes)));
    }
    return {reply.bytes, *frame};
}

namespace {

// A reply frame that answers the command with data, or the failure that says
// what the instrument said instead.
void requireAnswerTo(const HartReplyFrame &f, const QByteArray &bytes, std::uint8_t delimiter, std::uint8_t command,
                     const QString &what)
{
    const QByteArray frame = bytes.mid(f.preamble, f.end - f.preamble);
    // A frame with another delimiter or command number answers some other request, even though it
    // is complete.
    if (f.delimiter != delimiter || f.command != command)
        throw Failure(ExitNoAnswer, QStringLiteral("the answer to %1 is a reply to another request: %2")
                                        .arg(what, describeBytes(frame)));
    // A frame without a response code is read as code 0; the communication-error bits are taken
    // from the code.
    const std::uint8_t code = f.responseCode().value_or(0);
    const QStringList errors = communicationErrorBits(code);
    if (!errors.isEmpty())
        throw Failure(ExitNoAnswer, QStringLiteral("%1: the instrument reports a communication error (%2): %3")
                                        .arg(what, errors.join(QStringLiteral(", ")), describeBytes(frame)));
    // A nonzero code with a byte count of 2 or less is taken as a reply with no data, as the
    // message states.
    if (code != 0 && f.byteCount <= 2)
        throw Failure(ExitNoAnswer, QStringLiteral("%1: the instrument answered with response code %2 and no data: %3")
                                        .arg(what)
                                        .arg(code)
                                        .arg(describeBytes(frame)));
}

} // namespace

kr::HartIdentity GatewayClient::identify(int channel)
{
    // Backup master is sent as mode 1, master as mode 0.
    const int mode = hart_.backupMaster ? 1 : 0;
    const QByteArray request = command0Request(channel - 1, mode, hart_.preambles);
    const QString what = QStringLiteral("HART command 0 on channel %1").arg(channel);
    const HartAnswer a = hartExchange(request, what);
    requireAnswerTo(a.frame, a.bytes, HartShortFrameFromSlave, 0, what);
    const Command0Reply c = decodeCommand0Reply(frameBytes(a.bytes, a.frame));
    // Manufacturer, device type, preamble count and device id are all required; the identity is
    // later passed to the command 3 request.
    if (!c.found || !c.manufacturerId || !c.deviceType || !c.preambleCount || !c.deviceId)
        throw Failure(ExitNoAnswer, QStringLiteral("the answer to %1 does not decode: %2")
                                        .arg(what, describeBytes(a.bytes.mid(a.frame.preamble,
                                                                             a.frame.end - a.frame.preamble))));
    return c.appliedTo(kr::HartIdentity{});
}

Reading GatewayClient::read(int channel)
{
    Reading r;
    r.channel = channel;
    r.identity = identify(channel);
    const int mode = hart_.backupMaster ? 1 : 0;
    const QByteArray request = command3Request(channel - 1, mode, r.identity, hart_.preambles);
    const QString what = QStringLiteral("HART command 3 on channel %1").arg(channel);
    const HartAnswer a = hartExchange(request, what);
    requireAnswerTo(a.frame, a.bytes, HartLongFrameFromSlave, 3, what);
    const Command3Reply c = decodeCommand3Reply(frameBytes(a.bytes, a.frame), QLocale().decimalPoint());
    // Variables are taken in order until the first one without value text or unit code, so an
    // answer cut short keeps those before it. At least one variable must decode.
    for (int i = 0; i < c.count; ++i) {
        const VariableUpdate &u = c.updates[size_t(i)];
        if (!u.valueText || !u.unitCode)
            break; // the frame ends before this variable
        Variable v;
        v.name = QString::fromLatin1(variableNames[u.variable]);
        v.value = u.value;
        v.text = *u.valueText;
        v.unitCode = u.unitCode;
        v.unitItem = u.unitItem;
        r.variables.append(v);
    }
    if (!c.found || r.variables.isEmpty())
        throw Failure(ExitNoAnswer, QStringLiteral("the answer to %1 does not decode: %2")
                                        .arg(what, describeBytes(a.bytes.mid(a.frame.preamble,
                                                                             a.frame.end - a.frame.preamble))));
    return r;
}

TypedExchange GatewayClient::hart(int channel, const QByteArray &typedBytes)
{
    TypedExchange t;
    // The recorded request includes the pass-through header and preambles, so it is the whole
    // frame as sent.
    t.request = passThroughHeader(channel - 1) + typedFrame(typedBytes, hart_.preambles);
    const QString what = QStringLiteral("the HART frame on channel %1").arg(channel);
    t.reply = hartExchange(t.request, what).frame;
    return t;
}

} // namespace kr::cli
