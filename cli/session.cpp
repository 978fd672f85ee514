#include "session.h"

#include "failure.h"
#include "linktrace.h"

namespace kr::cli {

// Every frame written and every block received, in the window's format.
struct Session::Trace {
    kr::LinkTrace file;
};

std::unique_ptr<LinkPort> makeLink(const Options &o)
{
    if (!o.serialPort.isEmpty())
        return std::make_unique<SerialLinkPort>(SerialLinkSettings{o.serialPort, o.baud, o.parity});
    return std::make_unique<TcpLinkPort>(o.tcpAddress, o.tcpPort, o.timeoutMs);
}

Session::Session(const Options &o) : options_(o)
{
    if (!o.traceFile.isEmpty()) {
        trace_ = std::make_unique<Trace>();
        QString error;
        if (!trace_->file.open(o.traceFile, &error))
            usageError(QStringLiteral("--trace: %1: %2").arg(o.traceFile, error));
    }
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
    if (trace_)
        exchanger_->setTrace([this](bool sent, const QByteArray &bytes) {
            trace_->file.record(link_->linkName(), sent ? kr::TraceDirection::Sent : kr::TraceDirection::Received, bytes);
        });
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
