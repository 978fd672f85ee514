#include "clientsocket.h"

namespace kr {

struct ClientSocket::Impl {
    QString address;
    int port = 0;
};

ClientSocket::ClientSocket(QObject *parent) : QObject(parent), d(std::make_unique<Impl>()) {}
ClientSocket::~ClientSocket() = default;

QString ClientSocket::address() const { return d->address; }
void ClientSocket::setAddress(const QString &address) { d->address = address; }
int ClientSocket::port() const { return d->port; }
void ClientSocket::setPort(int port) { d->port = port; }
bool ClientSocket::active() const { return false; }
void ClientSocket::setActive(bool) {}
void ClientSocket::sendText(const QByteArray &) {}
QByteArray ClientSocket::receiveText() { return {}; }

} // namespace kr
