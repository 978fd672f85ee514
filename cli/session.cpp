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

Session::Session(const Options &o) : link_(makeLink(o))
{
    link_->open();
    exchanger_ = std::make_unique<Exchanger>(*link_, o.timeoutMs);
    client_ = std::make_unique<GatewayClient>(*exchanger_, HartSettings{o.backupMaster, o.preambles});
}

Session::~Session()
{
    if (link_)
        link_->close();
}

} // namespace kr::cli
