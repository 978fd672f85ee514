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
    // Opens nothing yet: a command checks its arguments first, so that a
    // usage error never touches the link.
    explicit Session(const Options &options);
    ~Session();

    // The link is opened on first use: Failure(ExitLinkFailed) when it
    // cannot be, Failure(ExitUsage) when the trace file cannot be written.
    GatewayClient &gateway();
    LinkPort &link();

private:
    void open();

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
