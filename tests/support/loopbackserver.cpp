/*
 * Drives a one-client TCP server on loopback from test code by polling. Each wait loop processes
 * Qt events, then waits briefly on the socket, until its condition holds or time runs out. client_
 * is a QPointer, so it reads null once the socket object is deleted. The free function finds a
 * loopback port with no listener.
 */
#include "loopbackserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sys/socket.h>

LoopbackServer::LoopbackServer()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

bool LoopbackServer::waitForClient(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!client_ && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (server_.hasPendingConnections())
            client_ = server_.nextPendingConnection();
        else
            server_.waitForNewConnection(10);
    }
    return client_ != nullptr;
}

bool LoopbackServer::write(const QByteArray &bytes)
{
    if (!client_)
        return false;
    client_->write(bytes);
    // True if the bytes flushed within two seconds, or if nothing was left queued anyway.
    return client_->waitForBytesWritten(2000) || client_->bytesToWrite() == 0;
}

QByteArray LoopbackServer::read(int minBytes, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (client_ && out.size() < minBytes && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (client_->bytesAvailable() == 0)
            client_->waitForReadyRead(5);
        // readAll takes everything buffered, so the result can exceed minBytes; on timeout it
        // holds whatever arrived.
        out += client_->readAll();
    }
    return out;
}

void LoopbackServer::closeClient()
{
    if (client_) {
        client_->disconnectFromHost();
        if (client_->state() != QAbstractSocket::UnconnectedState)
            client_->waitForDisconnected(1000);
        client_->deleteLater();
    }
    client_ = nullptr;
}

void LoopbackServer::resetClient()
{
    if (client_) {
        // Linger 0: closing sends RST at once, as a crashed peer would.
        const linger abortive{1, 0};
        // SO_LINGER has to be set before abort closes the descriptor, and only while a descriptor
        // still exists.
        if (client_->socketDescriptor() >= 0)
            ::setsockopt(int(client_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        client_->abort();
        client_->deleteLater();
    }
    client_ = nullptr;
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    // Binds a system-chosen port and then releases it, so nothing listens there when it is
    // returned.
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
