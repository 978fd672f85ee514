// The built kr400m-sim as a separate process: it prints its pseudo-terminal
// and its port, serves both links from one gateway state, makes and removes
// its link, closes connections and the pseudo-terminal with --drop-after,
// stalls with --stall-after, starts at the RS485 settings of --rs485 and
// checks the line's (or not, with --any-line), and takes the status-bit
// options. Only 127.0.0.1.
#include "simtesthelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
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
    // Speed, stop bits and parity as a serial port program sets them.
    void setLine(speed_t speed, tcflag_t flags)
    {
        termios t{};
        ::tcgetattr(fd_, &t);
        t.c_cflag &= ~(CSTOPB | PARENB | PARODD);
        t.c_cflag |= flags;
        ::cfsetspeed(&t, speed);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    // Whether the other end has gone: a hangup, or a read that fails with EIO.
    bool hungUp(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char c;
        return (p.revents & (POLLHUP | POLLERR)) || (::read(fd_, &c, 1) < 0 && errno == EIO);
    }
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
    void dropAfterCutsTheSerialLine();
    void stallAfterOnBothLinks();
    void rs485SettingsAtStart();
    void statusOptionsInReplies();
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

// The pseudo-terminal goes away after its N-th answered request, as a
// gateway unplugged; the TCP side stays.
void TestSimProcess::dropAfterCutsTheSerialLine()
{
    Sim sim({"--drop-after", "2"});
    const QString pts = sim.line(QStringLiteral("serial"));
    QVERIFY(!pts.isEmpty());
    PtyClient serial(pts);
    QVERIFY(serial.isOpen());
    QCOMPARE(serial.ask("QQQ#QV#"), QByteArray("QQQ#CHN:08#"));
    QCOMPARE(serial.ask("QQS#MD:1#"), QByteArray("QQS#OK MD:1#"));   // the last answer still arrives
    QVERIFY(serial.hungUp(3000));
    QVERIFY(sim.logged(" pty -- closing the pseudo-terminal after 2 requests"));
    QVERIFY(sim.logged((" pty -- pseudo-terminal " + pts + " closed").toUtf8()));
    QVERIFY(!QFileInfo::exists(pts));

    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress(QHostAddress::LocalHost), sim.port());
    QVERIFY(tcp.waitForConnected(3000));
    QVERIFY(tcpAsk(tcp, "QQQ#QX1#").contains("MD:1,"));
    QCOMPARE(sim.stop(), 0);
}

// After N requests a link takes bytes in but neither acts on them nor
// answers; it stays open. Each TCP connection counts its own requests.
void TestSimProcess::stallAfterOnBothLinks()
{
    Sim sim({"--stall-after", "2"});
    const QString pts = sim.line(QStringLiteral("serial"));
    const quint16 port = sim.port();
    PtyClient serial(pts);
    QVERIFY(serial.isOpen());
    QCOMPARE(serial.ask("QQQ#QV#"), QByteArray("QQQ#CHN:08#"));
    QCOMPARE(serial.ask("QQS#ADR:017#"), QByteArray("QQS#OK ADR:017#"));
    QCOMPARE(serial.ask("QQQ#QV#"), QByteArray());
    QCOMPARE(serial.ask("QQS#ADR:042#"), QByteArray());
    QVERIFY(!serial.hungUp(0));
    QVERIFY(sim.logged(" pty -- stalling after 2 requests"));
    QVERIFY(sim.logged("\"QQS#ADR:042#\"  (stalled: not acted on, no answer)"));

    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QVERIFY(tcp.waitForConnected(3000));
    QVERIFY(tcpAsk(tcp, "QQQ#QX1#").contains("C1:017,"));   // the stalled setting was not taken
    QVERIFY(tcpAsk(tcp, "QQQ#QV#").startsWith("QQQ#CHN"));
    QCOMPARE(tcpAsk(tcp, "QQQ#QV#"), QByteArray());
    QCOMPARE(tcp.state(), QAbstractSocket::ConnectedState);
    QTcpSocket second;
    second.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QVERIFY(second.waitForConnected(3000));
    QCOMPARE(tcpAsk(second, "QQQ#QV#"), QByteArray("QQQ#CHN:08#"));
    QCOMPARE(sim.stop(), 0);
}

// --rs485 sets what the gateway reports and what the pseudo-terminal starts
// with; a port opened at other settings is not answered, unless --any-line.
void TestSimProcess::rs485SettingsAtStart()
{
    {
        Sim sim({"--no-tcp", "--rs485", "19200,odd,2"});
        QCOMPARE(sim.line(QStringLiteral("rs485")), QStringLiteral("19200 baud, parity odd, 2 stop bits"));
        PtyClient serial(sim.line(QStringLiteral("serial")));
        QVERIFY(serial.isOpen());
        QVERIFY(serial.ask("QQQ#QX1#").contains(",BA:411,"));   // 19200, odd, 2 stop bits
        serial.setLine(B9600, 0);
        QCOMPARE(serial.ask("QQQ#QV#"), QByteArray());
        QVERIFY(sim.logged("line at 9600 baud, parity none or even, 1 stop bit, gateway at 19200 baud, parity odd, 2 stop "
                           "bits: speed and parity and stop bits differ: not understood, no answer"));
        serial.setLine(B19200, PARENB | PARODD | CSTOPB);
        QCOMPARE(serial.ask("QQQ#QV#"), QByteArray("QQQ#CHN:08#"));
        QCOMPARE(sim.stop(), 0);
    }
    Sim sim({"--no-tcp", "--any-line"});
    QCOMPARE(sim.line(QStringLiteral("rs485")), QStringLiteral("9600 baud, parity none, 1 stop bit (any line settings answered)"));
    PtyClient serial(sim.line(QStringLiteral("serial")));
    serial.setLine(B1200, PARENB | PARODD | CSTOPB);
    QCOMPARE(serial.ask("QQQ#QV#"), QByteArray("QQQ#CHN:08#"));
    QCOMPARE(sim.stop(), 0);
}

void TestSimProcess::statusOptionsInReplies()
{
    Sim sim({"--no-serial", "--malfunction", "2", "--more-status", "2", "--write-protect", "3"});
    QVERIFY(sim.logged("gateway: 8 channels; faults: malfunction 2, more-status 2, write-protect 3"));
    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress(QHostAddress::LocalHost), sim.port());
    QVERIFY(tcp.waitForConnected(3000));
    simtest::Reply r = simtest::parseReply(tcpAsk(tcp, simtest::command0Request(1)));
    QVERIFY(r.whole && r.checksumOk);
    QCOMPARE(r.status, 0x90);
    r = simtest::parseReply(tcpAsk(tcp, simtest::shortRequest(2, 17, QByteArray(24, '\0'))));
    QCOMPARE(r.responseCode, 7);
    QCOMPARE(r.status, 0x00);
    r = simtest::parseReply(tcpAsk(tcp, simtest::shortRequest(0, 17, QByteArray(24, '\0'))));
    QCOMPARE(r.responseCode, 0);
    QCOMPARE(r.status, 0x40);
    QCOMPARE(sim.stop(), 0);
}

QTEST_GUILESS_MAIN(TestSimProcess)
#include "test_sim_process.moc"
