// The pseudo-terminal's line check, in this process on a real pseudo-
// terminal pair: the simulator answers only while the settings the port was
// opened with (speed, stop bits, odd parity; even and none look alike on a
// pseudo-terminal) match the gateway's RS485 settings, logs why it stays
// silent otherwise, lets a new RS485 setting act from the request after its
// acknowledgement, and answers anything with the check turned off.
#include "linesettings.h"
#include "ptyendpoint.h"
#include "simtesthelpers.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using kr::sim::Gateway;
using kr::sim::LineSettings;
using kr::sim::PtyEndpoint;
using kr::sim::SimLog;

namespace {

speed_t speedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    default: return B0;
    }
}

// The tool's side of the line: the slave opened raw at the given settings,
// as a serial port program opens it.
class LineClient {
public:
    LineClient(const QString &path, int baud, int parity, int stopBits)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0)
            return;
        ::cfmakeraw(&t);
        t.c_cflag &= ~(CSTOPB | PARENB | PARODD);
        if (stopBits == 2)
            t.c_cflag |= CSTOPB;
        if (parity != 0)
            t.c_cflag |= PARENB;
        if (parity == 1)
            t.c_cflag |= PARODD;
        ::cfsetspeed(&t, speedOf(baud));
        // Setting parity on a pseudo-terminal whose settings already are
        // these fails with EINVAL (the kernel has cleared PARENB, so they
        // differ only there): what counts is what the line holds afterwards.
        ::tcsetattr(fd_, TCSANOW, &t);
        termios now{};
        ok_ = ::tcgetattr(fd_, &now) == 0 && ::cfgetospeed(&now) == speedOf(baud)
              && (now.c_cflag & CSTOPB) == (t.c_cflag & CSTOPB) && (now.c_cflag & PARODD) == (t.c_cflag & PARODD);
    }
    ~LineClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOk() const { return ok_; }
    // Writes the request and collects what comes within `ms` (the
    // simulator runs in this thread: events are processed meanwhile).
    QByteArray ask(const QByteArray &request, int ms = 300)
    {
        if (::write(fd_, request.constData(), size_t(request.size())) != request.size())
            return "write failed";
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
            QThread::msleep(2);
        }
        return got;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

struct Sim {
    explicit Sim(const QString &rs485, bool check = true)
        : log([this](const QString &l) { lines << l; }), endpoint(gateway, {}, log)
    {
        QString error;
        LineSettings::parse(rs485, &error)->applyTo(gateway.state());
        endpoint.setLineCheck(check);
        opened = endpoint.open(&error);
    }
    QString lastNote() const { return lines.isEmpty() ? QString() : lines.last(); }
    Gateway gateway{8};
    QStringList lines;
    SimLog log;
    PtyEndpoint endpoint;
    bool opened = false;
};

} // namespace

class TestSimLine : public QObject {
    Q_OBJECT
private slots:
    void answersOnlyAtTheGatewaysSettings_data();
    void answersOnlyAtTheGatewaysSettings();
    void startsWithTheGatewaysSettings();
    void newSettingsActAfterTheAcknowledgement();
};

void TestSimLine::answersOnlyAtTheGatewaysSettings_data()
{
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("check");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");   // 0 none, 1 odd, 2 even
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("silentBecause");   // empty: answered

    const QString plain = QStringLiteral("9600,none,1");
    QTest::newRow("matching") << plain << true << 9600 << 0 << 1 << QString();
    QTest::newRow("wrong speed") << plain << true << 19200 << 0 << 1 << "speed differs";
    QTest::newRow("wrong stop bits") << plain << true << 9600 << 0 << 2 << "stop bits differ";
    QTest::newRow("odd on a line for none") << plain << true << 9600 << 1 << 1 << "parity differs";
    QTest::newRow("speed and parity") << plain << true << 1200 << 1 << 1 << "speed and parity differ";
    QTest::newRow("odd matches odd") << "38400,odd,2" << true << 38400 << 1 << 2 << QString();
    QTest::newRow("none on an odd gateway") << "38400,odd,2" << true << 38400 << 0 << 2 << "parity differs";
    QTest::newRow("even matches even") << "19200,even,1" << true << 19200 << 2 << 1 << QString();
    // The kernel clears PARENB on a pseudo-terminal: even and none look alike.
    QTest::newRow("none on an even gateway, not told apart") << "19200,even,1" << true << 19200 << 0 << 1 << QString();
    QTest::newRow("check off: any line") << plain << false << 1200 << 1 << 2 << QString();
}

void TestSimLine::answersOnlyAtTheGatewaysSettings()
{
    QFETCH(QString, gateway);
    QFETCH(bool, check);
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(QString, silentBecause);
    Sim sim(gateway, check);
    QVERIFY(sim.opened);
    LineClient client(sim.endpoint.slavePath(), baud, parity, stopBits);
    QVERIFY(client.isOk());
    const QByteArray got = client.ask("QQS#MD:2#");
    if (silentBecause.isEmpty()) {
        QCOMPARE(got, QByteArray("QQS#OK MD:2#"));
        QCOMPARE(sim.gateway.state().commMode, 2);
        QCOMPARE(sim.endpoint.session().requestCount(), 1);
        return;
    }
    QCOMPARE(got, QByteArray());
    // Not understood: nothing done, nothing counted, and the log says why.
    QCOMPARE(sim.gateway.state().commMode, 0);
    QCOMPARE(sim.endpoint.session().requestCount(), 0);
    QVERIFY2(sim.lastNote().contains(QLatin1String(" pty rx [51 51 53 23 4D 44 3A 32 23]")), qPrintable(sim.lastNote()));
    QVERIFY2(sim.lastNote().contains(silentBecause + QLatin1String(": not understood, no answer")), qPrintable(sim.lastNote()));
    QVERIFY2(sim.lastNote().contains(QLatin1String("gateway at ") + LineSettings::parse(gateway, nullptr)->describe()),
             qPrintable(sim.lastNote()));
}

// A program that opens the port without choosing settings finds the
// gateway's own.
void TestSimLine::startsWithTheGatewaysSettings()
{
    for (const QString &rs485 : {QStringLiteral("9600,none,1"), QStringLiteral("1200,odd,2")}) {
        Sim sim(rs485);
        QVERIFY(sim.opened);
        const int fd = ::open(QFile::encodeName(sim.endpoint.slavePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        termios t{};
        QCOMPARE(::tcgetattr(fd, &t), 0);
        ::close(fd);
        const bool slow = rs485.startsWith(QLatin1String("1200"));
        QCOMPARE(::cfgetospeed(&t), slow ? speed_t(B1200) : speed_t(B9600));
        QCOMPARE((t.c_cflag & CSTOPB) != 0, slow);
        QCOMPARE((t.c_cflag & PARODD) != 0, slow);
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    }
}

// "QQS#BA:" over the serial line: acknowledged at the old settings; the next
// request at the old settings is not understood, at the new ones it is.
void TestSimLine::newSettingsActAfterTheAcknowledgement()
{
    Sim sim(QStringLiteral("9600,none,1"));
    QVERIFY(sim.opened);
    {
        LineClient old(sim.endpoint.slavePath(), 9600, 0, 1);
        QCOMPARE(old.ask("QQS#BA:510#"), QByteArray("QQS#OK BA:510#"));   // 38400, odd, 1 stop bit
        QCOMPARE(old.ask("QQQ#QV#"), QByteArray());
        QVERIFY2(sim.lastNote().contains(QLatin1String("speed and parity differ")), qPrintable(sim.lastNote()));
    }
    LineClient now(sim.endpoint.slavePath(), 38400, 1, 1);
    QCOMPARE(now.ask("QQQ#QX1#"), QByteArray("QQQ#MD:0,C1:001,BA:510,PCBSN:00000000,001#"));
    // Back to the initial settings: the reset's acknowledgement still at the
    // ones it came with.
    QCOMPARE(now.ask("QQS#RESET#"), QByteArray("QQS#OK RESET#"));
    QCOMPARE(now.ask("QQQ#QV#"), QByteArray());
    LineClient plain(sim.endpoint.slavePath(), 9600, 0, 1);
    QCOMPARE(plain.ask("QQQ#QV#"), QByteArray("QQQ#CHN:08#"));
}

QTEST_GUILESS_MAIN(TestSimLine)
#include "test_sim_line.moc"
