#pragma once
// The backup file: one JSON document, "format": "kr400m-config",
// "version": 1, when and over which link it was read, and the gateway's
// configuration under the keys of the read commands ("channels", "system",
// "types", "hart"), and the instrument found on each channel
// ("instruments"; files written before it was recorded lack it, and still
// read). Reading checks the whole document before anything uses it: the
// result is a configuration whose every value the gateway can take, or one
// message naming the place that is wrong.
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

// A channel's instrument as the backup file (and `find`) writes it:
//   {"channel": 3, "present": true, "manufacturer_id": 69, "device_type": 79,
//    "device_id": "126733", "hart_revision": 5, "tag": "FT-103", "long_tag": null}
// or {"channel": 3, "present": false} where none answered. A tag or long
// tag not read (a HART 5 instrument's long tag) is null.
QJsonObject channelInstrumentJson(const kr::ChannelInstrument &instrument);

// The document for a configuration read at time over link.
QJsonObject configJson(const GatewayConfig &config, const QString &time, const QString &link);

// The largest backup file the reader takes: a configuration is a few
// kilobytes, so anything near this is not one.
constexpr qint64 MaxConfigFileBytes = 16 * 1024 * 1024;

} // namespace kr::cli
