/*
 * Fits the serial port and the TCP client socket behind LinkPort. Both pass received bytes on
 * through bytesArrived and report an ended link through closed. A failure to open becomes
 * Failure(ExitLinkFailed) naming the device or the address. The TCP side connects synchronously
 * inside a local event loop that a timer bounds. Its open_ flag lets closed be emitted only once
 * per connection, whether the end comes from a disconnect, an error or a failed send.
 */
#include "linkport.h"

#include "clientsocket.h"
#include "errors.h"
#include "failure.h"
#include "gatewayvalues.h"
#include "serialport.h"

#include <QEventLoop>
#include <QTimer>

#include <cstring>

namespace kr::cli {

SerialLinkPort::SerialLinkPort(SerialLinkSettings settings, QObject *parent)
    : LinkPort(parent), settings_(std::move(settings)), port_(new kr::SerialPort(this))
{
    connect(port_, &kr::SerialPort::receiveData, this, &LinkPort::bytesArrived);
}

SerialLinkPort::~SerialLinkPort() = default;

void SerialLinkPort::open()
{
    kr::SerialSettings s;
    s.commName = settings_.port;
    s.baudRate = settings_.baud;
    s.parity = settings_.parity;
    // Bytes are taken as they come: a reply is complete by its contents, not
    // by a pause on the line.
    s.deliverEachRead = true;
    try {
        port_->open(s);
    } catch (const kr::AppError &e) {
        // The message names the device path that the port name maps to, and adds the error's
        // detail on a line of its own when there is one.
        QString message = QStringLiteral("%1: %2").arg(kr::SerialPort::devicePathFor(settings_.port), e.message());
        if (!e.detail().isEmpty())
            message += QLatin1Char('\n') + e.detail();
        throw Failure(ExitLinkFailed, message);
    }
}

void SerialLinkPort::close()
{
    port_->close();
}

void SerialLinkPort::write(const QByteArray &bytes)
{
    // A refused write is reported through closed, not thrown.
    if (!port_->writeBlock(bytes.constData(), quint16(bytes.size())))
        emit closed(QStringLiteral("the serial port is closed"));
}

QString SerialLinkPort::description() const
{
    return QStringLiteral("serial %1 %2 %3")
        .arg(settings_.port)
        .arg(settings_.baud)
        .arg(parityNames().value(settings_.parity, parityNames().first()));
}

TcpLinkPort::TcpLinkPort(QString address, int port, int connectTimeoutMs, QObject *parent)
    : LinkPort(parent), address_(std::move(address)), port_(port), connectTimeoutMs_(connectTimeoutMs),
      socket_(new kr::ClientSocket(this))
{
    connect(socket_, &kr::ClientSocket::readyRead, this, [this] {
        const QByteArray bytes = socket_->receiveText();
        // An empty read emits nothing.
        if (!bytes.isEmpty())
            emit bytesArrived(bytes);
    });
    connect(socket_, &kr::ClientSocket::disconnected, this, [this] {
        // open_ is already false after close() or after a reported error, so the disconnect that
        // follows does not emit closed a second time.
        if (open_) {
            open_ = false;
            emit closed(QStringLiteral("the gateway closed the connection"));
        }
    });
}

TcpLinkPort::~TcpLinkPort() = default;

void TcpLinkPort::open()
{
    socket_->setAddress(address_);
    socket_->setPort(port_);
    // The connect waits in a local loop that ends on connected, on an error or on the timer,
    // whichever comes first.
    QEventLoop loop;
    QString failure;
    // A failed connect is ours to report: swallowing the code keeps the
    // socket from raising the window's error box.
    auto onError = connect(socket_, &kr::ClientSocket::error, this, [&](kr::SocketErrorEvent, int *code) {
        if (code && *code) {
            failure = QString::fromLocal8Bit(std::strerror(*code));
            *code = 0;
        }
        loop.quit();
    });
    auto onConnected = connect(socket_, &kr::ClientSocket::connected, &loop, &QEventLoop::quit);
    // With loop as the context, the timer's call is dropped once loop is gone, so a timeout after
    // open() returns touches nothing.
    QTimer::singleShot(connectTimeoutMs_, &loop, [&] {
        failure = QStringLiteral("no connection within %1 ms").arg(connectTimeoutMs_);
        loop.quit();
    });
    try {
        socket_->setActive(true);
    } catch (const kr::AppError &e) {
        failure = e.message();
    }
    // A failure already known from setActive skips the wait.
    if (failure.isEmpty())
        loop.exec();
    disconnect(onError);
    disconnect(onConnected);
    // Success is judged by the socket being active, not by which signal ended the loop. An error
    // that carried no code leaves failure empty and is reported as "connection failed".
    if (!socket_->active()) {
        socket_->setActive(false);
        throw Failure(ExitLinkFailed, QStringLiteral("cannot connect to %1:%2: %3")
                                          .arg(address_)
                                          .arg(port_)
                                          .arg(failure.isEmpty() ? QStringLiteral("connection failed") : failure));
    }
    open_ = true;
    // Errors from now on end the exchange under way through closed().
    connect(socket_, &kr::ClientSocket::error, this, [this](kr::SocketErrorEvent, int *code) {
        QString reason = QStringLiteral("connection lost");
        if (code && *code) {
            reason = QStringLiteral("connection lost: %1").arg(QString::fromLocal8Bit(std::strerror(*code)));
            *code = 0;
        }
        if (open_) {
            open_ = false;
            emit closed(reason);
        }
    });
}

void TcpLinkPort::close()
{
    // open_ is cleared first so that the disconnect caused by setActive(false) does not emit
    // closed.
    open_ = false;
    socket_->setActive(false);
}

void TcpLinkPort::write(const QByteArray &bytes)
{
    // Writing on an inactive socket is reported through closed, not thrown.
    if (!socket_->active()) {
        emit closed(QStringLiteral("not connected"));
        return;
    }
    try {
        socket_->sendText(bytes);
    } catch (const kr::AppError &e) {
        open_ = false;
        emit closed(e.message());
    }
}

QString TcpLinkPort::description() const
{
    return QStringLiteral("tcp %1:%2").arg(address_).arg(port_);
}

} // namespace kr::cli
