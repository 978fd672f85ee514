/*
 * Opens a pseudo-terminal in raw mode and lets a test play the device on the non-blocking master,
 * using bounded polling loops for reads and writes. A failed openpty leaves master_ at -1, so
 * isValid is false and both loops do nothing. The slave descriptor stays open until closeKeptSlave
 * or destruction.
 */
#include "ptypair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return;
    // Raw line discipline on both sides: bytes pass unchanged.
    termios t{};
    // Line settings belong to the terminal, so they are set through the slave.
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    // Non-blocking, so read and write return EAGAIN instead of hanging, and the time limits can
    // hold.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    master_ = master;
    keptSlave_ = slave;
    slavePath_ = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    closeMaster();
    closeKeptSlave();
}

bool PtyPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    QElapsedTimer clock;
    clock.start();
    while (done < bytes.size() && master_ >= 0) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (clock.elapsed() > 5000)
                return false;
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            // A zero-byte write or any other error ends the write as failed.
            return false;
        }
    }
    return done == bytes.size();
}

QByteArray PtyPair::read(int minBytes, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (master_ >= 0 && out.size() < minBytes && clock.elapsed() < timeoutMs) {
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, n);
            continue;
        }
        // With nothing to read, this lets the program's event loop run so it can write, then waits
        // up to 5 ms for input.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 5);
    }
    return out;
}

void PtyPair::closeMaster()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

void PtyPair::closeKeptSlave()
{
    if (keptSlave_ >= 0)
        ::close(keptSlave_);
    keptSlave_ = -1;
}
