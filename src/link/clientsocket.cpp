#include "clientsocket.h"

#include "errors.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kr {

namespace {

QString apiErrorMessage(int code, const char *api)
{
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
        .arg(QString::fromLocal8Bit(std::strerror(code)))
        .arg(code)
        .arg(QLatin1String(api));
}

} // namespace

struct ClientSocket::Impl {
    enum class State { Closed, Connecting, Connected };

    explicit Impl(ClientSocket *owner) : q(owner) {}

    ClientSocket *q;
    QString address;
    int port = 0;
    State state = State::Closed;
    int fd = -1;
    quint64 attempt = 0; // numbers each connect, so a late report of an abandoned one is ignored
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    QByteArray unsent; // what the kernel could not take yet

    bool connected() const { return state == State::Connected; }
    void release();
    void startConnect();
    void reportConnectFailureLater(int code);
    void connectFailed(int code);
    void onWritable();
    void onReadable();
    void closeWithNotice();
    enum class Report { Throw, Signal };
    void failConnection(SocketErrorEvent event, int code, const char *api, Report report);
    int sendPending();
    // After the bytes waiting are all read: 0 peer closed, -1 with errno
    // broken, 1 still open.
    int probeOpen() const;
};

// Releases everything without raising any event.
void ClientSocket::Impl::release()
{
    for (QSocketNotifier **n : {&readNotifier, &writeNotifier}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater(); // we may be inside its own activation
            *n = nullptr;
        }
    }
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    state = State::Closed;
    unsent.clear();
    ++attempt;
}

void ClientSocket::Impl::startConnect()
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    const QByteArray dotted = address.toLatin1();
    state = State::Connecting;
    // Dotted IPv4 only: anything else fails as a connect would, and no name
    // is ever looked up.
    if (inet_pton(AF_INET, dotted.constData(), &target.sin_addr) != 1 || port < 0 || port > 65535) {
        reportConnectFailureLater(EINVAL);
        return;
    }
    target.sin_port = htons(quint16(port));

    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reportConnectFailureLater(errno);
        return;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0 && errno != EINPROGRESS) {
        reportConnectFailureLater(errno);
        return;
    }
    // Made or under way: either way the socket turns writable, and SO_ERROR
    // then tells how the connect ended.
    writeNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, q);
    QObject::connect(writeNotifier, &QSocketNotifier::activated, q, [this] { onWritable(); });
}

void ClientSocket::Impl::reportConnectFailureLater(int code)
{
    // Failures found at once are reported like those found later, from the
    // event loop, so the events come in the same order either way.
    QMetaObject::invokeMethod(
        q,
        [this, which = attempt, code] {
            if (attempt == which && state == State::Connecting)
                connectFailed(code);
        },
        Qt::QueuedConnection);
}

void ClientSocket::Impl::connectFailed(int code)
{
    int errorCode = code;
    emit q->error(SocketErrorEvent::Connect, &errorCode);
    release();
    // Found from the event loop: there is no caller to throw to.
    if (errorCode != 0)
        emit q->failed(LinkError{LinkError::Kind::ConnectFailed, errorCode,
                                 QString::fromLocal8Bit(std::strerror(errorCode))});
}

void ClientSocket::Impl::onWritable()
{
    if (state == State::Connecting) {
        int code = 0;
        socklen_t len = sizeof code;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &len) != 0)
            code = errno;
        if (code != 0) {
            connectFailed(code);
            return;
        }
        writeNotifier->setEnabled(false);
        state = State::Connected;
        readNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, q);
        QObject::connect(readNotifier, &QSocketNotifier::activated, q, [this] { onReadable(); });
        emit q->connected();
        return;
    }
    if (connected()) {
        const int code = sendPending();
        if (code != 0)
            failConnection(SocketErrorEvent::Send, code, "send", Report::Signal);
    }
}

int ClientSocket::Impl::probeOpen() const
{
    char probe;
    const ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return 1;
    return n > 0 ? 1 : int(n);
}

void ClientSocket::Impl::onReadable()
{
    if (!connected())
        return;
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
        // One notice per arrival, armed again by receiveText(), so bytes
        // nobody reads do not raise it over and over.
        readNotifier->setEnabled(false);
        emit q->readyRead();
        return;
    }
    // Readable with nothing to read: the peer closed, or the connection broke.
    const int open = probeOpen();
    if (open == 0)
        closeWithNotice();
    else if (open < 0)
        failConnection(SocketErrorEvent::Receive, errno, "recv", Report::Signal);
}

void ClientSocket::Impl::closeWithNotice()
{
    release();
    emit q->disconnected();
}

void ClientSocket::Impl::failConnection(SocketErrorEvent event, int code, const char *api, Report report)
{
    int errorCode = code;
    emit q->error(event, &errorCode);
    if (connected())
        closeWithNotice();
    if (errorCode == 0)
        return;
    const QString message = apiErrorMessage(errorCode, api);
    if (report == Report::Throw)
        throw ESocketError(message);
    // From the event loop: no caller to throw to.
    emit q->failed(LinkError{event == SocketErrorEvent::Send ? LinkError::Kind::SendFailed
                                                             : LinkError::Kind::ReceiveFailed,
                             errorCode, message});
}

// Sends what is queued; 0 when sent or left for the write notifier, else
// the system's error number.
int ClientSocket::Impl::sendPending()
{
    while (!unsent.isEmpty()) {
        const ssize_t n = ::send(fd, unsent.constData(), size_t(unsent.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            unsent.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            writeNotifier->setEnabled(true); // the rest once the kernel has room
            return 0;
        }
        return n < 0 ? errno : EPIPE;
    }
    writeNotifier->setEnabled(false);
    return 0;
}

ClientSocket::ClientSocket(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

ClientSocket::~ClientSocket()
{
    d->release();
}

QString ClientSocket::address() const { return d->address; }

void ClientSocket::setAddress(const QString &address)
{
    if (address == d->address)
        return;
    if (active())
        throw ESocketError(QStringLiteral("Can't change value while socket is active"));
    d->address = address;
}

int ClientSocket::port() const { return d->port; }

void ClientSocket::setPort(int port)
{
    if (port == d->port)
        return;
    if (active())
        throw ESocketError(QStringLiteral("Can't change value while socket is active"));
    d->port = port;
}

bool ClientSocket::active() const
{
    return d->connected();
}

void ClientSocket::setActive(bool on)
{
    if (!on) {
        // A connect still under way is not active yet, and goes on.
        if (active())
            d->closeWithNotice();
        return;
    }
    if (active())
        return;
    // A new connect replaces one still under way (the operator may have
    // mended the address meanwhile).
    d->release();
    if (d->address.isEmpty()) {
        int code = EDESTADDRREQ;
        emit error(SocketErrorEvent::Lookup, &code);
        emit disconnected();
        throw ESocketError(QStringLiteral("No address specified"));
    }
    emit connecting();
    d->startConnect();
}

void ClientSocket::sendText(const QByteArray &text)
{
    if (!active() || text.isEmpty())
        return;
    d->unsent += text;
    const int code = d->sendPending();
    if (code != 0)
        d->failConnection(SocketErrorEvent::Send, code, "send", Impl::Report::Throw);
}

QByteArray ClientSocket::receiveWaiting()
{
    if (!active())
        return {};
    QByteArray out;
    int waiting = 0;
    if (ioctl(d->fd, FIONREAD, &waiting) == 0 && waiting > 0) {
        out.resize(waiting);
        ssize_t n;
        do
            n = ::recv(d->fd, out.data(), size_t(waiting), MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        out.resize(n > 0 ? n : 0);
    }
    if (d->readNotifier)
        d->readNotifier->setEnabled(true);
    return out;
}

QByteArray ClientSocket::receiveText()
{
    if (!active())
        return {};
    const QByteArray out = receiveWaiting();
    if (out.isEmpty()) {
        // Nothing waiting: a closed or broken connection shows here.
        const int open = d->probeOpen();
        if (open == 0) {
            d->closeWithNotice();
            return {};
        }
        if (open < 0) {
            d->failConnection(SocketErrorEvent::Receive, errno, "recv", Impl::Report::Throw);
            return {};
        }
    }
    return out;
}

} // namespace kr
