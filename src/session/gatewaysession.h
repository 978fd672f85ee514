#pragma once
// One conversation with one gateway: the link its settings name, opened on
// construction, the exchanger over it, an optional trace of every frame and
// block, and the gateway calls. A face makes one from its options and asks
// gateway() for values; it never touches the wire itself.
#include "exchanger.h"
#include "gatewayclient.h"
#include "linkport.h"

#include <functional>
#include <memory>

namespace kr {

struct LinkSettings {
    // Exactly one link: a serial port when serial.port is set, else TCP.
    SerialLinkSettings serial;
    QString tcpAddress;
    int tcpPort = 7000;
    int timeoutMs = 3000; // per reply, and for a TCP connect

    bool isSerial() const { return !serial.port.isEmpty(); }
};

// The link the settings name, not yet opened.
std::unique_ptr<LinkPort> makeLink(const LinkSettings &settings);

class GatewaySession {
public:
    // trace, when given, sees every frame sent and every block received.
    using Trace = std::function<void(const QString &link, bool sent, const QByteArray &bytes)>;

    // Opens the link; SessionFailure(LinkFailed) when it cannot.
    GatewaySession(LinkSettings link, HartSettings hart, Trace trace = {});
    ~GatewaySession();
    GatewaySession(const GatewaySession &) = delete;
    GatewaySession &operator=(const GatewaySession &) = delete;

    GatewayClient &gateway() { return *client_; }
    LinkPort &link() { return *link_; }
    const LinkSettings &linkSettings() const { return settings_; }

    // After the gateway's own RS485 settings were changed: the serial port
    // opened again with the new line settings. SessionFailure(LinkFailed)
    // when it cannot be.
    void reopenSerial(qint32 baud, int parity, int stopBits);
    // After the link was lost: the same link closed and opened again with
    // the same settings, so that the exchanger and the gateway client over it
    // stay valid. SessionFailure(LinkFailed) when it cannot be opened.
    void reconnect();

private:
    void openLink();

    LinkSettings settings_;
    HartSettings hart_;
    Trace trace_;
    std::unique_ptr<LinkPort> link_;
    std::unique_ptr<Exchanger> exchanger_;
    std::unique_ptr<GatewayClient> client_;
};

} // namespace kr
