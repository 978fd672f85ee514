/*
 * Reads every universal value an instrument offers on one channel into an InstrumentInfo and
 * renders that record as JSON or as an aligned text report. readInstrumentInfo reads the identity,
 * then sends a fixed list of commands through Reader. For each command Reader stores either the
 * decoded value or a note saying it was not available at this HART revision, failed, or came with
 * a warning, and it keeps the newest device status byte. A session failure that ends the link
 * propagates and abandons the whole read; other failures become per-command errors. Both renderers
 * show an empty value as not read, using the notes to say why.
 */
#include "instrumentinfo.h"

#include "hartcommands.h"
#include "hartengineeringunits.h"
#include "report.h"
#include "sessionfailure.h"
#include "statusreport.h"

#include <QJsonArray>

namespace kr::cli {

namespace {

bool endsTheReading(const kr::SessionFailure &f)
{
    // Link lost, interrupted and link failed end the whole read; any other session failure costs
    // only the one command.
    return f.kind() == kr::FailureKind::LinkLost || f.kind() == kr::FailureKind::Interrupted
           || f.kind() == kr::FailureKind::LinkFailed;
}

// Holds references to the gateway and the record it fills, so both must outlive it; each call
// appends notes to that record and may overwrite its device status.
class Reader {
public:
    Reader(kr::GatewayClient &g, InstrumentInfo &info) : g_(g), info_(info) {}

    // One command's reply through its decoder: the value, or why there is none.
    template <class Decode>
    auto ask(std::uint8_t command, Decode decode) -> decltype(decode(QByteArray()).value)
    {
        // The result is the decoder's value member, an optional that is empty whenever a note
        // explains why; availability is judged by the identity's universal revision.
        const int revision = info_.identity.universalRevision;
        // A command this revision does not offer is noted as not available and never sent.
        if (!kr::commandAvailable(command, revision)) {
            info_.notAvailable.append({command, std::nullopt, kr::commandUnavailableMessage(command, revision)});
            return std::nullopt;
        }
        QByteArray data;
        try {
            data = g_.universalCommand(info_.channel, info_.identity, command);
        } catch (const kr::SessionFailure &f) {
            // Link-ending failures leave through readInstrumentInfo to its caller, dropping
            // everything gathered so far.
            if (endsTheReading(f))
                throw;
            info_.errors.append({command, std::nullopt, f.message()});
            return std::nullopt;
        }
        const auto decoded = decode(data);
        // The status byte is taken from any reply of at least two bytes, even one whose value
        // failed to decode.
        if (data.size() >= 2)
            info_.deviceStatus = std::uint8_t(data[1]);
        // The response code is null when the reply had no status, so notes never show a code that
        // was not received.
        const std::optional<std::uint8_t> code =
            decoded.problem == kr::HartReplyProblem::NoStatus ? std::nullopt : std::optional(decoded.responseCode);
        if (!decoded.value) {
            info_.errors.append({command, code, kr::describeReplyProblem(decoded, command)});
        } else if (kr::responseCodeClass(decoded.responseCode) == kr::HartResponseClass::Warning) {
            info_.warnings.append({command, code,
                                   QStringLiteral("command %1 (%2): the instrument answered %3 (response code %4)")
                                       .arg(command)
                                       .arg(kr::hartCommandName(command),
                                            kr::describeResponseCode(decoded.responseCode, command).text)
                                       .arg(decoded.responseCode)});
        }
        return decoded.value;
    }

    // Command 3 goes through the reading the other commands use.
    void readVariables()
    {
        // Command 3 goes through the gateway's readVariables instead of ask, so it has no
        // availability check and no warning note; on success its device status replaces the one
        // kept so far.
        try {
            info_.reading = g_.readVariables(info_.channel, info_.identity.identity());
            info_.deviceStatus = info_.reading->deviceStatus;
        } catch (const kr::SessionFailure &f) {
            if (endsTheReading(f))
                throw;
            // A failure here is filed under command 3 with no response code.
            info_.errors.append({kr::HartCommand::ReadDynamicVariables, std::nullopt, f.message()});
        }
    }

private:
    kr::GatewayClient &g_;
    InstrumentInfo &info_;
};

QJsonValue text(const std::optional<QString> &s)
{
    return s ? QJsonValue(*s) : QJsonValue::Null;
}

// Widens any integer optional to qint64 for JSON, or gives null when it is empty.
template <class T>
QJsonValue integer(const std::optional<T> &v)
{
    return v ? QJsonValue(qint64(*v)) : QJsonValue::Null;
}

QJsonValue unitJson(std::uint8_t code)
{
    // The unit appears by its text; callers put the numeric code beside it under unit_code.
    return unitText(code);
}

QJsonArray notesJson(const QList<ReplyNote> &notes)
{
    QJsonArray out;
    for (const ReplyNote &n : notes) {
        QJsonObject o{{"command", n.command}, {"name", kr::hartCommandName(n.command)}, {"message", n.message}};
        // Inserted separately so a note without a response code gets null.
        o.insert(QStringLiteral("response_code"), integer(n.responseCode));
        out.append(o);
    }
    return out;
}

std::optional<QString> dateText(const kr::HartTagDescriptorDate &t)
{
    // A date whose day, month and year form no calendar day has no text: JSON shows null and the
    // text report prints the raw fields instead.
    const QDate d = t.date.date();
    if (!d.isValid())
        return std::nullopt;
    return d.toString(Qt::ISODate);
}

// A value for the text report, or why there is none.
QString shown(const InstrumentInfo &info, std::uint8_t command, const std::optional<QString> &value)
{
    // A missing value is explained by a not-available note for its command if one exists, else it
    // is reported as not read with a pointer to the errors.
    if (value)
        return *value;
    for (const ReplyNote &n : info.notAvailable)
        if (n.command == command)
            return kr::notAvailableBeforeHart6();
    return QStringLiteral("not read (command %1, see the errors below)").arg(command);
}

QString rangeText(std::uint8_t unit, float low, float high)
{
    // Prints low, high, the unit's text and its numeric code in parentheses, both numbers
    // formatted by floatText.
    return QStringLiteral("%1 to %2 %3 (%4)").arg(floatText(low), floatText(high), unitText(unit)).arg(unit);
}

} // namespace

InstrumentInfo readInstrumentInfo(kr::GatewayClient &g, int channel)
{
    using namespace kr::HartCommand;
    InstrumentInfo info;
    info.channel = channel;
    // The identity is read outside Reader, so a failure here is not noted but leaves the function;
    // every command after it depends on its universal revision.
    info.identity = g.instrument(channel);
    Reader r(g, info);
    // Commands are sent in this order, so deviceStatus ends as the status of the last reply that
    // carried one, command 48's when it was sent and answered.
    info.primary = r.ask(ReadPrimaryVariable, kr::decodeCommand1Reply);
    info.loop = r.ask(ReadLoopCurrentAndPercent, kr::decodeCommand2Reply);
    r.readVariables();
    info.loopConfiguration = r.ask(ReadLoopConfiguration, kr::decodeCommand7Reply);
    info.classifications = r.ask(ReadVariableClassifications, kr::decodeCommand8Reply);
    info.message = r.ask(ReadMessage, kr::decodeCommand12Reply);
    info.tagDescriptorDate = r.ask(ReadTagDescriptorDate, kr::decodeCommand13Reply);
    info.transducer = r.ask(ReadTransducerInformation, kr::decodeCommand14Reply);
    info.device = r.ask(ReadDeviceInformation, kr::decodeCommand15Reply);
    info.finalAssembly = r.ask(ReadFinalAssemblyNumber, kr::decodeCommand16Reply);
    info.longTag = r.ask(ReadLongTag, kr::decodeCommand20Reply);
    const int revision = info.identity.universalRevision;
    // Command 48's decoder also needs the revision, so it is wrapped in a lambda that captures it.
    info.additionalStatus =
        r.ask(ReadAdditionalStatus, [revision](const QByteArray &data) { return kr::decodeCommand48Reply(data, revision); });
    return info;
}

QJsonObject instrumentIdentityJson(int channel, const kr::HartInstrumentIdentity &id)
{
    // Extends the common identity object with revisions and flags; each optional identity field is
    // null when absent.
    QJsonObject o = identityJson(channel, id.identity());
    o.insert(QStringLiteral("universal_revision"), id.universalRevision);
    o.insert(QStringLiteral("device_revision"), id.deviceRevision);
    o.insert(QStringLiteral("software_revision"), id.softwareRevision);
    o.insert(QStringLiteral("hardware_revision"), id.hardwareRevision);
    o.insert(QStringLiteral("physical_signaling"), id.physicalSignaling);
    o.insert(QStringLiteral("flags"), id.flags);
    o.insert(QStringLiteral("response_preambles"), integer(id.responsePreambles));
    o.insert(QStringLiteral("max_device_variables"), integer(id.maxDeviceVariables));
    o.insert(QStringLiteral("configuration_change_counter"), integer(id.configurationChangeCounter));
    o.insert(QStringLiteral("extended_device_status"), integer(id.extendedDeviceStatus));
    o.insert(QStringLiteral("manufacturer_code"), integer(id.manufacturerCode));
    o.insert(QStringLiteral("private_label_distributor"), integer(id.privateLabelDistributor));
    o.insert(QStringLiteral("device_profile"), integer(id.deviceProfile));
    return o;
}

QJsonObject instrumentInfoJson(const InstrumentInfo &info)
{
    QJsonObject o;
    o.insert(QStringLiteral("channel"), info.channel);
    o.insert(QStringLiteral("hart_revision"), info.identity.universalRevision);
    o.insert(QStringLiteral("identity"), instrumentIdentityJson(info.channel, info.identity));

    // Every section is null when its command gave no value, so a consumer can tell not read from
    // an empty text.
    const auto &tdd = info.tagDescriptorDate;
    o.insert(QStringLiteral("tag"), text(tdd ? std::optional(tdd->tag) : std::nullopt));
    o.insert(QStringLiteral("descriptor"), text(tdd ? std::optional(tdd->descriptor) : std::nullopt));
    o.insert(QStringLiteral("date"), text(tdd ? dateText(*tdd) : std::nullopt));
    o.insert(QStringLiteral("message"), text(info.message ? std::optional(info.message->text) : std::nullopt));
    o.insert(QStringLiteral("long_tag"), text(info.longTag ? std::optional(info.longTag->text) : std::nullopt));

    const auto &d = info.device;
    o.insert(QStringLiteral("range"), d ? QJsonValue(QJsonObject{{"unit", unitJson(d->rangeUnitCode)},
                                                                  {"unit_code", d->rangeUnitCode},
                                                                  {"lower", numberOrNull(d->lowerRangeValue)},
                                                                  {"upper", numberOrNull(d->upperRangeValue)}})
                                        : QJsonValue::Null);
    o.insert(QStringLiteral("damping_s"), d ? numberOrNull(d->dampingSeconds) : QJsonValue::Null);
    o.insert(QStringLiteral("write_protected"), d ? QJsonValue(d->writeProtected()) : QJsonValue::Null);
    o.insert(QStringLiteral("alarm_selection"), d ? QJsonValue(kr::alarmSelectionName(d->alarmSelection)) : QJsonValue::Null);
    o.insert(QStringLiteral("transfer_function"),
             d ? QJsonValue(kr::transferFunctionName(d->transferFunction)) : QJsonValue::Null);

    o.insert(QStringLiteral("loop_current_ma"), info.loop ? numberOrNull(info.loop->milliamperes) : QJsonValue::Null);
    o.insert(QStringLiteral("percent_of_range"), info.loop ? numberOrNull(info.loop->percentOfRange) : QJsonValue::Null);
    const auto &lc = info.loopConfiguration;
    o.insert(QStringLiteral("loop_current_mode"),
             lc ? QJsonValue(kr::loopCurrentModeName(lc->loopCurrentMode)) : QJsonValue::Null);
    o.insert(QStringLiteral("polling_address"), lc ? QJsonValue(lc->pollingAddress) : QJsonValue::Null);

    const auto &pv = info.primary;
    o.insert(QStringLiteral("primary_variable"),
             pv ? QJsonValue(QJsonObject{{"value", numberOrNull(pv->value)}, {"unit", unitJson(pv->unitCode)}, {"unit_code", pv->unitCode}})
                : QJsonValue::Null);
    QJsonArray variables;
    if (info.reading) {
        // A variable's unit fields are null when it carries no unit code; the 0 substituted for
        // the code is then never printed.
        for (qsizetype i = 0; i < info.reading->variables.size(); ++i) {
            const kr::Variable &v = info.reading->variables[i];
            const std::uint8_t code = std::uint8_t(v.unitCode.value_or(0));
            QJsonObject vo{{"name", v.name},
                           {"value", numberOrNull(v.value)},
                           {"unit", v.unitCode ? unitJson(code) : QJsonValue::Null},
                           {"unit_code", v.unitCode ? QJsonValue(*v.unitCode) : QJsonValue::Null},
                           {"unit_name", v.unitCode ? QJsonValue(kr::hartEngineeringUnit(code).name) : QJsonValue::Null}};
            // Command 8's classifications cover only the first four variables, so any later
            // variable, or any variable when command 8 was not read, gets null.
            vo.insert(QStringLiteral("classification"),
                      info.classifications && i < 4
                          ? QJsonValue(kr::variableClassificationName(info.classifications->codes[size_t(i)]))
                          : QJsonValue::Null);
            variables.append(vo);
        }
    }
    o.insert(QStringLiteral("variables"), variables);

    const auto &t = info.transducer;
    o.insert(QStringLiteral("transducer"), t ? QJsonValue(QJsonObject{{"serial_number", qint64(t->serialNumber)},
                                                                       {"unit", unitJson(t->unitCode)},
                                                                       {"unit_code", t->unitCode},
                                                                       {"lower_limit", numberOrNull(t->lowerLimit)},
                                                                       {"upper_limit", numberOrNull(t->upperLimit)},
                                                                       {"minimum_span", numberOrNull(t->minimumSpan)}})
                                             : QJsonValue::Null);
    o.insert(QStringLiteral("final_assembly_number"),
             info.finalAssembly ? QJsonValue(qint64(info.finalAssembly->number)) : QJsonValue::Null);

    // The status is from the last reply that carried one, or null if none did.
    o.insert(QStringLiteral("status"), info.deviceStatus ? QJsonValue(deviceStatusJson(*info.deviceStatus)) : QJsonValue::Null);
    const auto &a = info.additionalStatus;
    o.insert(QStringLiteral("additional_status"), a ? QJsonValue(hexText(a->bytes)) : QJsonValue::Null);
    // additional_status_bits is an empty array, not null, when command 48 was not read or named no
    // bits.
    QJsonArray named;
    if (a)
        for (const kr::HartBitName &b : a->namedBits())
            named.append(QString::fromLatin1(b.key));
    o.insert(QStringLiteral("additional_status_bits"), named);

    o.insert(QStringLiteral("errors"), notesJson(info.errors));
    o.insert(QStringLiteral("warnings"), notesJson(info.warnings));
    o.insert(QStringLiteral("not_available"), notesJson(info.notAvailable));
    // complete comes from the record itself, the same verdict runInfo uses for its exit code.
    o.insert(QStringLiteral("complete"), info.complete());
    return o;
}

QString instrumentInfoText(const InstrumentInfo &info)
{
    using namespace kr::HartCommand;
    const kr::HartInstrumentIdentity &id = info.identity;
    const auto &tdd = info.tagDescriptorDate;
    QString out;
    // Each row is two spaces, then the label and colon left-aligned in 22 columns, then the value.
    const auto line = [&out](const char *label, const QString &value) {
        out += QStringLiteral("  %1 %2\n").arg(QString::fromLatin1(label) + QLatin1Char(':'), -22).arg(value);
    };
    // The header says "untagged" when command 13 returned an empty tag and "tag not read" when it
    // returned nothing.
    out += QStringLiteral("channel %1: %2, HART %3\n")
               .arg(info.channel)
               .arg(tdd ? (tdd->tag.isEmpty() ? QStringLiteral("untagged") : tdd->tag) : QStringLiteral("tag not read"))
               .arg(id.universalRevision);
    line("identity", QStringLiteral("manufacturer ID %1, device type %2, device ID %3, preambles %4")
                         .arg(id.manufacturerId)
                         .arg(id.deviceType)
                         .arg(deviceIdHex(id.identity()))
                         .arg(id.requestPreambles));
    line("revisions", QStringLiteral("universal %1, device %2, software %3, hardware %4")
                          .arg(id.universalRevision)
                          .arg(id.deviceRevision)
                          .arg(id.softwareRevision)
                          .arg(id.hardwareRevision));
    // This row appears only when the identity carried a change counter.
    if (id.configurationChangeCounter)
        line("configuration changes", QString::number(*id.configurationChangeCounter));
    line("tag", shown(info, ReadTagDescriptorDate, tdd ? std::optional(tdd->tag) : std::nullopt));
    line("long tag", shown(info, ReadLongTag, info.longTag ? std::optional(info.longTag->text) : std::nullopt));
    line("descriptor", shown(info, ReadTagDescriptorDate, tdd ? std::optional(tdd->descriptor) : std::nullopt));
    // A date that was read but is no calendar day is shown with its raw day, month and year rather
    // than as not read.
    if (tdd && !dateText(*tdd))
        line("date", QStringLiteral("no calendar day (day %1, month %2, year %3)")
                         .arg(tdd->date.day)
                         .arg(tdd->date.month)
                         .arg(tdd->date.year()));
    else
        line("date", shown(info, ReadTagDescriptorDate, tdd ? dateText(*tdd) : std::nullopt));
    line("message", shown(info, ReadMessage, info.message ? std::optional(info.message->text) : std::nullopt));

    const auto &d = info.device;
    line("range", shown(info, ReadDeviceInformation,
                        d ? std::optional(rangeText(d->rangeUnitCode, d->lowerRangeValue, d->upperRangeValue)) : std::nullopt));
    line("damping", shown(info, ReadDeviceInformation,
                          d ? std::optional(floatText(d->dampingSeconds) + QStringLiteral(" s")) : std::nullopt));
    line("write protection",
         shown(info, ReadDeviceInformation, d ? std::optional(kr::writeProtectName(d->writeProtect)) : std::nullopt));
    line("alarm selection",
         shown(info, ReadDeviceInformation, d ? std::optional(kr::alarmSelectionName(d->alarmSelection)) : std::nullopt));
    line("transfer function",
         shown(info, ReadDeviceInformation, d ? std::optional(kr::transferFunctionName(d->transferFunction)) : std::nullopt));
    line("loop current", shown(info, ReadLoopCurrentAndPercent,
                               info.loop ? std::optional(QStringLiteral("%1 mA, %2 % of range")
                                                             .arg(floatText(info.loop->milliamperes),
                                                                  floatText(info.loop->percentOfRange)))
                                         : std::nullopt));
    const auto &lc = info.loopConfiguration;
    line("loop current mode", shown(info, ReadLoopConfiguration,
                                    lc ? std::optional(QStringLiteral("%1, polling address %2")
                                                           .arg(kr::loopCurrentModeName(lc->loopCurrentMode))
                                                           .arg(lc->pollingAddress))
                                       : std::nullopt));
    const auto &pv = info.primary;
    line("primary variable", shown(info, ReadPrimaryVariable,
                                   pv ? std::optional(QStringLiteral("%1 %2 (%3)")
                                                          .arg(floatText(pv->value), unitText(pv->unitCode))
                                                          .arg(pv->unitCode))
                                      : std::nullopt));
    if (info.reading) {
        for (qsizetype i = 0; i < info.reading->variables.size(); ++i) {
            const kr::Variable &v = info.reading->variables[i];
            // A variable without a numeric value shows its text instead; its classification
            // follows for the first four variables when command 8 was read.
            QString value = QStringLiteral("%1 %2 (%3)")
                                .arg(v.value ? floatText(*v.value) : v.text, unitText(std::uint8_t(v.unitCode.value_or(0))))
                                .arg(v.unitCode.value_or(-1));
            if (info.classifications && i < 4)
                value += QStringLiteral(", ") + kr::variableClassificationName(info.classifications->codes[size_t(i)]);
            // The variable's own name becomes the row label.
            line(v.name.toLatin1().constData(), value);
        }
    } else {
        // Without a reading this always says not read, because readVariables never adds a
        // not-available note.
        line("variables", shown(info, ReadDynamicVariables, std::nullopt));
    }
    const auto &t = info.transducer;
    line("sensor", shown(info, ReadTransducerInformation,
                         t ? std::optional(QStringLiteral("serial number %1, limits %2, minimum span %3")
                                               .arg(t->serialNumber)
                                               .arg(rangeText(t->unitCode, t->lowerLimit, t->upperLimit),
                                                    floatText(t->minimumSpan)))
                           : std::nullopt));
    line("final assembly", shown(info, ReadFinalAssemblyNumber,
                                 info.finalAssembly ? std::optional(QString::number(info.finalAssembly->number)) : std::nullopt));
    // The status is the last one received, or a note that no reply carried one.
    line("status", info.deviceStatus ? deviceStatusText(*info.deviceStatus) : QStringLiteral("no reply carried one"));
    const auto &a = info.additionalStatus;
    QString additional;
    if (a) {
        QStringList names;
        for (const kr::HartBitName &b : a->namedBits())
            names << QString::fromLatin1(b.text);
        // Additional status is its bytes in hex, followed by the text names of the named bits in
        // parentheses when there are any.
        additional = hexText(a->bytes) + (names.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(names.join(QStringLiteral(", "))));
    }
    line("additional status", shown(info, ReadAdditionalStatus, a ? std::optional(additional) : std::nullopt));
    // Notes follow the table in a fixed order: commands not sent, then warnings, then errors.
    for (const ReplyNote &n : info.notAvailable)
        out += QStringLiteral("not sent: %1\n").arg(n.message);
    for (const ReplyNote &n : info.warnings)
        out += QStringLiteral("warning: %1\n").arg(n.message);
    for (const ReplyNote &n : info.errors)
        out += QStringLiteral("error: %1\n").arg(n.message);
    return out;
}

} // namespace kr::cli
