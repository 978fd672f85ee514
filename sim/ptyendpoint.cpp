#include "ptyendpoint.h"
#include "ptyline.h"

#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kr::sim {

PtyEndpoint::PtyEndpoint(Gateway &gateway, Faults faults, SimLog &log, int gapMs, QObject *parent)
    : QObject(parent), gateway_(gateway), log_(log), session_(QStringLiteral("pty"), gateway, faults, log, gapMs)
{
    session_.writer = [this](const QByteArray &b) { writeMaster(b); };
    session_.closer = [this] { cut(); };
    session_.linkKind = QStringLiteral("pseudo-terminal");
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
    const LineSettings line = LineSettings::ofGateway(gateway_.state());
    if (!setPtyLine(slave, line)) {
        *error = QStringLiteral("cannot set the pseudo-terminal to ") + line.describe();
        ::close(master);
        ::close(slave);
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    master_ = master;
    keptSlave_ = slave;
    slavePath_ = QString::fromLocal8Bit(name);
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PtyEndpoint::readMaster);
    if (lineCheck_)
        session_.lineCheck = [this] { return lineMismatchNow(); };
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

QString PtyEndpoint::lineMismatchNow() const
{
    const std::optional<PtyLine> line = readPtyLine(master_);
    if (!line)
        return QStringLiteral("line settings unreadable");
    return lineMismatch(LineSettings::ofGateway(gateway_.state()), *line);
}

void PtyEndpoint::cut()
{
    // A hangup throws away what the slave side has not read yet: the last
    // reply gets up to a second to be read first. The kernel hands written
    // bytes to the slave's queue a little later, so the first look waits.
    int unread = 0;
    if (cutWaits_ == 0 || (cutWaits_ < 100 && ::ioctl(keptSlave_, FIONREAD, &unread) == 0 && unread > 0)) {
        ++cutWaits_;
        QTimer::singleShot(cutWaits_ == 1 ? 50 : 10, this, &PtyEndpoint::cut);
        return;
    }
    // The master closes last: while a slave descriptor is open the pair stays.
    notifier_->setEnabled(false);
    ::close(keptSlave_);
    ::close(master_);
    keptSlave_ = -1;
    master_ = -1;
    log_.event(session_.name(), QStringLiteral("pseudo-terminal %1 closed").arg(slavePath_));
}

void PtyEndpoint::readMaster()
{
    char buf[2048];
    while (master_ >= 0) {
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
    if (master_ < 0)
        return;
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
