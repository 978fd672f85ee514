/*
 * Turns one gateway's text queries and settings, and the HART frames it passes through, into typed
 * values, each built from one or a few Exchanger exchanges. Text replies go through textExchange,
 * which trims a stale leading tail and tells refusals and acknowledgements apart. HART replies go
 * through hartExchange, which insists on a complete reply frame; hartCommand or universalExchange
 * then check that the frame answers the request. A setting is sent by sendSetting or writeCommand,
 * read back by a query, and recorded in the journal when one is set. lastWritten_ carries whether
 * the latest request reached the link from each exchange to the catch blocks that keep the journal
 * truthful.
 */
#include "gatewayclient.h"

#include "exchanger.h"
#include "gatewaycommands.h"
#include "gatewayreplies.h"
#include "hartcommands.h"
#include "hartdynamicvariables.h"
#include "hartreplies.h"
#include "hartrequests.h"
#include "harttextcommands.h"
#include "hexbytes.h"
#include "leaderlength.h"
#include "sessionfailure.h"
#include "settingjournal.h"
#include "strtoint.h"

#include <QLocale>

namespace kr {

namespace {

// Only a non-empty string of bytes 0x20 to 0x7E counts, so an empty request is described by
// spacedHex instead.
bool printable(const QByteArray &bytes)
{
    for (char c : bytes)
        if (uchar(c) < 0x20 || uchar(c) > 0x7E)
            return false;
    return !bytes.isEmpty();
}

// The checks run in a fixed order: a closed link before the write gives "was not sent", closed
// with nothing received gives "no answer", and closed after partial bytes shows those bytes. Only
// then does emptiness mean NoAnswer, so a lost link is never reported as a timeout. Callers that
// wrap decoded text in a Complete result with non-empty bytes always land on Undecodable.
[[noreturn]] void noAnswer(const QByteArray &request, const ExchangeResult &reply, int timeoutMs)
{
    if (reply.outcome == ExchangeResult::Closed && !reply.written)
        throw SessionFailure(FailureKind::LinkLost,
                             QStringLiteral("%1 was not sent: %2").arg(describeRequest(request), reply.closedReason));
    if (reply.outcome == ExchangeResult::Closed && reply.bytes.isEmpty())
        throw SessionFailure(FailureKind::LinkLost,
                             QStringLiteral("%1 got no answer: %2").arg(describeRequest(request), reply.closedReason));
    if (reply.outcome == ExchangeResult::Closed)
        throw SessionFailure(FailureKind::LinkLost, QStringLiteral("%1 got no whole answer: %2; it had sent %3")
                                                        .arg(describeRequest(request), reply.closedReason,
                                                             describeBytes(reply.bytes)));
    if (reply.bytes.isEmpty())
        throw SessionFailure(FailureKind::NoAnswer,
                             QStringLiteral("no answer to %1 within %2 ms").arg(describeRequest(request)).arg(timeoutMs));
    throw SessionFailure(FailureKind::Undecodable, QStringLiteral("the answer to %1 does not decode: %2")
                                                       .arg(describeRequest(request), describeBytes(reply.bytes)));
}

// The value of an index update, or a failure when the field was cut short,
// rejected, or names no entry.
struct Decoded {
    // The fields are references, so a Decoded must not outlive the result, request and reply it
    // was built from; each caller keeps all four as locals.
    const DecodeResult &result;
    const QByteArray &request;
    const ExchangeResult &reply;
    int timeoutMs;

    // The first update that matches both parameter and channel decides. An Index entry with a
    // negative index stops the search and fails the call even if a later duplicate would have
    // matched. No match also fails. noAnswer never returns, so nothing follows the loop.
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
    // Both accessors throw through find; text always asks for channel 0.
    int index(GatewayParameter p, int channel = 0) const { return find(p, channel).index; }
    QString text(GatewayParameter p) const { return find(p).text; }
};

// The view points into bytes' buffer, so bytes must stay alive and unchanged while it is used. For
// example, preamble 3 and end 20 give 17 bytes starting at offset 3.
kr::ReceivedBytes frameBytes(const QByteArray &bytes, const HartReplyFrame &f)
{
    // The decoders see the frame from its preamble on, nothing in front of it.
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData()) + f.preamble;
    const int size = f.end - f.preamble;
    return {data, size, size};
}

// A copy of the same range frameBytes views, used for messages and journal entries.
QByteArray frameOf(const QByteArray &bytes, const HartReplyFrame &f)
{
    return bytes.mid(f.preamble, f.end - f.preamble);
}

// Indexed by the variable number the command 3 decoder reports, 0 to 3.
const char *const variableNames[4] = {"PV", "SV", "TV", "QV"};

} // namespace

QString describeRequest(const QByteArray &request)
{
    if (printable(request))
        return QString::fromLatin1(request);
    return spacedHex(request);
}

QByteArray GatewayClient::textExchange(const QByteArray &request, GatewayQuery query)
{
    // A reply whose fields the decoder knows is complete when they are in,
    // and waited for up to the timeout; only an acknowledgement, whose form
    // is the gateway's own, ends at a pause, and only at one after its
    // closing '#' (a slow gateway's pause inside it is waited out).
    const bool acknowledgement = query == GatewayQuery::Acknowledge;
    // The completion test looks for the reply's start on every arrival. Bytes before a start is
    // found never count as complete. After it, either a refusal or a complete reply of this query
    // ends the wait. Only acknowledgements get a gap, and it is gated by
    // acknowledgementMayEndAtPause.
    ExchangeResult reply = exchanger_.exchange(
        request,
        [query](const QByteArray &bytes) {
            const qsizetype start = gatewayReplyStart(query, bytes);
            if (start < 0)
                return false;
            const QByteArray reply = bytes.mid(start);
            return gatewayRefusalComplete(reply) || gatewayReplyComplete(query, reply);
        },
        acknowledgement ? ReplyGapMs : 0, acknowledgementMayEndAtPause);
    // Stored before any throw below, so sendSetting's catch block can tell whether the gateway
    // could have seen the request.
    lastWritten_ = reply.written;
    // Any bytes that came before the interruption are discarded.
    if (reply.outcome == ExchangeResult::Interrupted)
        throw SessionFailure(FailureKind::Interrupted, QStringLiteral("%1 abandoned").arg(describeRequest(request)));
    // The start is searched again in the final bytes because the completion test keeps nothing.
    // With a start of 5, the first five bytes are removed and the reply begins at the match.
    const qsizetype start = gatewayReplyStart(query, reply.bytes);
    if (start > 0)
        reply.bytes.remove(0, start); // the late tail of an earlier reply
    // A start that was never found passes the untrimmed bytes to noAnswer, which shows them as
    // undecodable, or as a lost link when it closed.
    if (reply.bytes.isEmpty() || start < 0)
        noAnswer(request, reply, exchanger_.timeoutMs());
    // An acknowledgement cut off before its '#' (by the timeout or a link
    // that went away) is no acknowledgement.
    if (acknowledgement && !acknowledgementMayEndAtPause(reply.bytes))
        noAnswer(request, reply, exchanger_.timeoutMs());
    // An acknowledgement's refusal is not thrown here: sendSetting records it through
    // settingRefused and returns it.
    if (!acknowledgement && gatewayRefusalComplete(reply.bytes))
        throw SessionFailure(FailureKind::Refused, QStringLiteral("the gateway refused %1: \"%2\"")
                                                       .arg(describeRequest(request), printableText(reply.bytes)));
    return reply.bytes;
}

int GatewayClient::channelCount()
{
    const QByteArray request = communicationQuery();
    const QByteArray bytes = textExchange(request, GatewayQuery::ChannelCount);
    // The count is decoded from the two bytes at offset 8. textExchange guarantees the bytes are
    // non-empty, so a failed decode is reported as Undecodable.
    const auto count = DecodeChannelCount(bytes.mid(8, 2));
    if (!count)
        noAnswer(request, ExchangeResult{ExchangeResult::Complete, bytes, {}, 0}, exchanger_.timeoutMs());
    return *count;
}

SystemParameters GatewayClient::systemParameters()
{
    const QByteArray request = systemParametersQuery();
    // The reply is wrapped as Complete so that a field missing from the decode becomes an
    // Undecodable failure through noAnswer.
    const ExchangeResult reply{ExchangeResult::Complete, textExchange(request, GatewayQuery::SystemParameters), {}, 0};
    const DecodeResult r = DecodeSystemParameters(reply.bytes);
    const Decoded d{r, request, reply, exchanger_.timeoutMs()};
    using P = GatewayParameter;
    SystemParameters s;
    // Each field read can throw, so a reply missing any one of them fails the whole call.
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
    // Group 1 uses its own query; any other group number uses the second group's query.
    const auto query = group == 1 ? GatewayQuery::ChannelTypes1 : GatewayQuery::ChannelTypes2;
    const ExchangeResult reply{ExchangeResult::Complete, textExchange(request, query), {}, 0};
    const DecodeResult r = DecodeChannelTypes(reply.bytes, group);
    const Decoded d{r, request, reply, exchanger_.timeoutMs()};
    QList<ChannelType> out;
    const int first = firstChannelOf(group);
    // Every one of the ChannelsPerGroup channels must decode, or the call fails. Callers can rely
    // on the list having exactly that many entries.
    for (int channel = first; channel < first + ChannelsPerGroup; ++channel)
        out.append({channel, d.index(GatewayParameter::ChannelType, channel)});
    return out;
}

QList<ChannelType> GatewayClient::channelTypes(int count)
{
    QList<ChannelType> out;
    // A group is asked for only when its first channel lies within count, and entries beyond count
    // are dropped. A count below the second group's first channel therefore costs a single query.
    for (int group = 1; group <= 2 && firstChannelOf(group) <= count; ++group)
        for (const ChannelType &t : groupTypes(group))
            if (t.channel <= count)
                out.append(t);
    return out;
}

QByteArray GatewayClient::systemParametersReply()
{
    // Undecoded, but it still passes textExchange's checks for start, emptiness and refusal.
    return textExchange(systemParametersQuery(), GatewayQuery::SystemParameters);
}

HartParameters GatewayClient::hartParameters(int channel)
{
    // Channels are numbered from 1 here and from 0 in the query.
    const QByteArray request = hartParametersQuery(channel - 1);
    const ExchangeResult reply{ExchangeResult::Complete, textExchange(request, GatewayQuery::HartParameters), {}, 0};
    const DecodeResult r = DecodeHartParameters(reply.bytes);
    const Decoded d{r, request, reply, exchanger_.timeoutMs()};
    using P = GatewayParameter;
    HartParameters h;
    h.channel = channel;
    h.flowUnitSwitch = d.index(P::FlowUnitSwitch);
    h.hartMode = d.index(P::HartMode);
    h.instrumentType = d.index(P::HartInstrumentType);
    // leaderLengthOf turns the decoded index into the length value.
    h.leaderLength = leaderLengthOf(d.index(P::LeaderLength));
    h.commCount = d.text(P::CommCount);
    return h;
}

QByteArray GatewayClient::sendSetting(const QByteArray &command)
{
    // Without a journal, failures propagate unrecorded.
    if (!journal_)
        return textExchange(command, GatewayQuery::Acknowledge);
    // Recorded before the exchange. A failure after the write leaves only this entry, with no
    // answer recorded.
    journal_->sending(command);
    QByteArray ack;
    try {
        ack = textExchange(command, GatewayQuery::Acknowledge);
    } catch (const SessionFailure &) {
        // Ended before it went out (a signal, a link already gone): the
        // gateway never saw it, and the journal must not say it was sent.
        if (!lastWritten_)
            journal_->notWritten(command);
        throw;
    }
    // The acknowledgement is journaled even when it refuses; the caller's read-back still decides
    // whether the setting was taken.
    journal_->answered(command, ack, settingRefused(ack));
    return ack;
}

template <class Value>
Applied<Value> GatewayClient::recorded(Applied<Value> a)
{
    // The empty string is passed as readBack's third argument; the value is returned unchanged.
    if (journal_)
        journal_->readBack(a.command, a.taken, QString());
    return a;
}

// ---- settings ----

namespace {

bool sameHart(const HartParameters &a, const HartParameters &b)
{
    // The channel is not compared, so callers must read back the same channel they set.
    return a.hartMode == b.hartMode && a.instrumentType == b.instrumentType && a.leaderLength == b.leaderLength
           && a.commCount == b.commCount && a.flowUnitSwitch == b.flowUnitSwitch;
}

} // namespace

Applied<SystemParameters> GatewayClient::setModbusAddress(int address)
{
    Applied<SystemParameters> a;
    a.command = modbusAddressSetting(address);
    a.acknowledgement = sendSetting(a.command);
    a.readBack = systemParameters();
    // The read-back holds the address as text, so it is compared against threeDigits(address).
    a.taken = a.readBack.modbusAddress == threeDigits(address);
    return recorded(std::move(a));
}

Applied<SystemParameters> GatewayClient::setRs485(const SystemParameters &wanted, const std::function<void()> &beforeReadBack)
{
    Applied<SystemParameters> a;
    a.command = rs485Setting(wanted);
    a.acknowledgement = sendSetting(a.command);
    // Runs between the acknowledgement and the read-back query, so the query goes out over
    // whatever link the callback leaves.
    if (beforeReadBack)
        beforeReadBack();
    a.readBack = systemParameters();
    // Only the three line settings decide; the mode and address read back are not compared.
    a.taken = a.readBack.baud == wanted.baud && a.readBack.parity == wanted.parity
              && a.readBack.stopBits == wanted.stopBits;
    return recorded(std::move(a));
}

Applied<SystemParameters> GatewayClient::setMode(int mode)
{
    Applied<SystemParameters> a;
    a.command = communicationModeSetting(mode);
    a.acknowledgement = sendSetting(a.command);
    a.readBack = systemParameters();
    a.taken = a.readBack.mode == mode;
    return recorded(std::move(a));
}

Applied<QList<ChannelType>> GatewayClient::setChannelTypes(int group, const QList<ChannelType> &changes)
{
    Applied<QList<ChannelType>> a;
    // The group is read first, one extra exchange, so the channels not in changes are sent back as
    // they were.
    const ChannelTypeIndexes wanted = mergeChannelTypes(groupTypes(group), changes);
    a.command = channelTypesSetting(group, wanted);
    a.acknowledgement = sendSetting(a.command);
    a.readBack = groupTypes(group);
    a.taken = true;
    for (int k = 0; k < ChannelsPerGroup; ++k)
        a.taken = a.taken && a.readBack[k].code == wanted[size_t(k)];
    return recorded(std::move(a));
}

Applied<HartParameters> GatewayClient::setHartParameters(const HartParameters &wanted)
{
    Applied<HartParameters> a;
    HartParameters expected = wanted;
    a.command = hartParametersSetting(wanted);
    a.acknowledgement = sendSetting(a.command);
    a.readBack = hartParameters(wanted.channel);
    // Copied from the read-back so the flow-unit switch can never make the comparison fail.
    expected.flowUnitSwitch = a.readBack.flowUnitSwitch; // not part of this setting
    // The count is compared in the three-digit text form the gateway reports. A wanted "7" is
    // compared as threeDigits(7), and text that is not a number compares as threeDigits(0).
    expected.commCount = threeDigits(wanted.commCount.toInt());
    a.taken = sameHart(a.readBack, expected);
    return recorded(std::move(a));
}

Applied<HartParameters> GatewayClient::setFlowUnitSwitch(int channel, int value)
{
    Applied<HartParameters> a;
    // Only the channel and the switch are filled in for flowUnitSetting; the other fields keep
    // their defaults.
    HartParameters h;
    h.channel = channel;
    h.flowUnitSwitch = value;
    a.command = flowUnitSetting(h);
    a.acknowledgement = sendSetting(a.command);
    a.readBack = hartParameters(channel);
    a.taken = a.readBack.flowUnitSwitch == value;
    return recorded(std::move(a));
}

// ---- HART ----

GatewayClient::HartAnswer GatewayClient::hartExchange(const QByteArray &request, const QString &what)
{
    // A gap of 0 means a reply ends only with a complete frame, a closed link, an interruption or
    // the timeout.
    const ExchangeResult reply = exchanger_.exchange(
        request, [](const QByteArray &bytes) { return findCompleteReplyFrame(bytes).has_value(); }, 0);
    lastWritten_ = reply.written;
    if (reply.outcome == ExchangeResult::Interrupted)
        throw SessionFailure(FailureKind::Interrupted, QStringLiteral("%1 abandoned").arg(what));
    // Searched again in the final bytes, because a timeout or close may end the exchange without a
    // complete frame.
    const auto frame = findCompleteReplyFrame(reply.bytes);
    if (!frame) {
        if (reply.outcome == ExchangeResult::Closed && !reply.written)
            throw SessionFailure(FailureKind::LinkLost, QStringLiteral("%1 was not sent: %2").arg(what, reply.closedReason));
        if (reply.outcome == ExchangeResult::Closed && reply.bytes.isEmpty())
            throw SessionFailure(FailureKind::LinkLost, QStringLiteral("%1 got no answer: %2").arg(what, reply.closedReason));
        if (reply.bytes.isEmpty())
            throw SessionFailure(FailureKind::NoAnswer,
                                 QStringLiteral("no answer to %1 within %2 ms").arg(what).arg(exchanger_.timeoutMs()));
        // Partial bytes before a close count as LinkLost; partial bytes at the timeout count as
        // Undecodable.
        throw SessionFailure(reply.outcome == ExchangeResult::Closed ? FailureKind::LinkLost : FailureKind::Undecodable,
                             QStringLiteral("no complete HART reply to %1 within %2 ms: %3")
                                 .arg(what)
                                 .arg(exchanger_.timeoutMs())
                                 .arg(describeBytes(reply.bytes)));
    }
    // All the bytes are returned because the frame's preamble and end offsets index into them.
    return {reply.bytes, *frame};
}

GatewayClient::HartAnswer GatewayClient::hartCommand(const QByteArray &request, const HartRequestKey &key,
                                                     const QString &what)
{
    const HartAnswer a = hartExchange(request, what);
    const AnswerCheck check = checkAnswer(key, a.frame);
    // Copied before the switch so that every failure message shows only the frame, without any
    // leading bytes.
    const QByteArray frame = frameOf(a.bytes, a.frame);
    switch (check.problem) {
    case AnswerProblem::None:
        break;
    case AnswerProblem::OtherRequest:
        throw SessionFailure(FailureKind::Undecodable, QStringLiteral("the answer to %1 is a reply to another request: %2")
                                                           .arg(what, describeBytes(frame)));
    case AnswerProblem::CommunicationError:
        throw SessionFailure(FailureKind::Refused,
                             QStringLiteral("%1: the instrument reports a communication error (%2): %3")
                                 .arg(what, check.communicationErrors.join(QStringLiteral(", ")), describeBytes(frame)));
    case AnswerProblem::ErrorWithoutData:
        throw SessionFailure(FailureKind::Refused,
                             QStringLiteral("%1: the instrument answered with response code %2 and no data: %3")
                                 .arg(what)
                                 .arg(check.responseCode)
                                 .arg(describeBytes(frame)));
    }
    return a;
}

kr::HartIdentity GatewayClient::identify(int channel, std::uint8_t *deviceStatus)
{
    // Backup master selects mode 1, otherwise mode 0; the same rule is used in every request built
    // below.
    const int mode = hart_.backupMaster ? 1 : 0;
    const QString what = QStringLiteral("HART command 0 on channel %1").arg(channel);
    const HartAnswer a = hartCommand(command0Request(channel - 1, mode, hart_.preambles), command0Key(mode), what);
    const Command0Reply c = decodeCommand0Reply(frameBytes(a.bytes, a.frame));
    // All four identity fields must be present; a reply lacking any of them fails as Undecodable.
    if (!c.found || !c.manufacturerId || !c.deviceType || !c.preambleCount || !c.deviceId)
        throw SessionFailure(FailureKind::Undecodable, QStringLiteral("the answer to %1 does not decode: %2")
                                                           .arg(what, describeBytes(frameOf(a.bytes, a.frame))));
    if (deviceStatus)
        *deviceStatus = a.frame.deviceStatus().value_or(0);
    return c.appliedTo(kr::HartIdentity{});
}

Reading GatewayClient::read(int channel)
{
    // Two exchanges; command 0's failures end the call before command 3 is sent.
    return readVariables(channel, identify(channel));
}

Reading GatewayClient::readVariables(int channel, const kr::HartIdentity &identity)
{
    Reading r;
    r.channel = channel;
    r.identity = identity;
    const int mode = hart_.backupMaster ? 1 : 0;
    const QString what = QStringLiteral("HART command 3 on channel %1").arg(channel);
    const HartAnswer a = hartCommand(command3Request(channel - 1, mode, r.identity, hart_.preambles),
                                     longFrameKey(mode, r.identity, 3), what);
    // The value texts use the current locale's decimal point.
    const Command3Reply c = decodeCommand3Reply(frameBytes(a.bytes, a.frame), QLocale().decimalPoint());
    // Stops at the first variable the frame cuts short. A count of 4 with data only for PV and SV
    // yields two variables.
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
    // A frame that decodes to no variable at all fails the call.
    if (!c.found || r.variables.isEmpty())
        throw SessionFailure(FailureKind::Undecodable, QStringLiteral("the answer to %1 does not decode: %2")
                                                           .arg(what, describeBytes(frameOf(a.bytes, a.frame))));
    // The frame data is decoded a second time for the loop current and the status bytes. Response
    // code and status are set even when no loop current decodes.
    const HartDecoded<HartDynamicVariables> dynamic = decodeCommand3Variables(a.frame.data);
    r.responseCode = dynamic.responseCode;
    r.deviceStatus = dynamic.deviceStatus;
    if (dynamic.value)
        r.loopCurrentMa = dynamic.value->loopCurrentMa;
    return r;
}

TypedExchange GatewayClient::hart(int channel, const QByteArray &typedBytes)
{
    TypedExchange t;
    t.request = typedRequest(channel - 1, typedBytes, hart_.preambles);
    const QString what = QStringLiteral("the HART frame on channel %1").arg(channel);
    // Any complete frame is returned; it is not checked against the request, and its error codes
    // are left to the caller.
    t.reply = hartExchange(t.request, what).frame;
    return t;
}

// ---- universal commands ----

void throwReplyProblem(const HartReplyCheck &check, std::uint8_t command, int channel)
{
    // CommunicationError and CommandError become Refused. Every other problem, None included,
    // becomes Undecodable, so the function never returns.
    const QString message = QStringLiteral("channel %1: %2").arg(channel).arg(describeReplyProblem(check, command));
    switch (check.problem) {
    case HartReplyProblem::CommunicationError:
    case HartReplyProblem::CommandError:
        throw SessionFailure(FailureKind::Refused, message);
    case HartReplyProblem::NoStatus:
    case HartReplyProblem::TooShort:
    case HartReplyProblem::None:
        break;
    }
    throw SessionFailure(FailureKind::Undecodable, message);
}

HartInstrumentIdentity GatewayClient::instrument(int channel)
{
    const int mode = hart_.backupMaster ? 1 : 0;
    const QString what = QStringLiteral("HART command 0 on channel %1").arg(channel);
    const HartAnswer a = hartCommand(command0Request(channel - 1, mode, hart_.preambles), command0Key(mode), what);
    // Command 0 is passed as the command, so any failure is worded against it.
    return valueOf(decodeCommand0Identity(a.frame.data), 0, channel);
}

QByteArray GatewayClient::universalRequest(int channel, const HartInstrumentIdentity &instrument, std::uint8_t command,
                                           const QByteArray &data) const
{
    const int mode = hart_.backupMaster ? 1 : 0;
    // The same bytes are sent by universalCommand and writeCommand and recorded by the journal.
    return hartCommandRequest(channel - 1, mode, instrument.identity(), command, data, hart_.preambles);
}

GatewayClient::HartAnswer GatewayClient::universalExchange(int channel, const HartInstrumentIdentity &instrument,
                                                           std::uint8_t command, const QByteArray &request)
{
    // Checked before anything is built or sent, so a Usage failure leaves lastWritten_ untouched.
    if (!commandAvailable(command, instrument.universalRevision))
        throw SessionFailure(FailureKind::Usage, QStringLiteral("channel %1: %2").arg(channel).arg(
                                                    commandUnavailableMessage(command, instrument.universalRevision)));
    const int mode = hart_.backupMaster ? 1 : 0;
    const QString what = QStringLiteral("HART command %1 on channel %2").arg(command).arg(channel);
    const HartAnswer a = hartExchange(request, what);
    // Only a reply to another request is rejected here; response codes and communication errors
    // pass through with the data.
    const AnswerCheck check = checkAnswer(longFrameKey(mode, instrument.identity(), command), a.frame);
    if (check.problem == AnswerProblem::OtherRequest)
        throw SessionFailure(FailureKind::Undecodable, QStringLiteral("the answer to %1 is a reply to another request: %2")
                                                           .arg(what, describeBytes(frameOf(a.bytes, a.frame))));
    // Error response codes (and communication errors) go to the decoder,
    // which words them with the command's own meanings.
    return a;
}

QByteArray GatewayClient::universalCommand(int channel, const HartInstrumentIdentity &instrument, std::uint8_t command,
                                           const QByteArray &data)
{
    return universalExchange(channel, instrument, command, universalRequest(channel, instrument, command, data)).frame.data;
}

QByteArray GatewayClient::writeCommand(int channel, const HartInstrumentIdentity &instrument, std::uint8_t command,
                                       const QByteArray &data)
{
    const QByteArray request = universalRequest(channel, instrument, command, data);
    if (!journal_)
        return universalExchange(channel, instrument, command, request).frame.data;
    journal_->sending(request);
    // Reset so that a Usage failure, thrown before any exchange, is journaled as not written
    // rather than using an earlier request's flag.
    lastWritten_ = false; // a command the revision lacks is refused before anything goes out
    HartAnswer a;
    try {
        a = universalExchange(channel, instrument, command, request);
    } catch (const SessionFailure &) {
        // Ended before it went out: the instrument never saw it.
        if (!lastWritten_)
            journal_->notWritten(request);
        throw;
    }
    const HartReplyCheck check = checkReplyData(a.frame.data, 0);
    // TooShort and None count as answered and not refused.
    const bool refused = check.problem == HartReplyProblem::CommunicationError
                         || check.problem == HartReplyProblem::CommandError || check.problem == HartReplyProblem::NoStatus;
    journal_->answered(request, frameOf(a.bytes, a.frame), refused);
    return a.frame.data;
}

ChannelInstrument GatewayClient::channelInstrument(int channel)
{
    ChannelInstrument out;
    out.channel = channel;
    HartInstrumentIdentity id;
    try {
        id = instrument(channel);
    } catch (const SessionFailure &f) {
        // Nothing, or nothing usable, answers there: no instrument.
        if (f.kind() == FailureKind::NoAnswer || f.kind() == FailureKind::Refused
            || f.kind() == FailureKind::Undecodable)
            return out;
        throw;
    }
    out.present = true;
    out.manufacturerId = id.manufacturerId;
    out.deviceType = id.deviceType;
    out.deviceId = id.deviceIdNumber();
    out.hartRevision = id.universalRevision;
    // A text the instrument does not give (an error response, no answer in
    // time, a reply that does not decode) stays unknown.
    const auto text = [&](std::uint8_t command) -> QByteArray {
        try {
            return universalCommand(channel, id, command);
        } catch (const SessionFailure &f) {
            if (f.kind() == FailureKind::LinkLost || f.kind() == FailureKind::Interrupted)
                throw;
            return QByteArray();
        }
    };
    if (const auto tdd = decodeCommand13Reply(text(HartCommand::ReadTagDescriptorDate)); tdd.value)
        out.tag = tdd.value->tag;
    // Checked here so that no request is built for an instrument whose revision lacks the long
    // tag.
    if (commandAvailable(HartCommand::ReadLongTag, id.universalRevision))
        if (const auto longTag = decodeCommand20Reply(text(HartCommand::ReadLongTag)); longTag.value)
            out.longTag = longTag.value->text;
    return out;
}

} // namespace kr
