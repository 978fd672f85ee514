/*
 * Turns one gateway reading into Prometheus text. Each call fills a fresh registry with gauges for
 * the gateway's up state, probe duration and channel count, then with series for each channel
 * reading, labelled by gateway and channel. Families left without series are dropped. The caller's
 * running families are appended unchanged after this probe's own, and the list is serialized in
 * that order. Nothing is kept between calls.
 */
#include "probemetrics.h"

#include <prometheus/gauge.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

namespace kr::exporter {

namespace {

using Labels = std::map<std::string, std::string>;

// The returned family belongs to r, so the reference is usable only while r lives.
prometheus::Family<prometheus::Gauge> &gauge(prometheus::Registry &r, const char *name, const char *help)
{
    return prometheus::BuildGauge().Name(name).Help(help).Register(r);
}

std::string text(const QString &s)
{
    return s.toStdString();
}

} // namespace

std::string probeText(const QString &gatewayName, const GatewayReading &r,
                      const std::vector<prometheus::MetricFamily> &running)
{
    // A local registry starts each probe from no series, so channels absent from this reading
    // leave nothing behind from an earlier probe.
    prometheus::Registry registry;
    const std::string gateway = text(gatewayName);
    auto &up = gauge(registry, "kr400m_up", "1 when the gateway answered this probe, 0 when it did not");
    auto &duration = gauge(registry, "kr400m_probe_duration_seconds", "How long the probe of the gateway took");
    up.Add({{"gateway", gateway}}).Set(r.up ? 1 : 0);
    duration.Add({{"gateway", gateway}}).Set(r.seconds);
    // A gateway that did not answer gets only up 0 and the duration, with no channel count.
    if (r.up) {
        gauge(registry, "kr400m_channels", "The gateway's channel count")
            .Add({{"gateway", gateway}})
            .Set(r.channelCount);
    }

    auto &instrumentUp = gauge(registry, "kr400m_instrument_up",
                               "1 when the channel's instrument answered with its identity and variables, else 0");
    auto &info = gauge(registry, "kr400m_instrument_info", "The identity of the channel's instrument, always 1");
    auto &variable = gauge(registry, "kr400m_variable", "The instrument's dynamic variables (PV, SV, TV, QV) in their units");
    auto &status = gauge(registry, "kr400m_device_status_byte",
                         "The field-device status byte of the instrument's reply to the variables' request");
    auto &statusBits = gauge(registry, "kr400m_device_status",
                             "The bits of the field-device status byte by name, 1 when set (the variables' reply)");
    auto &loopCurrent = gauge(registry, "kr400m_loop_current_milliamperes", "The instrument's loop current in mA");
    auto &percent = gauge(registry, "kr400m_percent_of_range", "The primary variable as a percentage of its range");
    for (const ChannelReading &c : r.channels) {
        // Channels are labelled in decimal, so channel 7 becomes channel="7".
        const std::string channel = std::to_string(c.channel);
        const Labels base{{"gateway", gateway}, {"channel", channel}};
        instrumentUp.Add(base).Set(c.answered ? 1 : 0);
        // An instrument that did not answer has only instrument_up 0 and none of the series below.
        if (!c.answered)
            continue;
        // The identity travels in labels with a constant value of 1; manufacturer 38 gives
        // manufacturer_id="38". The tag label is added only when the reading has a tag.
        Labels id = base;
        id["manufacturer_id"] = std::to_string(c.manufacturerId);
        id["device_type"] = std::to_string(c.deviceType);
        id["device_id"] = std::to_string(c.deviceId);
        id["preambles"] = std::to_string(c.preambles);
        if (c.tag)
            id["tag"] = text(*c.tag);
        info.Add(id).Set(1);
        for (const VariableReading &v : c.variables) {
            // One series per variable, told apart by the variable, unit and unit_code labels; the
            // value is widened to double.
            Labels l = base;
            l["variable"] = text(v.name);
            l["unit"] = text(v.unit);
            l["unit_code"] = std::to_string(v.unitCode);
            variable.Add(l).Set(double(v.value));
        }
        if (c.deviceStatus)
            status.Add(base).Set(*c.deviceStatus);
        // One series per status bit, labelled by the bit's key, with 1 when set and 0 when clear.
        for (const StatusBit &b : c.statusBits) {
            Labels l = base;
            l["bit"] = text(b.key);
            statusBits.Add(l).Set(b.set ? 1 : 0);
        }
        // Loop current and percent of range are emitted only when the reading has them.
        if (c.loopCurrentMa)
            loopCurrent.Add(base).Set(double(*c.loopCurrentMa));
        if (c.percentOfRange)
            percent.Add(base).Set(double(*c.percentOfRange));
    }

    std::vector<prometheus::MetricFamily> families;
    // A family without a series (no channel answered) is left out whole.
    for (auto &f : registry.Collect())
        if (!f.metric.empty())
            families.push_back(std::move(f));
    // The running families are copied in as given and are not checked for empty series.
    families.insert(families.end(), running.begin(), running.end());
    return prometheus::TextSerializer().Serialize(families);
}

} // namespace kr::exporter
