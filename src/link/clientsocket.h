#pragma once
// A non-blocking TCP client with the event model the handlers rely on:
// connecting, connected, disconnected, read and error, all raised on the
// thread that owns this object. IPv4 dotted addresses only, no name lookup.
#include "linkerror.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace kr {

enum class SocketErrorEvent { General, Send, Receive, Connect, Disconnect, Accept, Lookup };

class ClientSocket : public QObject {
    Q_OBJECT
public:
    explicit ClientSocket(QObject *parent = nullptr);
    ~ClientSocket() override;

    QString address() const;
    // While active, a different value throws ESocketError
    // "Can't change value while socket is active".
    void setAddress(const QString &address);
    int port() const;
    void setPort(int port);

    // True only between the connected and the disconnected notification.
    bool active() const;
    // true: starts a connect (connecting() at once, later connected() or
    // error()); nothing when already active. false: closes, raising
    // disconnected(); nothing when not active. An empty address raises
    // error(), disconnected(), then throws ESocketError "No address specified".
    void setActive(bool on);

    // Sends all of text when connected, nothing otherwise. A socket error
    // raises error(Send), closes the connection and throws ESocketError
    // "Windows socket error: <text> (<errno>), on API 'send'".
    void sendText(const QByteArray &text);
    // All bytes that have arrived and not been read; a socket error is handled
    // like a send error, on API 'recv'.
    QByteArray receiveText();
    // The bytes waiting now, if any, without looking at whether the peer has
    // closed: that is noticed, as always, when the socket next turns readable.
    QByteArray receiveWaiting();

signals:
    void connecting();
    void connected();
    void disconnected();
    void readyRead();
    // errorCode is in-out: the handler may set it to 0 to swallow the error.
    // When it stays non-zero after an error found from the event loop (a
    // failed connect, a send or receive failure outside any call), the
    // socket then raises failed() with it.
    void error(kr::SocketErrorEvent event, int *errorCode);
    // An error found from the event loop, with no caller to throw to.
    void failed(const kr::LinkError &error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kr
