// The exporter's configuration reader (kr::exporter::readExporterConfig) on
// any bytes. Properties: exactly one of a configuration and a message; a
// message names a place (a line and column, or the part of the document);
// a configuration has at least one gateway, unique names of the allowed
// characters, exactly one link each with values the link can take, channels
// ascending within 1..32, a timeout within its bounds; and writing it out
// reads back as the same configuration.
#include "exporterconfig.h"
#include "fuzzcheck.h"

#include "ipaddress.h"
#include <QRegularExpression>
#include <QSet>

using namespace kr::exporter;

namespace {

void checkGateway(const GatewayEntry &g)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.:-]+$"));
    FUZZ_CHECK(!g.name.isEmpty() && g.name.size() <= MaxNameLength && allowed.match(g.name).hasMatch());
    FUZZ_CHECK(g.tcp.has_value() != g.serial.has_value());
    if (g.tcp) {
        FUZZ_CHECK(g.tcp->port >= 1 && g.tcp->port <= 65535);
        FUZZ_CHECK(parseIpAddress(g.tcp->address) && !parseIpAddress(g.tcp->address)->v6);
    } else {
        FUZZ_CHECK(!g.serial->path.isEmpty());
        FUZZ_CHECK(g.serial->baud >= 1 && g.serial->baud <= 4000000);
        FUZZ_CHECK(g.serial->parity >= 0 && g.serial->parity <= 2);
        FUZZ_CHECK(g.serial->stopBits == 1 || g.serial->stopBits == 2);
    }
    for (int i = 0; i < g.channels.size(); ++i) {
        FUZZ_CHECK(g.channels[i] >= 1 && g.channels[i] <= MaxChannel);
        FUZZ_CHECK(i == 0 || g.channels[i - 1] < g.channels[i]);
    }
    FUZZ_CHECK(g.timeoutMs >= MinTimeoutMs && g.timeoutMs <= MaxTimeoutMs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ConfigReading r = readExporterConfig(fuzz::bytesOf(data, size));
    FUZZ_CHECK(r.config.has_value() != !r.error.isEmpty());
    if (!r.config) {
        FUZZ_CHECK(r.error.startsWith(QLatin1String("line ")) || r.error.startsWith(QLatin1String("the document"))
                   || r.error.startsWith(QLatin1String("not a YAML document")) || r.error.startsWith(QLatin1String("gateways"))
                   || r.error.startsWith(QLatin1String("the file is larger")));
        FUZZ_CHECK(r.error.contains(QLatin1String(": ")) || r.error.startsWith(QLatin1String("the file is larger")));
        return 0;
    }
    FUZZ_CHECK(!r.config->gateways.isEmpty());
    QSet<QString> names;
    for (const GatewayEntry &g : r.config->gateways) {
        checkGateway(g);
        FUZZ_CHECK(!names.contains(g.name));
        names.insert(g.name);
    }
    const ConfigReading back = readExporterConfig(writeExporterConfig(*r.config));
    FUZZ_CHECK(back.config && back.config->gateways.size() == r.config->gateways.size());
    for (int i = 0; i < r.config->gateways.size(); ++i)
        FUZZ_CHECK(back.config->gateways[i] == r.config->gateways[i]);
    return 0;
}
