// The session core against the simulator's own gateway code, in this
// process: a pseudo-terminal pair and a loopback TCP listener of the
// simulator, and the core's serial and TCP link ports. Each case runs on
// both links: a query, a setting with its read-back, a HART exchange, a link
// lost in the middle of an exchange, the late tail of one reply arriving
// in front of the next, and a lost link opened again in place once the
// gateway is back (the same port, or the same name for a new
// pseudo-terminal).
#include "exchanger.h"
#include "gatewayclient.h"
#include "gatewaysession.h"
#include "linkport.h"
#include "sessionfailure.h"
#include "settingjournal.h"

#include "gateway.h"
#include "ptyendpoint.h"
#include "simlog.h"
#include "tcpendpoint.h"

#include <QtTest>
#include <memory>

using namespace kr;

namespace {

enum class Link { Serial, Tcp };

// One simulated gateway reachable over one link, and a session to it.
struct Bench {
    Bench(Link link, sim::Faults faults)
        : log([this](const QString &l) { lines.append(l); })
    {
        QString error;
        if (link == Link::Serial) {
            pty = std::make_unique<sim::PtyEndpoint>(gateway, faults, log);
            if (!pty->open(&error))
                qWarning("pseudo-terminal: %s", qPrintable(error));
            settings.serial.port = pty->slavePath();
        } else {
            tcp = std::make_unique<sim::TcpEndpoint>(gateway, faults, log);
            if (!tcp->listen(QHostAddress::LocalHost, 0, &error))
                qWarning("listen: %s", qPrintable(error));
            settings.tcpAddress = QStringLiteral("127.0.0.1");
            settings.tcpPort = tcp->port();
        }
        settings.timeoutMs = 1000;
    }
    // Ends the gateway's side of the link: the pseudo-terminal's master
    // closes, the listener and its connections go away.
    void cut()
    {
        pty.reset();
        tcp.reset();
    }

    sim::Gateway gateway{8};
    QStringList lines;
    sim::SimLog log;
    std::unique_ptr<sim::PtyEndpoint> pty;
    std::unique_ptr<sim::TcpEndpoint> tcp;
    LinkSettings settings;
};

} // namespace

Q_DECLARE_METATYPE(Link)

class TestSessionCore : public QObject {
    Q_OBJECT
private slots:
    void query_data() { links(); }
    void query();
    void settingIsReadBack_data() { links(); }
    void settingIsReadBack();
    void hartExchange_data() { links(); }
    void hartExchange();
    void linkLostMidExchange_data() { links(); }
    void linkLostMidExchange();
    void lateTailBeforeTheReply_data() { links(); }
    void lateTailBeforeTheReply();
    void reconnectOnceTheGatewayIsBack_data() { links(); }
    void reconnectOnceTheGatewayIsBack();

private:
    static void links()
    {
        QTest::addColumn<Link>("link");
        QTest::newRow("serial") << Link::Serial;
        QTest::newRow("tcp") << Link::Tcp;
    }
};

void TestSessionCore::query()
{
    QFETCH(Link, link);
    Bench b(link, sim::Faults{});
    GatewaySession s(b.settings, HartSettings{});
    QCOMPARE(s.gateway().channelCount(), 8);
    const SystemParameters p = s.gateway().systemParameters();
    QCOMPARE(p.modbusAddress, QStringLiteral("%1").arg(b.gateway.state().modbusAddress, 3, 10, QLatin1Char('0')));
    QCOMPARE(s.gateway().hartParameters(3).channel, 3);
}

void TestSessionCore::settingIsReadBack()
{
    QFETCH(Link, link);
    Bench b(link, sim::Faults{});
    GatewaySession s(b.settings, HartSettings{});
    SettingJournal journal;
    journal.plan(QStringLiteral("Modbus address"), modbusAddressSetting(42));
    s.gateway().setJournal(&journal);
    const Applied<SystemParameters> a = s.gateway().setModbusAddress(42);
    QVERIFY(a.taken);
    QCOMPARE(a.readBack.modbusAddress, QStringLiteral("042"));
    QCOMPARE(b.gateway.state().modbusAddress, 42); // the gateway has it, not just the report
    QCOMPARE(journal.entries().size(), 1);
    QCOMPARE(journal.entries()[0].state, JournalEntry::State::Taken);

    // A type of one channel: the group's fifteen others are sent back as they were.
    const QList<ChannelType> before = s.gateway().groupTypes(1);
    const Applied<QList<ChannelType>> t = s.gateway().setChannelTypes(1, {{5, 7}});
    QVERIFY(t.taken);
    for (int k = 0; k < ChannelsPerGroup; ++k)
        QCOMPARE(t.readBack[k].code, k + 1 == 5 ? 7 : before[k].code);
}

void TestSessionCore::hartExchange()
{
    QFETCH(Link, link);
    Bench b(link, sim::Faults{});
    GatewaySession s(b.settings, HartSettings{});
    const Reading r = s.gateway().read(2);
    QCOMPARE(r.channel, 2);
    QCOMPARE(r.identity.manufacturerId, b.gateway.instrument(2).manufacturerId);
    QCOMPARE(r.identity.deviceType, b.gateway.instrument(2).deviceType);
    QCOMPARE(r.variables.size(), 4);
    QCOMPARE(*r.variables[0].unitCode, int(b.gateway.instrument(2).variables[0].unit));

    // The instrument's whole identity, and a universal command to it.
    const HartInstrumentIdentity id = s.gateway().instrument(2);
    QCOMPARE(id.deviceIdNumber(), b.gateway.instrument(2).deviceId);
    const QByteArray data = s.gateway().universalCommand(2, id, 3);
    QVERIFY(data.size() >= 2);
}

void TestSessionCore::linkLostMidExchange()
{
    QFETCH(Link, link);
    sim::Faults silent;
    silent.silent = true;
    Bench b(link, silent);
    GatewaySession s(b.settings, HartSettings{});
    // The request goes out, no answer comes, and the gateway's end goes away
    // before the timeout: the call ends at once, as a lost link.
    QTimer::singleShot(150, [&] { b.cut(); });
    QElapsedTimer clock;
    clock.start();
    try {
        s.gateway().systemParameters();
        QFAIL("a lost link must end the call");
    } catch (const SessionFailure &f) {
        QCOMPARE(f.kind(), FailureKind::LinkLost);
    }
    QVERIFY2(clock.elapsed() < b.settings.timeoutMs, "ended by the timeout, not by the lost link");
}

void TestSessionCore::lateTailBeforeTheReply()
{
    // Every reply in two blocks 150 ms apart: an acknowledgement, whose form
    // is the gateway's own, ends at the pause after its first block, and its
    // tail arrives while the read-back is under way. The read-back must not
    // take the tail for its own reply.
    QFETCH(Link, link);
    sim::Faults split;
    split.splitMs = 150;
    Bench b(link, split);
    GatewaySession s(b.settings, HartSettings{});
    for (int address : {9, 200}) {
        const Applied<SystemParameters> a = s.gateway().setModbusAddress(address);
        QVERIFY2(a.taken, qPrintable(a.readBack.modbusAddress));
        QCOMPARE(b.gateway.state().modbusAddress, address);
    }
    const Applied<SystemParameters> r = s.gateway().setRs485([] {
        SystemParameters p;
        p.baud = 3;
        p.parity = 0;
        p.stopBits = 0;
        return p;
    }());
    QVERIFY(r.taken);
    QCOMPARE(s.gateway().channelCount(), 8);
}

void TestSessionCore::reconnectOnceTheGatewayIsBack()
{
    QFETCH(Link, link);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("gateway"));
    Bench b(link, sim::Faults{});
    QString error;
    if (link == Link::Serial) {
        QVERIFY2(b.pty->makeLink(name, &error), qPrintable(error));
        b.settings.serial.port = name;
    }
    const quint16 port = b.settings.tcpPort;
    GatewaySession s(b.settings, HartSettings{});
    GatewayClient &client = s.gateway();
    QCOMPARE(client.channelCount(), 8);

    b.cut();
    try {
        client.channelCount();
        QFAIL("the gateway's end is gone");
    } catch (const SessionFailure &f) {
        QCOMPARE(f.kind(), FailureKind::LinkLost);
    }
    try {
        s.reconnect();
        QFAIL("nothing to connect to yet");
    } catch (const SessionFailure &f) {
        QCOMPARE(f.kind(), FailureKind::LinkFailed);
    }

    // The gateway back where it was.
    if (link == Link::Serial) {
        b.pty = std::make_unique<sim::PtyEndpoint>(b.gateway, sim::Faults{}, b.log);
        QVERIFY2(b.pty->open(&error) && b.pty->makeLink(name, &error), qPrintable(error));
    } else {
        b.tcp = std::make_unique<sim::TcpEndpoint>(b.gateway, sim::Faults{}, b.log);
        QVERIFY2(b.tcp->listen(QHostAddress::LocalHost, port, &error), qPrintable(error));
    }
    s.reconnect();
    // The same client, over the same link object, goes on.
    QCOMPARE(&s.gateway(), &client);
    QCOMPARE(client.channelCount(), 8);
    QCOMPARE(client.read(3).channel, 3);
}

QTEST_GUILESS_MAIN(TestSessionCore)
#include "test_session_core.moc"
