// The serial-port component against real pseudo-terminal pairs: the test
// plays the device on the master side.
#include "errors.h"
#include "linespeed.h"
#include "openfailure.h"
#include "portfinder.h"
#include "ptypair.h"
#include "serialdevice.h"
#include "serialport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <chrono>
#include <ctime>
#include <functional>
#include <tuple>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>
#include <termios.h>

using kr::SerialPort;
using kr::SerialSettings;

namespace {

SerialSettings settingsFor(const QString &name, qint32 baud = 9600, int parity = 0)
{
    SerialSettings s;
    s.commName = name;
    s.baudRate = baud;
    s.parity = parity;
    return s;
}

#if defined(__SANITIZE_ADDRESS__)
#define KR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KR_ADDRESS_SANITIZER 1
#endif
#endif

// The process's address space in use, in bytes.
rlim_t addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

// Sets the stack size of threads made from now on; returns the previous one.
size_t setThreadStackSize(size_t size)
{
    pthread_attr_t attr;
    size_t previous = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &previous);
        pthread_attr_setstacksize(&attr, size);
        pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
    return previous;
}

// The message of the ECommsError that opening raises, or "" when it opened.
QString openingError(SerialPort &port, const SerialSettings &settings)
{
    try {
        port.open(settings);
    } catch (const kr::ECommsError &e) {
        return e.message();
    }
    return QString();
}

// The message and the detail of the ECommsError that opening raises.
std::pair<QString, QString> openingFailure(SerialPort &port, const SerialSettings &settings)
{
    try {
        port.open(settings);
    } catch (const kr::ECommsError &e) {
        return {e.message(), e.detail()};
    }
    return {};
}

// Another process holding the device as a serial program does (open, lock,
// exclusive use), until it is let go.
class Holder {
public:
    explicit Holder(const QString &path)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1); // until the test lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 'n';
        held_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~Holder()
    {
        if (release_ >= 0)
            ::close(release_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Runs `attempt` in a child process that has given up root, and returns what
// it wrote to the pipe it is given.
QByteArray asUnprivilegedChild(const std::function<QByteArray()> &attempt)
{
    int result[2];
    if (::pipe(result) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no fork";
    if (child == 0) {
        ::close(result[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        const QByteArray out = attempt();
        (void)!::write(result[1], out.constData(), size_t(out.size()));
        ::_exit(0);
    }
    ::close(result[1]);
    QByteArray out;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(result[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : QByteArray("child failed");
}

qint64 processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Collects the blocks delivered, and whether each came on the test's thread.
struct BlockLog {
    QList<QByteArray> blocks;
    bool allOnOwnerThread = true;
    explicit BlockLog(SerialPort &port)
    {
        QObject::connect(&port, &SerialPort::receiveData, &port, [this](const QByteArray &b) {
            blocks << b;
            allOnOwnerThread = allOnOwnerThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    }
    qsizetype bytes() const
    {
        qsizetype n = 0;
        for (const auto &b : blocks)
            n += b.size();
        return n;
    }
};

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    void devicePath_data();
    void devicePath();
    void appliesLineSettings_data();
    void appliesLineSettings();
    void opensAndClosesTwice();
    void failedOpening_data();
    void failedOpening();
    void openingWithoutPermission();
    void failedOpeningSaysWhy_data();
    void failedOpeningSaysWhy();
    void dropsBytesFromBeforeOpening();
    void cutsBlocks_data();
    void cutsBlocks();
    void deliversEachRead();
    void stampsBlockArrival();
    void writesInOrder();
    void refusesWriteWhenClosedOrEmpty();
    void staysIdle_data();
    void staysIdle();
    void reopensAfterDeviceWentAway();
};

void TestSerialPort::devicePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << "COM1" << "/dev/ttyS0";
    QTest::newRow("COM4") << "COM4" << "/dev/ttyS3";
    QTest::newRow("COM12") << "COM12" << "/dev/ttyS11";
    QTest::newRow("COM20") << "COM20" << "/dev/ttyS19";
    QTest::newRow("COM0 as it stands") << "COM0" << "COM0";
    QTest::newRow("lower case as it stands") << "com3" << "com3";
    QTest::newRow("trailing blank as it stands") << "COM3 " << "COM3 ";
    QTest::newRow("leading zero as it stands") << "COM03" << "COM03";
    QTest::newRow("bare COM") << "COM" << "COM";
    QTest::newRow("usb adapter") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("by-id") << "/dev/serial/by-id/usb-FTDI-if00" << "/dev/serial/by-id/usb-FTDI-if00";
}

void TestSerialPort::devicePath()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(SerialPort::devicePathFor(name), path);
}

void TestSerialPort::appliesLineSettings_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<bool>("parityOn");
    QTest::addColumn<bool>("odd");
    QTest::newRow("9600 none") << 9600 << 0 << false << false;
    QTest::newRow("115200 odd") << 115200 << 1 << true << true;
    QTest::newRow("1200 even") << 1200 << 2 << true << false;
    QTest::newRow("typed rate 250000") << 250000 << 0 << false << false;
    QTest::newRow("typed rate 31250 even") << 31250 << 2 << true << false;
    QTest::newRow("no parity item selected") << 19200 << -1 << false << false;
}

void TestSerialPort::appliesLineSettings()
{
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(bool, parityOn);
    QFETCH(bool, odd);
    PtyPair pty;
    QVERIFY(pty.isValid());
    SerialPort port;
    port.open(settingsFor(pty.slavePath(), baud, parity));

    // The master of a pseudo-terminal reads the slave's line settings. A
    // pseudo-terminal forces CS8 and drops PARENB, so the parity enable is
    // checked on the settings the port applies.
    termios t{};
    QCOMPARE(tcgetattr(pty.masterFd(), &t), 0);
    QCOMPARE(kr::lineSpeed(pty.masterFd()), baud);
    QCOMPARE(int(t.c_cflag & CSIZE), int(CS8));
    QVERIFY(!(t.c_cflag & CSTOPB));
    QVERIFY(!(t.c_cflag & CRTSCTS));
    QVERIFY(!(t.c_iflag & (IXON | IXOFF | INPCK)));
    QVERIFY(!(t.c_lflag & (ICANON | ECHO)));
    QCOMPARE(bool(t.c_cflag & PARODD), odd);

    termios start{};
    start.c_cflag = CS7 | CSTOPB | CRTSCTS | PARENB;
    start.c_iflag = IXON | IXOFF | INPCK;
    const termios applied = kr::serialdevice::lineSettings(start, parity);
    QCOMPARE(bool(applied.c_cflag & PARENB), parityOn);
    QCOMPARE(bool(applied.c_cflag & PARODD), odd);
    QCOMPARE(int(applied.c_cflag & CSIZE), int(CS8));
    QVERIFY(!(applied.c_cflag & (CSTOPB | CRTSCTS)));
    QVERIFY(!(applied.c_iflag & (IXON | IXOFF | INPCK)));
}

void TestSerialPort::opensAndClosesTwice()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    SerialPort port;
    BlockLog log(port);
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(openingError(port, settingsFor(pty.slavePath())), QString());
        QVERIFY(port.isOpen());
        const QByteArray ping = "ping" + QByteArray::number(round);
        QVERIFY(port.writeBlock(ping.constData(), quint16(ping.size())));
        QCOMPARE(pty.read(ping.size()), ping);
        QVERIFY(pty.write("pong"));
        QTRY_COMPARE(log.blocks.size(), round + 1);
        QCOMPARE(log.blocks.last(), QByteArray("pong"));
        port.close();
        QVERIFY(!port.isOpen());
        port.close(); // harmless when closed
    }
}

void TestSerialPort::failedOpening_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing device") << "missing" << "Error opening serial port";
    QTest::newRow("port in use") << "in use" << "Error opening serial port";
    QTest::newRow("regular file") << "file" << "File handle is not a comm handle ";
    QTest::newRow("/dev/null") << "null" << "File handle is not a comm handle ";
    QTest::newRow("no descriptor left for the event") << "no event" << "Unable to create event";
    QTest::newRow("no room for the read thread") << "no reader" << "Unable to create read thread";
    QTest::newRow("no room for the write thread") << "no writer" << "Unable to create write thread";
}

void TestSerialPort::failedOpening()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QTemporaryFile file;
    QVERIFY(file.open());
    PtyPair pty;
    SerialPort holder;
    QString path;
    if (kind == "missing") {
        path = dir.filePath("no-such-port");
    } else if (kind == "file") {
        path = file.fileName();
    } else if (kind == "null") {
        path = "/dev/null";
    } else if (kind == "in use") {
        holder.open(settingsFor(pty.slavePath()));
        path = pty.slavePath();
    } else {
        path = pty.slavePath();
    }

    SerialPort port;
    if (kind == "no event") {
        // Room for exactly one more descriptor: the device gets it, the stop
        // event does not. The half-made opening must leave nothing held.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit tight = saved;
        tight.rlim_cur = rlim_t(lowestFree + 1);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
        const QString error = openingError(port, settingsFor(path));
        setrlimit(RLIMIT_NOFILE, &saved);
        QCOMPARE(error, message);
    } else if (kind == "no reader" || kind == "no writer") {
#ifdef KR_ADDRESS_SANITIZER
        QSKIP("AddressSanitizer reserves more address space than any limit leaves");
#else
        // An address-space limit with room for no thread stack, or for one:
        // the reader, which starts first, or the writer cannot start. The
        // stacks are made larger than any the C library keeps from threads
        // that have ended, so each needs fresh address space.
        const rlim_t stack = 64 * 1024 * 1024;
        const size_t savedStack = setThreadStackSize(stack);
        QVERIFY(savedStack > 0);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
        rlimit tight = saved;
        tight.rlim_cur = addressSpaceInUse() + (kind == "no writer" ? stack + stack / 2 : stack / 2);
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        const QString error = openingError(port, settingsFor(path));
        setrlimit(RLIMIT_AS, &saved);
        setThreadStackSize(savedStack);
        QCOMPARE(error, message);
#endif
    } else {
        QCOMPARE(openingError(port, settingsFor(path)), message);
    }
    QVERIFY(!port.isOpen());
    QVERIFY(!port.writeBlock("x", 1));
    if (kind == "in use" || kind == "no event" || kind == "no reader" || kind == "no writer") {
        // Once the cause is gone the same port opens (the holder keeps its
        // port until it lets go).
        QCOMPARE(holder.isOpen(), kind == "in use");
        holder.close();
        QCOMPARE(openingError(port, settingsFor(path)), QString());
        QVERIFY(port.writeBlock("ok", 2));
        QCOMPARE(pty.read(2), QByteArray("ok"));
    }
}

void TestSerialPort::openingWithoutPermission()
{
    // A port the user may not open (not in the dialout group, say) fails like
    // any port that cannot be opened. Root may open anything, so a child
    // process gives up root first.
    PtyPair pty;
    QVERIFY(pty.isValid());
    const QByteArray path = QFile::encodeName(pty.slavePath());
    QCOMPARE(::chmod(path.constData(), 0), 0);
    int result[2];
    QCOMPARE(::pipe(result), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(result[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        SerialPort port;
        const QByteArray message = openingError(port, settingsFor(pty.slavePath())).toUtf8();
        (void)!::write(result[1], message.constData(), size_t(message.size()));
        ::_exit(port.isOpen() ? 1 : 0);
    }
    ::close(result[1]);
    char buffer[128] = {};
    const ssize_t n = ::read(result[0], buffer, sizeof buffer - 1);
    ::close(result[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(QString::fromUtf8(buffer, int(std::max<ssize_t>(n, 0))), QStringLiteral("Error opening serial port"));
}

void TestSerialPort::failedOpeningSaysWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no permission (not in the dialout group)") << "permission";
    QTest::newRow("held by another program") << "held";
    QTest::newRow("no such device") << "missing";
}

// The message stays the component's own; the detail says why, and what to do.
void TestSerialPort::failedOpeningSaysWhy()
{
    QFETCH(QString, kind);
    PtyPair pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    const QString path = kind == "missing" ? dir.filePath("ttyUSB9") : pty.slavePath();
    QString message, detail;
    if (kind == "permission") {
        // As a serial port is: read and write for its owner and the group
        // "dialout", nothing for others; tried by a user outside the group.
        const group *dialout = ::getgrnam("dialout");
        QVERIFY(dialout);
        const QByteArray name = QFile::encodeName(path);
        QCOMPARE(::chown(name.constData(), 0, dialout->gr_gid), 0);
        QCOMPARE(::chmod(name.constData(), 0660), 0);
        const QList<QByteArray> parts = asUnprivilegedChild([&] {
            SerialPort port;
            const auto [m, d] = openingFailure(port, settingsFor(path));
            return (m + QChar(0) + d).toUtf8();
        }).split('\0');
        QCOMPARE(parts.size(), 2);
        message = QString::fromUtf8(parts[0]);
        detail = QString::fromUtf8(parts[1]);
    } else if (kind == "held") {
        Holder holder(path);
        QVERIFY(holder.held());
        SerialPort port;
        std::tie(message, detail) = openingFailure(port, settingsFor(path));
        QVERIFY(!port.isOpen());
        QVERIFY2(detail.contains(QStringLiteral("(process %1)").arg(holder.pid())), qPrintable(detail));
    } else {
        SerialPort port;
        std::tie(message, detail) = openingFailure(port, settingsFor(path));
    }
    QCOMPARE(message, QStringLiteral("Error opening serial port"));

    const QStringList lines = detail.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 2, qPrintable(detail));
    if (kind == "permission") {
        QCOMPARE(lines[0], path + QStringLiteral(": Permission denied."));
        QCOMPARE(lines[1], QStringLiteral("Serial ports are open to the group \"dialout\". Add yourself to it with"));
        QCOMPARE(lines.value(2).trimmed(), QStringLiteral("sudo adduser nobody dialout"));
        QCOMPARE(lines.value(3), QStringLiteral("then log out and log in again."));
    } else if (kind == "held") {
        QCOMPARE(lines[0], path + QStringLiteral(": Device or resource busy."));
        QVERIFY2(lines[1].startsWith(QStringLiteral("It is in use by test_serialport (process ")), qPrintable(detail));
    } else {
        QCOMPARE(lines[0], path + QStringLiteral(": No such file or directory."));
        // The machine's own devices, whatever they are; each entry is one
        // that findSerialPorts() gives.
        const QList<kr::FoundPort> present = kr::findSerialPorts();
        if (present.isEmpty()) {
            QCOMPARE(lines[1], QStringLiteral("No USB serial adapter is present: plug it in and try again."));
        } else {
            QCOMPARE(lines[1], QStringLiteral("Serial devices present:"));
            QCOMPARE(lines.size(), 2 + present.size());
        }
    }
}

void TestSerialPort::dropsBytesFromBeforeOpening()
{
    PtyPair pty;
    QVERIFY(pty.write("stale bytes"));
    QTest::qWait(50);
    SerialPort port;
    BlockLog log(port);
    port.open(settingsFor(pty.slavePath()));
    QVERIFY(pty.write("fresh"));
    QTRY_COMPARE(log.bytes(), qsizetype(5));
    QTest::qWait(2 * SerialPort::ReadIntervalMs);
    QCOMPARE(log.blocks, QList<QByteArray>{"fresh"});
}

void TestSerialPort::cutsBlocks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<int>>("gapsMs"); // after each chunk but the last
    QTest::addColumn<QList<QByteArray>>("blocks");
    QTest::newRow("one write") << QList<QByteArray>{"QQQ#QX1#"} << QList<int>{} << QList<QByteArray>{"QQQ#QX1#"};
    QTest::newRow("gaps under 100 ms") << QList<QByteArray>{"MD:", "C1:", "BA:"} << QList<int>{15, 15}
                                       << QList<QByteArray>{"MD:C1:BA:"};
    QTest::newRow("gap over 100 ms") << QList<QByteArray>{"first", "second"} << QList<int>{300}
                                     << QList<QByteArray>{"first", "second"};
    QTest::newRow("under then over") << QList<QByteArray>{"a", "b", "c"} << QList<int>{15, 300}
                                     << QList<QByteArray>{"ab", "c"};
    QByteArray burst(5000, '\0');
    for (int i = 0; i < burst.size(); ++i)
        burst[i] = char(i * 7 + i / 256);
    QTest::newRow("5000-byte burst") << QList<QByteArray>{burst} << QList<int>{}
                                     << QList<QByteArray>{burst.left(2048), burst.mid(2048, 2048), burst.mid(4096)};
    const QByteArray exact(2048, 'z');
    QTest::newRow("exactly 2048 then more") << QList<QByteArray>{exact, "tail"} << QList<int>{300}
                                            << QList<QByteArray>{exact, "tail"};
}

void TestSerialPort::cutsBlocks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, gapsMs);
    QFETCH(QList<QByteArray>, blocks);
    PtyPair pty;
    SerialPort port;
    BlockLog log(port);
    port.open(settingsFor(pty.slavePath()));
    qsizetype total = 0;
    for (int i = 0; i < chunks.size(); ++i) {
        QVERIFY(pty.write(chunks[i]));
        total += chunks[i].size();
        if (i < gapsMs.size())
            QThread::msleep(gapsMs[i]); // blocks wait on the event loop; the reader runs on
    }
    QTRY_COMPARE(log.bytes(), total);
    QTest::qWait(3 * SerialPort::ReadIntervalMs); // nothing more is to come
    QCOMPARE(log.blocks, blocks);
    QVERIFY(log.allOnOwnerThread);
}

// For a program that cuts the stream itself: every read is handed over at
// once, in order, however short the gap after it.
void TestSerialPort::deliversEachRead()
{
    PtyPair pty;
    SerialPort port;
    BlockLog log(port);
    SerialSettings settings = settingsFor(pty.slavePath());
    settings.deliverEachRead = true;
    port.open(settings);
    QVERIFY(pty.write("QQ"));
    QTRY_COMPARE(log.blocks, QList<QByteArray>{"QQ"}); // no 100 ms gap waited for
    QVERIFY(pty.write("Q#"));
    QTRY_COMPARE(log.blocks, (QList<QByteArray>{"QQ", "Q#"}));
    QByteArray burst(5000, 'b');
    QVERIFY(pty.write(burst));
    QTRY_COMPARE(log.bytes(), qsizetype(4 + burst.size()));
    for (qsizetype i = 2; i < log.blocks.size(); ++i)
        QVERIFY(log.blocks[i].size() <= SerialPort::MaxBlock);
    QVERIFY(log.allOnOwnerThread);

    // The setting belongs to one opening: the next one gathers blocks again.
    port.close();
    log.blocks.clear();
    port.open(settingsFor(pty.slavePath()));
    QVERIFY(pty.write("QQ"));
    QThread::msleep(30);
    QVERIFY(pty.write("Q#"));
    QTRY_COMPARE(log.bytes(), qsizetype(4));
    QTest::qWait(2 * SerialPort::ReadIntervalMs);
    QCOMPARE(log.blocks, QList<QByteArray>{"QQQ#"});
}

// Each block carries the moment the reader finished it, not the moment its
// handler got to run.
void TestSerialPort::stampsBlockArrival()
{
    PtyPair pty;
    SerialPort port;
    port.open(settingsFor(pty.slavePath()));
    using Clock = std::chrono::steady_clock;
    QList<Clock::time_point> arrivals;
    QObject::connect(&port, &SerialPort::receiveData, &port, [&] { arrivals << port.blockArrival(); });
    const Clock::time_point written = Clock::now();
    QVERIFY(pty.write("first"));
    QThread::msleep(250); // the block is finished meanwhile, but not yet handled
    const Clock::time_point held = Clock::now();
    QTRY_COMPARE(arrivals.size(), 1);
    QVERIFY(arrivals[0] >= written + std::chrono::milliseconds(SerialPort::ReadIntervalMs));
    QVERIFY(arrivals[0] < held);
    // Outside a delivery: now.
    const Clock::time_point before = Clock::now();
    QVERIFY(port.blockArrival() >= before);
}

void TestSerialPort::writesInOrder()
{
    PtyPair pty;
    SerialPort port;
    port.open(settingsFor(pty.slavePath()));
    QByteArray expected;
    char buffer[600];
    for (int i = 0; i < 40; ++i) {
        const int n = 1 + (i * 37) % int(sizeof buffer);
        std::fill(buffer, buffer + n, char('A' + i % 26));
        QVERIFY(port.writeBlock(buffer, quint16(n)));
        std::fill(buffer, buffer + n, '?'); // the port keeps its own copy
        expected.append(QByteArray(n, char('A' + i % 26)));
    }
    QCOMPARE(pty.read(expected.size(), 5000), expected);
}

void TestSerialPort::refusesWriteWhenClosedOrEmpty()
{
    PtyPair pty;
    SerialPort port;
    QVERIFY(!port.writeBlock("never", 5)); // never opened
    port.open(settingsFor(pty.slavePath()));
    QVERIFY(!port.writeBlock("zero", 0));
    port.close();
    QVERIFY(!port.writeBlock("after", 5));
    QCOMPARE(pty.read(1, 300), QByteArray());
}

// An open port waiting for bytes, and one whose device has gone, both sleep:
// a spinning reader would burn a whole core in this second.
void TestSerialPort::staysIdle_data()
{
    QTest::addColumn<bool>("deviceGone");
    QTest::newRow("open, nothing arriving") << false;
    QTest::newRow("other end closed") << true;
}

void TestSerialPort::staysIdle()
{
    QFETCH(bool, deviceGone);
    PtyPair pty;
    SerialPort port;
    BlockLog log(port);
    port.open(settingsFor(pty.slavePath()));
    QVERIFY(pty.write("last words"));
    if (deviceGone) {
        pty.closeMaster();
        pty.closeKeptSlave();
    }
    QTest::qWait(300);
    const qint64 before = processCpuMs();
    QTest::qWait(1000);
    const qint64 used = processCpuMs() - before;
    QVERIFY2(used < 200, qPrintable(QString("%1 ms of CPU in an idle second").arg(used)));
    QVERIFY(port.isOpen());
    QCOMPARE(port.writeBlock("x", 1), !deviceGone);
    port.close(); // returns: nothing waits on the vanished device
    QVERIFY(!port.isOpen());
}

void TestSerialPort::reopensAfterDeviceWentAway()
{
    auto pty = std::make_unique<PtyPair>();
    SerialPort port;
    BlockLog log(port);
    port.open(settingsFor(pty->slavePath()));
    QVERIFY(pty->write("before"));
    QTRY_COMPARE(log.bytes(), qsizetype(6));
    pty->closeMaster();
    QTRY_VERIFY(!port.writeBlock("lost", 4));
    port.close();
    pty.reset();

    PtyPair back; // the device is back (as a new pseudo-terminal)
    QCOMPARE(openingError(port, settingsFor(back.slavePath())), QString());
    QVERIFY(port.writeBlock("hello", 5));
    QCOMPARE(back.read(5), QByteArray("hello"));
    QVERIFY(back.write("again"));
    QTRY_COMPARE(log.blocks.last(), QByteArray("again"));
}

QTEST_GUILESS_MAIN(TestSerialPort)
#include "test_serialport.moc"
