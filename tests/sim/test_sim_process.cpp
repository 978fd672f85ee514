// The built kr400m-sim as a separate process: it prints its pseudo-terminal
// and its port, serves both links from one gateway state, makes and removes
// its link, and closes connections with --drop-after. Only 127.0.0.1.
#include "simtesthelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A running simulator, stopped (SIGTERM) when it goes out of scope.
class Sim {
public:
    explicit Sim(const QStringList &args)
    {
        process_.setProgram(QStringLiteral(KR_SIM_EXECUTABLE));
        process_.setArguments(QStringList{"--listen", "127.0.0.1:0"} + args);
        process_.start();
    }
    ~Sim() { stop(); }
    // The value of the first stdout line that begins with `key`.
    QString line(const QString &key, int ms = 5000)
    {
        // A line that never comes shows as an empty value to the caller.
        (void)QTest::qWaitFor([&] {
            out_ += process_.readAllStandardOutput();
            return out_.contains((key + ": ").toUtf8());
        }, ms);
        for (const QByteArray &l : out_.split('\n'))
            if (l.startsWith((key + ": ").toUtf8()))
                return QString::fromUtf8(l.mid(key.size() + 2)).trimmed();
        return {};
    }
    // Waits until the log holds `text`.
    bool logged(const QByteArray &text, int ms = 3000)
    {
        return QTest::qWaitFor([&] {
            out_ += process_.readAllStandardOutput();
            return out_.contains(text);
        }, ms);
    }
    quint16 port()
    {
        const QString t = line(QStringLiteral("tcp"));
        return quint16(t.mid(t.lastIndexOf(QLatin1Char(':')) + 1).toUInt());
    }
    int stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(2000);
            }
        }
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QProcess &process() { return process_; }

private:
    QProcess process_;
    QByteArray out_;
};

QByteArray readUntilQuiet(QTcpSocket &s, int firstMs = 2000)
{
    QByteArray got;
    if (!s.waitForReadyRead(firstMs))
        return got;
    got += s.readAll();
    while (s.waitForReadyRead(150))
        got += s.readAll();
    return got;
}

QByteArray tcpAsk(QTcpSocket &s, const QByteArray &request)
{
    s.write(request);
    s.flush();
    return readUntilQuiet(s);
}

// The tool's side of the serial line: open the slave raw, write, read.
class PtyClient {
public:
    explicit PtyClient(const QString &path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~PtyClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    QByteArray ask(const QByteArray &request)
    {
        if (::write(fd_, request.constData(), size_t(request.size())) != request.size())
            return {};
        QByteArray got;
        int waitMs = 2000;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0)
                return got;
            char buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                return got;
            got.append(buf, n);
            waitMs = 150;
        }
    }

private:
    int fd_ = -1;
};

} // namespace

class TestSimProcess : public QObject {
    Q_OBJECT
private slots:
    void servesBothLinksFromOneState();
    void linkIsMadeAndRemoved();
    void dropAfterClosesTheConnection();
    void refusesNonLoopbackAddress();
};

void TestSimProcess::servesBothLinksFromOneState()
{
    Sim sim({"--channels", "16"});
    const QString pts = sim.line(QStringLiteral("serial"));
    QVERIFY2(pts.startsWith(QLatin1String("/dev/pts/")), qPrintable(pts));
    const quint16 port = sim.port();
    QVERIFY(port != 0);

    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QVERIFY(tcp.waitForConnected(3000));
    QCOMPARE(tcpAsk(tcp, "QQQ#QV#").mid(8, 2), QByteArray("16"));
    QCOMPARE(tcpAsk(tcp, "QQS#MD:2#"), QByteArray("QQS#OK MD:2#"));

    PtyClient serial(pts);
    QVERIFY(serial.isOpen());
    // The setting made over TCP is seen over the serial line, and back.
    QVERIFY(serial.ask("QQQ#QX1#").contains("MD:2,"));
    QCOMPARE(serial.ask("QQS#HA16:0046123#"), QByteArray("QQS#OK HA16:0046123#"));
    QVERIFY(tcpAsk(tcp, "QQQ#QH16#").contains("HART:0046123"));

    // HART through the pass-through header, and a typed frame, on both links.
    const QByteArray c0 = serial.ask(simtest::command0Request(3));
    QCOMPARE(quint8(c0[simtest::frameStart(c0, 0x06) + 1]), quint8(0x06));
    QCOMPARE(tcpAsk(tcp, simtest::command0Request(3)), c0);
    const QByteArray typed = tcpAsk(tcp, simtest::hartFrame(QByteArray::fromHex("02800000")));
    QVERIFY(simtest::frameStart(typed, 0x06) >= 0);

    // Every request and reply is in the log.
    QVERIFY(sim.logged(" tcp1 rx [51 51 53 23 4D 44 3A 32 23] \"QQS#MD:2#\""));
    QVERIFY(sim.logged(" pty tx [51 51 53 23 4F 4B 20 48 41 31 36"));
    QCOMPARE(sim.stop(), 0);
}

void TestSimProcess::linkIsMadeAndRemoved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("kr400m-gateway"));
    Sim sim({"--link", link, "--no-tcp"});
    const QString pts = sim.line(QStringLiteral("serial"));
    QVERIFY(!pts.isEmpty());
    QVERIFY(!sim.line(QStringLiteral("link")).isEmpty());
    QCOMPARE(QFileInfo(link).symLinkTarget(), pts);
    PtyClient serial(link);
    QVERIFY(serial.isOpen());
    QCOMPARE(serial.ask("QQQ#QV#"), QByteArray("QQQ#CHN:08#"));
    QCOMPARE(sim.stop(), 0);
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

void TestSimProcess::dropAfterClosesTheConnection()
{
    Sim sim({"--no-serial", "--drop-after", "2"});
    const quint16 port = sim.port();
    QVERIFY(port != 0);
    for (int round = 0; round < 2; ++round) {   // the listener stays; each connection counts anew
        QTcpSocket tcp;
        tcp.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(tcp.waitForConnected(3000));
        QCOMPARE(tcpAsk(tcp, "QQQ#QV#"), QByteArray("QQQ#CHN:08#"));
        QVERIFY(tcpAsk(tcp, "QQQ#QX1#").contains("MD:"));
        QVERIFY(tcp.state() == QAbstractSocket::UnconnectedState || tcp.waitForDisconnected(3000));
    }
    QCOMPARE(sim.stop(), 0);
}

void TestSimProcess::refusesNonLoopbackAddress()
{
    // Nothing is opened: the simulator stops at its options.
    for (const QString &address : {QStringLiteral("0.0.0.0:0"), QStringLiteral("[::]:0")}) {
        QProcess sim;
        sim.start(QStringLiteral(KR_SIM_EXECUTABLE), {QStringLiteral("--listen"), address, QStringLiteral("--no-serial")});
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY2(sim.readAllStandardError().contains("not a loopback address"), qPrintable(address));
        QVERIFY(!sim.readAllStandardOutput().contains("tcp:"));
    }
}

QTEST_GUILESS_MAIN(TestSimProcess)
#include "test_sim_process.moc"
