#pragma once
// One run's connection to the gateway: the link the options name, opened,
// with the exchanger, the trace and the gateway calls over it.
#include "exchanger.h"
#include "gatewayclient.h"
#include "linkport.h"
#include "options.h"

#include <memory>

namespace kr::cli {

class Session {
public:
    // Opens the link; Failure(ExitLinkFailed) when it cannot, Failure(ExitUsage)
    // when the trace file cannot be written.
    explicit Session(const Options &options);
    ~Session();

    GatewayClient &gateway() { return *client_; }
    LinkPort &link() { return *link_; }

    bool isSerial() const { return !options_.serialPort.isEmpty(); }
    qint32 serialBaud() const { return options_.baud; }
    int serialParity() const { return options_.parity; }
    // After the gateway's own RS485 settings were changed: the serial port
    // opened again with the new line settings. Failure(ExitLinkFailed) when
    // it cannot be.
    void reopenSerial(qint32 baud, int parity);

private:
    void openLink();

    Options options_;
    struct Trace;
    std::unique_ptr<Trace> trace_;
    std::unique_ptr<LinkPort> link_;
    std::unique_ptr<Exchanger> exchanger_;
    std::unique_ptr<GatewayClient> client_;
};

// The link the options name, not yet opened.
std::unique_ptr<LinkPort> makeLink(const Options &options);

} // namespace kr::cli
