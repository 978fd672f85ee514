// The window's exchange policy without any widget: the tracker over the
// session core's serial link port, on a real pseudo-terminal whose master
// plays the gateway. It writes on the link, holds a reply for 300 ms after
// it arrived, shows it, announces it ready for decoding 300 ms later, and
// says "timed out" when nothing comes, all by signal.
#include "clientsocket.h"
#include "exchangetracker.h"
#include "linkport.h"
#include "serialport.h"

#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace kr;

namespace {

// The gateway's end of a pseudo-terminal pair.
struct Device {
    Device()
    {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (::openpty(&master, &slave, name, &raw, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Device()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    QByteArray read(int minBytes)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < minBytes && clock.elapsed() < 2000) {
            char buffer[512];
            const int flags = ::fcntl(master, F_GETFL);
            ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, int(n));
            else
                QTest::qWait(10);
        }
        return got;
    }
    void write(const QByteArray &bytes) { QCOMPARE(::write(master, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }

    int master = -1;
    int slave = -1;
    QString path;
};

struct Policy {
    Policy(const QString &path)
    {
        SerialSettings s;
        s.commName = path;
        port.open(s);
        tracker = std::make_unique<ExchangeTracker>(std::make_unique<SerialLinkPort>(port), std::make_unique<TcpLinkPort>(socket),
                                                    [] { return 0; });
    }
    SerialPort port;
    ClientSocket socket;
    std::unique_ptr<ExchangeTracker> tracker;
};

} // namespace

class TestExchangePolicy : public QObject {
    Q_OBJECT
private slots:
    void replyIsHeldShownAndAnnounced();
    void silenceTimesOutWithTheArmedNotice();
};

void TestExchangePolicy::replyIsHeldShownAndAnnounced()
{
    Device device;
    QVERIFY(!device.path.isEmpty());
    Policy p(device.path);
    QSignalSpy received(p.tracker.get(), &ExchangeTracker::received);
    QSignalSpy ready(p.tracker.get(), &ExchangeTracker::replyReady);
    QSignalSpy timedOut(p.tracker.get(), &ExchangeTracker::timedOut);

    p.tracker->AwaitReply(Reply::SystemParameters, Notice::Bang);
    p.tracker->WriteToLink("QQQ#QX1#");
    QCOMPARE(device.read(8), QByteArray("QQQ#QX1#"));

    const QByteArray reply("QQQ#MD:0,C1:001,BA:300#");
    QElapsedTimer clock;
    clock.start();
    device.write(reply);
    QVERIFY(received.wait(3000));
    // The serial link cuts a block after 100 ms of quiet; the hold is 300 ms more.
    QVERIFY2(clock.elapsed() >= ExchangeTracker::SerialHoldMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(received.takeFirst().at(0).toString(), QString::fromLatin1(reply));
    QCOMPARE(p.tracker->ReplyText, reply);

    QVERIFY(ready.wait(2000));
    QCOMPARE(ready.takeFirst().at(0).toInt(), int(Reply::SystemParameters));
    QCOMPARE(p.tracker->PendingReply, Reply::None);
    QTest::qWait(100);
    QCOMPARE(timedOut.size(), 0); // the reply came: Timer3 was stopped
}

void TestExchangePolicy::silenceTimesOutWithTheArmedNotice()
{
    Device device;
    QVERIFY(!device.path.isEmpty());
    Policy p(device.path);
    QSignalSpy timedOut(p.tracker.get(), &ExchangeTracker::timedOut);
    QSignalSpy received(p.tracker.get(), &ExchangeTracker::received);
    p.tracker->AwaitReply(Reply::ChannelCount, Notice::ConnectionTimeout);
    p.tracker->WriteToLink("QQQ#QV#");
    QVERIFY(timedOut.wait(ExchangeTracker::ReplyTimeoutMs + 1000));
    QCOMPARE(timedOut.takeFirst().at(0).toInt(), int(Notice::ConnectionTimeout));
    QCOMPARE(received.size(), 0);
    QTest::qWait(200);
    QCOMPARE(timedOut.size(), 0); // one arming, one notice
}

QTEST_GUILESS_MAIN(TestExchangePolicy)
#include "test_exchange_policy.moc"
