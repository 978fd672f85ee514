/*
 * Turns a WatchRow into one CSV line or one compact JSON line, with a header whose columns match
 * the CSV line field for field. Both writers take the same pieces in the same order: time, round,
 * channel, result key, the variables, loop current, percent of range, the status byte, one entry
 * per bit of deviceStatusBitTable(), then the message. Floats go through floatText in both, so CSV
 * and JSON show the same digits.
 */
#include "watchrow.h"

#include "hartengineeringunits.h"
#include "hartstatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kr::cli {

namespace {

// Prefixes of the CSV variable columns, and upper-cased the JSON "name" of each variable.
const char *const variableNames[4] = {"pv", "sv", "tv", "qv"};

// The shortest decimal that reads back to the same float: 0.1f is "0.1".
QString floatText(float v)
{
    // Checked first so that a NaN of either sign comes out as the one word "nan".
    if (std::isnan(v))
        return QStringLiteral("nan");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    return QString::fromLatin1(digits, int(end - digits));
}

// The float is widened to the double its shortest text reads back as: 0.1f widened directly is
// 0.10000000149011612, but through "0.1" it becomes the double 0.1.
QJsonValue floatJson(const std::optional<float> &v)
{
    if (!v || !std::isfinite(*v))
        return QJsonValue::Null;
    return std::strtod(floatText(*v).toLatin1().constData(), nullptr);
}

// Quoted only when a comma, quote, CR or LF is present; an inner quote is doubled, so a"b becomes
// "a""b".
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// CR becomes a space and LF becomes "; ", so "a\r\nb" turns into "a ; b".
QString oneLine(const QString &message)
{
    QString m = message;
    m.replace(QLatin1Char('\r'), QLatin1Char(' '));
    m.replace(QLatin1Char('\n'), QStringLiteral("; "));
    return m;
}

} // namespace

QString watchResultKey(WatchRow::Result result)
{
    switch (result) {
    case WatchRow::Result::Answer: return QStringLiteral("answer");
    case WatchRow::Result::NoAnswer: return QStringLiteral("no_answer");
    case WatchRow::Result::Refused: return QStringLiteral("refused");
    case WatchRow::Result::Undecodable: return QStringLiteral("undecodable");
    case WatchRow::Result::LinkLost: return QStringLiteral("link_lost");
    case WatchRow::Result::Reconnected: return QStringLiteral("reconnected");
    }
    // Reached only for a value outside the enumerators, which gives an empty key.
    return {};
}

QString watchTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QByteArray watchCsvHeader()
{
    // Built from the same tables in the same order as watchCsvLine, so each line has as many
    // fields as the header: 4 + 4×3 + 3, one per status bit, and 1.
    QStringList columns{QStringLiteral("time"), QStringLiteral("round"), QStringLiteral("channel"), QStringLiteral("result")};
    for (const char *v : variableNames)
        columns << QLatin1String(v) << QLatin1String(v) + QStringLiteral("_unit") << QLatin1String(v) + QStringLiteral("_unit_code");
    columns << QStringLiteral("loop_current_ma") << QStringLiteral("percent_of_range") << QStringLiteral("device_status");
    for (const HartBitName &b : deviceStatusBitTable())
        columns << QLatin1String(b.key);
    columns << QStringLiteral("message");
    return columns.join(QLatin1Char(',')).toUtf8();
}

QByteArray watchCsvLine(const WatchRow &row)
{
    // A channel of 0 or less, as on a link row, leaves the field empty.
    QStringList fields{watchTime(row.time), QString::number(row.round),
                       row.channel > 0 ? QString::number(row.channel) : QString(), watchResultKey(row.result)};
    // Always four slots of three fields: a row with two variables gets six empty fields after
    // them, and any past the fourth are dropped.
    for (int i = 0; i < 4; ++i) {
        if (i < row.variables.size()) {
            const WatchVariable &v = row.variables[i];
            fields << floatText(v.value) << csvField(hartUnitSymbol(v.unitCode)) << QString::number(v.unitCode);
        } else {
            fields << QString() << QString() << QString();
        }
    }
    fields << (row.loopCurrentMa ? floatText(*row.loopCurrentMa) : QString())
           << (row.percentOfRange ? floatText(*row.percentOfRange) : QString())
           << (row.deviceStatus ? QString::number(*row.deviceStatus) : QString());
    // Without a status byte each bit field is empty rather than 0, so a missing reading is not
    // read as a clear bit.
    for (const HartBitName &b : deviceStatusBitTable())
        fields << (row.deviceStatus ? QString::number((*row.deviceStatus & b.mask) ? 1 : 0) : QString());
    fields << csvField(oneLine(row.message));
    return fields.join(QLatin1Char(',')).toUtf8();
}

QByteArray watchJsonLine(const WatchRow &row)
{
    QJsonArray variables;
    // Unlike CSV, JSON lists only the variables the row has, at most four, without empty slots.
    for (int i = 0; i < row.variables.size() && i < 4; ++i) {
        const WatchVariable &v = row.variables[i];
        variables.append(QJsonObject{{"name", QString::fromLatin1(variableNames[i]).toUpper()},
                                     {"value", floatJson(v.value)},
                                     {"unit", hartUnitSymbol(v.unitCode)},
                                     {"unit_code", v.unitCode}});
    }
    QJsonValue bits = QJsonValue::Null;
    if (row.deviceStatus) {
        QJsonObject o;
        for (const HartBitName &b : deviceStatusBitTable())
            o.insert(QLatin1String(b.key), (*row.deviceStatus & b.mask) != 0);
        bits = o;
    }
    const QJsonObject o{
        {"time", watchTime(row.time)},
        {"round", row.round},
        {"channel", row.channel > 0 ? QJsonValue(row.channel) : QJsonValue::Null},
        {"result", watchResultKey(row.result)},
        {"variables", variables},
        {"loop_current_ma", floatJson(row.loopCurrentMa)},
        {"percent_of_range", floatJson(row.percentOfRange)},
        {"device_status", row.deviceStatus ? QJsonValue(*row.deviceStatus) : QJsonValue::Null},
        {"device_status_bits", bits},
        {"message", row.message.isEmpty() ? QJsonValue::Null : QJsonValue(oneLine(row.message))},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace kr::cli
