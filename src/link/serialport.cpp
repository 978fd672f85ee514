#include "serialport.h"

#include "errors.h"
#include "serialdevice.h"

#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kr {

using Clock = std::chrono::steady_clock;

// One opening of the port: the descriptor, the stop event and the two
// workers. The reader and the writer only ever block in poll() or on the
// queue, both woken by the stop event, so closing never waits on the device.
struct SerialPort::Impl {
    SerialPort *q = nullptr;
    int fd = -1;
    int stopEvent = -1;  // eventfd, readable once the workers must end
    std::thread reader;
    std::thread writer;

    std::mutex mutex;               // guards queue and stopping
    std::condition_variable queued;
    std::deque<QByteArray> queue;
    bool stopping = false;

    std::atomic<bool> deviceGone{false};
    bool deliverEachRead = false; // set before the reader starts
    quint64 generation = 0; // owner's thread only: blocks of an earlier opening are dropped
    std::optional<Clock::time_point> delivering; // owner's thread only: the arrival of the block in receiveData()

    bool stopRequested() const
    {
        pollfd p{stopEvent, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    void deliver(QByteArray block, quint64 opening)
    {
        // Queued to the owner's thread; posted events from one thread keep
        // their order. The context object drops them if the port is destroyed.
        QMetaObject::invokeMethod(
            q,
            [port = q, block = std::move(block), opening, arrived = Clock::now()] {
                Impl &d = *port->d;
                if (d.generation != opening || d.fd < 0)
                    return;
                const auto outer = d.delivering; // a handler may run the event loop
                d.delivering = arrived;
                emit port->receiveData(block);
                d.delivering = outer;
            },
            Qt::QueuedConnection);
    }

    void readLoop(quint64 opening);
    void writeLoop();
    bool writeAll(const QByteArray &bytes);
    void stopWorkers();
};

void SerialPort::Impl::readLoop(quint64 opening)
{
    char block[MaxBlock];
    int filled = 0;
    Clock::time_point lastByte;
    for (;;) {
        int timeoutMs = -1; // nothing pending: sleep until a byte or the stop event
        if (filled > 0) {
            const auto left = lastByte + std::chrono::milliseconds(ReadIntervalMs) - Clock::now();
            if (left <= Clock::duration::zero()) {
                deliver(QByteArray(block, filled), opening);
                filled = 0;
                continue;
            }
            // Rounded up, so the wait never ends before the interval is over.
            timeoutMs = int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {stopEvent, POLLIN, 0}};
        const int ready = ::poll(p, 2, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[1].revents != 0)
            return; // closing: what is half read belongs to no one
        if (ready == 0)
            continue;
        const short ev = p[0].revents;
        const bool hungUp = ev & (POLLHUP | POLLERR | POLLNVAL);
        if (ev & POLLIN) {
            const ssize_t n = ::read(fd, block + filled, size_t(MaxBlock - filled));
            if (n > 0 && deliverEachRead) {
                deliver(QByteArray(block, n), opening);
                continue;
            }
            if (n > 0) {
                filled += int(n);
                lastByte = Clock::now();
                if (filled == MaxBlock) {
                    deliver(QByteArray(block, filled), opening);
                    filled = 0;
                }
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR) && !hungUp)
                continue;
            break; // 0 or EIO: the device is gone
        }
        if (hungUp)
            break;
    }
    // The device went away (unplugged, the other end of a pseudo-terminal
    // closed). Stop quietly; what had arrived is still handed over.
    if (filled > 0)
        deliver(QByteArray(block, filled), opening);
    deviceGone = true;
    // Said after the last block, so a reply that came before the end counts.
    QMetaObject::invokeMethod(
        q,
        [port = q, opening] {
            if (port->d->generation == opening && port->d->fd >= 0)
                emit port->deviceLost();
        },
        Qt::QueuedConnection);
}

bool SerialPort::Impl::writeAll(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // Output queue full: wait until it drains or the port closes.
        pollfd p[2] = {{fd, POLLOUT, 0}, {stopEvent, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR)
            return false;
        if (p[1].revents != 0)
            return true;
        if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[0].revents & POLLOUT))
            return false;
    }
    return true;
}

void SerialPort::Impl::writeLoop()
{
    for (;;) {
        QByteArray bytes;
        {
            std::unique_lock<std::mutex> lock(mutex);
            queued.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            bytes = std::move(queue.front());
            queue.pop_front();
        }
        if (!writeAll(bytes)) {
            deviceGone = true;
            std::lock_guard<std::mutex> lock(mutex);
            queue.clear();
            return;
        }
        if (stopRequested())
            return;
    }
}

void SerialPort::Impl::stopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    queued.notify_all();
    if (stopEvent >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] ssize_t n = ::write(stopEvent, &one, sizeof one);
    }
    if (reader.joinable())
        reader.join();
    if (writer.joinable())
        writer.join();
}

SerialPort::SerialPort(QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->q = this;
}

SerialPort::~SerialPort()
{
    close();
}

QString SerialPort::devicePathFor(const QString &commName)
{
    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]{0,8})$"));
    const QRegularExpressionMatch m = comName.match(commName);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toLongLong() - 1);
    return commName;
}

void SerialPort::open(const SerialSettings &settings)
{
    close();
    const int fd = serialdevice::open(devicePathFor(settings.commName), settings.baudRate, settings.parity, settings.stopBits);

    const int stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopEvent < 0) {
        const int error = errno;
        serialdevice::release(fd);
        throw ECommsError(QStringLiteral("Unable to create event"),
                          QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.'));
    }

    d->fd = fd;
    d->stopEvent = stopEvent;
    d->stopping = false;
    d->queue.clear();
    d->deviceGone = false;
    d->deliverEachRead = settings.deliverEachRead;
    const quint64 opening = ++d->generation;

    auto undo = [this](const char *message, const std::system_error &e) {
        d->stopWorkers();
        serialdevice::release(d->fd);
        ::close(d->stopEvent);
        d->fd = -1;
        d->stopEvent = -1;
        throw ECommsError(QString::fromLatin1(message), QString::fromLocal8Bit(e.code().message().c_str()) + QLatin1Char('.'));
    };
    try {
        d->reader = std::thread([impl = d.get(), opening] { impl->readLoop(opening); });
    } catch (const std::system_error &e) {
        undo("Unable to create read thread", e);
    }
    try {
        d->writer = std::thread([impl = d.get()] { impl->writeLoop(); });
    } catch (const std::system_error &e) {
        undo("Unable to create write thread", e);
    }
}

void SerialPort::close()
{
    if (d->fd < 0)
        return;
    d->stopWorkers();
    serialdevice::release(d->fd);
    ::close(d->stopEvent);
    d->fd = -1;
    d->stopEvent = -1;
    d->queue.clear();
    ++d->generation; // blocks still on their way belong to this opening
}

std::chrono::steady_clock::time_point SerialPort::blockArrival() const
{
    return d->delivering.value_or(Clock::now());
}

bool SerialPort::isOpen() const
{
    return d->fd >= 0;
}

bool SerialPort::writeBlock(const char *data, quint16 count)
{
    if (d->fd < 0 || count == 0 || data == nullptr || d->deviceGone)
        return false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->queue.emplace_back(data, qsizetype(count));
    }
    d->queued.notify_one();
    return true;
}

} // namespace kr
