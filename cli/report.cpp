/*
 * Turns the values read from the gateway into the commands' output, as JSON objects and as aligned
 * text, built separately for the same data. Codes are shown as names through entryName, which
 * gives an empty string for an index outside its list. Floats pass through numberOrNull, so JSON
 * holds short decimals or null. The scan has both a per-row JSON form and a fixed-width table with
 * notes after it.
 */
#include "report.h"

#include "gatewaylists.h"
#include "hexbytes.h"
#include "hartreplies.h"
#include "hartunits.h"
#include "hartvalue.h"
#include "statusreport.h"

#include <QJsonArray>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kr::cli {

namespace {

QString parityKey(int parity)
{
    // A parity index with no entry shows as "unknown" rather than empty.
    return parityNames().value(parity, QStringLiteral("unknown"));
}

QString hex2(std::uint8_t b)
{
    // Two uppercase hexadecimal digits, zero-padded: 0x0a becomes "0A".
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

int stopBitCount(int stopBitsIndex)
{
    // The stop-bits setting is an index: 0 means one stop bit and 1 means two.
    return stopBitsIndex + 1;
}

QString unitName(const Variable &v)
{
    // Empty when the variable has no unit item, so both JSON and text show no unit name.
    return v.unitItem ? entryName(kr::hartUnitNames(), *v.unitItem) : QString();
}

} // namespace

QJsonValue numberOrNull(const std::optional<float> &value)
{
    // An absent, NaN or infinite value becomes null, since JSON has no number for the last two.
    if (!value || !std::isfinite(*value))
        return QJsonValue::Null;
    // The float as the shortest decimal that reads back to it: 0.1f prints
    // 0.1, not 0.100000001490116.
    char digits[32];
    // to_chars with no precision writes the shortest form that reads back to the same float.
    // strtod then gives the double nearest that decimal, which is what QJsonValue stores.
    const auto end = std::to_chars(digits, digits + sizeof digits, *value).ptr;
    return std::strtod(std::string(digits, end).c_str(), nullptr);
}

QString entryName(const QStringList &list, int index)
{
    // Any index outside the list, negative included, gives an empty string instead of failing.
    return index >= 0 && index < list.size() ? list[index] : QString();
}

QString deviceIdHex(const kr::HartIdentity &id)
{
    // Six uppercase hexadecimal digits, zero-padded: 43981 becomes "00ABCD".
    return QStringLiteral("%1").arg(kr::deviceIdNumber(id.deviceId), 6, 16, QLatin1Char('0')).toUpper();
}

QJsonObject channelsJson(int count)
{
    return {{"channels", count}};
}

QJsonObject systemJson(const SystemParameters &s)
{
    return {
        {"mode", QJsonObject{{"index", s.mode}, {"name", entryName(kr::lists::communicationModes(), s.mode)}}},
        {"modbus_address", s.modbusAddress},
        {"rs485", QJsonObject{{"baud", entryName(kr::lists::baudRates(), s.baud).toInt()},
                              {"parity", parityKey(s.parity)},
                              {"stop_bits", stopBitCount(s.stopBits)}}},
    };
}

QJsonObject typesJson(const QList<ChannelType> &types)
{
    QJsonArray array;
    for (const ChannelType &t : types)
        array.append(QJsonObject{
            {"channel", t.channel}, {"code", t.code}, {"name", entryName(kr::lists::instrumentTypes(), t.code)}});
    return {{"types", array}};
}

QJsonObject hartParametersJson(const HartParameters &h)
{
    return {
        {"channel", h.channel},
        {"hart_mode", h.hartMode == 1 ? QStringLiteral("master") : QStringLiteral("backup")},
        {"instrument_type", QJsonObject{{"code", h.instrumentType},
                                        {"name", entryName(kr::lists::hartInstrumentTypes(), h.instrumentType)}}},
        {"leader_length", h.leaderLength},
        {"comm_count", h.commCount},
        {"flow_unit_switch", h.flowUnitSwitch},
    };
}

QJsonObject identityJson(int channel, const kr::HartIdentity &id)
{
    return {{"channel", channel},
            {"manufacturer_id", id.manufacturerId},
            {"device_type", id.deviceType},
            {"preambles", id.preambleCount},
            {"device_id", deviceIdHex(id)}};
}

QJsonObject readingJson(const Reading &r)
{
    QJsonArray variables;
    for (const Variable &v : r.variables)
        variables.append(QJsonObject{{"name", v.name},
                                     {"value", numberOrNull(v.value)},
                                     {"text", v.text},
                                     {"unit_code", v.unitCode ? QJsonValue(*v.unitCode) : QJsonValue::Null},
                                     {"unit", unitName(v)}});
    // The identity object repeats the reading's channel, so each variable list carries its
    // device's identity.
    return {{"channel", r.channel}, {"identity", identityJson(r.channel, r.identity)}, {"variables", variables}};
}

QJsonObject typedExchangeJson(const TypedExchange &t)
{
    const kr::HartReplyFrame &f = t.reply;
    QJsonArray statusBits;
    // With no status byte in the reply, the bits listed are those of 0, while the numeric
    // device_status field is null.
    for (const QString &b : deviceStatusBits(f.deviceStatus().value_or(0)))
        statusBits.append(b);
    QJsonArray errorBits;
    for (const QString &b : communicationErrorBits(f.responseCode().value_or(0)))
        errorBits.append(b);
    QJsonObject reply{
        {"delimiter", f.delimiter},
        {"address", spacedHex(f.address)},
        {"command", f.command},
        {"byte_count", f.byteCount},
        {"response_code", f.responseCode() ? QJsonValue(*f.responseCode()) : QJsonValue::Null},
        {"device_status", f.deviceStatus() ? QJsonValue(*f.deviceStatus()) : QJsonValue::Null},
        {"device_status_bits", statusBits},
        {"communication_errors", errorBits},
        {"data", spacedHex(f.payload())},
        {"checksum_ok", f.checksumOk},
    };
    return {{"request", spacedHex(t.request)}, {"reply", reply}};
}

QString systemText(const SystemParameters &s)
{
    // The three-value arg fills %3, %4 and %5 in one pass. The plural "s" is added only when the
    // stop-bit count is not 1.
    return QStringLiteral("mode:            %1 (%2)\n"
                          "modbus address:  %3\n"
                          "rs485:           %4 baud, parity %5, %6 stop bit%7\n")
        .arg(entryName(kr::lists::communicationModes(), s.mode))
        .arg(s.mode)
        .arg(s.modbusAddress, entryName(kr::lists::baudRates(), s.baud), parityKey(s.parity))
        .arg(stopBitCount(s.stopBits))
        .arg(stopBitCount(s.stopBits) == 1 ? QString() : QStringLiteral("s"));
}

QString typesText(const QList<ChannelType> &types)
{
    QString out;
    for (const ChannelType &t : types)
        out += QStringLiteral("channel %1  %2\n")
                   .arg(t.channel, 2)
                   .arg(entryName(kr::lists::instrumentTypes(), t.code));
    return out;
}

QString hartParametersText(const HartParameters &h)
{
    return QStringLiteral("channel:          %1\n"
                          "hart mode:        %2\n"
                          "instrument type:  %3\n"
                          "leader length:    %4\n"
                          "comm count:       %5\n"
                          "flow-unit switch: %6\n")
        .arg(h.channel)
        .arg(entryName(kr::lists::hartModes(), h.hartMode), entryName(kr::lists::hartInstrumentTypes(), h.instrumentType))
        .arg(h.leaderLength)
        .arg(h.commCount, entryName(kr::lists::flowUnitSwitches(), h.flowUnitSwitch));
}

QString identityText(int channel, const kr::HartIdentity &id)
{
    return QStringLiteral("channel %1: manufacturer ID %2, device type %3, preambles %4, device ID %5\n")
        .arg(channel)
        .arg(id.manufacturerId)
        .arg(id.deviceType)
        .arg(id.preambleCount)
        .arg(deviceIdHex(id));
}

QString readingText(const Reading &r)
{
    QString out = identityText(r.channel, r.identity);
    // A negative width left-aligns the value text in kr::HartValueTextWidth columns, and a missing
    // unit code prints as -1.
    for (const Variable &v : r.variables)
        out += QStringLiteral("  %1  %2  %3 (%4)\n")
                   .arg(v.name)
                   .arg(v.text, -kr::HartValueTextWidth)
                   .arg(unitName(v))
                   .arg(v.unitCode.value_or(-1));
    return out;
}

QString typedExchangeText(const TypedExchange &t)
{
    const kr::HartReplyFrame &f = t.reply;
    const std::uint8_t status = f.deviceStatus().value_or(0);
    const QStringList bits = deviceStatusBits(status);
    const QStringList errors = communicationErrorBits(f.responseCode().value_or(0));
    QString out = QStringLiteral("request:        %1\n").arg(spacedHex(t.request));
    out += QStringLiteral("delimiter:      %1 (%2 frame)\n")
               .arg(hex2(f.delimiter))
               .arg(f.isLongFrame() ? QStringLiteral("long") : QStringLiteral("short"));
    out += QStringLiteral("address:        %1\n").arg(spacedHex(f.address));
    out += QStringLiteral("command:        %1\n").arg(f.command);
    out += QStringLiteral("byte count:     %1\n").arg(f.byteCount);
    // The response-code and device-status lines appear only when the reply frame carries those
    // bytes, and the decoded names are added only when there are any.
    if (f.responseCode())
        out += QStringLiteral("response code:  %1%2\n")
                   .arg(*f.responseCode())
                   .arg(errors.isEmpty() ? QString() : QStringLiteral(" (") + errors.join(QStringLiteral(", ")) + ')');
    if (f.deviceStatus())
        out += QStringLiteral("device status:  %1%2\n")
                   .arg(hex2(status))
                   .arg(bits.isEmpty() ? QString() : QStringLiteral(" (") + bits.join(QStringLiteral(", ")) + ')');
    out += QStringLiteral("data:           %1\n").arg(f.payload().isEmpty() ? QStringLiteral("(none)") : spacedHex(f.payload()));
    out += QStringLiteral("checksum:       %1 (%2)\n")
               .arg(hex2(f.checksum))
               .arg(f.checksumOk ? QStringLiteral("holds") : QStringLiteral("does not hold"));
    return out;
}

QString scanStatusKey(ScanRow::Status status)
{
    switch (status) {
    case ScanRow::Answered: return QStringLiteral("answered");
    case ScanRow::NoAnswer: return QStringLiteral("no_answer");
    case ScanRow::Failed: return QStringLiteral("failed");
    case ScanRow::LinkLost: return QStringLiteral("link_lost");
    }
    // Reached only for a status value outside the four enumerators, giving an empty key.
    return {};
}

QJsonObject scanJson(int channels, const QList<ScanRow> &rows)
{
    QJsonArray array;
    int answered = 0;
    for (const ScanRow &row : rows) {
        // A row with no reading has only its channel and error. Result, tag, loop current and
        // status are added to every row, as null where no reading exists.
        QJsonObject o = row.reading ? readingJson(*row.reading) : QJsonObject{{"channel", row.channel}, {"error", row.error}};
        o.insert(QStringLiteral("result"), scanStatusKey(row.status));
        o.insert(QStringLiteral("tag"), row.tag ? QJsonValue(*row.tag) : QJsonValue::Null);
        if (!row.tagError.isEmpty())
            o.insert(QStringLiteral("tag_error"), row.tagError);
        o.insert(QStringLiteral("loop_current_ma"), numberOrNull(row.reading ? row.reading->loopCurrentMa : std::nullopt));
        o.insert(QStringLiteral("status"), row.reading ? QJsonValue(deviceStatusJson(row.reading->deviceStatus))
                                                       : QJsonValue::Null);
        array.append(o);
        // The answered count is worked out again from the rows, so the JSON always matches its own
        // rows.
        answered += row.status == ScanRow::Answered ? 1 : 0;
    }
    return {{"channels", channels}, {"answered", answered}, {"rows", array}};
}

QString scanText(const QList<ScanRow> &rows)
{
    // The PV to QV headings are left-justified to 20 columns, the same width as each variable cell
    // below them.
    QString out = QStringLiteral("CH  MFR  TYPE  DEVICE ID  TAG       LOOP mA  %1  %2  %3  %4  STATUS\n")
                      .arg(QStringLiteral("PV"), -20)
                      .arg(QStringLiteral("SV"), -20)
                      .arg(QStringLiteral("TV"), -20)
                      .arg(QStringLiteral("QV"), -20);
    QStringList notes;
    for (const ScanRow &row : rows) {
        QString line = QStringLiteral("%1  ").arg(row.channel, 2);
        if (!row.reading) {
            // A channel without a reading prints only its number and the error text, e.g. "3  no
            // answer".
            out += line + row.error + QLatin1Char('\n');
            continue;
        }
        const Reading &r = *row.reading;
        // A tag not read shows as "?", a blank one as "-".
        const QString tag = !row.tag ? QStringLiteral("?") : row.tag->isEmpty() ? QStringLiteral("-") : *row.tag;
        line += QStringLiteral("%1  %2  %3  %4  %5  ")
                    .arg(r.identity.manufacturerId, 3)
                    .arg(r.identity.deviceType, 4)
                    .arg(deviceIdHex(r.identity), -9)
                    .arg(tag, -8)
                    .arg(r.loopCurrentMa ? QString::number(double(*r.loopCurrentMa), 'f', 3) : QStringLiteral("?"), 7);
        QStringList cells;
        // Exactly four cells are built: missing variables are 20 blanks, and variables past the
        // fourth are not shown.
        for (int i = 0; i < 4; ++i)
            cells << (i < r.variables.size()
                          ? QStringLiteral("%1 %2").arg(r.variables[i].text, unitName(r.variables[i])).leftJustified(20)
                          : QString(20, QLatin1Char(' ')));
        out += line + cells.join(QStringLiteral("  ")) + QStringLiteral("  ") + deviceStatusText(r.deviceStatus)
               + QLatin1Char('\n');
        // Tag errors are collected and printed after the table, so long messages do not break its
        // columns.
        if (!row.tagError.isEmpty())
            notes << QStringLiteral("channel %1: tag not read: %2").arg(row.channel).arg(row.tagError);
    }
    for (const QString &n : notes)
        out += n + QLatin1Char('\n');
    return out;
}

} // namespace kr::cli
