#pragma once
// The gateway's Ethernet side: a TCP listener; every connection gets its own
// conversation, all of them on the one shared gateway.
#include "linksession.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace kr::sim {

class TcpEndpoint : public QObject {
    Q_OBJECT
public:
    TcpEndpoint(Gateway &gateway, Faults faults, SimLog &log, int gapMs = LinkSession::DefaultGapMs,
                QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return server_.serverPort(); }
    QHostAddress address() const { return server_.serverAddress(); }

private:
    void accept();

    Gateway &gateway_;
    Faults faults_;
    SimLog &log_;
    int gapMs_;
    int connections_ = 0;
    QTcpServer server_;
};

} // namespace kr::sim
