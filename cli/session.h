#pragma once
// One run's conversation with the gateway: the session core opened on the
// link the options name, with the --trace file recording every frame and
// block.
#include "gatewaysession.h"
#include "linktrace.h"
#include "options.h"

#include <memory>

namespace kr::cli {

class Session {
public:
    // Opens the link; SessionFailure(LinkFailed) when it cannot,
    // Failure(ExitUsage) when the trace file cannot be written. observer,
    // when given, sees every frame sent and block received as well.
    explicit Session(const Options &options, std::function<void(bool sent, const QByteArray &bytes)> observer = {});
    ~Session();

    GatewayClient &gateway() { return core_->gateway(); }
    LinkPort &link() { return core_->link(); }

    bool isSerial() const { return core_->linkSettings().isSerial(); }
    const SerialLinkSettings &serial() const { return core_->linkSettings().serial; }
    // After the gateway's own RS485 settings were changed: the serial port
    // opened again with the new line settings.
    void reopenSerial(qint32 baud, int parity, int stopBits) { core_->reopenSerial(baud, parity, stopBits); }
    // After the link was lost: opened again with the same settings.
    void reconnect() { core_->reconnect(); }

    // The --trace file's write error, empty while every record was written.
    QString traceError() const { return trace_.writeError(); }

private:
    kr::LinkTrace trace_;
    std::unique_ptr<GatewaySession> core_;
};

// The session core's link settings for the options.
LinkSettings linkSettingsOf(const Options &options);

} // namespace kr::cli
