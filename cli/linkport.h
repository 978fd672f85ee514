#pragma once
// The one small interface through which the command-line program reaches
// either link: open, close, write, bytes arrived, closed. The serial port
// and the TCP client socket of the window serve underneath, so port names,
// line settings and addresses work as they do in the window.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace kr {
class SerialPort;
class ClientSocket;
}

namespace kr::cli {

class LinkPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Throws Failure(ExitLinkFailed) with the system's reason.
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void write(const QByteArray &bytes) = 0;
    // "serial" or "tcp", as the trace names the link.
    virtual QString linkName() const = 0;
    // Where the link goes, for messages and backups ("tcp 127.0.0.1:7000").
    virtual QString description() const = 0;

signals:
    void bytesArrived(const QByteArray &bytes);
    void closed(const QString &reason);
};

struct SerialLinkSettings {
    QString port;        // "COM4", "/dev/ttyUSB0", a pseudo-terminal ...
    qint32 baud = 9600;
    int parity = 0;      // 0 none, 1 odd, 2 even
};

class SerialLinkPort : public LinkPort {
    Q_OBJECT
public:
    explicit SerialLinkPort(SerialLinkSettings settings, QObject *parent = nullptr);
    ~SerialLinkPort() override;
    void open() override;
    void close() override;
    void write(const QByteArray &bytes) override;
    QString linkName() const override { return QStringLiteral("serial"); }
    QString description() const override;

private:
    SerialLinkSettings settings_;
    kr::SerialPort *port_;
};

class TcpLinkPort : public LinkPort {
    Q_OBJECT
public:
    TcpLinkPort(QString address, int port, int connectTimeoutMs, QObject *parent = nullptr);
    ~TcpLinkPort() override;
    void open() override;
    void close() override;
    void write(const QByteArray &bytes) override;
    QString linkName() const override { return QStringLiteral("tcp"); }
    QString description() const override;

private:
    QString address_;
    int port_;
    int connectTimeoutMs_;
    kr::ClientSocket *socket_;
    bool open_ = false;
};

} // namespace kr::cli
