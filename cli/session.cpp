#include "session.h"

#include "failure.h"

namespace kr::cli {

// The trace file comes with the link's own trace writer once it is in the
// link library; until then the exchanger's callback is simply not set.
struct Session::Trace {};

std::unique_ptr<LinkPort> makeLink(const Options &o)
{
    if (!o.serialPort.isEmpty())
        return std::make_unique<SerialLinkPort>(SerialLinkSettings{o.serialPort, o.baud, o.parity});
    return std::make_unique<TcpLinkPort>(o.tcpAddress, o.tcpPort, o.timeoutMs);
}

Session::Session(const Options &o) : options_(o)
{
    openLink();
}

void Session::openLink()
{
    client_.reset();
    exchanger_.reset();
    if (link_)
        link_->close();
    link_ = makeLink(options_);
    link_->open();
    exchanger_ = std::make_unique<Exchanger>(*link_, options_.timeoutMs);
    client_ = std::make_unique<GatewayClient>(*exchanger_, HartSettings{options_.backupMaster, options_.preambles});
}

void Session::reopenSerial(qint32 baud, int parity)
{
    options_.baud = baud;
    options_.parity = parity;
    openLink();
}

Session::~Session()
{
    if (link_)
        link_->close();
}

} // namespace kr::cli
