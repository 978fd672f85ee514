#include "ptyendpoint.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kr::sim {

PtyEndpoint::PtyEndpoint(Gateway &gateway, Faults faults, SimLog &log, int gapMs, QObject *parent)
    : QObject(parent), session_(QStringLiteral("pty"), gateway, faults, log, gapMs)
{
    session_.writer = [this](const QByteArray &b) { writeMaster(b); };
}

PtyEndpoint::~PtyEndpoint()
{
    notifier_.reset();
    if (!linkPath_.isEmpty())
        ::unlink(QFile::encodeName(linkPath_).constData());
    if (master_ >= 0)
        ::close(master_);
    if (keptSlave_ >= 0)
        ::close(keptSlave_);
}

bool PtyEndpoint::open(QString *error)
{
    char name[256] = {};
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        *error = QStringLiteral("openpty: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    master_ = master;
    keptSlave_ = slave;
    slavePath_ = QString::fromLocal8Bit(name);
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PtyEndpoint::readMaster);
    return true;
}

bool PtyEndpoint::makeLink(const QString &path, QString *error)
{
    const QByteArray p = QFile::encodeName(path);
    const QFileInfo existing(path);
    if (existing.isSymLink()) {
        ::unlink(p.constData());
    } else if (existing.exists()) {
        *error = path + QStringLiteral(" exists and is not a symbolic link; left alone");
        return false;
    }
    if (::symlink(QFile::encodeName(slavePath_).constData(), p.constData()) != 0) {
        *error = QStringLiteral("symlink ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    linkPath_ = path;
    return true;
}

void PtyEndpoint::readMaster()
{
    char buf[2048];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            session_.receive(QByteArray(buf, qsizetype(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // EIO cannot happen while our own slave descriptor is open; should it
        // anyway, stop listening rather than spin.
        notifier_->setEnabled(false);
        return;
    }
}

void PtyEndpoint::writeMaster(const QByteArray &bytes)
{
    qsizetype done = 0;
    int waits = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && waits++ < 100) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            return;   // the line is full or gone: the reply is lost, as on a real line
        }
    }
}

} // namespace kr::sim
