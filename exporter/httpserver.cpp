/*
 * Joins libmicrohttpd to HttpServer: start builds the socket address and flags, starts the daemon
 * with answer and log as callbacks, each given the server as context, and records the bound port.
 * answer turns a request into an HttpRequest, runs the handler and queues its reply. log keeps the
 * library's messages only while start runs, so a failure to listen can be reported. stop ends the
 * daemon once, and the destructor calls it.
 */
#include "httpserver.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>

namespace kr::exporter {

// A friend of HttpServer, so the static callbacks can reach its private members through the
// context pointer.
struct HttpServerAccess {
    static MHD_Result answer(void *cls, MHD_Connection *connection, const char *url, const char *method,
                             const char * /*version*/, const char * /*upload*/, size_t * /*uploadSize*/,
                             void ** /*state*/)
    {
        auto *server = static_cast<HttpServer *>(cls);
        HttpRequest request;
        request.method = method;
        request.path = url;
        // Collects every query argument in order with its length, so keys and values are kept
        // whole even with embedded NULs; a null value becomes no value.
        MHD_get_connection_values_n(
            connection, MHD_GET_ARGUMENT_KIND,
            [](void *list, MHD_ValueKind, const char *key, size_t keySize, const char *value, size_t valueSize) {
                auto *arguments = static_cast<decltype(request.arguments) *>(list);
                std::optional<QByteArray> v;
                if (value)
                    v = QByteArray(value, qsizetype(valueSize));
                arguments->append({QByteArray(key, qsizetype(keySize)), v});
                return MHD_YES;
            },
            &request.arguments);
        if (const char *t = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Prometheus-Scrape-Timeout-Seconds"))
            request.scrapeTimeout = QByteArray(t);

        // The whole request is in once the headers are: nothing served here
        // takes a body, so the reply goes out on this first call.
        const HttpReply reply = server->handler_(request);
        // MUST_COPY has the library copy the body, so the reply may go away when this function
        // returns.
        MHD_Response *response = MHD_create_response_from_buffer(size_t(reply.body.size()),
                                                                 const_cast<char *>(reply.body.constData()),
                                                                 MHD_RESPMEM_MUST_COPY);
        // MHD_NO makes the library close the connection.
        if (!response)
            return MHD_NO;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.constData());
        for (const auto &[name, value] : reply.headers)
            MHD_add_response_header(response, name.constData(), value.constData());
        const MHD_Result queued = MHD_queue_response(connection, unsigned(reply.status), response);
        // The queued connection keeps its own reference, so this one can be dropped at once.
        MHD_destroy_response(response);
        return queued;
    }

    static void log(void *cls, const char *format, va_list ap)
    {
        auto *server = static_cast<HttpServer *>(cls);
        // Messages outside start are dropped.
        if (!server->starting_)
            return;
        // Longer messages are cut to 511 characters by vsnprintf.
        char text[512];
        std::vsnprintf(text, sizeof text, format, ap);
        server->lastLog_ = QString::fromLocal8Bit(text).trimmed();
    }
};

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::start(const IpAddress &address, quint16 port, Handler handler, QString *error)
{
    handler_ = std::move(handler);
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr *where = nullptr;
    // One thread per connection beside the library's own listening thread, with the polling method
    // left to the library; error logging is on so that log receives messages.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_AUTO | MHD_USE_ERROR_LOG;
    if (address.v6) {
        v6.sin6_family = AF_INET6;
        // htons puts the port in network byte order; 16 bytes of the address are copied here, 4 in
        // the IPv4 branch.
        v6.sin6_port = htons(port);
        std::memcpy(&v6.sin6_addr, address.bytes.data(), 16);
        where = reinterpret_cast<const sockaddr *>(&v6);
        flags |= MHD_USE_IPv6;
    } else {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(&v4.sin_addr, address.bytes.data(), 4);
        where = reinterpret_cast<const sockaddr *>(&v4);
    }
    // The listener's errors (a port in use) become the message; later ones
    // (a client that sent garbage) are the client's business and stay quiet.
    starting_ = true;
    // The socket address option decides where to bind; the port argument is passed as well.
    daemon_ = MHD_start_daemon(flags, port, nullptr, nullptr, &HttpServerAccess::answer, this,
                               MHD_OPTION_SOCK_ADDR, where,
                               MHD_OPTION_CONNECTION_LIMIT, MaxConnections,
                               MHD_OPTION_CONNECTION_TIMEOUT, IdleTimeoutS,
                               MHD_OPTION_CONNECTION_MEMORY_LIMIT, ConnectionMemory,
                               MHD_OPTION_EXTERNAL_LOGGER, &HttpServerAccess::log, this,
                               MHD_OPTION_END);
    starting_ = false;
    if (!daemon_) {
        *error = lastLog_.isEmpty() ? QStringLiteral("cannot listen") : lastLog_;
        return false;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    // When port 0 was asked for, this reads the port the system chose; without the info the asked
    // port is kept.
    port_ = info ? info->port : port;
    return true;
}

void HttpServer::stop()
{
    // Calling stop twice, or before start, does nothing.
    if (daemon_) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
}

} // namespace kr::exporter
