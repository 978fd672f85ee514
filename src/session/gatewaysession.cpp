#include "gatewaysession.h"

namespace kr {

std::unique_ptr<LinkPort> makeLink(const LinkSettings &s)
{
    if (s.isSerial())
        return std::make_unique<SerialLinkPort>(s.serial);
    return std::make_unique<TcpLinkPort>(s.tcpAddress, s.tcpPort, s.timeoutMs);
}

GatewaySession::GatewaySession(LinkSettings link, HartSettings hart, Trace trace)
    : settings_(std::move(link)), hart_(hart), trace_(std::move(trace))
{
    openLink();
}

GatewaySession::~GatewaySession()
{
    if (link_)
        link_->close();
}

void GatewaySession::openLink()
{
    link_ = makeLink(settings_);
    link_->open();
    exchanger_ = std::make_unique<Exchanger>(*link_, settings_.timeoutMs);
    if (trace_)
        exchanger_->setTrace([this](bool sent, const QByteArray &bytes) { trace_(link_->linkName(), sent, bytes); });
    client_ = std::make_unique<GatewayClient>(*exchanger_, hart_);
}

void GatewaySession::reopenSerial(qint32 baud, int parity, int stopBits)
{
    settings_.serial.baud = baud;
    settings_.serial.parity = parity;
    settings_.serial.stopBits = stopBits;
    // The same link object, closed and opened again: the exchanger and the
    // gateway client over it (perhaps in the middle of a call) stay valid.
    auto *serial = qobject_cast<SerialLinkPort *>(link_.get());
    if (!serial)
        return;
    serial->close();
    serial->setSettings(settings_.serial);
    serial->open();
}

void GatewaySession::reconnect()
{
    link_->close();
    link_->open();
}

} // namespace kr
