#pragma once
// The backup file: one JSON document, "format": "kr400m-config",
// "version": 1, when and over which link it was read, and the gateway's
// configuration under the keys of the read commands ("channels", "system",
// "types", "hart"). Reading checks the whole document before anything uses
// it: the result is a configuration whose every value the gateway can take,
// or one message naming the place that is wrong.
#include "gatewaysettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kr::cli {

constexpr const char *ConfigFormat = "kr400m-config";
constexpr int ConfigVersion = 1;

struct ConfigReading {
    std::optional<GatewayConfig> config;
    QString error; // set exactly when config is not
};

ConfigReading readConfig(const QByteArray &document);

// The document for a configuration read at time over link.
QJsonObject configJson(const GatewayConfig &config, const QString &time, const QString &link);

// The largest backup file the reader takes: a configuration is a few
// kilobytes, so anything near this is not one.
constexpr qint64 MaxConfigFileBytes = 16 * 1024 * 1024;

} // namespace kr::cli
