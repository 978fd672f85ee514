#pragma once
// The one small interface through which every face reaches either link:
// open, close, write, bytes arrived, closed. The serial port and the TCP
// client socket components serve underneath, so port names, line settings
// and addresses work the same in every face. A link port either owns its
// component (made from settings, opened by open()) or wraps one that its
// owner opens and closes itself, as the window does with its own controls.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace kr {

class SerialPort;
class ClientSocket;

class LinkPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Throws SessionFailure(LinkFailed) with the system's reason.
    virtual void open() = 0;
    virtual void close() = 0;
    // False when nothing was sent: the link is not open (or the bytes are
    // none). A link that breaks while sending says so through closed().
    virtual bool write(const QByteArray &bytes) = 0;
    // "serial" or "tcp", as the trace names the link.
    virtual QString linkName() const = 0;
    // Where the link goes, for messages and backups ("tcp 127.0.0.1:7000").
    virtual QString description() const = 0;
    // When the bytes being delivered by bytesArrived() reached this
    // program; outside a delivery, now.
    virtual std::chrono::steady_clock::time_point arrivalOfDelivery() const { return std::chrono::steady_clock::now(); }
    // Bytes that have arrived and not been delivered yet, taken now (the
    // next bytesArrived() carries only what comes later). Empty for a link
    // that delivers everything as it comes.
    virtual QByteArray takeWaiting() { return {}; }

signals:
    void bytesArrived(const QByteArray &bytes);
    // The link went away (the peer closed, the device is gone, a send
    // failed). Bytes that arrived before it were delivered first.
    void closed(const QString &reason);
};

struct SerialLinkSettings {
    QString port;        // "COM4", "/dev/ttyUSB0", a pseudo-terminal ...
    qint32 baud = 9600;
    int parity = 0;      // 0 none, 1 odd, 2 even
    int stopBits = 1;    // 1 or 2
};

class SerialLinkPort : public LinkPort {
    Q_OBJECT
public:
    // Owns a serial port that open() opens with these settings; bytes are
    // delivered as each read returns them.
    explicit SerialLinkPort(SerialLinkSettings settings, QObject *parent = nullptr);
    // Wraps a port its owner opens and closes; bytes are delivered in the
    // blocks the port cuts. open() and close() do nothing.
    explicit SerialLinkPort(kr::SerialPort &port, QObject *parent = nullptr);
    ~SerialLinkPort() override;
    void open() override;
    void close() override;
    bool write(const QByteArray &bytes) override;
    QString linkName() const override { return QStringLiteral("serial"); }
    QString description() const override;
    std::chrono::steady_clock::time_point arrivalOfDelivery() const override;
    // Line settings for the next open(): the gateway was told to change its own.
    void setSettings(const SerialLinkSettings &settings) { settings_ = settings; }

private:
    void bindPort();

    SerialLinkSettings settings_;
    kr::SerialPort *port_;
    bool owned_;
};

class TcpLinkPort : public LinkPort {
    Q_OBJECT
public:
    // Owns a client socket that open() connects.
    TcpLinkPort(QString address, int port, int connectTimeoutMs, QObject *parent = nullptr);
    // Wraps a socket its owner connects and closes; open() and close() do
    // nothing, and errors stay the owner's to report.
    explicit TcpLinkPort(kr::ClientSocket &socket, QObject *parent = nullptr);
    ~TcpLinkPort() override;
    void open() override;
    void close() override;
    bool write(const QByteArray &bytes) override;
    QString linkName() const override { return QStringLiteral("tcp"); }
    QString description() const override;
    QByteArray takeWaiting() override;

private:
    void bindSocket();

    QString address_;
    int port_ = 0;
    int connectTimeoutMs_ = 0;
    kr::ClientSocket *socket_;
    bool owned_;
    bool open_ = false;
    QString lost_; // why the connection went away, once it has
};

} // namespace kr
