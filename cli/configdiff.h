#pragma once
// The differences between two gateway configurations, by place, as
// kr400m-cli diff lists them. Both are first written as backup documents
// (configJson), so whatever a backup holds is compared, sections added later
// included, and the values read as the backup file spells them. What says
// when and over which link a backup was made is not compared.
//
// Places are the document's: "system.rs485.baud", "channels". An array whose
// objects each carry a "channel" is addressed by channel: "hart[7]" is the
// entry of channel 7 wherever it stands in the array, and
// "hart[7].leader_length" its leader length. An object that is a code with
// its name ({"code": 1, "name": "..."} or {"index": ..., "name": ...}) is
// one value, shown as 1 (name). A place that one side lacks is shown as
// (none) there; a top-level section that only one document holds (one made
// before the program wrote that section) is not compared but named in
// onlyInA / onlyInB.
#include "gatewaysettings.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace kr::cli {

struct ConfigDifference {
    QString place;
    QJsonValue a; // undefined where A lacks the place
    QJsonValue b;
};

struct ConfigComparison {
    QList<ConfigDifference> differences; // in document order, sections by name
    QStringList onlyInA;                 // top-level sections not compared
    QStringList onlyInB;
    bool same() const { return differences.isEmpty(); }
};

ConfigComparison compareConfigs(const GatewayConfig &a, const GatewayConfig &b);

// A value as a difference shows it: numbers as they are, texts in quotes,
// a code with its name as 1 (name), anything else as compact JSON, an
// undefined value as (none).
QString differenceValueText(const QJsonValue &value);
// "hart[7].leader_length: 5 -> 8".
QString differenceText(const ConfigDifference &difference);

} // namespace kr::cli
