/*
 * Adapts the serial port and client socket components to LinkPort. The constructor sets each
 * port's mode. An owning port opens and closes its component from its own settings. A wrapping
 * port leaves that to the component's owner, and its open() and close() do nothing. Received bytes
 * go out through bytesArrived(). A lost device, a broken socket or a failed send becomes closed()
 * with a reason, and the TCP port keeps that reason to repeat on later writes.
 */
#include "linkport.h"

#include "clientsocket.h"
#include "errors.h"
#include "sessionfailure.h"
#include "gatewaysettings.h"
#include "serialport.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace kr {

SerialLinkPort::SerialLinkPort(SerialLinkSettings settings, QObject *parent)
    : LinkPort(parent), settings_(std::move(settings)), port_(new kr::SerialPort(this)), owned_(true)
{
    bindPort();
}

SerialLinkPort::SerialLinkPort(kr::SerialPort &port, QObject *parent)
    : LinkPort(parent), port_(&port), owned_(false)
{
    bindPort();
}

SerialLinkPort::~SerialLinkPort() = default;

void SerialLinkPort::bindPort()
{
    connect(port_, &kr::SerialPort::receiveData, this, &LinkPort::bytesArrived);
    // A vanished device is reported as the link going away.
    connect(port_, &kr::SerialPort::deviceLost, this, [this] { emit closed(QStringLiteral("the serial device is gone")); });
}

void SerialLinkPort::open()
{
    if (!owned_)
        return;
    kr::SerialSettings s;
    s.commName = settings_.port;
    s.baudRate = settings_.baud;
    s.parity = settings_.parity;
    s.stopBits = settings_.stopBits;
    // Bytes are taken as they come: a reply is complete by its contents, not
    // by a pause on the line.
    s.deliverEachRead = true;
    try {
        port_->open(s);
    } catch (const kr::AppError &e) {
        // The message names the device path and puts the error's detail, when there is one, on a
        // second line.
        QString message = QStringLiteral("%1: %2").arg(kr::SerialPort::devicePathFor(settings_.port), e.message());
        if (!e.detail().isEmpty())
            message += QLatin1Char('\n') + e.detail();
        throw SessionFailure(FailureKind::LinkFailed, message);
    }
}

void SerialLinkPort::close()
{
    if (owned_)
        port_->close();
}

bool SerialLinkPort::write(const QByteArray &bytes)
{
    // The block length is limited to 0xFFFF, the most its 16-bit count can hold.
    if (port_->writeBlock(bytes.constData(), quint16(std::min<qsizetype>(bytes.size(), 0xFFFF))))
        return true;
    // Only an owned port reports the failure as closed(); for a wrapped port it is left to the
    // port's owner.
    if (owned_)
        emit closed(QStringLiteral("the serial port is closed"));
    return false;
}

QString SerialLinkPort::description() const
{
    return QStringLiteral("serial %1 %2 %3 %4")
        .arg(settings_.port)
        .arg(settings_.baud)
        .arg(parityNames().value(settings_.parity, parityNames().first()))
        .arg(settings_.stopBits);
}

std::chrono::steady_clock::time_point SerialLinkPort::arrivalOfDelivery() const
{
    return port_->blockArrival();
}

TcpLinkPort::TcpLinkPort(QString address, int port, int connectTimeoutMs, QObject *parent)
    : LinkPort(parent), address_(std::move(address)), port_(port), connectTimeoutMs_(connectTimeoutMs),
      socket_(new kr::ClientSocket(this)), owned_(true)
{
    bindSocket();
}

TcpLinkPort::TcpLinkPort(kr::ClientSocket &socket, QObject *parent)
    : LinkPort(parent), socket_(&socket), owned_(false)
{
    bindSocket();
}

TcpLinkPort::~TcpLinkPort() = default;

void TcpLinkPort::bindSocket()
{
    connect(socket_, &kr::ClientSocket::readyRead, this, [this] {
        QByteArray bytes;
        try {
            bytes = socket_->receiveText();
        } catch (const kr::AppError &e) {
            // A failed read means the connection broke, and the reason is kept for later writes.
            open_ = false;
            lost_ = e.message();
            emit closed(lost_);
            return;
        }
        if (!bytes.isEmpty())
            emit bytesArrived(bytes);
    });
    connect(socket_, &kr::ClientSocket::disconnected, this, [this] {
        // An owned socket reports a disconnection only while open, so close() and a failed connect
        // stay silent. A wrapped socket always reports it.
        if (open_ || !owned_) {
            open_ = false;
            lost_ = QStringLiteral("the gateway closed the connection");
            emit closed(lost_);
        }
    });
    // The error comes before the disconnection it causes, and names why.
    connect(socket_, &kr::ClientSocket::error, this, [this](kr::SocketErrorEvent, int *code) {
        // While connecting, open_ is still false, so errors at that stage are left to open(),
        // which hears of them through failed().
        if (!open_)
            return;
        open_ = false;
        lost_ = code && *code ? QStringLiteral("connection lost: %1").arg(QString::fromLocal8Bit(std::strerror(*code)))
                              : QStringLiteral("connection lost");
        emit closed(lost_);
    });
}

void TcpLinkPort::open()
{
    if (!owned_)
        return;
    socket_->setAddress(address_);
    socket_->setPort(port_);
    // A local event loop waits for whichever comes first: connected, failed, or the timeout.
    QEventLoop loop;
    QString failure;
    int systemCode = 0;
    auto onFailed = connect(socket_, &kr::ClientSocket::failed, &loop, [&](const kr::LinkError &e) {
        failure = e.text;
        systemCode = e.systemCode;
        loop.quit();
    });
    auto onConnected = connect(socket_, &kr::ClientSocket::connected, &loop, &QEventLoop::quit);
    QTimer::singleShot(connectTimeoutMs_, &loop, [&] {
        failure = QStringLiteral("no connection within %1 ms").arg(connectTimeoutMs_);
        loop.quit();
    });
    try {
        socket_->setActive(true);
    } catch (const kr::AppError &e) {
        failure = e.message();
    }
    // When setActive() has already thrown, there is nothing to wait for.
    if (failure.isEmpty())
        loop.exec();
    disconnect(onFailed);
    disconnect(onConnected);
    // Success is judged by the socket's state, not by the event that ended the wait. An inactive
    // socket is deactivated before the failure is thrown.
    if (!socket_->active()) {
        socket_->setActive(false);
        throw SessionFailure(FailureKind::LinkFailed,
                             QStringLiteral("cannot connect to %1:%2: %3")
                                 .arg(address_)
                                 .arg(port_)
                                 .arg(failure.isEmpty() ? QStringLiteral("connection failed") : failure),
                             systemCode);
    }
    open_ = true;
    lost_.clear();
}

void TcpLinkPort::close()
{
    if (!owned_)
        return;
    open_ = false;
    socket_->setActive(false);
}

bool TcpLinkPort::write(const QByteArray &bytes)
{
    // Worked out before sending: true only for a connected socket and non-empty bytes.
    const bool sends = socket_->active() && !bytes.isEmpty();
    if (!owned_) {
        // The owner's rules: nothing is sent while not connected, and a
        // failed send throws, for the owner to show.
        socket_->sendText(bytes);
        return sends;
    }
    if (!socket_->active()) {
        // Why, when the connection went away earlier.
        emit closed(lost_.isEmpty() ? QStringLiteral("not connected") : QStringLiteral("not connected: %1").arg(lost_));
        return false;
    }
    // A send that throws breaks the link: the port is marked not open, and the reason is kept and
    // reported.
    try {
        socket_->sendText(bytes);
    } catch (const kr::AppError &e) {
        open_ = false;
        lost_ = e.message();
        emit closed(lost_);
        return false;
    }
    return sends;
}

QString TcpLinkPort::description() const
{
    // A wrapped socket is described by its own address and port.
    return QStringLiteral("tcp %1:%2").arg(owned_ ? address_ : socket_->address()).arg(owned_ ? port_ : socket_->port());
}

QByteArray TcpLinkPort::takeWaiting()
{
    return socket_->receiveWaiting();
}

} // namespace kr
