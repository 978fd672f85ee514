#pragma once
// One gateway's queries, settings and HART pass-through as calls that return
// typed values, through the protocol libraries' decoders. Every call is one
// or a few exchanges. A reply that does not come, does not decode, or does
// not answer its request ends the call with a SessionFailure of that kind,
// naming the request and showing what came back. A setting is sent, its
// acknowledgement taken, and its value read back: it counts as taken only
// when the gateway reports the new value.
#include "channelinstrument.h"
#include "gatewaysettings.h"
#include "hartanswer.h"
#include "hartidentity.h"
#include "hartinstrumentidentity.h"
#include "hartreplydata.h"
#include "hartreplyframe.h"
#include "replycompletion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace kr {

class Exchanger;
class SettingJournal;

struct Variable {
    QString name;              // "PV", "SV", "TV", "QV"
    std::optional<float> value;
    QString text;              // as the window shows it
    std::optional<int> unitCode;
    std::optional<int> unitItem; // entry of kr::hartUnitNames()
};

struct Reading {
    int channel = 0;
    kr::HartIdentity identity;
    QList<Variable> variables;
    std::optional<float> loopCurrentMa; // the loop current command 3's reply begins with
    std::uint8_t responseCode = 0;      // of command 3's reply
    std::uint8_t deviceStatus = 0;      // of command 3's reply
};

struct TypedExchange {
    QByteArray request;        // the whole frame as sent, header and preambles included
    kr::HartReplyFrame reply;
};

struct HartSettings {
    bool backupMaster = false;
    int preambles = 6;
};

// A setting sent and read back.
template <class Value>
struct Applied {
    QByteArray command;         // as sent
    QByteArray acknowledgement; // as it came; empty when none came before the pause
    Value readBack{};           // what the gateway reports afterwards
    bool taken = false;         // the read-back shows the new value
};

class GatewayClient {
public:
    GatewayClient(Exchanger &exchanger, HartSettings hart) : exchanger_(exchanger), hart_(hart) {}

    // ---- queries ----
    int channelCount();
    SystemParameters systemParameters();
    // The raw reply to the system-parameter query, which may carry more than
    // the decoder reads.
    QByteArray systemParametersReply();
    // The channels 1..count; channels 17-32 are asked for only when count is 32.
    QList<ChannelType> channelTypes(int count);
    // All sixteen types of a group (1: channels 1-16, 2: 17-32), whether the
    // gateway has those channels or not: a group is written whole.
    QList<ChannelType> groupTypes(int group);
    HartParameters hartParameters(int channel);

    // ---- settings, each read back ----
    Applied<SystemParameters> setModbusAddress(int address);
    // beforeReadBack runs after the acknowledgement: over a serial link the
    // port must be opened again at the new settings to read them back.
    Applied<SystemParameters> setRs485(const SystemParameters &wanted, const std::function<void()> &beforeReadBack = {});
    Applied<SystemParameters> setMode(int mode);
    // The types of some channels of one group; the group's other channels
    // keep theirs (read first, sent back unchanged).
    Applied<QList<ChannelType>> setChannelTypes(int group, const QList<ChannelType> &changes);
    Applied<HartParameters> setHartParameters(const HartParameters &wanted);
    Applied<HartParameters> setFlowUnitSwitch(int channel, int value);
    // A setting whose value no query reports back: sends it and returns
    // whatever came back before the link fell quiet.
    QByteArray sendSetting(const QByteArray &command);

    // ---- HART through the gateway ----
    // deviceStatus, when given, receives the field-device status of the reply.
    kr::HartIdentity identify(int channel, std::uint8_t *deviceStatus = nullptr);
    // Command 0, then command 3.
    Reading read(int channel);
    // Command 3 alone, to an instrument already identified.
    Reading readVariables(int channel, const kr::HartIdentity &identity);
    TypedExchange hart(int channel, const QByteArray &typedBytes);

    // ---- universal commands ----
    // Command 0 read whole: the identity with the instrument's HART revision.
    HartInstrumentIdentity instrument(int channel);
    // A universal command with its data, sent to the identified instrument's
    // long address; returns the reply frame's data (response code, device
    // status, payload) for the command's decoder. The reply must answer the
    // request; a communication error is Refused. A command the instrument's
    // revision lacks (commandNeedsHart6) is not sent: Usage, "not available
    // before HART 6". Error response codes are left for the decoder to word.
    QByteArray universalCommand(int channel, const HartInstrumentIdentity &instrument, std::uint8_t command,
                                const QByteArray &data = QByteArray());
    // The request frame universalCommand sends, byte for byte: what a
    // journal plans a HART write by.
    QByteArray universalRequest(int channel, const HartInstrumentIdentity &instrument, std::uint8_t command,
                                const QByteArray &data = QByteArray()) const;
    // A universal write command (17, 18, 22, ...) recorded in the journal as
    // a setting is: sent, then answered, refused when the reply carries a
    // communication error or an error response code. Returns the reply data
    // as universalCommand does; the read-back, and its record in the
    // journal (SettingJournal::readBack with universalRequest's bytes), is
    // the caller's.
    QByteArray writeCommand(int channel, const HartInstrumentIdentity &instrument, std::uint8_t command,
                            const QByteArray &data);
    // What stands on the channel, as a backup records it: command 0, then
    // 13, and 20 from HART 6 on. An instrument that does not answer command
    // 0, or answers it with an error, is recorded as none; a tag or long tag
    // it does not give stays unknown. A lost link or an interruption still
    // ends the call.
    ChannelInstrument channelInstrument(int channel);
    // The value of a decoded reply, or the failure that words why there is
    // none: Refused for an error response code, Undecodable for a short one.
    template <class T>
    static T valueOf(const HartDecoded<T> &decoded, std::uint8_t command, int channel);

    Exchanger &exchanger() { return exchanger_; }
    const HartSettings &hartSettings() const { return hart_; }
    // Every setting sent from now on is recorded there (null: nowhere). The
    // journal must outlive the calls.
    void setJournal(SettingJournal *journal) { journal_ = journal; }

private:
    QByteArray textExchange(const QByteArray &request, GatewayQuery query);
    struct HartAnswer {
        QByteArray bytes; // all that arrived
        kr::HartReplyFrame frame;
    };
    HartAnswer hartExchange(const QByteArray &request, const QString &what);
    HartAnswer hartCommand(const QByteArray &request, const HartRequestKey &key, const QString &what);
    HartAnswer universalExchange(int channel, const HartInstrumentIdentity &instrument, std::uint8_t command,
                                 const QByteArray &request);

    template <class Value>
    Applied<Value> recorded(Applied<Value> a);

    Exchanger &exchanger_;
    HartSettings hart_;
    SettingJournal *journal_ = nullptr;
    bool lastWritten_ = false; // the last request (text or HART) went out on the link
};

// A request for messages: text requests as they stand, others in hex.
QString describeRequest(const QByteArray &request);

[[noreturn]] void throwReplyProblem(const HartReplyCheck &check, std::uint8_t command, int channel);

template <class T>
T GatewayClient::valueOf(const HartDecoded<T> &decoded, std::uint8_t command, int channel)
{
    if (!decoded.value)
        throwReplyProblem(decoded, command, channel);
    return *decoded.value;
}

} // namespace kr
