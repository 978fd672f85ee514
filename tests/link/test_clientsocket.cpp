// The client socket against real servers on 127.0.0.1.
#include "boxrecorder.h"
#include "clientsocket.h"
#include "errors.h"
#include "loopbackserver.h"

#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>

using kr::ClientSocket;
using kr::SocketErrorEvent;

namespace {

const QString loopback = QStringLiteral("127.0.0.1");

QString eventName(SocketErrorEvent e)
{
    switch (e) {
    case SocketErrorEvent::General: return "General";
    case SocketErrorEvent::Send: return "Send";
    case SocketErrorEvent::Receive: return "Receive";
    case SocketErrorEvent::Connect: return "Connect";
    case SocketErrorEvent::Disconnect: return "Disconnect";
    case SocketErrorEvent::Accept: return "Accept";
    case SocketErrorEvent::Lookup: return "Lookup";
    }
    return "?";
}

// Ends in "'", which sorts before ".": the box adds no full stop.
QString resetText(const char *api)
{
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
        .arg(QString::fromLocal8Bit(std::strerror(ECONNRESET)))
        .arg(ECONNRESET)
        .arg(QLatin1String(api));
}

// Every event of the socket, in order. The error handler may swallow the
// error by setting the code to 0, as a handler is allowed to. Failures found
// from the event loop, which the socket reports for its owner to show, are
// kept apart: the code of a failed connect, the text of a broken connection.
struct SocketTrace {
    QStringList events;
    QStringList failures;
    bool swallowErrors = false;
    explicit SocketTrace(ClientSocket &s)
    {
        QObject::connect(&s, &ClientSocket::connecting, &s, [this] { events << "connecting"; });
        QObject::connect(&s, &ClientSocket::connected, &s, [this] { events << "connected"; });
        QObject::connect(&s, &ClientSocket::disconnected, &s, [this] { events << "disconnected"; });
        QObject::connect(&s, &ClientSocket::readyRead, &s, [this] { events << "readyRead"; });
        QObject::connect(&s, &ClientSocket::error, &s, [this](SocketErrorEvent e, int *code) {
            events << QStringLiteral("error:%1:%2").arg(eventName(e)).arg(*code);
            if (swallowErrors)
                *code = 0;
        }, Qt::DirectConnection);
        QObject::connect(&s, &ClientSocket::failed, &s, [this](const kr::LinkError &e) {
            failures << (e.kind == kr::LinkError::Kind::ConnectFailed ? QString::number(e.systemCode) : e.text);
        });
    }
};

// Connects socket to server and waits until both ends see the connection.
bool connectTo(ClientSocket &socket, LoopbackServer &server)
{
    socket.setAddress(loopback);
    socket.setPort(server.port());
    socket.setActive(true);
    return QTest::qWaitFor([&] { return socket.active(); }, 3000) && server.waitForClient();
}

} // namespace

class TestClientSocket : public QObject {
    Q_OBJECT
private slots:
    void connectsAndDisconnects();
    void failedConnect_data();
    void failedConnect();
    void emptyAddress();
    void propertiesWhileActive_data();
    void propertiesWhileActive();
    void exchangesText();
    void peerEndsConnection_data();
    void peerEndsConnection();
    void failsOnApi_data();
    void failsOnApi();
};

void TestClientSocket::connectsAndDisconnects()
{
    BoxRecorder boxes;
    LoopbackServer server;
    ClientSocket socket;
    SocketTrace trace(socket);
    QCOMPARE(socket.port(), 0);
    socket.setAddress(loopback);
    socket.setPort(server.port());
    socket.setActive(true);
    QCOMPARE(trace.events, QStringList{"connecting"}); // at once
    QVERIFY(!socket.active());                          // not before the connect notice
    QTRY_COMPARE(trace.events, (QStringList{"connecting", "connected"}));
    QVERIFY(socket.active());
    QVERIFY(server.waitForClient());

    socket.setActive(true); // already active: nothing
    socket.setActive(false);
    QCOMPARE(trace.events, (QStringList{"connecting", "connected", "disconnected"}));
    QVERIFY(!socket.active());
    QTRY_COMPARE(server.client()->state(), QAbstractSocket::UnconnectedState);
    socket.setActive(false); // already closed: nothing
    QTest::qWait(50);
    QCOMPARE(trace.events.size(), 3);
    QCOMPARE(boxes.texts(), QStringList());
}

void TestClientSocket::failedConnect_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port"); // -1: a closed port on 127.0.0.1
    QTest::addColumn<bool>("swallow");
    QTest::addColumn<int>("code");
    QTest::newRow("refused") << loopback << -1 << false << 111;
    QTest::newRow("refused, handler clears the code") << loopback << -1 << true << 111;
    QTest::newRow("host name, never looked up") << "localhost" << 7000 << false << EINVAL;
    QTest::newRow("not an IPv4 address") << "256.1.1.1" << 7000 << false << EINVAL;
    QTest::newRow("port beyond 65535") << loopback << 70000 << false << EINVAL;
}

void TestClientSocket::failedConnect()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, swallow);
    QFETCH(int, code);
    BoxRecorder boxes;
    ClientSocket socket;
    SocketTrace trace(socket);
    trace.swallowErrors = swallow;
    socket.setAddress(address);
    socket.setPort(port < 0 ? closedLoopbackPort() : port);
    socket.setActive(true);
    const QStringList expected{"connecting", QStringLiteral("error:Connect:%1").arg(code)};
    QTRY_COMPARE(trace.events, expected);
    QVERIFY(!socket.active());
    const QStringList failure{QString::number(code)};
    QCOMPARE(trace.failures, swallow ? QStringList() : failure);
    QCOMPARE(boxes.texts(), QStringList()); // the owner shows it, not the socket
    QTest::qWait(50);
    QCOMPARE(trace.events, expected); // no disconnect for a connection never made

    // The next attempt goes as usual.
    LoopbackServer server;
    QVERIFY(connectTo(socket, server));
    QCOMPARE(trace.events.last(), QString("connected"));
}

void TestClientSocket::emptyAddress()
{
    BoxRecorder boxes;
    ClientSocket socket;
    SocketTrace trace(socket);
    socket.setPort(7000);
    try {
        socket.setActive(true);
        QFAIL("no error raised");
    } catch (const kr::ESocketError &e) {
        QCOMPARE(e.message(), QString("No address specified"));
    }
    QCOMPARE(trace.events.size(), 2);
    QVERIFY(trace.events[0].startsWith("error:"));
    QCOMPARE(trace.events[1], QString("disconnected"));
    QVERIFY(!socket.active());
    QCOMPARE(boxes.texts(), QStringList());
}

void TestClientSocket::propertiesWhileActive_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("portOffset"); // added to the server's port
    QTest::addColumn<bool>("refused");
    QTest::newRow("same address and port") << loopback << 0 << false;
    QTest::newRow("different address") << "127.0.0.2" << 0 << true;
    QTest::newRow("different port") << loopback << 1 << true;
}

void TestClientSocket::propertiesWhileActive()
{
    QFETCH(QString, address);
    QFETCH(int, portOffset);
    QFETCH(bool, refused);
    LoopbackServer server;
    ClientSocket socket;
    SocketTrace trace(socket);
    QVERIFY(connectTo(socket, server));
    QString message;
    try {
        socket.setAddress(address);
        socket.setPort(server.port() + portOffset);
    } catch (const kr::ESocketError &e) {
        message = e.message();
    }
    QCOMPARE(message, refused ? QString("Can't change value while socket is active") : QString());
    QVERIFY(socket.active()); // the connection stays
    QCOMPARE(socket.address(), loopback);
    QCOMPARE(socket.port(), int(server.port()));
    socket.sendText("still here");
    QCOMPARE(server.read(10), QByteArray("still here"));

    // Once closed, any value is taken.
    socket.setActive(false);
    socket.setAddress("127.0.0.3");
    socket.setPort(1);
    QCOMPARE(socket.address(), QString("127.0.0.3"));
    QCOMPARE(socket.port(), 1);
}

void TestClientSocket::exchangesText()
{
    BoxRecorder boxes;
    LoopbackServer server;
    ClientSocket socket;
    SocketTrace trace(socket);
    socket.sendText("not connected"); // nothing, no error
    QCOMPARE(socket.receiveText(), QByteArray());
    QVERIFY(connectTo(socket, server));

    const QByteArray frame = "QQQ#QX1#";
    socket.sendText(frame);
    QCOMPARE(server.read(frame.size()), frame);

    // Two writes before the socket looks: one notice, one read returns both.
    QVERIFY(server.write("MD:KR400-M#"));
    QVERIFY(server.write("C1:32#"));
    QThread::msleep(50);
    QTRY_COMPARE(trace.events.count("readyRead"), 1);
    QTest::qWait(100); // unread bytes do not raise the notice again
    QCOMPARE(trace.events.count("readyRead"), 1);
    QCOMPARE(socket.receiveText(), QByteArray("MD:KR400-M#C1:32#"));

    // Large replies arrive whole, whatever the number of notices.
    QByteArray big(100000, 'x');
    QVERIFY(server.write(big));
    QByteArray got;
    QTRY_VERIFY((got += socket.receiveText()).size() == big.size());
    QCOMPARE(got, big);

    // And a large frame goes out whole.
    socket.sendText(big);
    QCOMPARE(server.read(big.size(), 5000), big);
    QVERIFY(socket.active());
    QCOMPARE(boxes.texts(), QStringList());
}

void TestClientSocket::peerEndsConnection_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("orderly close") << false << QStringList{"disconnected"} << QStringList{};
    QTest::newRow("reset") << true << QStringList{QStringLiteral("error:Receive:%1").arg(ECONNRESET), "disconnected"}
                           << QStringList{resetText("recv")};
}

void TestClientSocket::peerEndsConnection()
{
    QFETCH(bool, reset);
    QFETCH(QStringList, events);
    QFETCH(QStringList, boxes);
    BoxRecorder recorder;
    LoopbackServer server;
    ClientSocket socket;
    SocketTrace trace(socket);
    QVERIFY(connectTo(socket, server));
    trace.events.clear();
    if (reset)
        server.resetClient();
    else
        server.closeClient();
    QTRY_COMPARE(trace.events, events);
    QVERIFY(!socket.active());
    QCOMPARE(trace.failures, boxes);
    QCOMPARE(recorder.texts(), QStringList()); // the owner shows it, not the socket
    socket.sendText("after"); // writes nothing, raises nothing
    QCOMPARE(trace.events, events);
}

void TestClientSocket::failsOnApi_data()
{
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("event");
    QTest::newRow("send") << "send" << "Send";
    QTest::newRow("recv") << "recv" << "Receive";
}

void TestClientSocket::failsOnApi()
{
    QFETCH(QString, api);
    QFETCH(QString, event);
    BoxRecorder boxes;
    LoopbackServer server;
    ClientSocket socket;
    SocketTrace trace(socket);
    QVERIFY(connectTo(socket, server));
    trace.events.clear();
    server.resetClient();
    QThread::msleep(50); // the reset has arrived; the socket has not looked yet

    QString message;
    try {
        if (api == "send")
            socket.sendText("QQQ#QX1#");
        else
            socket.receiveText();
    } catch (const kr::ESocketError &e) {
        message = e.message();
    }
    QCOMPARE(message, resetText(qPrintable(api)));
    QCOMPARE(trace.events, (QStringList{QStringLiteral("error:%1:%2").arg(event).arg(ECONNRESET), "disconnected"}));
    QVERIFY(!socket.active());
    QTest::qWait(50);
    QCOMPARE(boxes.texts(), QStringList()); // thrown to the caller, not shown twice
}

QTEST_GUILESS_MAIN(TestClientSocket)
#include "test_clientsocket.moc"
