#pragma once
// The exporter's configuration file: the gateways it may probe, each with a
// name (the probe's target), one link (TCP or serial), the channels to read
// and the answer timeout. The reader checks the whole document before
// anything uses it: the result is a configuration every value of which the
// exporter can act on, or one message that names the place that is wrong
// ("line 7, column 5: gateways[1].baud: ..."). Unknown keys are refused, so
// a misspelt "chanels" is not silently ignored. The writer gives back a
// document that reads as the same configuration.
//
//   gateways:
//     - name: boiler-north
//       tcp: 192.168.0.88          # port 7000 unless given: 192.168.0.88:7001
//       channels: 1-16             # or [1, 2, 5], or "1-4,9"; default: all the gateway has
//       timeout: 2s                # each answer's wait: 1500ms, 2s, or a number of seconds
//     - name: tank-farm
//       serial: /dev/ttyUSB0
//       baud: 9600                 # parity: none|odd|even, stop_bits: 1|2
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace kr::exporter {

constexpr int DefaultTcpPort = 7000;
constexpr int DefaultTimeoutMs = 2000;
constexpr int MinTimeoutMs = 50;
constexpr int MaxTimeoutMs = 60000;
constexpr int MaxChannel = 32;
constexpr int MaxNameLength = 64;
// A configuration file is a few kilobytes; anything far larger is a mistake.
constexpr int MaxDocumentBytes = 1 << 20;

struct SerialLink {
    QString path;      // "/dev/ttyUSB0", "/dev/serial/by-id/...", "COM4"
    qint32 baud = 9600;
    int parity = 0;    // 0 none, 1 odd, 2 even
    int stopBits = 1;  // 1 or 2
};

struct TcpLink {
    QString address;   // IPv4, dotted
    int port = DefaultTcpPort;
};

struct GatewayEntry {
    QString name;
    std::optional<TcpLink> tcp;        // exactly one of tcp and serial
    std::optional<SerialLink> serial;
    QList<int> channels;               // ascending, no repeats; empty: all the gateway has
    int timeoutMs = DefaultTimeoutMs;
};

struct ExporterConfig {
    QList<GatewayEntry> gateways;      // at least one; names unique

    const GatewayEntry *find(const QString &name) const;
};

struct ConfigReading {
    std::optional<ExporterConfig> config;
    QString error; // set exactly when config is not
};

ConfigReading readExporterConfig(const QByteArray &document);

// The configuration as a document readExporterConfig reads back as equal.
QByteArray writeExporterConfig(const ExporterConfig &config);

bool operator==(const GatewayEntry &a, const GatewayEntry &b);

// "none", "odd", "even": the words of the file, index as SerialLink::parity.
const QList<QString> &parityWords();

} // namespace kr::exporter
