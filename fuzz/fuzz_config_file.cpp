// The backup-file reader (kr::cli::readConfig) on any bytes. Properties:
// exactly one of a configuration and a message; a message names a place
// ("hart[7].leader_length: ...") or says the document is not JSON; a
// configuration holds every channel 1..channels once, in order, with every
// value one the gateway can take; the instruments, when the file records
// them, one per channel in order, each with a 24-bit device ID, a tag of at
// most 8 packed characters and a long tag of at most 32 ISO Latin-1 ones;
// and writing it out again reads back as the same configuration, the
// instruments included.
#include "configfile.h"
#include "fuzzcheck.h"
#include "gatewaylists.h"
#include "packedascii.h"

#include <QJsonDocument>

namespace {

void checkConfig(const kr::GatewayConfig &c)
{
    FUZZ_CHECK(c.channels == 8 || c.channels == 16 || c.channels == 32);
    FUZZ_CHECK(c.system.mode >= 0 && c.system.mode < kr::lists::communicationModes().size());
    FUZZ_CHECK(c.system.modbusAddress.size() == 3);
    const int address = c.system.modbusAddress.toInt();
    FUZZ_CHECK(address >= 1 && address <= 247); // the Modbus slave addresses
    FUZZ_CHECK(c.system.baud >= 0 && c.system.baud < kr::lists::baudRates().size());
    FUZZ_CHECK(c.system.parity >= 0 && c.system.parity <= 2);
    FUZZ_CHECK(c.system.stopBits >= 0 && c.system.stopBits <= 1);
    FUZZ_CHECK(c.types.size() == c.channels && c.hart.size() == c.channels);
    for (int i = 0; i < c.channels; ++i) {
        FUZZ_CHECK(c.types[i].channel == i + 1);
        FUZZ_CHECK(c.types[i].code >= 0 && c.types[i].code < kr::lists::instrumentTypes().size());
        const kr::HartParameters &h = c.hart[i];
        FUZZ_CHECK(h.channel == i + 1);
        FUZZ_CHECK(h.hartMode == 0 || h.hartMode == 1);
        FUZZ_CHECK(h.instrumentType >= 0 && h.instrumentType < kr::lists::hartInstrumentTypes().size());
        FUZZ_CHECK(h.leaderLength >= 4 && h.leaderLength <= 9);
        FUZZ_CHECK(h.commCount.size() == 3);
        for (QChar ch : h.commCount)
            FUZZ_CHECK(ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
        FUZZ_CHECK(h.flowUnitSwitch == 0 || h.flowUnitSwitch == 1);
    }
    if (!c.instruments)
        return;
    FUZZ_CHECK(c.instruments->size() == c.channels);
    for (int i = 0; i < c.channels; ++i) {
        const kr::ChannelInstrument &x = (*c.instruments)[i];
        FUZZ_CHECK(x.channel == i + 1);
        if (!x.present)
            continue;
        FUZZ_CHECK(x.deviceId <= 0xFFFFFF);
        FUZZ_CHECK(x.hartRevision >= 0 && x.hartRevision <= 255);
        if (x.tag) {
            FUZZ_CHECK(x.tag->size() <= 8);
            for (QChar ch : *x.tag)
                FUZZ_CHECK(kr::packedAsciiCarries(ch.unicode()));
        }
        if (x.longTag) {
            FUZZ_CHECK(x.longTag->size() <= 32);
            for (QChar ch : *x.longTag)
                FUZZ_CHECK(ch.unicode() <= 0xFF);
        }
    }
}

bool sameInstrument(const kr::ChannelInstrument &x, const kr::ChannelInstrument &y)
{
    if (x.channel != y.channel || x.present != y.present)
        return false;
    return !x.present
           || (x.manufacturerId == y.manufacturerId && x.deviceType == y.deviceType && x.deviceId == y.deviceId
               && x.hartRevision == y.hartRevision && x.tag == y.tag && x.longTag == y.longTag);
}

bool same(const kr::GatewayConfig &a, const kr::GatewayConfig &b)
{
    if (a.channels != b.channels || a.system.mode != b.system.mode || a.system.modbusAddress != b.system.modbusAddress
        || a.system.baud != b.system.baud || a.system.parity != b.system.parity || a.system.stopBits != b.system.stopBits)
        return false;
    for (int i = 0; i < a.channels; ++i) {
        const auto &x = a.hart[i], &y = b.hart[i];
        if (a.types[i].code != b.types[i].code || x.hartMode != y.hartMode || x.instrumentType != y.instrumentType
            || x.leaderLength != y.leaderLength || x.commCount != y.commCount || x.flowUnitSwitch != y.flowUnitSwitch)
            return false;
    }
    if (a.instruments.has_value() != b.instruments.has_value())
        return false;
    for (int i = 0; a.instruments && i < a.channels; ++i)
        if (!sameInstrument((*a.instruments)[i], (*b.instruments)[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const kr::cli::ConfigReading r = kr::cli::readConfig(fuzz::bytesOf(data, size));
    FUZZ_CHECK(r.config.has_value() != !r.error.isEmpty());
    if (!r.config) {
        const bool notJson = r.error.startsWith(QLatin1String("not a JSON document"))
                             || r.error.startsWith(QLatin1String("not a kr400m-config document"));
        FUZZ_CHECK(notJson || r.error.contains(QLatin1String(": ")));
        return 0;
    }
    checkConfig(*r.config);
    const QByteArray again = QJsonDocument(kr::cli::configJson(*r.config, QStringLiteral("t"), QStringLiteral("l"))).toJson();
    const kr::cli::ConfigReading back = kr::cli::readConfig(again);
    FUZZ_CHECK(back.config && same(*back.config, *r.config));
    return 0;
}
