#pragma once
// What kr400m-cli prints for each result: a JSON object whose keys scripts
// rely on, and the same for a person to read. Names come from the window's
// lists, values read as the window shows them.
#include "gatewayclient.h"

#include <QJsonObject>
#include <QString>

namespace kr::cli {

using kr::SystemParameters;
using kr::ChannelType;
using kr::HartParameters;
using kr::GatewayConfig;
using kr::Reading;
using kr::Variable;
using kr::TypedExchange;

QJsonObject channelsJson(int count);
QJsonObject systemJson(const SystemParameters &s);
QJsonObject typesJson(const QList<ChannelType> &types);
QJsonObject hartParametersJson(const HartParameters &h);
QJsonObject identityJson(int channel, const kr::HartIdentity &id);
QJsonObject readingJson(const Reading &r);
QJsonObject typedExchangeJson(const TypedExchange &t);

QString systemText(const SystemParameters &s);
QString typesText(const QList<ChannelType> &types);
QString hartParametersText(const HartParameters &h);
QString identityText(int channel, const kr::HartIdentity &id);
QString readingText(const Reading &r);
QString typedExchangeText(const TypedExchange &t);

// The scan's table: one row per channel, a reading or what went wrong.
struct ScanRow {
    enum Status { Answered, NoAnswer, Failed, LinkLost };
    int channel = 0;
    Status status = NoAnswer;
    std::optional<Reading> reading; // with the loop current and the device status of its reply
    std::optional<QString> tag;     // command 13, when it was read
    QString tagError;               // why the tag was not read, when it was not
    QString error;
};
// "answered", "no_answer", "failed", "link_lost": the row's "result".
QString scanStatusKey(ScanRow::Status status);
QJsonObject scanJson(int channels, const QList<ScanRow> &rows);
QString scanText(const QList<ScanRow> &rows);

// Names of list entries, "" for an index outside the list.
QString entryName(const QStringList &list, int index);
QString deviceIdHex(const kr::HartIdentity &id);
// A float as the shortest decimal that reads back to it; null for none, NaN
// or an infinity.
QJsonValue numberOrNull(const std::optional<float> &value);

} // namespace kr::cli
