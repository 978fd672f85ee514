#pragma once
// One probe of one gateway: opens its link, asks its channel count, reads
// each configured channel's instrument (its identity, command 0; its
// variables with the device status, command 3; its loop current and percent
// of range, command 2; its tag, command 13), closes the link, and returns
// what it found as a GatewayReading. It only asks: queries and HART read
// commands, never a setting.
//
// Every HART exchange is reported to the observer with its channel, its
// outcome (answer, no answer, checksum error, communication error) and the
// time to the last byte of the answer, so that counters can run across
// probes.
//
// The deadline bounds the whole probe: no answer is waited for beyond it, a
// channel not reached in time is reported as not answered (Deadline), and a
// gateway that has not given its channel count by then is down.
//
// This is the exporter's only door to the gateway conversation: the link,
// the exchanger and the gateway calls behind it come from the session code,
// and no other file of the exporter names them. Objects of this class live
// and are used on one thread, which must not be the HTTP server's.
#include "exporterconfig.h"
#include "gatewayreading.h"

#include <chrono>
#include <memory>

namespace kr::exporter {

class ExchangeObserver {
public:
    virtual ~ExchangeObserver() = default;
    virtual void exchanged(int channel, ExchangeOutcome outcome, double seconds) = 0;
};

using Clock = std::chrono::steady_clock;

class GatewayPoller {
public:
    GatewayPoller(GatewayEntry entry, ExchangeObserver *observer);
    ~GatewayPoller();

    GatewayReading poll(Clock::time_point deadline);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kr::exporter
