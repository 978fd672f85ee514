#pragma once
// One instrument, all of it: what `info CH` reads and prints. Command 0 says
// which HART revision the instrument speaks; then commands 1, 2, 3, 7, 8,
// 12, 13, 14, 15, 16, 20 and 48 in that order, those HART 6 brought (7, 8,
// 20) only to an instrument of HART 6 or later, the others noted as "not
// available before HART 6" and never sent.
//
// A reply that comes with a communication error or an error response code,
// or without the bytes its command needs, leaves its values unknown (null in
// JSON) and is listed in words among the errors; a warning response code
// keeps the values and is listed among the warnings. No answer to command 0,
// a lost link or an interruption end the whole reading; no answer to a
// later command is one more error. The device status is that of the last
// reply that carried one (command 48's, unless it failed).
#include "gatewayclient.h"
#include "hartadditionalstatus.h"
#include "hartdevicereplies.h"
#include "hartinstrumentidentity.h"
#include "hartprocessreplies.h"
#include "harttextcommands.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kr::cli {

// One command's trouble, in words.
struct ReplyNote {
    std::uint8_t command = 0;
    std::optional<std::uint8_t> responseCode; // when a reply carried one
    QString message;
};

struct InstrumentInfo {
    int channel = 0;
    kr::HartInstrumentIdentity identity;
    std::optional<kr::HartPrimaryVariable> primary;                 // 1
    std::optional<kr::HartLoopCurrent> loop;                        // 2
    std::optional<kr::Reading> reading;                             // 3
    std::optional<kr::HartLoopConfiguration> loopConfiguration;     // 7
    std::optional<kr::HartVariableClassifications> classifications; // 8
    std::optional<kr::HartMessage> message;                         // 12
    std::optional<kr::HartTagDescriptorDate> tagDescriptorDate;     // 13
    std::optional<kr::HartTransducerInformation> transducer;        // 14
    std::optional<kr::HartDeviceInformation> device;                // 15
    std::optional<kr::HartFinalAssemblyNumber> finalAssembly;       // 16
    std::optional<kr::HartLongTag> longTag;                         // 20
    std::optional<kr::HartAdditionalStatus> additionalStatus;       // 48
    std::optional<std::uint8_t> deviceStatus; // of the last reply that carried one
    QList<ReplyNote> errors;
    QList<ReplyNote> warnings;
    QList<ReplyNote> notAvailable; // commands the instrument's revision lacks

    bool complete() const { return errors.isEmpty(); }
};

// Reads it all; SessionFailure when command 0 is not answered or the link
// is lost.
InstrumentInfo readInstrumentInfo(kr::GatewayClient &gateway, int channel);

QJsonObject instrumentInfoJson(const InstrumentInfo &info);
QString instrumentInfoText(const InstrumentInfo &info);

// The identity object of info: what identify prints, and every other field
// of command 0 the revision has (null where it has none).
QJsonObject instrumentIdentityJson(int channel, const kr::HartInstrumentIdentity &id);

} // namespace kr::cli
