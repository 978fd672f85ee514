/*
 * Accepts TCP clients and gives each one its own LinkSession, named tcp1, tcp2 and so on in order
 * of acceptance. All sessions share one gateway, fault set, log and idle gap. Bytes read from a
 * socket go straight into its session, and the session's replies and closes come back through
 * callbacks that first check the socket still exists.
 */
#include "tcpendpoint.h"

#include <QPointer>
#include <QTcpSocket>

namespace kr::sim {

TcpEndpoint::TcpEndpoint(Gateway &gateway, Faults faults, SimLog &log, int gapMs, QObject *parent)
    : QObject(parent), gateway_(gateway), faults_(faults), log_(log), gapMs_(gapMs)
{
    connect(&server_, &QTcpServer::newConnection, this, &TcpEndpoint::accept);
}

bool TcpEndpoint::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (!server_.listen(address, port)) {
        *error = server_.errorString();
        return false;
    }
    return true;
}

void TcpEndpoint::accept()
{
    // Loops until no connection is pending, since one newConnection signal can stand for several.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        const QString name = QStringLiteral("tcp%1").arg(++connections_);
        // Disables Nagle's algorithm so that small replies leave at once instead of being held
        // back.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *session = new LinkSession(name, gateway_, faults_, log_, gapMs_, socket);
        // The callbacks hold a QPointer, so a write or close after the socket is gone does
        // nothing.
        QPointer<QTcpSocket> guard(socket);
        session->writer = [guard](const QByteArray &b) {
            if (guard)
                guard->write(b);
        };
        session->closer = [guard] {
            if (guard)
                guard->disconnectFromHost();
        };
        log_.event(name, QStringLiteral("connected from %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
        connect(socket, &QTcpSocket::readyRead, session, [socket, session] { session->receive(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, name] {
            log_.event(name, QStringLiteral("disconnected"));
            // deleteLater, because the socket must not be deleted inside its own signal handler.
            socket->deleteLater();
        });
    }
}

} // namespace kr::sim
