#pragma once
// The gateway's queries and HART pass-through as calls that return decoded
// values, through the same decoders the window uses. Every call is one or
// two exchanges; a reply that does not come or does not decode ends the call
// with Failure(ExitNoAnswer), naming the request and showing what came back.
#include "gatewayvalues.h"
#include "hartidentity.h"
#include "hartreplyframe.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kr::cli {

class Exchanger;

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
};

struct TypedExchange {
    QByteArray request;        // the whole frame as sent, header and preambles included
    kr::HartReplyFrame reply;
};

struct HartSettings {
    bool backupMaster = false;
    int preambles = 6;
};

class GatewayClient {
public:
    GatewayClient(Exchanger &exchanger, HartSettings hart) : exchanger_(exchanger), hart_(hart) {}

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
    kr::HartIdentity identify(int channel);
    Reading read(int channel);
    TypedExchange hart(int channel, const QByteArray &typedBytes);

    // A setting: sends the command and returns whatever came back before the
    // link fell quiet (the acknowledgement's form is the gateway's own).
    QByteArray sendSetting(const QByteArray &command);

    Exchanger &exchanger() { return exchanger_; }

private:
    QByteArray textExchange(const QByteArray &request, int query);
    struct HartAnswer {
        QByteArray bytes; // all that arrived
        kr::HartReplyFrame frame;
    };
    HartAnswer hartExchange(const QByteArray &request, const QString &what);

    Exchanger &exchanger_;
    HartSettings hart_;
};

// The bytes as text: printable ASCII as it stands, anything else as '.'.
QString printableText(const QByteArray &bytes);
// "51 51 51 23" and the bytes as text, for messages.
QString describeBytes(const QByteArray &bytes);
// A request for messages: text requests as they stand, others in hex.
QString describeRequest(const QByteArray &request);

} // namespace kr::cli
