/*
 * Turns the parsed options into a session core: linkSettingsOf copies the link fields, and the
 * constructor builds the trace callback before creating the core, which opens the link.
 */
#include "session.h"

#include "commands.h"
#include "failure.h"

namespace kr::cli {

LinkSettings linkSettingsOf(const Options &o)
{
    LinkSettings s;
    s.serial = SerialLinkSettings{o.serialPort, o.baud, o.parity, o.stopBits};
    s.tcpAddress = o.tcpAddress;
    s.tcpPort = o.tcpPort;
    s.timeoutMs = o.timeoutMs;
    return s;
}

Session::Session(const Options &o, std::function<void(bool, const QByteArray &)> observer)
{
    GatewaySession::Trace trace;
    if (!o.traceFile.isEmpty()) {
        QString error;
        if (!trace_.open(o.traceFile, &error))
            usageError(QStringLiteral("--trace: %1: %2").arg(o.traceFile, error));
        trace = [this, path = o.traceFile](const QString &link, bool sent, const QByteArray &bytes) {
            // Taken before record is called, so only the first failed write prints the warning;
            // later failures stay silent.
            const bool firstFailure = trace_.writeError().isEmpty();
            if (!trace_.record(link, sent ? kr::TraceDirection::Sent : kr::TraceDirection::Received, bytes)
                && firstFailure)
                printError(QStringLiteral("kr400m-cli: --trace: %1: %2; the record is incomplete from here on\n")
                               .arg(path, trace_.writeError()));
        };
    }
    if (observer)
        trace = [trace, observer](const QString &link, bool sent, const QByteArray &bytes) {
            if (trace)
                trace(link, sent, bytes);
            observer(sent, bytes);
        };
    // Created after trace_ is open; trace_ is declared before core_, so it outlives the core whose
    // callback writes to it.
    core_ = std::make_unique<GatewaySession>(linkSettingsOf(o), HartSettings{o.backupMaster, o.preambles}, trace);
}

Session::~Session() = default;

} // namespace kr::cli
