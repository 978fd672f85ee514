#pragma once
// The exporter's HTTP listener, over libmicrohttpd: it reads requests,
// hands the parts the handler needs (method, path, query arguments, the
// scrape-timeout header) to the handler on the connection's own thread, and
// sends what the handler returns. One thread per connection, so a probe that
// waits for a slow gateway holds up only its own request; at most
// MaxConnections at once. A request larger than the per-connection memory
// (an overlong request line or header) is refused by the library with an
// error status, and a client that goes quiet mid-request is dropped after
// IdleTimeoutS. Nothing polls while no request comes.
#include "httprouting.h"

#include <QByteArray>
#include "ipaddress.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>

struct MHD_Daemon;

namespace kr::exporter {

struct HttpReply {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // beyond Content-Type
};

class HttpServer {
public:
    static constexpr unsigned MaxConnections = 64;
    static constexpr unsigned IdleTimeoutS = 10;
    static constexpr std::size_t ConnectionMemory = 16 * 1024;

    using Handler = std::function<HttpReply(const HttpRequest &)>;

    HttpServer() = default;
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Listens on address:port (port 0: any free one); false with the
    // system's reason when it cannot.
    bool start(const IpAddress &address, quint16 port, Handler handler, QString *error);
    // The port listened on.
    quint16 port() const { return port_; }
    // Stops listening and waits for the connections' threads to end.
    void stop();

private:
    MHD_Daemon *daemon_ = nullptr;
    quint16 port_ = 0;
    Handler handler_;
    QString lastLog_;
    std::atomic<bool> starting_{false};

    friend struct HttpServerAccess;
};

} // namespace kr::exporter
