#pragma once
// The answer to one probe in Prometheus's text format, made with
// prometheus-cpp's registry and text serializer from a GatewayReading and
// the gateway's running exchange counts. Every series carries the label
// gateway="NAME"; channel series carry channel="N" too.
//
//   kr400m_up                     1 when the gateway answered its channel count, else 0
//   kr400m_probe_duration_seconds the probe's duration
//   kr400m_channels               the gateway's channel count (only when up)
//   kr400m_instrument_up{channel} 1 when the channel's instrument gave identity and variables
//   kr400m_instrument_info{channel,manufacturer_id,device_type,device_id,preambles} 1
//   kr400m_variable{channel,variable="PV",unit="KPa",unit_code="12"} the value
//   kr400m_device_status_byte{channel} the field-device status byte of the variables' reply
//   kr400m_device_status{channel,bit="device_malfunction"|...} 0 or 1, all eight bits
//   kr400m_loop_current_milliamperes{channel}, kr400m_percent_of_range{channel}
//                                 where the reading has them; the info metric
//                                 gains tag="..." where the reading has a tag
//   plus the running kr400m_hart_exchanges_total and kr400m_hart_response_seconds.
// A channel that did not answer has only kr400m_instrument_up 0. A value
// that is not a number (NaN, infinity) is exported as it is: the instrument
// says so.
#include "gatewayreading.h"

#include <prometheus/metric_family.h>

#include <QString>
#include <string>
#include <vector>

namespace kr::exporter {

std::string probeText(const QString &gateway, const GatewayReading &reading,
                      const std::vector<prometheus::MetricFamily> &running);

} // namespace kr::exporter
