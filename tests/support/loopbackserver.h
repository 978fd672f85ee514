#pragma once
// A real TCP server on 127.0.0.1 for link tests; it accepts one client at a
// time and lets the test speak as the gateway.
#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class LoopbackServer {
public:
    LoopbackServer();
    quint16 port() const { return server_.serverPort(); }
    // Waits (processing events) until a client has connected.
    bool waitForClient(int timeoutMs = 3000);
    QTcpSocket *client() const { return client_; }
    bool write(const QByteArray &bytes);
    QByteArray read(int minBytes, int timeoutMs = 2000);
    void closeClient();  // orderly close from the server side
    void resetClient();  // abortive close (RST)
    void stopListening() { server_.close(); }

private:
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
};

// A port on 127.0.0.1 on which nothing listens.
quint16 closedLoopbackPort();
